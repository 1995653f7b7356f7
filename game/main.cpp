// Medvale Brisko: program entry. The framework's entry does the work.

#include "framework/app/GameDescription.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    // SIGTERM, SIGINT and SIGHUP ask the window to close, so that the
    // program ends through its normal shutdown and keeps its settings.
    Platform::InstallCloseSignalHandlers();
    return Lark::WinMain(argc, argv);
}
