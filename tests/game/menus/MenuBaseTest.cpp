// The screen base: loading on the first attachment, detachment, the button
// visibility rule, background buttons, keys and the game screen base.

#include "game/menus/MenuTestSupport.h"

namespace {

using menutest::MenuFixture;
using menutest::RecordingScreen;

class MenuBaseTest : public MenuFixture {};

// The false passed to Open leaves the screen unattached, so nothing is loaded until the first
// AddWidget. The callback's count and the button count then show that a second attachment reuses
// what the first one built.
TEST_F(MenuBaseTest, LoadsOnceAcrossDetachAndAttach) {
    auto screen = Open(Scene("<clip name='Holder'/>", "<struct name='GoButton' clip='Holder'/>"), false);
    int loadedCalls = 0;
    screen->SetOnLoaded([&] { ++loadedCalls; });
    EXPECT_FALSE(screen->IsLoaded());
    EXPECT_TRUE(screen->GetButtons().empty());
    widgets->AddWidget(screen.get());
    EXPECT_TRUE(screen->IsLoaded());
    EXPECT_EQ(loadedCalls, 1);
    ASSERT_EQ(screen->GetButtons().size(), 1u);
    // Kept as a raw pointer so that the checks after detaching and attaching again look at this
    // same widget, not at a rebuilt one.
    Lark::Widget* buttonWidget = screen->GetButton("GoButton")->widget.get();
    EXPECT_EQ(buttonWidget->GetManager(), widgets.get());

    // Detaching the screen takes its button widgets out of the manager and hides them; attaching
    // it again must undo both.
    widgets->RemoveWidget(screen.get());
    EXPECT_EQ(buttonWidget->GetManager(), nullptr);
    EXPECT_FALSE(buttonWidget->IsVisible());
    widgets->AddWidget(screen.get());
    EXPECT_EQ(loadedCalls, 1);
    EXPECT_EQ(screen->GetButtons().size(), 1u);
    EXPECT_EQ(buttonWidget->GetManager(), widgets.get());
    EXPECT_TRUE(buttonWidget->IsVisible());
}

// The two layouts differ only in their button's name, so the button found tells which path was
// read at attachment.
TEST_F(MenuBaseTest, PathSetBeforeAttachmentIsTheOneLoaded) {
    Write("properties/menu/Other.xml", Scene("", "<struct name='OtherButton'/>"));
    auto screen = Open(Scene("", "<struct name='FirstButton'/>"), false);
    screen->SetPropertiesPath("properties/menu/Other.xml");
    widgets->AddWidget(screen.get());
    EXPECT_NE(screen->GetButton("OtherButton"), nullptr);
    EXPECT_EQ(screen->GetButton("FirstButton"), nullptr);
}

// The first case is XML cut off before its closing tags, the second a path this test never writes.
TEST_F(MenuBaseTest, BrokenOrMissingLayoutIsReportedAndNotRetried) {
    for (const char* text : {"<scene><root><clip name='A'>", ""}) {
        SCOPED_TRACE(text);
        problems.clear();
        auto screen = Open(text, false);
        if (!*text) screen->SetPropertiesPath("properties/menu/Missing.xml");
        int loadedCalls = 0;
        screen->SetOnLoaded([&] { ++loadedCalls; });
        widgets->AddWidget(screen.get());
        // A failed load still counts as loaded and still runs the callback; that is what keeps a
        // later attachment from trying again.
        EXPECT_TRUE(screen->IsLoaded());
        EXPECT_EQ(loadedCalls, 1);
        EXPECT_TRUE(screen->GetButtons().empty());
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems.back().find(screen->GetPropertiesPath()), std::string::npos);
        // Attaching again must add no problem to this count, while Load keeps answering false for
        // the layout that failed.
        const size_t reported = problems.size();
        widgets->RemoveWidget(screen.get());
        widgets->AddWidget(screen.get());
        EXPECT_EQ(problems.size(), reported);
        EXPECT_FALSE(screen->Load());
    }
}

TEST_F(MenuBaseTest, ButtonVisibilityFollowsScreenAttachmentAndClips) {
    auto screen = Open(Scene("<clip name='Group'><clip name='A'/></clip><clip name='B'/>",
                             "<struct name='AButton' clip='Group.A'/><struct name='BButton' clip='B'/>"),
                       false);
    // Buttons exist only after a first attachment, so the screen is attached and detached once to
    // get them while it stands outside the manager.
    widgets->AddWidget(screen.get());
    widgets->RemoveWidget(screen.get());
    TMenuBase::ButtonPtr a = screen->GetButton("AButton");
    TMenuBase::ButtonPtr b = screen->GetButton("BButton");
    // Shown but not attached: every widget hidden.
    screen->Show();
    EXPECT_FALSE(a->widget->IsVisible());
    widgets->AddWidget(screen.get());
    EXPECT_TRUE(a->widget->IsVisible());
    EXPECT_TRUE(b->widget->IsVisible());
    screen->SetVisible(false);
    EXPECT_FALSE(screen->IsShown());
    EXPECT_FALSE(a->widget->IsVisible());
    EXPECT_FALSE(b->widget->IsVisible());
    screen->SetVisible(true);
    EXPECT_TRUE(a->widget->IsVisible());
    // An ancestor clip hidden: the widget follows at the next update.
    screen->GetScene()->FindClip("_root.Group")->SetVisible(false);
    // Hiding the clip does not touch the widget by itself: it stays visible until an update
    // compares it with its clip's ancestors. B, outside the group, is unaffected.
    EXPECT_TRUE(a->widget->IsVisible());
    screen->UpdateElapsed(0.016f);
    EXPECT_FALSE(a->widget->IsVisible());
    EXPECT_TRUE(b->widget->IsVisible());
    screen->GetScene()->FindClip("_root.Group")->SetVisible(true);
    // CountUpdate refreshes visibility as UpdateElapsed does, so either one brings the widget
    // back.
    screen->CountUpdate();
    EXPECT_TRUE(a->widget->IsVisible());
}

TEST_F(MenuBaseTest, BackgroundButtonsStandRightInFrontOfTheScreen) {
    auto screen = Open(Scene("", "<struct name='B1Button'/><struct name='B2Button' background='true'/>"
                                 "<struct name='B3Button'/>"));
    // The manager's children start with the screen. B2 is declared second but comes directly after
    // it, ahead of B1 and B3, which keep their layout order.
    std::vector<Lark::Widget*> order(widgets->GetChildren().begin(), widgets->GetChildren().end());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], screen.get());
    EXPECT_EQ(order[1], screen->GetButton("B2Button")->widget.get());
    EXPECT_EQ(order[2], screen->GetButton("B1Button")->widget.get());
    EXPECT_EQ(order[3], screen->GetButton("B3Button")->widget.get());
}

TEST_F(MenuBaseTest, KeysReachTheHooksOnly) {
    auto screen = Open<RecordingScreen>(Scene("", ""));
    widgets->SetFocus(screen.get());
    widgets->OnKeyDown(9);
    EXPECT_EQ(screen->log, std::vector<std::string>{"key:9"});
    // The key leaves the focus where it was; its one trace is the entry in the log.
    EXPECT_EQ(widgets->GetFocusWidget(), screen.get());
    EXPECT_TRUE(screen->UsesZoomTransform());
}

// The layout written here does hold a button, so the empty path and empty button list show that
// the path given to CreateMenuGame is not used.
TEST_F(MenuBaseTest, GameScreensLoadNothing) {
    Write("properties/menu/Game.xml", Scene("", "<struct name='GoButton'/>"));
    std::shared_ptr<TMenuGame> game = CreateMenuGame(nullptr, "properties/menu/Game.xml");
    EXPECT_EQ(game->GetPropertiesPath(), "");
    EXPECT_TRUE(game->Load());
    widgets->AddWidget(game.get());
    EXPECT_TRUE(game->IsLoaded());
    EXPECT_TRUE(game->GetButtons().empty());
    // A scene exists even though no layout was read.
    EXPECT_NE(game->GetScene(), nullptr);
    EXPECT_EQ(game->LockSelf<TMenuGame>(), game);
    widgets->RemoveWidget(game.get());
}

TEST_F(MenuBaseTest, DrawsItsSceneOnlyWhileShown) {
    auto screen = Open(Scene("<FilledRect name='Back' width='10' height='10' color='0xFF102030'/>", ""));
    scenetest::Drawing drawing;
    screen->Draw(&drawing.g);
    EXPECT_EQ(drawing.Fills().size(), 1u);
    screen->Hide();
    // The first drawing's records are cleared so that the last check sees only what is drawn after
    // Hide.
    drawing.renderer.ClearRecords();
    screen->Draw(&drawing.g);
    EXPECT_TRUE(drawing.Fills().empty());
}

}  // namespace
