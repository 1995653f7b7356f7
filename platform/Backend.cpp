/*
 * Decides once which platform backend the process uses and keeps the answer in one atomic integer.
 * Start-up selection and the first GetBackend call both go through ChooseBackend, but only
 * start-up can supply a command-line value. SetBackend overwrites whatever is stored, while the
 * lazy path fills the value only if it is still unset.
 */
#include "platform/Backend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Platform {

namespace {

// -1 means not chosen yet, 0 headless and 1 SDL2; these differ from the codes ParseBackendName
// returns.
std::atomic<int> g_backend{-1};

// 1 headless, 2 SDL2, 0 not understood.
int ParseBackendName(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    if (strcasecmp(name, "headless") == 0) {
        return 1;
    }
    if (strcasecmp(name, "sdl") == 0 || strcasecmp(name, "sdl2") == 0) {
        return 2;
    }
    std::fprintf(stderr, "Unknown platform backend \"%s\" (use headless or sdl)\n", name);
    return 0;
}

bool DisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

}  // namespace

Backend ChooseBackend(const char* switchValue, const char* envValue, bool hasDisplay)
{
    // An unknown name falls through like an absent one: "-platform=foo" with LARK_PLATFORM=sdl
    // prints a message and still gives SDL2.
    for (const char* choice : {switchValue, envValue}) {
        switch (ParseBackendName(choice)) {
        case 1:
            return Backend::Headless;
        case 2:
            return Backend::SDL2;
        default:
            break;
        }
    }
    return hasDisplay ? Backend::SDL2 : Backend::Headless;
}

Backend SelectBackendFromStartup(int argc, const char* const* argv)
{
    static constexpr char kSwitch[] = "-platform=";
    const char* switchValue = nullptr;
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        // sizeof counts the terminating zero, so 10 characters are compared. With several such
        // switches the last one wins.
        if (argv[i] != nullptr && std::strncmp(argv[i], kSwitch, sizeof kSwitch - 1) == 0) {
            switchValue = argv[i] + sizeof kSwitch - 1;
        }
    }
    const Backend b = ChooseBackend(switchValue, std::getenv("LARK_PLATFORM"), DisplayAvailable());
    SetBackend(b);
    return b;
}

void SetBackend(Backend backend) { g_backend.store(backend == Backend::Headless ? 0 : 1); }

Backend GetBackend()
{
    int b = g_backend.load();
    if (b < 0) {
        const Backend chosen = ChooseBackend(nullptr, std::getenv("LARK_PLATFORM"), DisplayAvailable());
        int expected = -1;
        // Stores only over -1, so a choice another thread made meanwhile stays; the reload returns
        // that one.
        g_backend.compare_exchange_strong(expected, chosen == Backend::Headless ? 0 : 1);
        b = g_backend.load();
    }
    return b == 0 ? Backend::Headless : Backend::SDL2;
}

}  // namespace Platform
