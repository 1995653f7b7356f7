/*
 * Brings up a headless window, a Direct3D library, a renderer and its graphics host, and takes
 * them down again in a fixed order. A test acts on the renderer and then reads the device's call
 * log, which is emptied by each read, so every look covers only what happened since the one
 * before. A separate helper writes files where the file layer can find them by name.
 */
#pragma once
// A Direct3D renderer of either version on the headless device of our
// Direct3D layer, with the call log of the device at hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Renderer/DirectX/D3D9Image.h"
#include "Renderer/Renderer/DirectX/D3D9Renderer.h"
#include "Renderer/Renderer/DirectX8/D3D8Image.h"
#include "Renderer/Renderer/DirectX8/D3D8Renderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/Backend.h"
#include "platform/d3d/D3D.h"
#include "platform/window/Window.h"

namespace d3dtest {

namespace d3d = Platform::D3D;

// The backend, the caps and the library are shared by the whole process and are reset by the
// destructor, so one rig must be gone before the next is built.
struct Rig {
    explicit Rig(int version, d3d::Caps caps = d3d::Caps{d3d::kDevTypeHal, 0, 2048, 2048, 8})
    {
        Platform::SetBackend(Platform::Backend::Headless);
        // The caps must be set before Init, so that the renderer starts on the device the test
        // asked for.
        d3d::Test::SetHeadlessCaps(caps);
        window = Platform::CreateMainWindow("d3d", Platform::WindowStyle::Windowed, 0, 0, 640, 480,
                                            Platform::DefWindowProc);
        EXPECT_TRUE(Lark::LoadD3DLibrary(version == 8 ? "d3d8.dll" : "d3d9.dll"));
        if (version == 8) renderer = std::make_shared<Lark::D3D8Renderer>();
        else renderer = std::make_shared<Lark::D3D9Renderer>();
        // The host gets a raw pointer and doesn't keep the renderer alive, so the destructor must
        // drop the host first.
        host = std::make_unique<Lark::ScopedGraphicsHost>(renderer.get(), 640, 480);
        Lark::OsWinData data;
        data.window = window;
        initialised = renderer->Init(&data, 640, 480);
        // ASSERT can't be used in a constructor, so the result is also stored for the test to
        // check.
        EXPECT_TRUE(initialised);
        // The device can be null after a failed Init. Otherwise the log is emptied, so tests don't
        // see the calls of the start itself.
        if (Device() != nullptr) Device()->ClearCallLog();
    }

    ~Rig()
    {
        // Images go before the device they were made on, and the library goes only after the
        // renderer that uses it.
        images.clear();
        if (renderer) renderer->Shutdown();
        host.reset();
        renderer.reset();
        Lark::FreeD3DLibrary();
        Platform::WindowTest::Reset();
        d3d::Test::ResetHeadlessCaps();
    }

    d3d::Device* Device() const { return renderer->GetDevice(); }

    // The calls since the last look, and a fresh log.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls = Device()->GetCallLog();
        Device()->ClearCallLog();
        return calls;
    }

    // Calls of the log whose name starts with prefix.
    std::vector<std::string> CallsOf(const std::string& prefix)
    {
        // This empties the whole log, so calls that don't match the prefix are lost to later looks
        // too.
        std::vector<std::string> all = Calls();
        std::vector<std::string> kept;
        for (const std::string& c : all)
            if (c.compare(0, prefix.size(), prefix) == 0) kept.push_back(c);
        return kept;
    }

    std::shared_ptr<Lark::Image> Image(int w, int h, uint32_t colour = 0xFF336699u)
    {
        // The cast comes before the multiplication, so the product is formed in size_t and not in
        // int.
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, colour);
        auto image = renderer->CreateImage();
        EXPECT_TRUE(image->CreateFromPixels(w, h, px.data()));
        // A second reference keeps the image alive until the rig ends, even if the test drops its
        // own.
        images.push_back(image);
        return image;
    }

    // One frame that lets the device report the given cooperative result.
    void FrameWith(d3d::Result r)
    {
        // Set before the frame starts, so that this very frame can notice it. A test loses the
        // device with one call and recovers it with a second that passes kOk.
        Device()->SetCooperativeResult(r);
        EXPECT_TRUE(renderer->SetRenderTarget(nullptr));
        renderer->BeginFrame();
        renderer->EndFrame();
    }

    Platform::Window* window = nullptr;
    std::shared_ptr<Lark::D3DRendererBase> renderer;
    std::unique_ptr<Lark::ScopedGraphicsHost> host;
    std::vector<std::shared_ptr<Lark::Image>> images;
    bool initialised = false;
};

// Files for the file layer, in a folder mounted once for the test program.
inline std::string WriteLayerFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // A static local runs its initialiser on the first call only, so the folder is mounted once
    // however many files are written.
    static const std::filesystem::path root = [] {
        std::filesystem::path p = std::filesystem::path(LARK_TEST_BIN_DIR) / "d3d_data";
        std::filesystem::create_directories(p);
        EXPECT_TRUE(Lark::InitFileSystem(nullptr));
        EXPECT_EQ(1, Lark::MountArchive(p.string().c_str(), nullptr, true));
        return p;
    }();
    std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The bare name is returned because the file layer looks it up inside the mounted folder.
    return name;
}

}  // namespace d3dtest
