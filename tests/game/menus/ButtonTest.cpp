// Buttons made from a screen scene's definitions: size, place, ids, which
// definitions make no button, check images, sliders and label layers.

#include <cfloat>

#include "game/menus/MenuTestSupport.h"

namespace {

using menutest::MenuFixture;
using menutest::TextColor;

class ButtonTest : public MenuFixture {
protected:
    // One definition "TheButton" on a clip "Holder" at (300, 200).
    TMenuBase::ButtonPtr Make(const std::string& attributes) {
        // Each call opens a new screen and replaces the stored one, so lookups through screen
        // refer to the latest button only.
        screen = Open(Scene("<clip name='Holder' transx='300' transy='200'/>",
                            "<struct name='TheButton' clip='Holder' " + attributes + "/>"));
        return screen->GetButton("TheButton");
    }
    std::shared_ptr<TMenuBase> screen;
};

// The offset is where the controller stands inside the button's clip, and clipX and clipY are
// where that clip stands inside Holder.
struct SizeCase {
    const char* attributes;
    int width;
    int height;
    float offsetX;
    float offsetY;
    float clipX;
    float clipY;
};

TEST_F(ButtonTest, SizeOffsetAndPlaceFollowTheDefinition) {
    // Without image or text a button is 64 by 64. An image or a label supplies its own size, and
    // width replaces just that dimension, with 10.9 cut to 10. Alignment moves the centre by half
    // the size: left with a width of 100 gives +50, and right and bottom with the 100 by 40 image
    // give -50 and -20. A second text line doubles the height of 20.
    const SizeCase cases[] = {
        {"", 64, 64, 0, 0, 0, 0},
        {"normal='IMG_BTN'", 100, 40, 0, 0, 0, 0},
        {"normal='IMG_BTN' width='120'", 120, 40, 0, 0, 0, 0},
        {"text='#Hello'", 50, 20, 0, 0, 0, 0},
        {"text='#Two\\nLines'", 50, 40, 0, 0, 0, 0},
        {"width='100' align='left'", 100, 64, 50, 0, 0, 0},
        {"normal='IMG_BTN' align='right' valign='bottom'", 100, 40, -50, -20, 0, 0},
        {"normal='IMG_BTN' align='center' valign='top'", 100, 40, 0, 20, 0, 0},
        {"x='15'", 64, 64, 0, 0, 15, 0},
        {"x='15' y='-7'", 64, 64, 0, 0, 15, -7},
        {"width='10.9'", 10, 64, 0, 0, 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        TMenuBase::ButtonPtr button = Make(c.attributes);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->widget->width, c.width);
        EXPECT_EQ(button->widget->height, c.height);
        EXPECT_FLOAT_EQ(button->alignOffset.x, c.offsetX);
        EXPECT_FLOAT_EQ(button->alignOffset.y, c.offsetY);
        Lark::ClipPtr clip = button->GetClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetName(), "Button");
        // The button makes a clip of its own, called Button, under the clip its definition names,
        // so x and y move the button without moving Holder.
        EXPECT_EQ(clip->GetParent(), screen->GetScene()->FindClip("_root.Holder"));
        EXPECT_FLOAT_EQ(clip->GetPosition().x, c.clipX);
        EXPECT_FLOAT_EQ(clip->GetPosition().y, c.clipY);
        // The controller clip comes first and stands on the widget's centre.
        Lark::ClipPtr controller = clip->GetChild(0);
        ASSERT_NE(controller, nullptr);
        EXPECT_NE(Lark::ClipContentAs<TButtonControler>(controller), nullptr);
        EXPECT_FLOAT_EQ(controller->GetPosition().x, c.offsetX);
        EXPECT_FLOAT_EQ(controller->GetPosition().y, c.offsetY);
    }
}

TEST_F(ButtonTest, ImageButtonsHitByAlphaUnlessTold) {
    TMenuBase::ButtonPtr button = Make("normal='IMG_BTN' over='IMG_OVER'");
    EXPECT_TRUE(button->widget->useHitMask);
    EXPECT_EQ(button->widget->hitMaskImage, "IMG_BTN");
    EXPECT_EQ(button->widget->overImage, "IMG_OVER");
    // No push image is given, so the pressed state falls back to the normal image.
    EXPECT_EQ(button->widget->downImage, "IMG_BTN");
    EXPECT_TRUE(button->widget->skipDraw);
    EXPECT_TRUE(button->widget->linearFilter);
    button = Make("normal='IMG_BTN' disable_hit_map='true' filtering='false'");
    EXPECT_FALSE(button->widget->useHitMask);
    EXPECT_FALSE(button->widget->linearFilter);
}

TEST_F(ButtonTest, UnknownImageAndFontAreReportedWithTheirFallbacks) {
    TMenuBase::ButtonPtr button = Make("normal='NO_SUCH_IMAGE'");
    ASSERT_NE(button, nullptr);
    // An unknown image still makes a button, but its width comes out negative. A caller cannot
    // take a non-null button as proof of a usable size.
    EXPECT_LT(button->widget->width, 0);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.back().find("TheButton"), std::string::npos);
    EXPECT_NE(problems.back().find("NO_SUCH_IMAGE"), std::string::npos);
    // Cleared so that the count of one below covers the font alone.
    problems.clear();
    button = Make("text='#Hi' font='NO_FONT'");
    ASSERT_NE(button, nullptr);
    // Without its font the button gets no label, and the size falls back to the 64 of an empty
    // definition instead of a text's size.
    EXPECT_EQ(button->widget->width, 64);
    EXPECT_EQ(button->GetTextClip(), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("NO_FONT"), std::string::npos);
}

TEST_F(ButtonTest, IdsFollowTheByteOrderOfNames) {
    // In byte order capitals come before small letters, so the ids run AButton, BButton, Button,
    // aButton. NotAButtonDef is left out because Button is not at the end of its name.
    screen = Open(Scene("", "<struct name='aButton'/><struct name='BButton'/><struct name='AButton'/>"
                            "<struct name='NotAButtonDef'/><struct name='Button'/>"));
    ASSERT_EQ(screen->GetButtons().size(), 4u);
    EXPECT_EQ(screen->GetButtonId("AButton"), 1);
    EXPECT_EQ(screen->GetButtonId("BButton"), 2);
    EXPECT_EQ(screen->GetButtonId("Button"), 3);
    EXPECT_EQ(screen->GetButtonId("aButton"), 4);
    EXPECT_EQ(screen->GetButtonId("Nothing"), 0);
    // Ids start at 1, which leaves 0 free to mean no button, both as an answer and as a question.
    EXPECT_EQ(screen->FindButtonById(0), nullptr);
    // A name that already has a button gives null. Creating by name does not ask for the Button
    // ending, so NotAButtonDef is accepted on the next line and takes the next id, 5.
    EXPECT_EQ(screen->CreateButtonNamed("AButton"), nullptr);
    EXPECT_EQ(screen->CreateButtonNamed("NotAButtonDef")->id, 5);
    // Without a clip each button stands on a placeholder clip of its own.
    EXPECT_NE(screen->GetButton("AButton")->GetClip()->GetParent(),
              screen->GetButton("BButton")->GetClip()->GetParent());
    screen->RemoveButtonByName("AButton");
    EXPECT_EQ(screen->GetButton("AButton"), nullptr);
    // Four made with the screen, one created by name and one removed leave four.
    EXPECT_EQ(screen->GetButtons().size(), 4u);
}

TEST_F(ButtonTest, DefinitionsThatMakeNoButton) {
    struct Case {
        const char* attributes;
        bool made;
    };
    // The restrict list names platforms that get no button. PC is recognised here in either case,
    // and the exclamation mark in "!pc" does not turn the rule round; a list with only mac leaves
    // the button in place.
    const Case cases[] = {
        {"restrict='Mac, PC'", false}, {"restrict='!pc'", false},  {"restrict='mac'", true},
        {"debug='true'", false},       {"debug='false'", true},    {"restrict=''", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(Make(c.attributes) != nullptr, c.made);
    }
    // A clip carries one button.
    screen = Open(Scene("<clip name='Holder'/>", "<struct name='AButton' clip='Holder'/>"
                                                 "<struct name='BButton' clip='Holder'/>"));
    EXPECT_NE(screen->GetButton("AButton"), nullptr);
    // AButton has taken the clip first, so BButton is not made and its name gives id 0.
    EXPECT_EQ(screen->GetButton("BButton"), nullptr);
    EXPECT_EQ(screen->GetButtonId("BButton"), 0);
}

TEST_F(ButtonTest, VisibleAndEnableFlags) {
    TMenuBase::ButtonPtr button = Make("normal='IMG_BTN' visible='false'");
    EXPECT_FALSE(button->IsVisible());
    // The flag has to reach the widget as well as the button.
    EXPECT_FALSE(button->widget->IsVisible());
    button->SetVisible(true);
    EXPECT_TRUE(button->IsVisible());

    button = Make("normal='IMG_BTN' disabled='IMG_DIS' enable='false' text='#Go' color='0xFF112233' "
                  "disabled_color='0xFF445566'");
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_EQ(button->widget->normalImage, "IMG_DIS");
    EXPECT_EQ(TextColor(button->GetTextClip()), 0xFF445566u);
    button->SetEnabled(true);
    // Enabling brings back both the normal image and the label's own colour, so the disabled look
    // replaces nothing for good.
    EXPECT_EQ(button->widget->normalImage, "IMG_BTN");
    EXPECT_EQ(TextColor(button->GetTextClip()), 0xFF112233u);
    // Without "disabled" the normal image stands for it.
    button = Make("normal='IMG_BTN' enable='false'");
    EXPECT_EQ(button->widget->normalImage, "IMG_BTN");
}

TEST_F(ButtonTest, CheckBoxImages) {
    TMenuBase::ButtonPtr box = Make("normal='IMG_OFF' check='IMG_ON' checked='true'");
    ASSERT_TRUE(box->IsCheckBox());
    // "checked" only sets the flag until the state is applied.
    EXPECT_TRUE(box->checked);
    EXPECT_EQ(box->widget->normalImage, "IMG_OFF");
    // The flag was true from the definition, so the first toggle clears it and the image stays
    // IMG_OFF.
    box->ToggleCheck();
    EXPECT_FALSE(box->checked);
    EXPECT_EQ(box->widget->normalImage, "IMG_OFF");
    box->SetChecked();
    // With no over or push image of its own, the box shows the check image in all three states.
    EXPECT_EQ(box->widget->normalImage, "IMG_ON");
    EXPECT_EQ(box->widget->overImage, "IMG_ON");
    EXPECT_EQ(box->widget->downImage, "IMG_ON");

    // "uncheck_disabled" given, "check_disabled" absent.
    box = Make("normal='IMG_OFF' check='IMG_ON' disabled='IMG_DIS' uncheck_disabled='IMG_CHECK_DIS'");
    box->SetEnabled(false);
    EXPECT_EQ(box->widget->normalImage, "IMG_CHECK_DIS");
    box->SetChecked();
    // Checked while disabled, with no check_disabled given: the plain disabled image is used, not
    // the one for the unchecked state.
    EXPECT_EQ(box->widget->normalImage, "IMG_DIS");
    box->SetEnabled(true);
    // The check made while disabled was kept, so enabling shows IMG_ON.
    EXPECT_EQ(box->widget->normalImage, "IMG_ON");

    // Made checked and disabled: the checked disabled image at once.
    box = Make("normal='IMG_OFF' check='IMG_ON' checked='true' enable='false' check_disabled='IMG_CHECK_DIS'");
    // Unlike the enabled box at the top of this test, a disabled one gets the image for its
    // checked state when it is made.
    EXPECT_EQ(box->widget->normalImage, "IMG_CHECK_DIS");

    // An over image of its own is left alone.
    box = Make("normal='IMG_OFF' check='IMG_ON' over='IMG_OVER'");
    box->SetChecked();
    EXPECT_EQ(box->widget->overImage, "IMG_OVER");

    // No check image, or an unknown one: not a check box.
    for (const char* attributes : {"normal='IMG_OFF'", "normal='IMG_OFF' check='NOPE'"}) {
        TMenuBase::ButtonPtr plain = Make(attributes);
        EXPECT_FALSE(plain->IsCheckBox());
        // Toggling does nothing on a button that is no check box; neither the flag nor the image
        // may change.
        plain->ToggleCheck();
        EXPECT_FALSE(plain->checked);
        EXPECT_EQ(plain->widget->normalImage, "IMG_OFF");
    }
}

TEST_F(ButtonTest, SliderRangesAndValues) {
    TMenuBase::ButtonPtr slider = Make("slide='horizontal' min='0' max='200'");
    ASSERT_EQ(slider->slide, TButton::kSlideHorizontal);
    // The start position is off the track on purpose: setting a value also puts the other axis
    // back to 0, so the y of 9 disappears. Half of the range 0 to 200 is x 100.
    slider->GetClip()->SetPosition(30.0f, 9.0f);
    slider->SetSlideValue(0.5f);
    EXPECT_FLOAT_EQ(slider->GetClip()->GetPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(slider->GetClip()->GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(slider->GetSlideValue(), 0.5f);
    // Without min_value and max_value the values run from 0 to 1, so 7 is cut to 1 and the knob
    // goes to 200.
    slider->SetSlideValue(7.0f);
    EXPECT_FLOAT_EQ(slider->GetClip()->GetPosition().x, 200.0f);
    EXPECT_FLOAT_EQ(slider->GetSlideValue(), 1.0f);

    slider = Make("slide='vertical' min='10' max='110' min_value='-5' max_value='5'");
    // 0 lies halfway between -5 and 5, so y is 10 + 0.5 * 100 = 60.
    slider->SetSlideValue(0.0f);
    EXPECT_FLOAT_EQ(slider->GetClip()->GetPosition().y, 60.0f);
    EXPECT_FLOAT_EQ(slider->GetClip()->GetPosition().x, 0.0f);
    slider->GetClip()->SetPosition(0.0f, 500.0f);
    // Reading limits the value too: a clip moved by hand to 500, far beyond 110, still reads as 5.
    EXPECT_FLOAT_EQ(slider->GetSlideValue(), 5.0f);

    struct Plain {
        const char* attributes;
    };
    // Each text breaks one rule: max is missing, the direction is unknown, or min_value lies above
    // max_value. All three give an ordinary button that reads 0 and ignores SetSlideValue.
    for (const char* attributes : {"slide='vertical' min='10'", "slide='sideways' min='0' max='9'",
                                   "slide='horizontal' min='0' max='9' min_value='2' max_value='1'"}) {
        SCOPED_TRACE(attributes);
        slider = Make(attributes);
        EXPECT_EQ(slider->slide, TButton::kSlideNone);
        EXPECT_FLOAT_EQ(slider->GetSlideValue(), 0.0f);
        slider->SetSlideValue(1.0f);
        EXPECT_FLOAT_EQ(slider->GetClip()->GetPosition().x, 0.0f);
    }
}

TEST_F(ButtonTest, LabelLayers) {
    TMenuBase::ButtonPtr button =
        Make("text='#Go' outline='2' outline_color='0xFF00FF00' color='0xFFFF0000' align='left' width='40'");
    Lark::ClipPtr clip = button->GetClip();
    const char* names[] = {"Button",           "TextShadowLeft",       "TextShadowRight",
                           "TextShadowBottom", "TextShadowTop",        "TextShadowLeftTop",
                           "TextShadowLeftBottom", "TextShadowRightTop", "TextShadowRightBottom", "Text"};
    // Ten children: the controller's clip, which is also named Button, eight outline copies, one
    // for each direction, and the text itself last.
    ASSERT_EQ(clip->GetChildCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(clip->GetChild(i)->GetName(), names[i]);
    // Left alignment with a width of 40 puts the label's centre at 20, and the outline of 2 moves
    // this copy left to 18. Downwards is positive, so the bottom copies stand at +2.
    EXPECT_FLOAT_EQ(clip->FindChild("TextShadowLeft")->GetPosition().x, 20.0f - 2.0f);
    EXPECT_FLOAT_EQ(clip->FindChild("TextShadowRightBottom")->GetPosition().y, 2.0f);
    EXPECT_EQ(TextColor(clip->FindChild("TextShadowTop")), 0xFF00FF00u);
    EXPECT_EQ(TextColor(clip->FindChild("Text")), 0xFFFF0000u);
    EXPECT_EQ(button->GetWideText(), L"Go");
    EXPECT_EQ(button->GetText(), "");
    button->SetWideText(L"Stop");
    // A new text has to reach the outline layers as well, or the old word would remain visible
    // around the new one.
    EXPECT_EQ(Lark::ClipContentAs<Lark::TRenderableString2>(clip->FindChild("TextShadowLeft"))->GetWideText(),
              L"Stop");

    // A shadow without an outline: one layer at the shadow's distance and angle.
    button = Make("text='#Go' shadow='0x80000000' shadow_distance='2' shadow_angle='90'");
    clip = button->GetClip();
    // Controller, shadow and text.
    ASSERT_EQ(clip->GetChildCount(), 3);
    Lark::ClipPtr shadow = clip->FindChild("TextShadow");
    ASSERT_NE(shadow, nullptr);
    // At 90 degrees the cosine is 0 and the sine 1, so the distance of 2 falls wholly on y. The
    // tolerance covers rounding, and taking the absolute value leaves open whether the shadow goes
    // up or down.
    EXPECT_NEAR(shadow->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::abs(shadow->GetPosition().y), 2.0f, 1e-5f);
    // A text alignment reaches the label.
    button = Make("text='#Go' text_align='right' text_valign='top'");
    auto label = Lark::ClipContentAs<Lark::TRenderableString2>(button->GetTextClip());
    // The text's own alignment is stored on the label as a number, with 1 for right and 1 for top;
    // it is separate from align, which moves the whole button.
    EXPECT_EQ(label->GetHAlign(), 1);
    EXPECT_EQ(label->GetVAlign(), 1);
}

}  // namespace
