// Fuzz target: the Direct3D 9 texture's DDS loader on the headless device of
// our Direct3D layer. The first two bytes choose the size the caller expects
// (multiples of 4 up to 64); the whole input is the ".dds" file. A loaded
// texture is read back through the block decoder.
#include <physfs.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Renderer/DirectX/D3D9Image.h"
#include "Renderer/Renderer/DirectX/D3D9Renderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/Backend.h"
#include "platform/d3d/D3D.h"
#include "platform/window/Window.h"

namespace {

// One renderer, graphics host and temporary folder live in a function-local static, are set up
// once by the initializer and are then shared by the runs. Each run overwrites the same file,
// loads it by its mounted name and checks the result against sizes worked out from the input. A
// broken expectation ends in abort(), which is how the fuzzer learns of a failure.
constexpr const char* kMountPoint = "fuzzd3d";

struct Rig {
    std::string folder;
    std::shared_ptr<Lark::D3D9Renderer> renderer;
    std::unique_ptr<Lark::ScopedGraphicsHost> host;
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Rig& rig = TheRig();
    char pattern[] = "/tmp/lark_fuzz_d3d_dds_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    rig.folder = pattern;
    // The rig's static was constructed by the TheRig() call above, before this registration, so
    // the handler runs ahead of the rig's destructor. The host was built on a raw renderer pointer
    // and is therefore released before the renderer.
    std::atexit([] {
        Rig& r = TheRig();
        if (r.renderer) r.renderer->Shutdown();
        r.host.reset();
        r.renderer.reset();
        Lark::FreeD3DLibrary();
        std::error_code ec;
        std::filesystem::remove_all(r.folder, ec);
    });
    if (!Lark::InitFileSystem(nullptr)) abort();
    if (char** list = PHYSFS_getSearchPath()) {
        // The names are copied first because the list is freed before the unmounting starts; with
        // the old entries gone, only the private folder can answer a lookup.
        std::vector<std::string> mounted;
        for (char** it = list; *it; ++it) mounted.emplace_back(*it);
        PHYSFS_freeList(list);
        for (const std::string& entry : mounted) PHYSFS_unmount(entry.c_str());
    }
    if (!Lark::MountArchive(rig.folder.c_str(), kMountPoint, true)) abort();

    Platform::SetBackend(Platform::Backend::Headless);
    Platform::D3D::Test::ForceHeadless(true);
    Platform::Window* window = Platform::CreateMainWindow("fuzz", Platform::WindowStyle::Windowed, 0, 0, 64, 64,
                                                          Platform::DefWindowProc);
    if (window == nullptr || !Lark::LoadD3DLibrary("d3d9.dll")) abort();
    rig.renderer = std::make_shared<Lark::D3D9Renderer>();
    rig.host = std::make_unique<Lark::ScopedGraphicsHost>(rig.renderer.get(), 64, 64);
    Lark::OsWinData data;
    data.window = window;
    if (!rig.renderer->Init(&data, 64, 64)) abort();
    rig.renderer->GetDevice()->SetRecording(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rig& rig = TheRig();
    {
        std::ofstream out(rig.folder + "/tex.dds", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A first byte of 17 gives 4 * (1 + 1) = 8; a missing byte falls back to 4.
    const int width = size > 0 ? 4 * (1 + data[0] % 16) : 4;
    const int height = size > 1 ? 4 * (1 + data[1] % 16) : 4;
    auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
    const bool loaded = texture->LoadFromFile(std::string(kMountPoint) + "/tex", width, height);
    // Only a file of exactly one DXT5 level of that size loads.
    if (loaded != (size == 128 + static_cast<size_t>(width) * height)) abort();
    if (!loaded) return 0;
    // DXT5 packs 4x4 pixels into 16 bytes, one byte per pixel: 8x8 takes 64 bytes, in a file of
    // 192.
    if (texture->GetType() != 13 || texture->GetMemorySize() != width * height) abort();
    // The offset stays below the size, so at least one pixel is left to read. With width 8 and
    // byte 13, x is 5 and three columns remain, starting inside a block.
    const int x = size > 2 ? data[2] % width : 0;
    const int y = size > 3 ? data[3] % height : 0;
    std::vector<uint32_t> pixels(static_cast<size_t>(width - x) * (height - y));
    if (!texture->ReadRect(x, y, width - x, height - y, pixels.data())) abort();
    return 0;
}
