// Built into the test programs of the race check (the ThreadSanitizer build)
// only. The software OpenGL driver compiles with the LLVM library, which is
// not instrumented, so the race check ignores what it calls
// (tools/tsan-suppressions.txt); but ThreadSanitizer stops the program when
// a library it ignores is unloaded, and SDL unloads OpenGL, and with it the
// driver and LLVM, each time its video stops (as a test on an X server of
// its own does when that server goes). Opened here once more and never let
// go, the driver stays loaded until the process ends.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

struct KeepGlDriverLoaded {
    KeepGlDriverLoaded()
    {
        // Where Mesa looks for its drivers: the folders LIBGL_DRIVERS_PATH
        // names, else the system's own.
        std::string folders = LARK_DRI_DIR;
        if (const char* set = std::getenv("LIBGL_DRIVERS_PATH"); set && *set) folders = set;
        std::size_t start = 0;
        while (start <= folders.size()) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            const std::string path = folders.substr(start, end - start) + "/swrast_dri.so";
            if (dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) return;
            start = end + 1;
        }
    }
} keepGlDriverLoaded;

}  // namespace
