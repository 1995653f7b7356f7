// Fuzz target: the ".dds" opener over arbitrary files. Each input is written
// as a file in a private temporary folder, opened through the file layer with
// the size its header's height and width fields name (as an atlas would name
// it), and on success read and decoded as DXT5 blocks.
#include <physfs.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "framework/graphics/imagelib/DdsFile.h"
#include "framework/graphics/imagelib/TextureDecoders.h"

namespace {

constexpr const char* kMountPoint = "fuzzdds";

std::string& Folder()
{
    static std::string folder;
    return folder;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    char pattern[] = "/tmp/lark_fuzz_dds_XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    Folder() = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    });
    if (!Lark::InitFileSystem(nullptr))
        abort();
    // Only the private folder stays on the search path.
    if (char** list = PHYSFS_getSearchPath()) {
        std::vector<std::string> mounted;
        for (char** it = list; *it; ++it)
            mounted.emplace_back(*it);
        PHYSFS_freeList(list);
        for (const std::string& entry : mounted)
            PHYSFS_unmount(entry.c_str());
    }
    if (!Lark::MountArchive(Folder().c_str(), kMountPoint, true))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(Folder() + "/tex.dds", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The wanted size: the header's height and width when there is a header
    // (kept small), else a fixed one; the opener must refuse any mismatch.
    int width = 8, height = 8;
    if (size >= 20) {
        height = static_cast<int32_t>(Le32(data + 12)) % 1025;
        width = static_cast<int32_t>(Le32(data + 16)) % 1025;
    }
    int64_t dataSize = 0;
    int type = 0;
    Lark::FsHandle file = ImageLib::OpenDdsFile(std::string(kMountPoint) + "/tex.dds", width, height,
                                                dataSize, type);
    if (!file)
        return 0;
    if (dataSize != int64_t(width) * height || int64_t(size) != dataSize + ImageLib::kDdsHeaderSize ||
        type != ImageLib::kDdsTextureType)
        abort();
    std::vector<uint8_t> blocks(static_cast<size_t>(dataSize));
    const int64_t got = Lark::FsRead(blocks.data(), 1, blocks.size(), file);
    Lark::FsClose(file);
    if (got != dataSize)
        abort();
    const ImageLib::BlockRect wanted{0, 0, width, height};
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (!ImageLib::CopyPixelRect(blocks.data(), type, (width / 4) * 16, wanted,
                                 ImageLib::AlignRectToBlocks(0, 0, width, height), pixels.data()))
        abort();
    return 0;
}
