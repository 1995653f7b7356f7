// The screen stack: deferred operations, covering, removal, quitting when
// the stack empties, and the loading-screen protocol with the loader thread.

#include <thread>

#include "tests/app/AppFixture.h"

using apptest::AppFixture;
using apptest::ProbeScreen;

namespace {

class ScreenStackTest : public AppFixture {};

// A screen that shows a quarter of the logical area.
class QuarterScreen : public ProbeScreen {
public:
    Lark::ZoomTransform GetZoomTransform() override {
        Lark::ZoomTransform t;
        t.fullRect = t.zoomedRect = Lark::ZoomRect(100, 0, 512, 384);
        return t;
    }
};

TEST_F(ScreenStackTest, NewTopScreenShowsItsZoomAtOnce) {
    std::shared_ptr<Lark::IZoomManager> zoom = Lark::GetZoomManager();
    zoom->SetLogicalSize(1024, 768);
    zoom->SetWindowSize(1024, 768, false);
    zoom->Reset();
    ASSERT_EQ(zoom->GetViewRect(), Lark::ZoomRect(0, 0, 1024, 768));
    app->AddScreen(std::make_shared<QuarterScreen>(), true);
    // The stack's update alone, before the frame's zoom step.
    app->ScreenManager::Update(0.0f);
    EXPECT_EQ(zoom->GetViewRect(), Lark::ZoomRect(100, 0, 512, 384));
}

TEST_F(ScreenStackTest, ChangesWaitForTheNextUpdateAndRunInOrder) {
    std::vector<std::string> log;
    auto a = std::make_shared<ProbeScreen>(&log, "a");
    auto b = std::make_shared<ProbeScreen>(&log, "b");
    auto c = std::make_shared<ProbeScreen>(&log, "c");
    app->AddScreen(a, false);
    EXPECT_EQ(app->GetScreenCount(), 0);
    app->Update(0.0f);
    EXPECT_EQ(app->GetScreenCount(), 1);
    app->AddScreen(b, false);
    app->Update(0.0f);
    ASSERT_EQ(app->GetScreenCount(), 2);
    EXPECT_EQ(app->GetTopScreen(), b);
    EXPECT_EQ(log, (std::vector<std::string>{"a:activated", "a:covered", "b:activated"}));
    // Covered without removal: invisible and disabled, still in the tree.
    EXPECT_FALSE(a->IsVisible());
    EXPECT_TRUE(a->IsDisabled());
    EXPECT_TRUE(app->GetWidgetManager()->HasWidget(a.get()));
    EXPECT_EQ(b->width, 1024);
    EXPECT_EQ(b->height, 768);

    // Covered with removal: the covered screen leaves the widget manager.
    app->AddScreen(c, true);
    app->Update(0.0f);
    EXPECT_FALSE(app->GetWidgetManager()->HasWidget(b.get()));
    EXPECT_EQ(app->GetScreenCount(), 3);

    // Two pops in one frame pop two screens at the next update.
    app->PopScreen();
    app->PopScreen();
    EXPECT_EQ(app->GetScreenCount(), 3);
    app->Update(0.0f);
    EXPECT_EQ(app->GetScreenCount(), 1);
    EXPECT_EQ(app->GetTopScreen(), a);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(a->IsDisabled());
    EXPECT_FALSE(app->IsQuitting());
}

TEST_F(ScreenStackTest, RemovingAScreenStackedTwiceRemovesBothAndEmptyStackQuits) {
    auto a = std::make_shared<ProbeScreen>();
    app->AddScreen(a, false);
    app->AddScreen(a, false);
    app->Update(0.0f);
    ASSERT_EQ(app->GetScreenCount(), 2);
    app->RemoveScreen(a.get());
    app->Update(0.0f);
    EXPECT_EQ(app->GetScreenCount(), 0);
    EXPECT_TRUE(app->IsQuitting());
}

TEST_F(ScreenStackTest, DeferredCallThatAsksForAnotherRunsBothInOneUpdate) {
    auto a = std::make_shared<ProbeScreen>();
    auto b = std::make_shared<ProbeScreen>();
    app->AddScreen(a, false);
    app->Update(0.0f);
    // A replace asks for a removal and an addition; both happen at once.
    app->ReplaceScreen(a.get(), b);
    app->Update(0.0f);
    EXPECT_EQ(app->GetScreenCount(), 1);
    EXPECT_EQ(app->GetTopScreen(), b);
    EXPECT_FALSE(app->IsQuitting());
}

TEST_F(ScreenStackTest, QuitHappensThroughTheFrameWhenTheLastScreenIsPopped) {
    auto a = std::make_shared<ProbeScreen>();
    app->AddScreen(a, true);
    Frame();
    ASSERT_EQ(app->GetScreenCount(), 1);
    app->PopScreen();
    EXPECT_FALSE(app->IsQuitting());
    Frame();
    EXPECT_TRUE(app->IsQuitting());
}

TEST_F(ScreenStackTest, LoaderThreadSignalsAndTheMainThreadFinishesTheLoad) {
    auto loading = std::make_shared<ProbeScreen>();
    app->loadingWidget = loading;
    app->managesLoading = true;
    auto first = std::make_shared<ProbeScreen>();
    app->AddScreen(first, false);
    app->Update(0.0f);

    auto rm = Lark::GetResourceManager();
    std::shared_ptr<Lark::cResInstance> group = rm->GetResGroup("Empty");
    ASSERT_TRUE(group->QueueLoad());
    Lark::StartResourceLoader();
    EXPECT_EQ(app->beginLoadingCalls, 1);
    EXPECT_TRUE(app->lastFirstLoad);
    Lark::WaitForResourceLoader();
    EXPECT_TRUE(group->IsLoaded());
    // The loading screen is stacked by the deferred add, and the done
    // signal is taken up by the main thread's update.
    app->Update(0.0f);
    EXPECT_EQ(app->endLoadingCalls, 1);
    EXPECT_FALSE(app->HasLoadingScreen());
    EXPECT_EQ(app->GetTopScreen(), first);
    EXPECT_FALSE(app->IsFirstLoad());

    // After the first load, a screen-managed loading display is removed
    // without another EndLoading.
    std::shared_ptr<Lark::cResInstance> second = rm->GetResGroup("Second");
    ASSERT_TRUE(second->QueueLoad());
    Lark::StartResourceLoader();
    Lark::WaitForResourceLoader();
    app->Update(0.0f);
    app->Update(0.0f);
    EXPECT_EQ(app->endLoadingCalls, 1);
    EXPECT_EQ(app->GetTopScreen(), first);
}

TEST_F(ScreenStackTest, ALoadWithoutLoadingDisplayDoesNotCloseTheNextOne) {
    auto first = std::make_shared<ProbeScreen>();
    app->AddScreen(first, false);
    app->Update(0.0f);
    auto rm = Lark::GetResourceManager();
    std::shared_ptr<Lark::cResInstance> group = rm->GetResGroup("Quiet");
    ASSERT_TRUE(group->QueueLoad());
    Lark::StartResourceLoader();
    Lark::WaitForResourceLoader();
    app->Update(0.0f);
    EXPECT_EQ(app->endLoadingCalls, 1);
    EXPECT_FALSE(app->IsFirstLoad());

    // The next load has a display; it stays until that load is done.
    app->loadingWidget = std::make_shared<ProbeScreen>();
    ASSERT_TRUE(app->BeginLoadingScreen(1));
    app->Update(0.0f);
    app->Update(0.0f);
    EXPECT_TRUE(app->HasLoadingScreen());
    EXPECT_EQ(app->GetTopScreen(), app->loadingWidget);
    app->SignalLoadingDone();
    app->Update(0.0f);
    EXPECT_FALSE(app->HasLoadingScreen());
    EXPECT_EQ(app->GetTopScreen(), first);
}

TEST_F(ScreenStackTest, GameStyleLoadingCallsEndLoadingEveryTimeAndNeverStacks) {
    app->managesLoading = false;
    app->loadingWidget = std::make_shared<ProbeScreen>();
    auto first = std::make_shared<ProbeScreen>();
    app->AddScreen(first, false);
    app->Update(0.0f);
    auto rm = Lark::GetResourceManager();
    for (const char* name : {"One", "Two"}) {
        std::shared_ptr<Lark::cResInstance> group = rm->GetResGroup(name);
        ASSERT_TRUE(group->QueueLoad());
        Lark::StartResourceLoader();
        Lark::WaitForResourceLoader();
        app->Update(0.0f);
        EXPECT_EQ(app->GetScreenCount(), 1);
    }
    EXPECT_EQ(app->endLoadingCalls, 2);
}

TEST_F(ScreenStackTest, ScreenChangesTheEndOfALoadAsksForRunInTheSameUpdate) {
    // The game's way: its loading display is a screen of its own, which its
    // EndLoading closes; the screen under it then opens another.
    app->managesLoading = false;
    auto first = std::make_shared<ProbeScreen>();
    auto display = std::make_shared<ProbeScreen>();
    auto next = std::make_shared<ProbeScreen>();
    app->loadingWidget = display;
    app->AddScreen(first, false);
    app->AddScreen(display, false);
    app->Update(0.0f);
    app->onEndLoading = [&] {
        app->RemoveScreen(display.get());
        app->AddScreen(next, false);
    };
    ASSERT_TRUE(Lark::GetResourceManager()->GetResGroup("One")->QueueLoad());
    Lark::StartResourceLoader();
    Lark::WaitForResourceLoader();
    app->Update(0.0f);
    EXPECT_EQ(app->endLoadingCalls, 1);
    EXPECT_EQ(app->GetTopScreen(), next);
    EXPECT_EQ(app->GetScreenCount(), 2);
}

// A screen that notes the presses and keys that reach it.
class InputProbe : public ProbeScreen {
public:
    InputProbe(std::vector<std::string>* input, std::string name) : input(input), name(std::move(name)) {}
    using ProbeScreen::MouseDown;
    void MouseDown(int, int, int button, int) override { input->push_back(name + ":press " + std::to_string(button)); }
    void OnRightButtonDown() override { input->push_back(name + ":right"); }
    void KeyDown(int) override { input->push_back(name + ":key"); }
    void KeyChar(wchar_t) override { input->push_back(name + ":char"); }

private:
    std::vector<std::string>* input;
    std::string name;
};

// Presses and keys made while the screens change reach none of them: the
// screen going would take a second click of the button that closed it, the
// one under a screen about to open a click meant for that screen. Once the
// update has made the change they reach the new top screen, except the
// second press of a double click whose first click made the change (it
// would reach what that click brought under the pointer).
TEST_F(ScreenStackTest, PressesAndKeysWaitOutAChangeOfScreens) {
    std::vector<std::string> input;
    auto below = std::make_shared<InputProbe>(&input, "below");
    auto dialog = std::make_shared<InputProbe>(&input, "dialog");
    app->AddScreen(below, false);
    app->Update(0.0f);
    std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
    const auto act = [&] {
        // Each time a click of its own, not the second press of a double
        // click after the last.
        Platform::Headless::AdvanceClock(Lark::WidgetManager::kQuickPressMs + 1);
        input.clear();
        for (int code : {1, -1}) {
            widgets->OnMouseDown(10, 10, code);
            widgets->OnMouseUp(10, 10, code);
        }
        widgets->OnKeyDown(65);
        widgets->OnKeyUp(65);
        widgets->OnKeyChar(L'a');
        return input;
    };
    // The right button is told to every screen, the top one first.
    const auto reaching = [](const std::string& screen, const std::vector<std::string>& told) {
        std::vector<std::string> notes{screen + ":press 0"};
        for (const std::string& each : told) notes.push_back(each + ":right");
        for (const char* rest : {":press 1", ":key", ":char"}) notes.push_back(screen + rest);
        return notes;
    };
    ASSERT_EQ(act(), reaching("below", {"below"}));

    app->AddScreen(dialog, false);
    EXPECT_TRUE(act().empty());
    app->Update(0.0f);
    EXPECT_EQ(act(), reaching("dialog", {"dialog", "below"}));

    app->RemoveScreen(dialog.get());
    EXPECT_TRUE(act().empty());
    app->Update(0.0f);
    EXPECT_EQ(act(), reaching("below", {"below"}));

    const auto secondPress = [&] {
        input.clear();
        Platform::Headless::AdvanceClock(30);
        widgets->OnMouseDown(10, 10, 1);
        widgets->OnMouseUp(10, 10, 1);
        return input;
    };
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a double click that opens a dialog" : "a double click that closes it");
        Platform::Headless::AdvanceClock(Lark::WidgetManager::kQuickPressMs + 1);
        widgets->OnMouseDown(10, 10, 1);
        widgets->OnMouseUp(10, 10, 1);
        if (opens)
            app->AddScreen(dialog, false);
        else
            app->RemoveScreen(dialog.get());
        app->Update(0.0f);
        EXPECT_TRUE(secondPress().empty());
        EXPECT_EQ(act(), reaching(opens ? "dialog" : "below", opens ? std::vector<std::string>{"dialog", "below"}
                                                                    : std::vector<std::string>{"below"}));
    }
}

TEST_F(ScreenStackTest, LoadingScreenIsMarkedDirtyOnlyOnTheMainThread) {
    auto loading = std::make_shared<ProbeScreen>();
    app->loadingWidget = loading;
    ASSERT_TRUE(app->BeginLoadingScreen(3));
    app->Update(0.0f);
    int before = loading->dirtyMarks;
    std::thread other([this]() { app->MarkLoadingScreenDirty(); });
    other.join();
    EXPECT_EQ(loading->dirtyMarks, before);
    app->Update(0.0f);
    EXPECT_GT(loading->dirtyMarks, before);
}

}  // namespace
