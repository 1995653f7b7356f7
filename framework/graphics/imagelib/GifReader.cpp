// GIF reader: the first image of a GIF87a or GIF89a file, decoded with our own
// variable-length LZW decoder (codes packed least significant bit first).

#include <cstring>

#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace ImageLib {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;

// Walks the data sub-blocks (a length byte, then that many bytes; a length of
// 0 ends them) and hands out codes of a given bit width.
class SubBlockBits {
public:
    explicit SubBlockBits(ByteSource& src) : src_(src) {}

    // False when the sub-blocks (or the file) end before the code is whole.
    bool ReadCode(int bits, int& code)
    {
        while (count_ < bits) {
            uint8_t byte;
            if (!NextByte(byte))
                return false;
            buffer_ |= static_cast<uint32_t>(byte) << count_;
            count_ += 8;
        }
        code = static_cast<int>(buffer_ & ((1u << bits) - 1));
        buffer_ >>= bits;
        count_ -= bits;
        return true;
    }

private:
    bool NextByte(uint8_t& byte)
    {
        if (ended_)
            return false;
        if (pos_ == len_) {
            uint8_t len;
            if (!src_.ReadByte(len) || len == 0) {
                ended_ = true;
                return false;
            }
            if (!src_.ReadExact(block_, len)) {
                ended_ = true;
                return false;
            }
            len_ = len;
            pos_ = 0;
        }
        byte = block_[pos_++];
        return true;
    }

    ByteSource& src_;
    uint8_t block_[255];
    int len_ = 0;
    int pos_ = 0;
    bool ended_ = false;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

bool SkipSubBlocks(ByteSource& src)
{
    for (;;) {
        uint8_t len;
        if (!src.ReadByte(len))
            return false;
        if (len == 0)
            return true;
        if (!src.Skip(len))
            return false;
    }
}

// Reads a colour table of 2^((flags & 7) + 1) entries into table.
bool ReadColourTable(ByteSource& src, uint8_t flags, uint32_t* table, int& entries)
{
    entries = 1 << ((flags & 7) + 1);
    uint8_t rgb[256 * 3];
    if (!src.ReadExact(rgb, static_cast<size_t>(entries) * 3))
        return false;
    for (int i = 0; i < entries; ++i)
        table[i] = 0xFF000000u | (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) |
                   rgb[i * 3 + 2];
    return true;
}

// Places decoded indices into the picture, following the interlaced row order
// when asked.
class PixelSink {
public:
    PixelSink(Image& image, const uint32_t* palette, int paletteEntries, int transparent,
              bool interlaced)
        : image_(image), palette_(palette), entries_(paletteEntries), transparent_(transparent),
          interlaced_(interlaced)
    {
    }

    bool Full() const { return row_ >= image_.height; }

    void Put(int index)
    {
        if (Full())
            return;
        uint32_t colour;
        if (index == transparent_)
            colour = 0;
        else if (index < entries_)
            colour = palette_[index];
        else
            colour = 0xFF000000u; // no such table entry: opaque black
        image_.bits[size_t(row_) * image_.width + col_] = colour;
        if (++col_ == image_.width) {
            col_ = 0;
            NextRow();
        }
    }

private:
    void NextRow()
    {
        if (!interlaced_) {
            ++row_;
            return;
        }
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        row_ += kStep[pass_];
        while (row_ >= image_.height && pass_ < 3) {
            ++pass_;
            row_ = kStart[pass_];
        }
    }

    Image& image_;
    const uint32_t* palette_;
    int entries_;
    int transparent_;
    bool interlaced_;
    int row_ = 0;
    int col_ = 0;
    int pass_ = 0;
};

void DecodeLzw(SubBlockBits& bits, int minCodeSize, PixelSink& sink)
{
    static_assert(kMaxCodes == 1 << kMaxCodeSize);
    uint16_t prefix[kMaxCodes];
    uint16_t suffix[kMaxCodes];
    uint16_t first[kMaxCodes]; // first index of each code's string
    uint16_t stack[kMaxCodes + 1];

    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<uint16_t>(i);
        first[i] = static_cast<uint16_t>(i);
    }

    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    int prev = -1;

    while (!sink.Full()) {
        int code;
        if (!bits.ReadCode(codeSize, code))
            return;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end || code > next)
            return;
        if (prev < 0) {
            // The first code after a reset must be a single index.
            if (code >= clear)
                return;
            sink.Put(code);
            prev = code;
            continue;
        }
        if (next >= kMaxCodes)
            return; // table full and no clear code

        int sp = 0;
        int walk = code;
        if (code == next) {
            // Not in the table yet: the previous string plus its own first index.
            stack[sp++] = first[prev];
            walk = prev;
        }
        while (walk >= clear) {
            stack[sp++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[sp++] = static_cast<uint16_t>(walk);
        const uint16_t head = static_cast<uint16_t>(walk);
        while (sp > 0 && !sink.Full())
            sink.Put(stack[--sp]);

        prefix[next] = static_cast<uint16_t>(prev);
        suffix[next] = head;
        first[next] = first[prev];
        ++next;
        if (next == (1 << codeSize) && codeSize < kMaxCodeSize)
            ++codeSize;
        prev = code;
    }
}

} // namespace

std::unique_ptr<Image> ReadGif(ByteSource& src, const DecodeLimits& limits)
{
    uint8_t header[13];
    if (!src.ReadExact(header, sizeof(header)))
        return nullptr;
    if (std::memcmp(header, "GIF87", 5) != 0 && std::memcmp(header, "GIF89", 5) != 0)
        return nullptr;

    uint32_t globalTable[256];
    int globalEntries = 0;
    const uint8_t screenFlags = header[10];
    if ((screenFlags & 0x80) && !ReadColourTable(src, screenFlags, globalTable, globalEntries))
        return nullptr;

    int transparent = -1;
    for (;;) {
        uint8_t introducer;
        if (!src.ReadByte(introducer))
            return nullptr;
        if (introducer == 0x3B)
            return nullptr; // trailer before any image
        if (introducer == 0x21) {
            uint8_t label;
            if (!src.ReadByte(label))
                return nullptr;
            if (label == 0xF9) {
                uint8_t len;
                if (!src.ReadByte(len))
                    return nullptr;
                if (len != 0) {
                    uint8_t data[255];
                    if (!src.ReadExact(data, len))
                        return nullptr;
                    if (len >= 4) {
                        if (data[0] & 1)
                            transparent = data[3];
                        else
                            transparent = -1;
                    }
                    if (!SkipSubBlocks(src))
                        return nullptr;
                }
            } else if (!SkipSubBlocks(src)) {
                return nullptr;
            }
            continue;
        }
        if (introducer != 0x2C)
            continue; // stray byte

        uint8_t desc[9];
        if (!src.ReadExact(desc, sizeof(desc)))
            return nullptr;
        const int width = GetLE16(desc + 4);
        const int height = GetLE16(desc + 6);
        const uint8_t flags = desc[8];

        uint32_t localTable[256];
        int localEntries = 0;
        if ((flags & 0x80) && !ReadColourTable(src, flags, localTable, localEntries))
            return nullptr;
        if (!limits.Allows(width, height))
            return nullptr;

        uint8_t minCodeSize;
        if (!src.ReadByte(minCodeSize))
            return nullptr;
        // Codes hold at most 12 bits, and the first code after a clear is one
        // bit wider than the minimum.
        if (minCodeSize < 1 || minCodeSize > kMaxCodeSize - 1)
            return nullptr;

        auto image = std::make_unique<Image>(width, height);
        // Rows that an early stop leaves undecoded stay transparent black.
        std::memset(image->bits.get(), 0, size_t(width) * height * 4);
        const bool local = (flags & 0x80) != 0;
        PixelSink sink(*image, local ? localTable : globalTable, local ? localEntries : globalEntries,
                       transparent, (flags & 0x40) != 0);
        SubBlockBits bits(src);
        DecodeLzw(bits, minCodeSize, sink);
        return image;
    }
}

} // namespace ImageLib
