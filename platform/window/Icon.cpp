/*
 * Turns an icon file into one picture of 32-bit 0xAARRGGBB pixels, top row first. The path entry
 * point reads the whole file into memory and hands the bytes to the memory entry point, which
 * parses the directory, sorts its entries and tries them in turn until one decodes. Each picture
 * goes to the PNG or the bitmap decoder according to its first bytes. Failures come back as false
 * with a text in the error string, and the output picture is filled in only after a decode has
 * fully succeeded.
 */
#include "platform/window/Icon.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

constexpr int kMaxSide = 256;
constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kBitmapHeaderSize = 40;
constexpr long kMaxFileSize = 16L * 1024 * 1024;

// Little-endian: the bytes 20 01 give 0x0120, that is 288. The caller must have checked that two
// bytes are there.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more, shifted by 24
    // as a signed int, would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// One directory record. Width, height and bit count serve just to rank the pictures; the decoders
// take the real size from the picture's own header.
struct Entry {
    int width = 0;  // from the directory, 256 for 0
    int height = 0;
    int bitCount = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

bool IsPng(const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof(kSignature) && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

bool DecodePng(const uint8_t* data, size_t size, IconPicture& out, std::string& error)
{
    png_image image;
    // libpng needs the struct zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("damaged PNG picture: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // Checked before the pixel buffer is allocated, so a header claiming a huge size costs no
    // memory: the buffer holds at most 256 x 256 words.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        error = "PNG picture larger than 256 x 256";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    // Little-endian B, G, R, A bytes are the 0xAARRGGBB words.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("damaged PNG picture: ") + image.message;
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}

// A BITMAPINFOHEADER followed by the bottom-up colour rows and the AND mask
// (one bit per pixel, rows padded to 4 bytes; 1 is transparent).
bool DecodeBitmap(const uint8_t* data, size_t size, IconPicture& out, std::string& error)
{
    if (size < kBitmapHeaderSize) {
        error = "picture shorter than its bitmap header";
        return false;
    }
    const uint32_t headerSize = Read32(data);
    const int32_t width = static_cast<int32_t>(Read32(data + 4));
    const int32_t doubleHeight = static_cast<int32_t>(Read32(data + 8));
    const uint16_t bitCount = Read16(data + 14);
    const uint32_t compression = Read32(data + 16);
    // The header may be longer than 40 bytes, and the pixels start after its stated length.
    // Keeping it within size also stops the subtraction for rest from wrapping.
    if (headerSize < kBitmapHeaderSize || headerSize > size) {
        error = "bad bitmap header size";
        return false;
    }
    if (bitCount != 32 || compression != 0) {
        error = "only 32-bit uncompressed bitmaps are read";
        return false;
    }
    // The height counts the colour rows and the mask rows.
    if (width <= 0 || width > kMaxSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > kMaxSide) {
        error = "bad bitmap size";
        return false;
    }
    const int w = width;
    // A stored height of 64 means 32 colour rows and 32 mask rows.
    const int h = doubleHeight / 2;
    const size_t colourBytes = static_cast<size_t>(w) * h * 4;
    // Mask rows are rounded up to whole 32-bit words: 16 pixels take 4 bytes, 33 pixels take 8.
    const size_t maskStride = static_cast<size_t>((w + 31) / 32) * 4;
    const size_t maskBytes = maskStride * h;
    const uint8_t* colour = data + headerSize;
    const size_t rest = size - headerSize;
    if (rest < colourBytes) {
        error = "bitmap pixels cut short";
        return false;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so with h = 32 output row 0 is read from stored row 31.
        const uint8_t* row = colour + static_cast<size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t value = Read32(row + static_cast<size_t>(x) * 4);
            anyAlpha = anyAlpha || (value >> 24) != 0;
            pixels[static_cast<size_t>(y) * w + x] = value;
        }
    }
    // Pictures without alpha take their transparency from the mask; without
    // a mask they are opaque.
    if (!anyAlpha) {
        // Cannot wrap, since rest was found to be at least colourBytes. A mask cut short counts as
        // no mask at all.
        const bool haveMask = rest - colourBytes >= maskBytes;
        const uint8_t* mask = colour + colourBytes;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = mask + static_cast<size_t>(h - 1 - y) * maskStride;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. haveMask
                // comes first so that no missing mask byte is read.
                const bool transparent = haveMask && (row[x / 8] & (0x80 >> (x % 8))) != 0;
                uint32_t& p = pixels[static_cast<size_t>(y) * w + x];
                p = transparent ? 0u : (p | 0xFF000000u);
            }
        }
    }
    out.width = w;
    out.height = h;
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace

bool ReadIcoPicture(const uint8_t* data, size_t size, IconPicture& out, std::string& error)
{
    out = IconPicture();
    if (data == nullptr || size < kDirectorySize) {
        error = "file too short for an icon directory";
        return false;
    }
    if (Read16(data) != 0 || Read16(data + 2) != 1) {
        error = "not an icon file";
        return false;
    }
    const int count = Read16(data + 4);
    if (count == 0) {
        error = "icon file without pictures";
        return false;
    }
    // The whole directory must be present before the loop reads it; three pictures need 6 + 3 * 16
    // = 54 bytes.
    if (size < kDirectorySize + kEntrySize * static_cast<size_t>(count)) {
        error = "icon directory cut short";
        return false;
    }
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = data + kDirectorySize + kEntrySize * static_cast<size_t>(i);
        Entry e;
        // One byte cannot hold 256, so 0 stands for it.
        e.width = p[0] == 0 ? 256 : p[0];
        e.height = p[1] == 0 ? 256 : p[1];
        e.bitCount = Read16(p + 6);
        e.size = Read32(p + 8);
        e.offset = Read32(p + 12);
        entries.push_back(e);
    }
    // Largest first, deeper colours first among equals.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int areaA = a.width * a.height;
        const int areaB = b.width * b.height;
        if (areaA != areaB) return areaA > areaB;
        return a.bitCount > b.bitCount;
    });
    error.clear();
    for (const Entry& e : entries) {
        // Compares with the space left instead of adding offset and size, whose 32-bit sum could
        // wrap. In a 150-byte file, offset 100 with size 60 fails as 60 > 50. A bad entry is
        // skipped, not fatal.
        if (e.offset > size || e.size > size - e.offset || e.size == 0) {
            error = "picture lies outside the file";
            continue;
        }
        const uint8_t* picture = data + e.offset;
        IconPicture decoded;
        const bool ok = IsPng(picture, e.size) ? DecodePng(picture, e.size, decoded, error)
                                               : DecodeBitmap(picture, e.size, decoded, error);
        if (ok) {
            out = std::move(decoded);
            error.clear();
            return true;
        }
    }
    // No entry decoded: out is still empty and error describes the last entry tried, which is the
    // lowest ranked.
    return false;
}

bool LoadIconFile(const std::string& path, IconPicture& out, std::string& error)
{
    out = IconPicture();
    // Only a regular file: a pipe or a device would block or never end.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "no such file";
        return false;
    }
    // Closes the file on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = "cannot open the file";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        // Tested before the append, so the buffer never grows past the limit whatever size the
        // file turns out to have.
        if (bytes.size() + got > static_cast<size_t>(kMaxFileSize)) {
            error = "file too large for an icon";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on failure; this tells them apart, so a partial read is
    // not parsed as a complete icon.
    if (std::ferror(file.get())) {
        error = "cannot read the file";
        return false;
    }
    return ReadIcoPicture(bytes.data(), bytes.size(), out, error);
}

}  // namespace Platform
