#pragma once
// A button of a screen, declared in the screen's scene: the TButton record
// held by the screen's button list, the clickable widget it owns (TButtonEx,
// whose listener is the screen), the clips that carry it in the scene tree
// (a "Button" clip under the definition's clip, with a "Button" controller
// clip that draws the widget in scene order and the label clips beside it).
// Buttons move and animate with their clips.

#include <memory>
#include <string>

#include "framework/data/Maths.h"
#include "framework/scene/ParticleControler.h"
#include "framework/widgets/ButtonEx.h"

namespace Lark {
class ClipBase;
}

class TButton;

class TButtonEx : public Lark::ButtonEx {
public:
    TButtonEx(int id, Lark::ButtonListener* listener) : Lark::ButtonEx(id, listener) {}

    // A check box (a toggle per click) and a slider act per click, as their
    // button stands now, and so does a button made to (actsPerClick).
    bool ActsPerClick() const override;

    std::weak_ptr<TButton> owner;
};

// Draws the button widget at its clip's place, in scene order. A button
// without a normal image draws nothing.
class TButtonControler : public Lark::TWidgetControler {
public:
    explicit TButtonControler(std::weak_ptr<Lark::Widget> widget) : Lark::TWidgetControler(std::move(widget)) {}

    void Draw(Lark::Graphics* g, const Lark::LarkMatrix3& world) override;
};

class TButton {
public:
    enum : int { kSlideNone = 0, kSlideHorizontal = 1, kSlideVertical = 2 };

    // Clip visible and each ancestor up to the scene root; false without a
    // clip.
    bool IsVisible() const;
    void SetVisible(bool visible);
    bool IsEnabled() const;
    void SetEnabled(bool enable);
    // Normal and check images both given and both known images.
    bool IsCheckBox() const;
    void SetChecked();
    void SetUnchecked();
    void ToggleCheck();
    bool IsChecked() const { return checked; }
    // The disabled image for the button's kind and check state.
    static std::string GetDisabledImage(const std::shared_ptr<TButton>& button);
    // The label's text key ("" for a literal label or no label).
    std::string GetText() const;
    std::wstring GetWideText() const;
    void SetText(const std::string& key);
    void SetWideText(const std::wstring& text);
    float GetSlideValue() const;
    void SetSlideValue(float value);

    int GetId() const { return id; }
    const std::string& GetName() const { return name; }
    const std::shared_ptr<TButtonEx>& GetWidget() const { return widget; }
    std::shared_ptr<Lark::ClipBase> GetClip() const { return clip.lock(); }
    // The label clip "Text" under the button clip, empty when none.
    std::shared_ptr<Lark::ClipBase> GetTextClip() const;

    int id = 0;
    std::string name;
    std::weak_ptr<TButton> self;
    std::shared_ptr<TButtonEx> widget;
    std::weak_ptr<Lark::ClipBase> clip;
    std::string clickSound;
    std::string enterSound;
    std::string leaveSound;
    Lark::LarkVector2 alignOffset{0.0f, 0.0f};
    std::string next;
    std::string dialog;
    Lark::LarkVector2 pressPoint{0.0f, 0.0f};
    int color = 0;
    int overColor = 0;
    int pushColor = 0;
    int outlineColor = 0;
    float outline = 0.0f;
    int disabledColor = 0;
    std::string disabledImage;
    std::string checkDisabledImage;
    std::string uncheckDisabledImage;
    std::string normalImage;
    std::string checkImage;
    bool checked = false;
    int slide = kSlideNone;
    float slideMin = 0.0f;
    float slideMax = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    std::string animationState;
    bool background = false;
    bool hasOverImage = false;
    bool hasPushImage = false;

private:
    // The images of the check state, enabled or disabled.
    void ApplyCheckImages(const std::string& enabledImage);
};
