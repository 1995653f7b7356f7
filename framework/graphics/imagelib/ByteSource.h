#pragma once

// A sequential byte stream that the image readers pull from: either a block of
// memory or an open file of the file layer. Every reader goes through it, so
// the same decoding code serves files and in-memory data.

#include <cstddef>
#include <cstdint>

namespace ImageLib {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Copies up to count bytes into dest and returns how many were copied;
    // fewer than asked means the end of the data (or a read error) was met.
    virtual size_t Read(void* dest, size_t count) = 0;

    // Total length in bytes, or -1 when it cannot be told.
    virtual int64_t Length() const = 0;

    // Bytes consumed so far.
    virtual int64_t Position() const = 0;

    // Bytes left after the current position, or -1 when unknown.
    int64_t Remaining() const
    {
        const int64_t len = Length();
        return len < 0 ? -1 : len - Position();
    }

    // Reads exactly count bytes; false on a short read.
    bool ReadExact(void* dest, size_t count) { return Read(dest, count) == count; }

    // Reads one byte; false at the end of the data.
    bool ReadByte(uint8_t& value) { return Read(&value, 1) == 1; }

    // Skips count bytes; false when the data ends first.
    bool Skip(size_t count);
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    size_t Read(void* dest, size_t count) override;
    int64_t Length() const override { return static_cast<int64_t>(size_); }
    int64_t Position() const override { return static_cast<int64_t>(pos_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Little-endian field readers over a byte array.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace ImageLib
