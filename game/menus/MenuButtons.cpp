// Buttons made from a screen scene's definitions, and the TButton
// operations.

#include <algorithm>
#include <cfloat>

#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"
#include "game/menus/ButtonAnimation.h"
#include "game/menus/MenuBase.h"

namespace {

// The platform this game runs on, as "restrict" lists name it.
constexpr const char* kPlatformName = "pc";

// False when there is no input manager, so a button made without one keeps its own hover picture.
bool TouchActive() {
    std::shared_ptr<Lark::InputManager> input = Lark::GetInputManager();
    return input && input->IsTouchActive();
}

// Null for an empty id, and for any id while there is no resource manager. Callers also use the
// result as a plain test that a picture exists, as IsCheckBox does.
Lark::Image* KnownImage(const std::string& id) {
    if (id.empty() || !Lark::SharedResourceManager) return nullptr;
    return Lark::SharedResourceManager->GetImagePtr(id);
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending. A text equal to the ending matches too, so a variable named just "Button" counts.
bool Ends(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name for the placeholder clip of a button without a clip: no child of
// the root has it.
std::string FreeChildName(const Lark::ClipPtr& root, const std::string& buttonName) {
    // "Play" gives "_Play", or "_Play_2" when that child exists. A name with a dot always enters
    // the loop: "a.b" starts as "_a.b", and the first pass turns it into "_a_b_2", then "_a_b_3"
    // and so on until a name is free.
    std::string base = "_" + buttonName;
    std::string candidate = base;
    for (int n = 2; root->FindChild(candidate) || candidate.find('.') != std::string::npos; ++n) {
        std::replace(base.begin(), base.end(), '.', '_');
        candidate = base + "_" + std::to_string(n);
    }
    return candidate;
}

// Outline layers: name suffix and direction.
struct OutlineLayer {
    const char* name;
    // Steps of one unit that CreateButton multiplies by the outline width; y grows downwards. With
    // an outline of 2, "TextShadowLeftTop" stands at (-2, -2) from the label.
    float dx;
    float dy;
};
constexpr OutlineLayer kOutlineLayers[] = {
    {"TextShadowLeft", -1.0f, 0.0f},      {"TextShadowRight", 1.0f, 0.0f},
    {"TextShadowBottom", 0.0f, 1.0f},     {"TextShadowTop", 0.0f, -1.0f},
    {"TextShadowLeftTop", -1.0f, -1.0f},  {"TextShadowLeftBottom", -1.0f, 1.0f},
    {"TextShadowRightTop", 1.0f, -1.0f},  {"TextShadowRightBottom", 1.0f, 1.0f},
};

}  // namespace

// ------------------------------------------------------------ controller

void TButtonControler::Draw(Lark::Graphics* g, const Lark::LarkMatrix3& world) {
    // The controller holds the widget weakly, so a clip that outlives its button draws nothing.
    // The locked pointer also keeps the widget alive until the drawing is done.
    std::shared_ptr<Lark::Widget> w = widget.lock();
    if (!w) return;
    auto* button = dynamic_cast<Lark::ButtonEx*>(w.get());
    if (!button) {
        TWidgetControler::Draw(g, world);
        return;
    }
    // A button without a picture has only its label to show, and that is drawn by the label's own
    // clips.
    if (button->normalImage.empty()) return;
    // The widget manager's own pass skips the button; here it draws.
    const bool skip = button->skipDraw;
    button->skipDraw = false;
    TWidgetControler::Draw(g, world);
    // The former value goes back rather than a plain true, so a widget that did not skip its
    // drawing before the call does not start to.
    button->skipDraw = skip;
}

// ------------------------------------------------------------ making buttons

TMenuBase::ButtonPtr TMenuBase::CreateButton(const std::string& name, int, int,
                                             const std::shared_ptr<Lark::sVar>& node) {
    // Names are unique within a screen: a second definition with a taken name yields null and
    // leaves the first button as it is.
    if (!node || FindButton(name)) return nullptr;
    const Lark::sVar& def = *node;

    std::string normal, over, push, disabled, checkDisabled, uncheckDisabled, clipPath, font, text;
    def.GetString("normal", normal, "");
    def.GetString("over", over, "");
    def.GetString("push", push, "");
    def.GetString("disabled", disabled, "");
    def.GetString("check_disabled", checkDisabled, "");
    def.GetString("uncheck_disabled", uncheckDisabled, "");
    def.GetString("clip", clipPath, "");
    // FLT_MAX marks a position that was not given, since zero and negative coordinates are valid.
    // For sizes any negative number means not given.
    float x = FLT_MAX, y = FLT_MAX, width = -1.0f, height = -1.0f;
    def.GetFloat("x", x, FLT_MAX);
    def.GetFloat("y", y, FLT_MAX);
    def.GetFloat("width", width, -1.0f);
    def.GetFloat("height", height, -1.0f);
    def.GetString("font", font, "FONT_DEFAULT");
    def.GetString("text", text, "");
    int color = 0, overColor = 0, pushColor = 0, outlineColor = 0, disabledColor = 0, shadow = 0;
    def.GetInt("color", color, static_cast<int>(0xFF000000u));
    // The hover, press and disabled colours fall back to the normal colour, so "color" has to be
    // read before them.
    def.GetInt("over_color", overColor, color);
    def.GetInt("push_color", pushColor, color);
    def.GetInt("outline_color", outlineColor, static_cast<int>(0xFFFFFFFFu));
    def.GetInt("disabled_color", disabledColor, color);
    def.GetInt("shadow", shadow, 0);
    float shadowDistance = 1.75f, shadowAngle = -45.0f, outline = 0.0f;
    def.GetFloat("shadow_distance", shadowDistance, 1.75f);
    def.GetFloat("shadow_angle", shadowAngle, -45.0f);
    def.GetFloat("outline", outline, 0.0f);
    bool visibleFlag = true;
    def.GetBool("visible", visibleFlag, true);
    std::string align, valign, textAlign, textVAlign, enter, leave, click, next, dialog, check, slide, restrict;
    def.GetString("align", align, "");
    def.GetString("valign", valign, "");
    def.GetString("text_align", textAlign, "");
    def.GetString("text_valign", textVAlign, "");
    def.GetString("enter", enter, "");
    def.GetString("leave", leave, "");
    def.GetString("click", click, "");
    def.GetString("next", next, "");
    def.GetString("dialog", dialog, "");
    def.GetString("check", check, "");
    bool checkedFlag = false;
    def.GetBool("checked", checkedFlag, false);
    def.GetString("slide", slide, "");
    float slideMin = FLT_MAX, slideMax = FLT_MAX, minValue = FLT_MAX, maxValue = FLT_MAX;
    def.GetFloat("min", slideMin, FLT_MAX);
    def.GetFloat("max", slideMax, FLT_MAX);
    def.GetFloat("min_value", minValue, FLT_MAX);
    def.GetFloat("max_value", maxValue, FLT_MAX);
    bool enable = true, disableHitMap = false, debug = false, background = false, filtering = true;
    def.GetBool("enable", enable, true);
    def.GetBool("disable_hit_map", disableHitMap, false);
    def.GetBool("debug", debug, false);
    def.GetString("restrict", restrict, "");
    def.GetBool("background", background, false);
    def.GetBool("filtering", filtering, true);

    // Buttons left out on this platform ("!" is dropped like the name).
    std::vector<std::string> platforms;
    // The list is lower-cased first, so case does not matter. "Mac,!PC" becomes "mac" and "!pc";
    // the second loses its mark, equals the platform name and the button is not made.
    SplitString(StringToLower(restrict), platforms, ",", true);
    for (std::string& platform : platforms) {
        if (!platform.empty() && platform[0] == '!') platform.erase(0, 1);
        if (platform == kPlatformName) return nullptr;
    }
    if (debug) return nullptr;

    // The definition's clip; it carries at most one button.
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    // The checks down to the label come before anything is created, so a refused definition leaves
    // the scene, the button list and the id counter untouched.
    if (!root) return nullptr;
    Lark::ClipPtr holder;
    // The path is tried from the root first and then through the scene's own search. If both fail,
    // the holder stays empty and a placeholder is made for the button further down.
    if (!clipPath.empty()) {
        holder = root->FindChild(clipPath);
        if (!holder) holder = scene->FindClip(clipPath);
    }
    // The "Button" child created below marks a clip as taken. Of two definitions that name the
    // same clip, only the one handled first becomes a button.
    if (holder && holder->FindChild("Button")) return nullptr;

    // The label.
    std::shared_ptr<TApplication> app = GetApplication();
    std::wstring label;
    // "#OK" shows the letters OK as they stand; any other text is a key looked up through the
    // application. The label found here serves for measuring and for deciding whether label clips
    // are made.
    const bool literal = !text.empty() && text[0] == '#';
    if (literal)
        WidenString(label, text.substr(1));
    else if (app)
        app->FindString(text, label);
    // Under touch the press picture takes the place of the hover picture. This must come before
    // hasOverImage is set below, so that the flag describes the picture really used. It is decided
    // once, when the button is made.
    if (TouchActive()) over = push;

    auto button = std::make_shared<TButton>();
    button->id = nextButtonId;
    button->name = name;
    // A weak link to itself, which SetEnabled and ApplyCheckImages lock to ask for the disabled
    // picture. Without it GetDisabledImage would get null and return an empty name.
    button->self = button;
    button->next = next;
    button->dialog = dialog;
    button->normalImage = normal;
    // The disabled pictures fall back step by step: each check state to the general disabled
    // picture, and that one to the normal picture. A definition with only "normal" uses it for all
    // three.
    button->disabledImage = disabled.empty() ? normal : disabled;
    button->checkDisabledImage = checkDisabled.empty() ? button->disabledImage : checkDisabled;
    button->uncheckDisabledImage = uncheckDisabled.empty() ? button->disabledImage : uncheckDisabled;
    button->checkImage = check;
    button->checked = checkedFlag;
    button->color = color;
    button->overColor = overColor;
    button->pushColor = pushColor;
    button->outlineColor = outlineColor;
    button->disabledColor = disabledColor;
    button->outline = outline;
    button->background = background;
    // Taken from the definition, before the widget's empty pictures are filled with the normal
    // one. ApplyCheckImages relies on these flags to tell a picture of the button's own from a
    // filled-in one.
    button->hasOverImage = !over.empty();
    button->hasPushImage = !push.empty();
    button->clickSound = click;
    button->enterSound = enter;
    button->leaveSound = leave;

    // Widget and button share one id, and the listener calls carry only an id; FindButtonById
    // leads from it back to the button.
    auto widget = std::make_shared<TButtonEx>(nextButtonId, this);
    button->widget = widget;
    widget->normalImage = normal;
    widget->overImage = over;
    widget->downImage = push;
    // An unknown font is reported only when there is a label to show. The button is still made,
    // but without label clips.
    Lark::Font* labelFont = Lark::SharedResourceManager ? Lark::SharedResourceManager->FindFont(font) : nullptr;
    if (labelFont)
        widget->SetFont(labelFont);
    else if (!label.empty())
        Lark::ReportDataProblem("menu button \"%s\": font \"%s\" is unknown", name.c_str(), font.c_str());
    widget->skipDraw = true;
    widget->linearFilter = filtering;

    // Size.
    if (!normal.empty()) {
        if (!disableHitMap) widget->SetUseHitMask(true);
        if (Lark::Image* image = KnownImage(normal)) {
            // A size from the definition wins, each side by itself: a width of 120 with a 200 by
            // 50 picture gives 120 by 50.
            if (width < 0.0f) width = image->GetWidth();
            if (height < 0.0f) height = image->GetHeight();
        } else {
            Lark::ReportDataProblem("menu button \"%s\": image \"%s\" is unknown", name.c_str(), normal.c_str());
        }
        // Without this the widget would have no picture while hovered or pressed.
        if (widget->overImage.empty()) widget->overImage = normal;
        if (widget->downImage.empty()) widget->downImage = normal;
    } else {
        widget->SetUseHitMask(false);
        // Without a picture the measured label gives the missing sides, and without a label they
        // become 64. A definition with only a width of 200 and no label gives 200 by 64.
        if (widget->GetFont() && !label.empty()) {
            const TextBlockSize size = MeasureTextBlock(widget->GetFont(), label);
            if (width < 0.0f) width = size.width;
            if (height < 0.0f) height = size.height;
        } else {
            if (width < 0.0f) width = 64.0f;
            if (height < 0.0f) height = 64.0f;
        }
    }
    widget->SetButtonRect(0, 0, static_cast<int>(width), static_cast<int>(height));

    // Where the clip stands on the widget.
    if (align == "left") button->alignOffset.x += width / 2.0f;
    if (align == "right") button->alignOffset.x -= width / 2.0f;
    if (valign == "top") button->alignOffset.y += height / 2.0f;
    if (valign == "bottom") button->alignOffset.y -= height / 2.0f;
    // The two codes differ: horizontally left is -1 and right is 1, vertically top is 1 and bottom
    // is 2. A missing or unknown word gives 0 in both.
    const int hAlign = textAlign == "left" ? -1 : textAlign == "right" ? 1 : 0;
    const int vAlign = textVAlign == "top" ? 1 : textVAlign == "bottom" ? 2 : 0;

    if (!holder) holder = root->CreateChild(nullptr, FreeChildName(root, name));
    if (!holder) return nullptr;

    // The button clip, its controller and its label.
    Lark::ClipPtr buttonClip = holder->CreateChild(nullptr, "Button");
    if (!buttonClip) return nullptr;
    button->clip = buttonClip;
    // A coordinate missing from the definition keeps the value the new clip already has, each axis
    // by itself. The position is relative to the holder.
    const Lark::LarkVector2 at = buttonClip->GetPosition();
    buttonClip->SetPosition(x != FLT_MAX ? x : at.x, y != FLT_MAX ? y : at.y);
    if (Lark::ClipPtr controller = buttonClip->CreateChild(std::make_shared<TButtonControler>(widget), "Button"))
        controller->SetPosition(button->alignOffset.x, button->alignOffset.y);

    if (widget->GetFont() && !label.empty()) {
        // Each label clip gets a content object of its own, since colours and positions differ. A
        // literal is stored as finished text, while a key is handed over as a key, which GetText
        // later returns.
        auto addLabel = [&](const std::string& clipName, int colour, float px, float py) {
            auto content = std::make_shared<Lark::TRenderableString2>(std::string(), widget->GetFont());
            if (literal)
                content->SetWideText(label);
            else
                content->SetText(text);
            content->SetHAlign(hAlign);
            content->SetVAlign(vAlign);
            content->SetColor(Lark::Color(static_cast<uint32_t>(colour)));
            if (Lark::ClipPtr c = buttonClip->CreateChild(content, clipName)) c->SetPosition(px, py);
        };
        const Lark::LarkVector2 o = button->alignOffset;
        // Outline and shadow exclude each other, and the outline wins. A colour of 0 switches
        // either of them off.
        if (outline > 0.0f && outlineColor != 0) {
            for (const OutlineLayer& layer : kOutlineLayers)
                addLabel(layer.name, outlineColor, o.x + outline * layer.dx, o.y + outline * layer.dy);
        } else if (shadow != 0 && shadowDistance > 0.0f) {
            // A unit vector turned by the angle gives the shadow's direction. With the default 45
            // degree slant and distance 1.75 the shadow is shifted by about 1.24 along each axis.
            const Lark::LarkVector2 dir = Lark::MakeRotationLarkMatrix3Degrees(shadowAngle).TransformPoint(1.0f, 0.0f);
            addLabel("TextShadow", shadow, o.x + shadowDistance * dir.x, o.y + shadowDistance * dir.y);
        }
        // The name matters: GetTextClip finds the label by it, and through that the calls that
        // read, change and recolour the text.
        addLabel("Text", color, o.x, o.y);
    }

    // Slider.
    int slideKind = slide == "horizontal" ? TButton::kSlideHorizontal
                    : slide == "vertical" ? TButton::kSlideVertical
                                          : TButton::kSlideNone;
    const float lowValue = minValue == FLT_MAX ? 0.0f : minValue;
    const float highValue = maxValue == FLT_MAX ? 1.0f : maxValue;
    // A slider needs both position limits; otherwise the slider fields are left alone and the
    // button acts as a plain one. The value limits default to 0 and 1 and must be in order,
    // because std::clamp in the slide methods requires it.
    if (slideKind != TButton::kSlideNone && slideMin != FLT_MAX && slideMax != FLT_MAX && lowValue <= highValue) {
        button->slide = slideKind;
        button->slideMin = slideMin;
        button->slideMax = slideMax;
        button->minValue = lowValue;
        button->maxValue = highValue;
    }

    widget->SetHitMaskImage(normal);
    // On a screen not yet attached this is skipped, and the widget joins the manager when
    // SetManager runs.
    if (manager) manager->AddWidget(widget.get());

    buttons.push_back(button);
    button->SetVisible(visibleFlag);
    // Has to follow the making of the label and the storing of self and the pictures, because
    // disabling recolours the "Text" clip and picks the disabled picture.
    button->SetEnabled(enable);
    // A weak link back, while the button owns the widget; two owning links would keep both alive
    // for good.
    widget->owner = button;
    // Ids are used up only by buttons really made and are not given out again after a removal.
    // They start at 1, which leaves 0 free as the answer for an unknown name.
    ++nextButtonId;
    PlayButtonAnimation(button, "Normal", nullptr);
    return button;
}

// For a node that carries its own "name" entry; without one no button is made.
TMenuBase::ButtonPtr TMenuBase::CreateButtonFromNode(const std::shared_ptr<Lark::sVar>& node) {
    if (!node) return nullptr;
    std::string name;
    node->GetString("name", name, "");
    if (name.empty()) return nullptr;
    return CreateButton(name, -1, -1, node);
}

// Takes the definition from the scene variable of the same name, so the button is called like its
// variable. The two ints are merely passed on.
TMenuBase::ButtonPtr TMenuBase::CreateButtonAt(const std::string& name, int a, int b) {
    if (!scene) return nullptr;
    const auto& variables = scene->GetVariableMap();
    auto it = variables.find(name);
    if (it == variables.end()) return nullptr;
    return CreateButton(name, a, b, it->second);
}

TMenuBase::ButtonPtr TMenuBase::CreateButtonNamed(const std::string& name) { return CreateButtonAt(name, -1, -1); }

void TMenuBase::CreateButtonsFromScene() {
    if (!scene) return;
    // The names are collected first, so the variable map is not being walked while buttons are
    // made and the scene changes.
    std::vector<std::string> names;
    for (const auto& [name, var] : scene->GetVariableMap())
        if (Ends(name, "Button")) names.push_back(name);
    for (const std::string& name : names) CreateButtonNamed(name);
}

void TMenuBase::RemoveButton(const ButtonPtr& button) {
    if (!button) return;
    // The argument may be a reference to an element of the button list, or to slidingButton
    // itself. The copy keeps the button and its widget alive and comparable while both are
    // changed.
    ButtonPtr keep = button;
    if (manager && keep->widget) manager->RemoveWidget(keep->widget.get());
    buttons.erase(std::remove(buttons.begin(), buttons.end(), keep), buttons.end());
    // Otherwise the screen would keep holding the removed button as the one being slid.
    if (slidingButton == keep) slidingButton.reset();
}

// An unknown name gives null, which RemoveButton ignores.
void TMenuBase::RemoveButtonByName(const std::string& name) { RemoveButton(GetButton(name)); }

int TMenuBase::GetButtonId(const std::string& name) {
    ButtonPtr button = GetButton(name);
    return button ? button->id : 0;
}

TMenuBase::ButtonPtr TMenuBase::FindButtonById(int id) {
    for (const ButtonPtr& button : buttons)
        if (button->id == id) return button;
    return nullptr;
}

TMenuBase::ButtonPtr TMenuBase::GetButton(const std::string& name) { return FindButton(name); }

TMenuBase::ButtonPtr TMenuBase::FindButton(const std::string& name) {
    for (const ButtonPtr& button : buttons)
        if (button->name == name) return button;
    return nullptr;
}

// ------------------------------------------------------------ TButton

bool TButton::IsVisible() const { return IsClipShown(clip.lock()); }

// Sets only the button's own clip and widget. IsVisible also asks the clip's ancestors, so it can
// still be false after a call with true.
void TButton::SetVisible(bool visible) {
    if (Lark::ClipPtr c = clip.lock()) c->SetVisible(visible);
    if (widget) widget->SetVisible(visible);
}

// The widget holds the enabled state; the button keeps no copy. A button without a widget counts
// as disabled.
bool TButton::IsEnabled() const { return widget && !widget->IsDisabled(); }

// Null when the clip is gone or the button was made without a label; the text methods below then
// do nothing or return empty text.
Lark::ClipPtr TButton::GetTextClip() const {
    Lark::ClipPtr c = clip.lock();
    return c ? c->FindChild("Text") : nullptr;
}

void TButton::SetEnabled(bool enable) {
    if (!widget || enable == IsEnabled()) return;
    Lark::ClipPtr textClip = GetTextClip();
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(textClip);
    if (!enable) {
        // The widget's state changes before the pictures, because ApplyCheckImages asks IsEnabled
        // which set to use.
        widget->SetDisabled(true);
        if (text) SetClipColor(textClip, Lark::Color(static_cast<uint32_t>(disabledColor)));
        if (IsCheckBox()) {
            // Two toggles leave the check state as it was but choose the pictures anew. A checked
            // box passes through its unchecked disabled picture and ends with its checked one.
            ToggleCheck();
            ToggleCheck();
        } else {
            widget->normalImage = GetDisabledImage(self.lock());
        }
    } else {
        widget->SetDisabled(false);
        if (text) SetClipColor(textClip, Lark::Color(static_cast<uint32_t>(color)));
        if (IsCheckBox()) {
            // The opposite state is set first and the real one last, so the box ends in the state
            // it had, now with its enabled pictures.
            if (checked) {
                SetUnchecked();
                SetChecked();
            } else {
                SetChecked();
                SetUnchecked();
            }
        } else {
            widget->normalImage = normalImage;
        }
    }
}

// Both pictures must be known to the resource manager; a "check" entry naming an unknown picture
// leaves a plain button.
bool TButton::IsCheckBox() const { return KnownImage(normalImage) && KnownImage(checkImage); }

bool TButtonEx::ActsPerClick() const
{
    // Check boxes and sliders act per click whatever the base class says. Before CreateButton sets
    // the owner, or once the button is gone, the base answer stands alone.
    if (Lark::ButtonEx::ActsPerClick()) return true;
    const std::shared_ptr<TButton> button = owner.lock();
    return button && (button->IsCheckBox() || button->slide != TButton::kSlideNone);
}

// The given picture is used only while the button is enabled. The caller must have stored the new
// check state already, since GetDisabledImage reads it.
void TButton::ApplyCheckImages(const std::string& enabledImage) {
    if (!widget) return;
    const bool enabled = IsEnabled();
    const std::string image = enabled ? enabledImage : GetDisabledImage(self.lock());
    widget->normalImage = image;
    // A button without a hover or press picture of its own follows the current state here;
    // otherwise hovering would show the picture of the former state.
    if (!hasOverImage) widget->overImage = image;
    if (!hasPushImage) widget->downImage = image;
}

void TButton::SetChecked() {
    if (!IsCheckBox() && !checked) return;
    checked = true;
    ApplyCheckImages(checkImage);
}

void TButton::SetUnchecked() {
    // A button defined as "checked" without being a check box can still be cleared once; after
    // that both setters ignore it.
    if (!IsCheckBox() && !checked) return;
    checked = false;
    ApplyCheckImages(normalImage);
}

void TButton::ToggleCheck() {
    if (!IsCheckBox()) return;
    if (checked)
        SetUnchecked();
    else
        SetChecked();
}

// A plain button has one disabled picture, a check box one for each state. Null gives an empty
// name.
std::string TButton::GetDisabledImage(const std::shared_ptr<TButton>& button) {
    if (!button) return std::string();
    if (!button->IsCheckBox()) return button->disabledImage;
    return button->checked ? button->checkDisabledImage : button->uncheckDisabledImage;
}

// The text key, not the words on the screen; GetWideText returns those.
std::string TButton::GetText() const {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(GetTextClip());
    return text ? text->GetTextKey() : std::string();
}

std::wstring TButton::GetWideText() const {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(GetTextClip());
    return text ? text->GetWideText() : std::wstring();
}

// Changes an existing label only: a button made without one does not get one here.
void TButton::SetText(const std::string& key) {
    if (Lark::ClipPtr textClip = GetTextClip()) SetClipTextKeyWithShadows(textClip, key);
}

void TButton::SetWideText(const std::wstring& text) {
    if (Lark::ClipPtr textClip = GetTextClip()) SetClipTextWithShadows(textClip, text);
}

float TButton::GetSlideValue() const {
    Lark::ClipPtr c = clip.lock();
    // -1 stands for a button whose clip is gone; a button that is no slider returns its slideMin
    // instead.
    if (!c) return -1.0f;
    if (slide == kSlideNone) return slideMin;
    const float range = slideMax - slideMin;
    // Guards the division below against limits that are equal or reversed; written as a negation,
    // it also catches a range that is not a number.
    if (!(range > 0.0f)) return minValue;
    const Lark::LarkVector2 at = c->GetPosition();
    const float p = slide == kSlideHorizontal ? at.x : at.y;
    // Maps the clip's position linearly onto the value range. With positions 100 to 300 and values
    // 0 to 1, a clip at 150 gives 0.25; one at 340 gives 1.2, which is cut to 1.
    const float v = minValue + (p - slideMin) / range * (maxValue - minValue);
    return std::clamp(v, minValue, maxValue);
}

// The reverse of GetSlideValue: with positions 100 to 300 and values 0 to 1, 0.25 puts the clip at
// 150. A value of 2 is cut to 1 and lands at 300.
void TButton::SetSlideValue(float value) {
    Lark::ClipPtr c = clip.lock();
    if (!c || slide == kSlideNone) return;
    const float v = std::clamp(value, minValue, maxValue);
    const float valueRange = maxValue - minValue;
    // When both value limits are equal there is nothing to divide by, and the clip goes to the
    // start position.
    const float p = valueRange > 0.0f ? slideMin + (v - minValue) / valueRange * (slideMax - slideMin) : slideMin;
    // The clip moves along one axis only; the other coordinate is reset to 0, whatever the
    // definition gave for it.
    if (slide == kSlideHorizontal)
        c->SetPosition(p, 0.0f);
    else
        c->SetPosition(0.0f, p);
}
