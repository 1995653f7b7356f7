#pragma once
// Shared helpers of the window tests.

#include <cstdlib>
#include <cstring>

namespace WindowTests {

// The tests that open a real window run only with a display.
inline bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && std::strlen(display) > 0;
}

}  // namespace WindowTests
