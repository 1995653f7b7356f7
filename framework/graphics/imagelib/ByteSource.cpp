/*
 * Skip moves forward by reading into a scratch buffer, so a source needs only Read for it, and
 * returns false when the data ends early.
 */
#include "framework/graphics/imagelib/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace ImageLib {

bool ByteSource::Skip(size_t count)
{
    uint8_t scratch[512];
    while (count > 0) {
        const size_t step = std::min(count, sizeof(scratch));
        if (Read(scratch, step) != step)
            return false;
        count -= step;
    }
    return true;
}

size_t MemorySource::Read(void* dest, size_t count)
{
    // Capping at what is left keeps pos_ from passing size_, where this unsigned subtraction would
    // wrap.
    const size_t n = std::min(count, size_ - pos_);
    if (n > 0) {
        std::memcpy(dest, data_ + pos_, n);
        pos_ += n;
    }
    return n;
}

} // namespace ImageLib
