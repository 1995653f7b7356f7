// Parameter strings from outside data: the parser must never crash, a failed
// parse leaves the list empty, and the same text always parses the same way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/data/Params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParameterList list;
    std::string error;
    const bool ok = ParseParameterString(list, text, &error);
    if (!ok && !list.empty()) {
        std::abort();
    }
    if (error.size() > 2047) {
        std::abort();
    }
    ParameterList again;
    if (ParseParameterString(again, text, nullptr) != ok || again != list) {
        std::abort();
    }
    for (const auto& [name, value] : list) {
        if (name.empty()) {
            std::abort();
        }
    }
    return 0;
}
