#include "framework/graphics/imagelib/DdsFile.h"

namespace ImageLib {

Lark::FsHandle OpenDdsFile(const std::string& path, int width, int height, int64_t& dataSize,
                           int& type)
{
    if (width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0)
        return nullptr;
    Lark::FsHandle file = Lark::FsOpen(path.c_str());
    if (!file)
        return nullptr;

    int64_t length = -1;
    if (Lark::FsSeek(file, 0, 2) != 0)
        length = Lark::FsTell(file);
    // One DXT5 level holds (w / 4) x (h / 4) blocks of 16 bytes: w x h bytes.
    const int64_t expected = int64_t(width) * height;
    if (length - kDdsHeaderSize != expected || Lark::FsSeek(file, kDdsHeaderSize, 0) == 0) {
        Lark::FsClose(file);
        return nullptr;
    }
    dataSize = expected;
    type = kDdsTextureType;
    return file;
}

} // namespace ImageLib
