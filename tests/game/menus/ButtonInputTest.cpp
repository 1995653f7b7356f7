// Input scripts through the screen's listener operations: hooks, label
// colours, the button-held mark, check toggles and sliders.

#include "game/menus/MenuTestSupport.h"

namespace {

using menutest::MenuFixture;
using menutest::RecordingScreen;
using menutest::TextColor;
using Log = std::vector<std::string>;

constexpr int kLeft = 0;
constexpr int kRight = 1;

class ButtonInputTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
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
    screen->ButtonDown(go, kLeft, 1);
    EXPECT_TRUE(widgets->IsTracking());
    EXPECT_EQ(Label("GoButton"), 0xFF000003u);
    screen->ButtonUp(go, kLeft);
    EXPECT_FALSE(widgets->IsTracking());
    // The pointer is not over the widget: back to the plain colour.
    EXPECT_EQ(Label("GoButton"), 0xFF000001u);
    screen->ButtonLeave(go);
    EXPECT_EQ(screen->log, (Log{"enter:GoButton", "click:GoButton", "leave:GoButton"}));
}

TEST_F(ButtonInputTest, RightButtonDoesNothing) {
    const int go = Id("GoButton");
    widgets->SetTracking(true);
    screen->ButtonDown(go, kRight, 1);
    screen->ButtonUp(go, kRight);
    EXPECT_TRUE(widgets->IsTracking());
    EXPECT_EQ(Label("GoButton"), 0xFF000001u);
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(ButtonInputTest, CheckBoxTogglesBeforeItsHook) {
    const int box = Id("BoxButton");
    screen->ButtonDown(box, kLeft, 1);
    screen->ButtonUp(box, kLeft);
    screen->ButtonDown(box, kLeft, 1);
    screen->ButtonUp(box, kLeft);
    EXPECT_EQ(screen->log, (Log{"check:on:BoxButton", "check:off:BoxButton"}));
}

TEST_F(ButtonInputTest, DisabledButtonKeepsItsColour) {
    const int off = Id("OffButton");
    screen->ButtonEnter(off);
    screen->ButtonDown(off, kLeft, 1);
    EXPECT_EQ(Label("OffButton"), 0xFF000009u);
}

TEST_F(ButtonInputTest, DraggingASliderIsNoClick) {
    const int knob = Id("KnobButton");
    TMenuBase::ButtonPtr button = screen->GetButton("KnobButton");
    button->SetSlideValue(0.25f);  // x 50 in the panel, 150 on the screen
    PointAt(150.0f, 50.0f);
    screen->ButtonDown(knob, kLeft, 1);
    EXPECT_FLOAT_EQ(button->pressPoint.x, 50.0f);
    EXPECT_FLOAT_EQ(button->pressPoint.y, 0.0f);
    PointAt(180.0f, 60.0f);
    screen->ButtonDrag(knob, 0, 0);
    EXPECT_FLOAT_EQ(button->GetClip()->GetPosition().x, 80.0f);
    EXPECT_FLOAT_EQ(button->GetClip()->GetPosition().y, 0.0f);
    PointAt(600.0f, 60.0f);
    screen->ButtonDrag(knob, 0, 0);
    EXPECT_FLOAT_EQ(button->GetClip()->GetPosition().x, 200.0f);
    EXPECT_EQ(screen->GetSlidingButton(), button);
    screen->ButtonUp(knob, kLeft);
    EXPECT_EQ(screen->GetSlidingButton(), nullptr);
    EXPECT_EQ(screen->log, (Log{"slide-begin:KnobButton", "slide:KnobButton", "slide:KnobButton",
                                "slide-end:KnobButton"}));
}

TEST_F(ButtonInputTest, SliderPressedAndReleasedInPlaceIsAClick) {
    const int knob = Id("KnobButton");
    screen->ButtonDown(knob, kLeft, 1);
    screen->ButtonUp(knob, kLeft);
    EXPECT_EQ(screen->log, (Log{"click:KnobButton"}));
}

TEST_F(ButtonInputTest, LeavingEndsTheSlideAndALaterReleaseClicks) {
    const int knob = Id("KnobButton");
    screen->ButtonDown(knob, kLeft, 1);
    PointAt(20.0f, 0.0f);
    screen->ButtonDrag(knob, 0, 0);
    screen->ButtonLeave(knob);
    screen->ButtonUp(knob, kLeft);
    EXPECT_EQ(screen->log, (Log{"slide-begin:KnobButton", "slide:KnobButton", "leave:KnobButton",
                                "slide-end:KnobButton", "click:KnobButton"}));
}

TEST_F(ButtonInputTest, DragsOfPlainButtonsAndUnknownIds) {
    screen->ButtonDrag(Id("GoButton"), 5, 5);
    screen->ButtonDown(999, kLeft, 1);
    EXPECT_TRUE(widgets->IsTracking());
    screen->ButtonUp(999, kLeft);
    screen->ButtonEnter(999);
    screen->ButtonLeave(999);
    EXPECT_FALSE(widgets->IsTracking());
    EXPECT_TRUE(screen->log.empty());
}

}  // namespace
