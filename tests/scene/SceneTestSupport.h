#pragma once
// Shared pieces of the clip tree tests: an application holding a string
// table, a recording renderer behind the drawing context, a content that counts what the clip asks of it, a font of
// fixed metrics, images made from pixels and image resources defined by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"

namespace scenetest {

// An application that only holds a string table; whether it quits on a
// close request is the test's to say.
class TableApp : public Lark::LarkAppBase {
public:
    void LoadPropertyFiles() override {}
    void LoadResourceManifests() override {}
    void ShowFirstScreen() override {}
    std::string GetGamesFolderName() override { return "Games"; }
    void ReadTitle(std::wstring& title) override { title.clear(); }
    std::string GetAtlasTextureFolder() override { return ""; }
    std::string GetAtlasFolder() override { return ""; }
    void EndLoading() override {}
    std::shared_ptr<Lark::Widget> BeginLoading(bool) override { return nullptr; }
    void ListStartupResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) override
    {
        groups.clear();
        atlases.clear();
    }
    void ListPersistentResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) override
    {
        groups.clear();
        atlases.clear();
    }
    bool QuitsOnClose() override { return quitsOnClose; }
    bool quitsOnClose = false;
};

struct Drawing {
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host{&renderer};
    Lark::Graphics g;

    // The image draws that reached the renderer, in order.
    std::vector<const Lark::RecordedCall*> ImageDraws() const { return renderer.CallsNamed("DrawImageTransformed"); }
    std::vector<const Lark::RecordedCall*> Fills() const { return renderer.CallsNamed("FillRectTransformed"); }
};

// Remembers the calls a clip makes on its content.
class Probe : public Lark::TRenderable {
public:
    std::shared_ptr<Lark::TClipContent> Clone() const override { return std::make_shared<Probe>(*this); }
    void Draw(Lark::Graphics* g, const Lark::LarkMatrix3& world) override
    {
        ++draws;
        drawnOn = g;
        drawnWith = world;
        if (log) log->push_back(name);
    }
    void SetParentColor(const Lark::Color& c) override { colour = c; }
    void Update(float dt) override
    {
        ++updates;
        elapsed += dt;
    }
    void SetWorldTransform(const Lark::LarkMatrix3& world) override { this->world = world; }

    std::string name;
    std::vector<std::string>* log = nullptr;
    int draws = 0;
    Lark::Graphics* drawnOn = nullptr;
    int updates = 0;
    float elapsed = 0.0f;
    Lark::Color colour{255, 255, 255, 255};
    Lark::LarkMatrix3 world;
    Lark::LarkMatrix3 drawnWith;
};

// Ascent 10, line spacing 20, every character 10 wide.
class FixedFont : public Lark::Font {
public:
    struct Drawn {
        float x, y;
        std::wstring text;
        Lark::Color colour;
        Lark::LarkMatrix3 transform;
    };
    bool Load(const std::string&, const std::string&) override { return true; }
    float GetAscent() override { return 10.0f; }
    float GetLineSpacing() override { return 20.0f; }
    float StringWidth(const std::wstring& text) override { return 10.0f * static_cast<float>(text.size()); }
    float CharWidth(wchar_t) override { return 10.0f; }
    float CharWidthKern(wchar_t, wchar_t) override { return 10.0f; }
    void DrawGlyphs(Lark::Graphics&, float x, float y, const Lark::LarkMatrix3& transform, std::wstring& text,
                    const Lark::Color& colour) override
    {
        drawn.push_back({x, y, text, colour, transform});
    }
    std::vector<Drawn> drawn;
};

// A w x h image of one colour; with a resource the image takes its cell grid
// and animation from it.
inline std::shared_ptr<Lark::Image> MakeImage(int w, int h, uint32_t colour = 0xFFFFFFFFu)
{
    auto image = std::make_shared<Lark::HeadlessImage>();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
    EXPECT_TRUE(image->CreateFromPixels(w, h, pixels.data()));
    return image;
}

// A mask of w x h with the pixels inside the rectangle set.
inline void SetMaskRect(Lark::Image& image, int w, int h, int x0, int y0, int x1, int y1)
{
    std::vector<uint32_t> bits((static_cast<size_t>(w) * h + 31) / 32, 0u);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            bits[i / 32] |= 1u << (i % 32);
        }
    }
    image.SetHitMask(w, h, std::move(bits));
}

// A resource manager in the System's slot whose images are defined by hand.
class Resources {
public:
    Resources()
    {
        previous = Lark::GetSystem()->resourceManager;
        Lark::GetSystem()->resourceManager = manager;
    }
    ~Resources() { Lark::GetSystem()->resourceManager = previous; }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // An image resource of rows x cols cells; type and delay describe its
    // animation (0: none).
    Lark::ResourceManager::ImageRes* Define(const std::string& id, const std::shared_ptr<Lark::Image>& image,
                                            int rows = 1, int cols = 1, int animType = 0, int frameDelay = 1)
    {
        Lark::ResourceManager::ImageRes* res = manager->DefineImageFromPath(id);
        res->rows = rows;
        res->cols = cols;
        res->anim.type = animType;
        res->anim.frameDelay = frameDelay;
        res->anim.Compute(rows * cols, 0, 0, 0);
        res->image = image;
        image->SetResource(res);
        return res;
    }

    std::shared_ptr<Lark::ResourceManager> manager = std::make_shared<Lark::ResourceManager>();

private:
    std::shared_ptr<Lark::ResourceManager> previous;
};

}  // namespace scenetest
