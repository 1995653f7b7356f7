/*
 * Turns three signals into a polled flag: the handler only sets a volatile sig_atomic_t, a write
 * the standard allows there, and ordinary code does the rest.
 */
#include "game/app/Termination.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_terminate = 0;

extern "C" void OnTerminationSignal(int) { g_terminate = 1; }

}  // namespace

void InstallTerminationHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool TerminationRequested() { return g_terminate != 0; }
