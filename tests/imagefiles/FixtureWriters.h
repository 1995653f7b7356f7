#pragma once

// Writers of small image files for the tests and the fuzz seed corpora. PNG
// and JPEG go through libpng and libjpeg; TGA, GIF (with a real LZW encoder),
// one-bit BMP, PVR and DDS are laid out byte by byte here.

#include <png.h>
#include <stdio.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v);
    Put16(b, v >> 16);
}

// 32-bit TGA: pixels 0xAARRGGBB, top row first.
inline Bytes Tga(int w, int h, const std::vector<uint32_t>& pixels, uint8_t depth = 32,
                 uint8_t descriptor = 0x28)
{
    Bytes b(12, 0);
    b[2] = 2;
    Put16(b, uint32_t(w));
    Put16(b, uint32_t(h));
    b.push_back(depth);
    b.push_back(descriptor);
    for (uint32_t p : pixels)
        Put32(b, p);
    return b;
}

// --- PNG through libpng --------------------------------------------------

struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS for palette images
    std::vector<Bytes> rows;           // raw rows in the file's own layout
};

inline void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void PngFlush(png_structp) {}

inline Bytes Png(const PngSpec& spec)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::abort();
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const Bytes& r : spec.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGB PNG of 0xAARRGGBB pixels (alpha dropped).
inline Bytes PngRgb(int w, int h, const std::vector<uint32_t>& pixels)
{
    PngSpec s;
    s.width = w;
    s.height = h;
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * w + x];
            row.push_back(uint8_t(p >> 16));
            row.push_back(uint8_t(p >> 8));
            row.push_back(uint8_t(p));
        }
        s.rows.push_back(row);
    }
    return Png(s);
}

// --- JPEG through libjpeg ------------------------------------------------

// components 1 (grey samples) or 3 (R, G, B samples), row-major.
inline Bytes Jpeg(int w, int h, int components, const Bytes& samples, int quality = 95)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

// --- GIF with an LZW encoder ----------------------------------------------

class LzwBitWriter {
public:
    void Put(int code, int size)
    {
        buffer_ |= uint32_t(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            bytes_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    Bytes Finish()
    {
        if (count_ > 0)
            bytes_.push_back(uint8_t(buffer_));
        buffer_ = 0;
        count_ = 0;
        return bytes_;
    }

private:
    Bytes bytes_;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

// LZW codes of indices as a GIF decoder expects them: clear first, code size
// growing when the next code reaches a power of two, a clear whenever the
// table fills, end code last. Returns the packed bytes (without sub-blocks).
inline Bytes LzwEncode(const Bytes& indices, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    LzwBitWriter out;
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    int size = minCodeSize + 1;
    out.Put(clear, size);
    int prefix = -1;
    for (uint8_t index : indices) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        auto it = table.find({prefix, index});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        out.Put(prefix, size);
        // The decoder adds its entry one code later, so it grows its code
        // size when this entry's successor reaches the power of two.
        table[{prefix, index}] = next++;
        if (next > (1 << size) && size < 12)
            ++size;
        if (next == 4096) {
            out.Put(index, size);
            out.Put(clear, size);
            table.clear();
            next = clear + 2;
            size = minCodeSize + 1;
            prefix = -1;
            continue;
        }
        prefix = index;
    }
    if (prefix >= 0) {
        out.Put(prefix, size);
        // The decoder adds its last entry on reading that code.
        if (next == (1 << size) && size < 12 && next > clear + 2)
            ++size;
    }
    out.Put(end, size);
    return out.Finish();
}

inline void PutSubBlocks(Bytes& b, const Bytes& data)
{
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + long(pos), data.begin() + long(pos + n));
        pos += n;
    }
    b.push_back(0);
}

struct GifSpec {
    int width = 1;
    int height = 1;
    std::vector<uint32_t> globalTable; // 0xRRGGBB, 2^n entries
    std::vector<uint32_t> localTable;
    int transparent = -1;
    bool interlaced = false;
    int minCodeSize = 2;
    Bytes indices;            // in file order (already interlaced when asked)
    Bytes lzwOverride;        // raw LZW bytes instead of encoding the indices
    bool withComment = false; // a comment and an application block first
};

inline int TableBits(size_t entries)
{
    int bits = 0;
    while ((size_t(1) << (bits + 1)) < entries)
        ++bits;
    return bits;
}

inline void PutTable(Bytes& b, const std::vector<uint32_t>& table)
{
    for (uint32_t c : table) {
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
}

inline Bytes Gif(const GifSpec& s)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, uint32_t(s.width));
    Put16(b, uint32_t(s.height));
    b.push_back(s.globalTable.empty() ? 0 : uint8_t(0x80 | TableBits(s.globalTable.size())));
    b.push_back(0);
    b.push_back(0);
    PutTable(b, s.globalTable);
    if (s.withComment) {
        b.insert(b.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0});
        b.insert(b.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                           3, 1, 0, 0, 0});
    }
    if (s.transparent >= 0)
        b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(s.transparent), 0});
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint32_t(s.width));
    Put16(b, uint32_t(s.height));
    uint8_t flags = s.interlaced ? 0x40 : 0;
    if (!s.localTable.empty())
        flags |= uint8_t(0x80 | TableBits(s.localTable.size()));
    b.push_back(flags);
    PutTable(b, s.localTable);
    b.push_back(uint8_t(s.minCodeSize));
    PutSubBlocks(b, s.lzwOverride.empty() ? LzwEncode(s.indices, s.minCodeSize) : s.lzwOverride);
    b.push_back(0x3B);
    return b;
}

// --- One-bit BMP hit mask -------------------------------------------------

// hits[y][x] true where the pixel hits (colour index 0). Rows are stored
// bottom-up unless topDown.
inline Bytes MaskBmp(const std::vector<std::vector<bool>>& hits, bool topDown = false,
                     uint32_t headerSize = 40)
{
    const int h = int(hits.size());
    const int w = h ? int(hits[0].size()) : 0;
    const uint32_t stride = uint32_t((w + 31) / 32 * 4);
    const uint32_t offset = 14 + headerSize + 8;
    Bytes b = {'B', 'M'};
    Put32(b, offset + stride * h);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, headerSize);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(topDown ? -h : h));
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, 0);
    Put32(b, stride * h);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    b.resize(14 + headerSize, 0);
    Put32(b, 0x00000000); // palette: black, white
    Put32(b, 0x00FFFFFF);
    for (int r = 0; r < h; ++r) {
        const int y = topDown ? r : h - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < w; ++x)
            if (!hits[y][x])
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// --- PVR and DDS ----------------------------------------------------------

struct PvrSpec {
    uint32_t headerSize = 52;
    uint32_t width = 8;
    uint32_t height = 8;
    uint32_t flags = 0x12;
    uint32_t bitsPerPixel = 32;
    uint32_t alphaMask = 0xFF000000;
    uint32_t surfaces = 1;
};

inline Bytes Pvr(const PvrSpec& s, const Bytes& data)
{
    Bytes b;
    Put32(b, s.headerSize);
    Put32(b, s.height);
    Put32(b, s.width);
    Put32(b, 0);
    Put32(b, s.flags);
    Put32(b, uint32_t(data.size()));
    Put32(b, s.bitsPerPixel);
    Put32(b, 0x000000FF);
    Put32(b, 0x0000FF00);
    Put32(b, 0x00FF0000);
    Put32(b, s.alphaMask);
    if (s.headerSize == 52) {
        Put32(b, 0x21525650); // "PVR!"
        Put32(b, s.surfaces);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline Bytes Dds(size_t dataBytes, uint8_t fill = 0x5A)
{
    Bytes b = {'D', 'D', 'S', ' '};
    b.resize(128, 0);
    b.resize(128 + dataBytes, fill);
    return b;
}

} // namespace fixtures
