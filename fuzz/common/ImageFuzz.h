// Shared body of the image-reader fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/graphics/imagelib/ImageLib.h"

inline int FuzzImageReader(ImageLib::ImageFormat format, const uint8_t* data, size_t size)
{
    // A smaller picture limit keeps each run quick; the checks are the same.
    ImageLib::DecodeLimits limits;
    limits.maxPixels = 1 << 20;
    auto image = ImageLib::DecodeImageMemory(format, data, size, limits);
    if (image && image->bits) {
        // Touch every pixel so that a short allocation shows.
        volatile uint32_t sum = 0;
        const size_t count = size_t(image->width) * size_t(image->height);
        for (size_t i = 0; i < count; ++i)
            sum = sum + image->bits[i];
    }
    return 0;
}
