// Fuzz target: the GIF reader over arbitrary bytes.

#include "fuzz/common/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageReader(ImageLib::ImageFormat::Gif, data, size);
}
