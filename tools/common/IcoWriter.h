// Writes icon (.ico) files: a directory of pictures, each a 32-bit bitmap
// (BGRA rows bottom-up, then the AND mask) or a whole PNG file. Shared by the
// picture tool and the icon reader's tests.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct IcoEntry {
    int width = 0;   // 1 to 256
    int height = 0;  // 1 to 256
    int bitCount = 32;
    std::vector<uint8_t> data;  // the bitmap or PNG bytes
};

inline void IcoPut16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void IcoPut32(std::vector<uint8_t>& out, uint32_t v)
{
    IcoPut16(out, v & 0xFFFF);
    IcoPut16(out, v >> 16);
}

// The bitmap of a w x h picture given as straight-alpha RGBA bytes, rows top
// first. The AND mask marks the fully transparent pixels.
inline std::vector<uint8_t> IcoBitmapData(int w, int h, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out;
    IcoPut32(out, 40);              // header size
    IcoPut32(out, uint32_t(w));     // width
    IcoPut32(out, uint32_t(h * 2));  // colour rows and mask rows
    IcoPut16(out, 1);               // planes
    IcoPut16(out, 32);              // bits per pixel
    IcoPut32(out, 0);               // uncompressed
    const size_t maskStride = size_t((w + 31) / 32) * 4;
    IcoPut32(out, uint32_t(size_t(w) * h * 4 + maskStride * h));
    for (int i = 0; i < 4; ++i) IcoPut32(out, 0);  // resolution, colours
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < w; ++x) {
            if (rgba[(size_t(y) * w + x) * 4 + 3] == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The whole file: the directory, then the pictures in order.
inline std::vector<uint8_t> IcoFileBytes(const std::vector<IcoEntry>& entries)
{
    std::vector<uint8_t> out;
    IcoPut16(out, 0);  // reserved
    IcoPut16(out, 1);  // an icon, not a cursor
    IcoPut16(out, uint32_t(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const IcoEntry& e : entries) {
        out.push_back(uint8_t(e.width >= 256 ? 0 : e.width));
        out.push_back(uint8_t(e.height >= 256 ? 0 : e.height));
        out.push_back(0);  // colour count
        out.push_back(0);  // reserved
        IcoPut16(out, 1);  // planes
        IcoPut16(out, uint32_t(e.bitCount));
        IcoPut32(out, uint32_t(e.data.size()));
        IcoPut32(out, offset);
        offset += uint32_t(e.data.size());
    }
    for (const IcoEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

// An icon file of one 32-bit picture.
inline bool WriteRgbaIco(const char* tool, const std::string& path, int width, int height,
                         const std::vector<uint8_t>& rgba)
{
    if (width <= 0 || height <= 0 || width > 256 || height > 256 ||
        rgba.size() < size_t(width) * size_t(height) * 4) {
        std::fprintf(stderr, "%s: bad icon size for %s\n", tool, path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = IcoFileBytes({IcoEntry{width, height, 32, IcoBitmapData(width, height, rgba)}});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return false;
    }
    return true;
}
