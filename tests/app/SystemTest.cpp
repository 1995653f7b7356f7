// Renderer choice from the command line, the renderer fallback when its
// initialisation fails, the game-description registry and TrackEvent.

#include <gtest/gtest.h>

#include "framework/app/GameDescription.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/graphics/NullRenderer.h"

namespace {

// An OpenGL stand-in whose initialisation can be made to fail.
bool g_glInitFails = false;
class FakeGl : public Lark::NullRenderer {
public:
    // The flag is read at the call, not at construction, so a test can create the renderer first
    // and make it fail afterwards.
    bool Init(Lark::OsData*, int, int) override { return !g_glInitFails; }
};
std::shared_ptr<Lark::Renderer> MakeFakeGl() { return std::make_shared<FakeGl>(); }

std::string Choice(std::vector<const char*> args) {
    // The vector stands in for argv with the program's path first, so an empty case still passes
    // an argc of 1.
    args.insert(args.begin(), "/bin/medvale");
    std::shared_ptr<Lark::Renderer> renderer =
        Lark::ChooseRenderer(static_cast<int>(args.size()), const_cast<char**>(args.data()));
    EXPECT_NE(renderer, nullptr);
    return Lark::GetRendererChoiceName();
}

class RendererChoiceTest : public ::testing::Test {
protected:
    // The factory, the flag and the system's renderer outlive a test, so what one test leaves
    // there could decide the next one's result.
    void TearDown() override {
        Lark::SetGlRendererFactory(nullptr);
        g_glInitFails = false;
        Lark::GetSystem()->renderer.reset();
    }
};

TEST_F(RendererChoiceTest, LastMatchingWholeWordWins) {
    struct Case {
        std::vector<const char*> args;
        bool haveGl;
        const char* expected;
    };
    // One argument may hold several words: "-gl -null_renderer" gives null. Letter case counts: if
    // -DX9 were taken for -dx9, it would be the last match after -null_renderer and lead to the
    // automatic choice, gl, instead of null. The automatic choice is gl with a factory and null
    // without one.
    const Case cases[] = {
        {{}, false, "null"},
        {{}, true, "gl"},
        {{"-null_renderer"}, true, "null"},
        {{"-dx8", "-gl"}, true, "gl"},
        {{"-gl -null_renderer"}, true, "null"},
        {{"-gl", "-dx8"}, true, "gl"},   // Direct3D 8 does not load: automatic
        {{"-dx9"}, false, "null"},       // likewise
        {{"-DX9", "-null_renderer"}, true, "null"},
        {{"-null_renderer", "-DX9"}, true, "null"},
        {{"-null_rendererX"}, true, "gl"},
        {{"-gl"}, false, "null"},
    };
    for (const Case& c : cases) {
        Lark::SetGlRendererFactory(c.haveGl ? &MakeFakeGl : nullptr);
        std::string joined;
        // The bar marks where each argument ends, so a failure message tells one argument of two
        // words from two arguments.
        for (const char* a : c.args) joined += std::string(a) + "|";
        EXPECT_EQ(Choice(c.args), c.expected) << joined << " gl=" << c.haveGl;
    }
    // The -dx8 and -dx9 cases above must leave no library handle behind, and freeing with none
    // held returns 0.
    EXPECT_EQ(Lark::GetD3DLibraryHandle(), nullptr);
    EXPECT_EQ(Lark::FreeD3DLibrary(), 0);
}

TEST_F(RendererChoiceTest, FailedInitialisationFallsBackToTheNextRenderer) {
    Lark::SetGlRendererFactory(&MakeFakeGl);
    Lark::System* system = Lark::GetSystem();
    system->renderer = Lark::CreateDefaultRenderer();
    ASSERT_EQ(Lark::GetRendererChoiceName(), "gl");
    // Raised only once the renderer exists, so the failure comes from its initialisation and not
    // from the choice.
    g_glInitFails = true;
    Lark::OsData data;
    EXPECT_TRUE(Lark::InitRendererWithFallback(&data, 1024, 768));
    EXPECT_EQ(Lark::GetRendererChoiceName(), "null");
    // FakeGl is itself a NullRenderer, so only a cast down to FakeGl tells whether the renderer
    // was replaced.
    EXPECT_EQ(dynamic_cast<FakeGl*>(system->renderer.get()), nullptr);

    // An earlier failure must not rule OpenGL out: a newly created default renderer is the fake
    // again and stays.
    g_glInitFails = false;
    system->renderer = Lark::CreateDefaultRenderer();
    EXPECT_TRUE(Lark::InitRendererWithFallback(&data, 1024, 768));
    EXPECT_NE(dynamic_cast<FakeGl*>(system->renderer.get()), nullptr);
}

// A main loop that records its shutdown.
class ShutdownProbe : public Lark::IMainLoop {
public:
    // The counter belongs to the test and must outlive the loop, since Shutdown writes to it while
    // the system is being destroyed.
    explicit ShutdownProbe(int* shutdowns) : shutdowns(shutdowns) {}
    bool Init() override { return true; }
    void Run() override {}
    void Shutdown() override { ++*shutdowns; }
    bool IsFullscreen() override { return false; }
    void CaptureBackdrop() override {}

private:
    int* shutdowns;
};

TEST(SystemLifetime, DestructorShutsDownWhatARunLeftAndReleasesEverything) {
    // A run that found no application leaves its managers set; the System's
    // end shuts them down and lets every one go.
    int shutdowns = 0;
    // Weak pointers do not keep the managers alive, so they expire only if the system held the
    // last references and dropped them.
    std::weak_ptr<Lark::IMainLoop> loop;
    std::weak_ptr<Lark::Renderer> renderer;
    std::weak_ptr<Lark::OSServices> services;
    {
        Lark::WinSystem system;
        system.mainLoop = std::make_shared<ShutdownProbe>(&shutdowns);
        system.renderer = std::make_shared<Lark::NullRenderer>();
        system.osServices = std::make_shared<Lark::WinServices>();
        loop = system.mainLoop;
        renderer = system.renderer;
        services = system.osServices;
    }
    EXPECT_EQ(shutdowns, 1);
    EXPECT_TRUE(loop.expired());
    EXPECT_TRUE(renderer.expired());
    EXPECT_TRUE(services.expired());
    EXPECT_NE(Lark::GetSystem(), nullptr);
}

TEST(GameDescriptionRegistry, FirstExactTitleWins) {
    // The registry gives back the registered addresses themselves, so the descriptions are static
    // and stay valid after the test ends.
    static TGameDescription first;
    static TGameDescription second;
    first.title = "Registry Probe";
    first.keyPrefix = 7;
    second.title = "Registry Probe";
    second.keyPrefix = 8;
    RegisterGameDescription(&first);
    RegisterGameDescription(&second);
    EXPECT_EQ(FindGameDescription("Registry Probe"), &first);
    EXPECT_EQ(FindGameDescription("registry probe"), nullptr);
    EXPECT_EQ(FindGameDescription("Registry Probe "), nullptr);
    EXPECT_EQ(FindGameDescription(""), nullptr);
    EXPECT_EQ(SelectCurrentGameDescription("Registry Probe"), &first);
    EXPECT_EQ(GetCurrentGameDescription(), &first);
    // An unknown title clears the current description instead of leaving the earlier one selected.
    EXPECT_EQ(SelectCurrentGameDescription("Nothing"), nullptr);
    EXPECT_EQ(GetCurrentGameDescription(), nullptr);
}

TEST(TrackEventTest, ParsesParametersAndReportsErrors) {
    std::vector<Lark::TrackedEvent> seen;
    Lark::SetTrackEventObserver([&](const Lark::TrackedEvent& e) { seen.push_back(e); });
    Lark::TrackEvent("MENU", "id=4;action=enter");
    Lark::TrackEvent("PAUSE", "=broken");
    // The observer holds a reference to the local vector, so it is removed before the vector goes
    // out of scope.
    Lark::SetTrackEventObserver(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "MENU");
    EXPECT_FALSE(seen[0].parseError);
    ASSERT_EQ(seen[0].parameters.size(), 2u);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // template list and the braces.
    EXPECT_EQ(seen[0].parameters[0], (std::pair<std::string, std::string>{"id", "4"}));
    EXPECT_EQ(seen[0].parameters[1], (std::pair<std::string, std::string>{"action", "enter"}));
    EXPECT_TRUE(seen[1].parseError);
    EXPECT_TRUE(seen[1].parameters.empty());
}

TEST(OSServicesTest, UrlEscapeAndNoCaseCompare) {
    EXPECT_EQ(Lark::UrlEscape("100% sure"), "100%25%20sure");
    EXPECT_EQ(Lark::StringCompareNoCase("Medvale", "MEDVALE"), 0);
    EXPECT_LT(Lark::StringCompareNoCase("abc", "abd"), 0);
    EXPECT_EQ(Lark::WideStringCompareNoCase(L"Brisko", L"bRISKO"), 0);
}

}  // namespace
