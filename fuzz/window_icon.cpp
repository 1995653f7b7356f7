// Fuzz target: the window icon reader (icon files with bitmap and PNG
// pictures) over arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::IconPicture picture;
    std::string error;
    if (Platform::ReadIcoPicture(data, size, picture, error)) {
        // A picture read is whole: every pixel is there.
        if (picture.width <= 0 || picture.height <= 0 || picture.width > 256 || picture.height > 256 ||
            picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
            __builtin_trap();
        }
    } else if (error.empty() || !picture.pixels.empty()) {
        __builtin_trap();
    }
    return 0;
}
