// Input scripts through the screen's listener operations: hooks, label
// colours, the button-held mark, check toggles and sliders; a button's
// dialog and next targets; touch input's images and silent hovering.

#include "framework/app/GameDescription.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "game/app/TApplication.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTestSupport.h"

namespace {

using menutest::MenuFixture;
using menutest::RecordingScreen;
using menutest::TextColor;
using Log = std::vector<std::string>;

constexpr int kLeftMouse = 0;
constexpr int kRight = 1;

// The tests call the listener operations directly and compare the screen's log of hooks. No real
// mouse is involved; where a position matters, PointAt places the pointer.
class ButtonInputTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // The panel stands at (100, 50), so screen and panel coordinates differ by that much. The
        // knob's range of 0 to 200 therefore covers screen x from 100 to 300.
        screen = Open<RecordingScreen>(Scene(
            "<clip name='Panel' transx='100' transy='50'><clip name='Go'/><clip name='Box'/>"
            "<clip name='Knob'/><clip name='Off'/></clip>",
            "<struct name='GoButton' clip='Panel.Go' text='#Go' color='0xFF000001' over_color='0xFF000002' "
            "push_color='0xFF000003'/>"
            "<struct name='BoxButton' clip='Panel.Box' normal='IMG_OFF' check='IMG_ON'/>"
            "<struct name='KnobButton' clip='Panel.Knob' slide='horizontal' min='0' max='200'/>"
            "<struct name='OffButton' clip='Panel.Off' text='#Off' color='0xFF000001' push_color='0xFF000003' "
            "enable='false' disabled_color='0xFF000009'/>"));
    }

    int Id(const char* name) { return screen->GetButtonId(name); }
    uint32_t Label(const char* name) { return TextColor(screen->GetButton(name)->GetTextClip()); }

    std::shared_ptr<RecordingScreen> screen;
};

TEST_F(ButtonInputTest, ClickOnAPlainButton) {
    const int go = Id("GoButton");
    screen->ButtonEnter(go);
    EXPECT_EQ(Label("GoButton"), 0xFF000002u);
    // The press adds no log entry of its own; it sets the tracking mark and the push colour, and
    // the click is logged on release.
    screen->ButtonDown(go, kLeftMouse, 1);
    EXPECT_TRUE(widgets->IsTracking());
    EXPECT_EQ(Label("GoButton"), 0xFF000003u);
    screen->ButtonUp(go, kLeftMouse);
    EXPECT_FALSE(widgets->IsTracking());
    // The pointer is not over the widget: back to the plain colour.
    EXPECT_EQ(Label("GoButton"), 0xFF000001u);
    screen->ButtonLeave(go);
    EXPECT_EQ(screen->log, (Log{"enter:GoButton", "click:GoButton", "leave:GoButton"}));
}

TEST_F(ButtonInputTest, RightButtonDoesNothing) {
    const int go = Id("GoButton");
    // The mark is set by hand so the test can see that a right release leaves it alone, where a
    // left release would clear it.
    widgets->SetTracking(true);
    screen->ButtonDown(go, kRight, 1);
    screen->ButtonUp(go, kRight);
    EXPECT_TRUE(widgets->IsTracking());
    EXPECT_EQ(Label("GoButton"), 0xFF000001u);
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(ButtonInputTest, CheckBoxTogglesBeforeItsHook) {
    const int box = Id("BoxButton");
    screen->ButtonDown(box, kLeftMouse, 1);
    screen->ButtonUp(box, kLeftMouse);
    screen->ButtonDown(box, kLeftMouse, 1);
    screen->ButtonUp(box, kLeftMouse);
    // The hook already sees the new state: the box starts unchecked, so the first click logs on
    // and the second off. A check box logs these entries in place of a click.
    EXPECT_EQ(screen->log, (Log{"check:on:BoxButton", "check:off:BoxButton"}));
}

TEST_F(ButtonInputTest, DisabledButtonKeepsItsColour) {
    const int off = Id("OffButton");
    // Neither entering nor pressing may change the label, although the definition has a push
    // colour; the disabled colour stays.
    screen->ButtonEnter(off);
    screen->ButtonDown(off, kLeftMouse, 1);
    EXPECT_EQ(Label("OffButton"), 0xFF000009u);
}

TEST_F(ButtonInputTest, DraggingASliderIsNoClick) {
    const int knob = Id("KnobButton");
    TMenuBase::ButtonPtr button = screen->GetButton("KnobButton");
    button->SetSlideValue(0.25f);  // x 50 in the panel, 150 on the screen
    // The screen point (150, 50) less the panel's (100, 50) is (50, 0), exactly where the knob
    // stands, and that is stored as the press point.
    PointAt(150.0f, 50.0f);
    screen->ButtonDown(knob, kLeftMouse, 1);
    EXPECT_FLOAT_EQ(button->pressPoint.x, 50.0f);
    EXPECT_FLOAT_EQ(button->pressPoint.y, 0.0f);
    PointAt(180.0f, 60.0f);
    // The drag's own arguments are 0, so the movement comes from the pointer's position: 30 to the
    // right takes the knob from 50 to 80, and the 10 downwards are ignored by a horizontal slider.
    screen->ButtonDrag(knob, 0, 0);
    EXPECT_FLOAT_EQ(button->GetClip()->GetPosition().x, 80.0f);
    EXPECT_FLOAT_EQ(button->GetClip()->GetPosition().y, 0.0f);
    PointAt(600.0f, 60.0f);
    // The pointer now asks for 500 in the panel; the knob stops at its maximum of 200.
    screen->ButtonDrag(knob, 0, 0);
    EXPECT_FLOAT_EQ(button->GetClip()->GetPosition().x, 200.0f);
    EXPECT_EQ(screen->GetSlidingButton(), button);
    screen->ButtonUp(knob, kLeftMouse);
    EXPECT_EQ(screen->GetSlidingButton(), nullptr);
    // The first drag logs slide-begin and then slide, later drags only slide. Once a slide has
    // begun, the release ends it and logs no click.
    EXPECT_EQ(screen->log, (Log{"slide-begin:KnobButton", "slide:KnobButton", "slide:KnobButton",
                                "slide-end:KnobButton"}));
}

// The slide begins with the first drag, not with the press, so a press and release without one
// remains an ordinary click.
TEST_F(ButtonInputTest, SliderPressedAndReleasedInPlaceIsAClick) {
    const int knob = Id("KnobButton");
    screen->ButtonDown(knob, kLeftMouse, 1);
    screen->ButtonUp(knob, kLeftMouse);
    EXPECT_EQ(screen->log, (Log{"click:KnobButton"}));
}

TEST_F(ButtonInputTest, LeavingEndsTheSlideAndALaterReleaseClicks) {
    const int knob = Id("KnobButton");
    screen->ButtonDown(knob, kLeftMouse, 1);
    PointAt(20.0f, 0.0f);
    screen->ButtonDrag(knob, 0, 0);
    // Leaving logs the leave hook before it ends the slide. The press itself is not cancelled,
    // which is why the release that follows finds no slide running and counts as a click.
    screen->ButtonLeave(knob);
    screen->ButtonUp(knob, kLeftMouse);
    EXPECT_EQ(screen->log, (Log{"slide-begin:KnobButton", "slide:KnobButton", "leave:KnobButton",
                                "slide-end:KnobButton", "click:KnobButton"}));
}

TEST_F(ButtonInputTest, DragsOfPlainButtonsAndUnknownIds) {
    // A button without a slide direction ignores drags, even without a press before.
    screen->ButtonDrag(Id("GoButton"), 5, 5);
    screen->ButtonDown(999, kLeftMouse, 1);
    // The held mark follows the mouse button and not the widget, so a press with an unknown id
    // sets it and the release clears it, while no hook is called.
    EXPECT_TRUE(widgets->IsTracking());
    screen->ButtonUp(999, kLeftMouse);
    screen->ButtonEnter(999);
    screen->ButtonLeave(999);
    EXPECT_FALSE(widgets->IsTracking());
    EXPECT_TRUE(screen->log.empty());
}

// ------------------------------------------------------------ an application

// The game's application noting the sounds the buttons play.
class ButtonSoundNotingApp : public TApplication {
public:
    void PlaySoundNamedOnce(const std::string& name) override { sounds.push_back(name); }
    Log sounds;
};

// Screens of a game application with its menu manager, the pointer of a
// mouse or of a touch screen.
class AppButtonTest : public MenuFixture {
protected:
    // The menu manager is created for the application and then handed back to it. The input
    // manager goes into the global system object, where the touch mode is read from, and the
    // observer turns each MENU event into one line such as "id=ID_CREDITS;action=enter".
    void SetUp() override {
        MenuFixture::SetUp();
        ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
        app = std::make_shared<ButtonSoundNotingApp>();
        menus = CreateMenuManager(app, ID_NONE);
        app->SetMenuManager(menus);
        input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, true);
        Lark::GetSystem()->inputManager = input;
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name != "MENU") return;
            std::string text;
            for (const auto& [k, v] : e.parameters) text += (text.empty() ? "" : ";") + k + "=" + v;
            events.push_back(text);
        });
    }
    // The observer captures this fixture, so it is removed first. The rest is released before the
    // base fixture tears down what it set up.
    void TearDown() override {
        Lark::SetTrackEventObserver(nullptr);
        Lark::GetSystem()->inputManager.reset();
        menus.reset();
        app.reset();
        MenuFixture::TearDown();
    }
    // A screen of the application over a layout of that text, attached.
    std::shared_ptr<RecordingScreen> OpenScreen(const std::string& xml) { return Open<RecordingScreen>(xml, true, app); }
    // Presses and releases without entering first, so no enter hook or hover state is part of what
    // the test sees.
    static void Click(const std::shared_ptr<RecordingScreen>& screen, const char* name) {
        const int id = screen->GetButtonId(name);
        screen->ButtonDown(id, kLeftMouse, 1);
        screen->ButtonUp(id, kLeftMouse);
    }

    std::shared_ptr<ButtonSoundNotingApp> app;
    std::shared_ptr<TMenuManager> menus;
    std::shared_ptr<Lark::InputManager> input;
    Log events;
};

// A button with both targets opens its dialog, and the menu it names then
// closes the dialog again: the dialog comes and goes before the menu enters.
TEST_F(AppButtonTest, ADialogAndANextTargetOpenTheDialogThenShowTheMenu) {
    auto screen = OpenScreen(Scene("<clip name='Go'/>",
                                   "<struct name='GoButton' clip='Go' dialog='ID_EXIT_DIALOG' next='ID_CREDITS'/>"));
    Click(screen, "GoButton");
    // The dialog is already gone from the stack, leaving the menu as its only entry. The ASSERT
    // also protects the front() calls below.
    ASSERT_EQ(menus->GetStack().size(), 1u);
    EXPECT_EQ(menus->GetStack().front().id, ID_CREDITS);
    EXPECT_FALSE(menus->GetStack().front().isDialog);
    // The order of the events is the point: the dialog's leave comes before the menu's enter.
    EXPECT_EQ(events, (Log{"id=ID_EXIT_DIALOG;action=enter;kind=dialog", "id=ID_EXIT_DIALOG;action=leave;kind=dialog",
                           "id=ID_CREDITS;action=enter"}));
    EXPECT_EQ(screen->log, (Log{"click:GoButton"}));
}

// With touch as the pointer a button shows its push image where the mouse
// would hover, and entering and leaving it play no sounds but still
// recolour it; with the mouse they sound.
TEST_F(AppButtonTest, TouchShowsThePushImageForHoverAndEntersAndLeavesSilently) {
    const std::string layout = Scene(
        "<clip name='Go'/>",
        "<struct name='GoButton' clip='Go' normal='IMG_BTN' over='IMG_OVER' push='IMG_DIS' text='#Go' "
        "color='0xFF000001' over_color='0xFF000002' enter='SOUND_ENTER' leave='SOUND_LEAVE' click='SOUND_CLICK'/>");
    struct Case {
        int touchMode;
        const char* hoverImage;
        Log sounds;
    };
    // Mode 1 is touch. It swaps the hover image for the push image and drops the enter and leave
    // sounds, but the click sounds in both modes.
    const Case cases[] = {
        {0, "IMG_OVER", {"SOUND_ENTER", "SOUND_CLICK", "SOUND_LEAVE"}},
        {1, "IMG_DIS", {"SOUND_CLICK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.touchMode);
        // The mode is set before the screen is opened, because the hover image is checked right
        // after opening, before any input.
        input->SetTouchMode(c.touchMode);
        app->sounds.clear();
        auto screen = OpenScreen(layout);
        TMenuBase::ButtonPtr button = screen->GetButton("GoButton");
        ASSERT_TRUE(button && button->widget);
        EXPECT_EQ(button->widget->overImage, c.hoverImage);
        const int id = button->GetId();
        screen->ButtonEnter(id);
        // The hover colour is applied in both modes; only the image and the sounds depend on
        // touch.
        EXPECT_EQ(TextColor(button->GetTextClip()), 0xFF000002u);
        screen->ButtonDown(id, kLeftMouse, 1);
        screen->ButtonUp(id, kLeftMouse);
        screen->ButtonLeave(id);
        EXPECT_EQ(TextColor(button->GetTextClip()), 0xFF000001u);
        EXPECT_EQ(app->sounds, c.sounds);
        // Takes this case's screen out of the widget manager before the next case opens a new one
        // from the same layout.
        widgets->RemoveWidget(screen.get());
    }
}

}  // namespace
