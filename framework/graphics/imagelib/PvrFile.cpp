// PVR texture files: a 52- or 44-byte header and the top level's data.

#include <algorithm>

#include "framework/data/FileSystem.h"
#include "framework/graphics/TextureSize.h"
#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/TextureDecoders.h"

namespace ImageLib {
namespace {

constexpr uint32_t kFlagTwiddled = 0x200;
constexpr uint32_t kFlagCubeMap = 0x1000;

// Sides beyond this are refused: no texture is that large.
constexpr int64_t kMaxPvrSide = 16384;

} // namespace

bool ParsePvr(const uint8_t* file, size_t length, int& width, int& height, int& format,
              uint8_t* hasAlpha, std::vector<uint8_t>& data, bool decompress)
{
    // The smaller header is 44 bytes, so this one test covers every field read below up to offset
    // 43. The surface count at offset 48 is read only after the length has been checked against a
    // 52-byte header.
    if (!file || length < 44)
        return false;
    const uint32_t headerSize = GetLE32(file);
    if (headerSize != 52 && headerSize != 44)
        return false;
    if (length < headerSize)
        return false;

    const uint32_t flags = GetLE32(file + 16);
    const bool cubeMap = (flags & kFlagCubeMap) != 0;
    // Only the longer header carries a surface count. A count of 0 passes as a plain texture but
    // not for a cube map, and without a count a cube map is refused outright.
    if (headerSize == 52) {
        const uint32_t surfaces = GetLE32(file + 48);
        if (surfaces > 1 || (surfaces == 0 && cubeMap))
            return false;
    } else if (cubeMap) {
        return false;
    }

    // The low byte of the flags is the pixel format. Codes 0x10 to 0x19 map to PvrFormat by
    // subtracting 0x10, so 0x13 becomes 3, kPvrRgb565.
    const uint32_t pixelFormat = flags & 0xFF;
    if (pixelFormat < 0x10 || pixelFormat > 0x19)
        return false;
    const bool pvrtc = pixelFormat == 0x18 || pixelFormat == 0x19;
    if ((flags & kFlagTwiddled) && !pvrtc)
        return false;

    // The header stores the height before the width.
    const int64_t w = GetLE32(file + 8);
    const int64_t h = GetLE32(file + 4);
    if (w <= 0 || h <= 0 || w > kMaxPvrSide || h > kMaxPvrSide)
        return false;
    const uint32_t bitsPerPixel = GetLE32(file + 24);
    const uint32_t alphaMask = GetLE32(file + 40);

    const uint8_t* payload = file + headerSize;
    const uint64_t available = length - headerSize;

    int outFormat = static_cast<int>(pixelFormat - 0x10);
    std::vector<uint8_t> out;
    if (pvrtc) {
        // Twiddled addressing is defined for power-of-two sides only.
        if (!Lark::IsPowerOfTwo(int(w)) || !Lark::IsPowerOfTwo(int(h)))
            return false;
        const bool twoBpp = pixelFormat == 0x18;
        if (decompress) {
            // These counts must match the ones DecompressPvrtc derives, since it reads that many
            // blocks without knowing the payload size. A 4 x 4 texture still needs 2 x 2 blocks,
            // 32 bytes.
            const int64_t blocksX = std::max<int64_t>(2, w / (twoBpp ? 8 : 4));
            const int64_t blocksY = std::max<int64_t>(2, h / 4);
            if (uint64_t(blocksX * blocksY * 8) > available)
                return false;
            out.resize(size_t(w * h * 4));
            if (!DecompressPvrtc(payload, twoBpp, int(w), int(h), false, out.data()))
                return false;
            // The caller now gets 32-bit pixels, so the code changes from 8 or 9 to 2.
            outFormat = kPvrRgba8888;
        } else {
            // Small textures still occupy a minimum area: 4 x 4 at 4 bits per pixel counts as 8 x
            // 8, so 64 x 4 bits make 32 bytes.
            const uint64_t area = twoBpp ? uint64_t(std::max<int64_t>(w, 16)) * std::max<int64_t>(h, 8)
                                         : uint64_t(std::max<int64_t>(w, 8)) * std::max<int64_t>(h, 8);
            // bits per pixel x area in 64 bits: a hostile header cannot wrap it.
            const uint64_t bytes = (uint64_t(bitsPerPixel) * area + 7) / 8;
            if (bytes > available)
                return false;
            out.assign(payload, payload + bytes);
        }
    } else {
        // Indexed by the format code minus 0x10; the two PVRTC codes never get here. A 4 x 4
        // texture of format 0x15 takes 4 x 4 x 3 = 48 bytes.
        static const int kBytesPerPixel[8] = {2, 2, 4, 2, 2, 3, 1, 2};
        const uint64_t bytes = uint64_t(w) * uint64_t(h) * kBytesPerPixel[pixelFormat - 0x10];
        if (bytes > available)
            return false;
        out.assign(payload, payload + bytes);
    }

    // The outputs are written only after the last check, so a refused file leaves the caller's
    // values as they were.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    format = outFormat;
    if (hasAlpha)
        *hasAlpha = alphaMask != 0 ? 1 : 0;
    data = std::move(out);
    return true;
}

bool ReadPvrFile(const std::string& path, int& width, int& height, int& format, uint8_t* hasAlpha,
                 std::vector<uint8_t>& data, bool decompress)
{
    Lark::FsHandle file = Lark::FsOpen(path.c_str());
    if (!file)
        return false;
    int64_t length = -1;
    // A nonzero result from FsSeek counts as success. If the seek to the end fails, length stays
    // -1 and the test below refuses the file, as it does an empty one.
    if (Lark::FsSeek(file, 0, 2) != 0)
        length = Lark::FsTell(file);
    std::vector<uint8_t> bytes;
    bool ok = length > 0 && Lark::FsSeek(file, 0, 0) != 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(length));
        ok = Lark::FsRead(bytes.data(), 1, bytes.size(), file) == length;
    }
    // Closed before the result is judged, so a failed seek or a short read also releases the
    // handle.
    Lark::FsClose(file);
    if (!ok)
        return false;
    return ParsePvr(bytes.data(), bytes.size(), width, height, format, hasAlpha, data, decompress);
}

} // namespace ImageLib
