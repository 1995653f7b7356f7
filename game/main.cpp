// Medvale Brisko: program entry. The framework's entry does the work.

#include "framework/app/GameDescription.h"
#include "game/app/Termination.h"

int main(int argc, char** argv) {
    InstallTerminationHandlers();
    return Lark::WinMain(argc, argv);
}
