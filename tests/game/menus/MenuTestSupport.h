#pragma once
// Shared pieces of the menu tests: a private folder mounted through the file
// layer for layout files, a resource manager with real (TGA) images decoded
// into headless images and a font of fixed metrics, a zoom manager that maps
// the window one to one, and a widget manager to attach screens to.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "resources/ResourceFixture.h"
#include "scene/SceneTestSupport.h"

namespace menutest {

// Fonts are the fixed-metrics font: every character 10 wide, lines 20 apart.
class FixedFontManager : public Lark::ResourceManager {
protected:
    bool LoadFont(FontRes* res) override {
        res->font = std::make_shared<scenetest::FixedFont>();
        return true;
    }
};

// A screen that records the hooks it hears, in order.
class RecordingScreen : public TMenuBase {
public:
    void OnButtonClick(const ButtonPtr& b) override { Note("click", b); }
    void OnCheckButtonClick(const ButtonPtr& b) override { Note(b->checked ? "check:on" : "check:off", b); }
    void OnSlideBegin(const ButtonPtr& b) override { Note("slide-begin", b); }
    void OnSlide(const ButtonPtr& b) override { Note("slide", b); }
    void OnSlideEnd(const ButtonPtr& b) override { Note("slide-end", b); }
    void OnButtonEnter(const ButtonPtr& b) override { Note("enter", b); }
    void OnButtonLeave(const ButtonPtr& b) override { Note("leave", b); }
    void OnKeyDown(int vk) override { log.push_back("key:" + std::to_string(vk)); }

    void Note(const std::string& what, const ButtonPtr& b) { log.push_back(what + ":" + (b ? b->name : "?")); }

    std::vector<std::string> log;
};

inline const char* kManifest =
    "<ResourceManifest><Resources id='Menu'>"
    "<Image id='IMG_BTN' path='btn.tga'/>"
    "<Image id='IMG_OVER' path='over.tga'/>"
    "<Image id='IMG_DIS' path='dis.tga'/>"
    "<Image id='IMG_OFF' path='off.tga'/>"
    "<Image id='IMG_ON' path='on.tga'/>"
    "<Image id='IMG_CHECK_DIS' path='checkdis.tga'/>"
    "<Font id='FONT_DEFAULT' path='font'/>"
    "</Resources></ResourceManifest>";

class MenuFixture : public restest::Fixture<FixedFontManager> {
protected:
    void SetUp() override {
        restest::Fixture<FixedFontManager>::SetUp();
        Lark::SharedResourceManager = rm;
        Lark::GetSystem()->resourceManager = rm;
        Write("btn.tga", restest::Tga(100, 40, 0xFF808080u));
        Write("over.tga", restest::Tga(100, 40, 0xFF909090u));
        Write("dis.tga", restest::Tga(100, 40, 0xFF404040u));
        Write("off.tga", restest::Tga(20, 20, 0xFF000000u));
        Write("on.tga", restest::Tga(20, 20, 0xFFFFFFFFu));
        Write("checkdis.tga", restest::Tga(20, 20, 0xFF202020u));
        ASSERT_TRUE(Load("manifest.xml", kManifest));
        ASSERT_TRUE(rm->LoadGroup("Menu"));
        zoom = std::make_shared<Lark::WinZoomManager>();
        zoom->SetLogicalSize(1024, 768);
        zoom->SetWindowSize(1024, 768, false);
        zoom->Reset();
        Lark::GetSystem()->zoomManager = zoom;
        widgets = std::make_shared<Lark::WidgetManager>();
        previousHook = Lark::SetDataProblemHook([this](const std::string& m) { problems.push_back(m); });
    }

    void TearDown() override {
        Lark::SetDataProblemHook(previousHook);
        screens.clear();
        widgets.reset();
        Lark::GetSystem()->zoomManager.reset();
        Lark::SharedResourceManager.reset();
        restest::Fixture<FixedFontManager>::TearDown();
    }

    // A layout file of a root and variables section.
    static std::string Scene(const std::string& root, const std::string& variables) {
        return "<scene><root>" + root + "</root><variables>" + variables + "</variables></scene>";
    }

    // A screen of the class T (of the application, when one is given) over
    // a layout file with that text, attached to the widget manager unless
    // told otherwise.
    template <class T = TMenuBase>
    std::shared_ptr<T> Open(const std::string& xml, bool attach = true,
                            const std::shared_ptr<TApplication>& application = nullptr) {
        const std::string path = "properties/menu/Test" + std::to_string(screens.size()) + ".xml";
        Write(path, xml);
        auto screen = std::make_shared<T>();
        screen->Init(screen, application, path);
        screens.push_back(screen);
        if (attach) widgets->AddWidget(screen.get());
        return screen;
    }

    // The pointer at a logical point.
    void PointAt(float x, float y) { zoom->SetPointerPosition(x, y); }

    std::shared_ptr<Lark::WinZoomManager> zoom;
    std::shared_ptr<Lark::WidgetManager> widgets;
    std::vector<std::shared_ptr<TMenuBase>> screens;
    std::vector<std::string> problems;
    Lark::DataProblemHook previousHook;
};

// The colour of a text clip's content, packed.
inline uint32_t TextColor(const Lark::ClipPtr& clip) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip);
    return text ? text->GetColor().ToARGB() : 0u;
}

}  // namespace menutest
