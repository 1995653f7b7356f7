#pragma once
// The push button: an id, a label, an optional font, four optional images
// (normal, over, down, disabled) or a drawn frame, and an optional per-pixel
// hit mask. It reports to its ButtonListener, passing its id.

#include <memory>
#include <string>

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidgetHitMask.h"
#include "framework/widgets/Widget.h"

namespace Lark {

class Font;

class ButtonWidget : public Widget {
public:
    // Colour table indices.
    enum : int {
        kColorLabel = 0,
        kColorLabelOver = 1,
        kColorDarkEdge = 2,
        kColorLightEdge = 3,
        kColorMiddleEdge = 4,
        kColorFace = 5,
    };

    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    // Draws one image of the button about its centre, turned and scaled like
    // the button's transform, its corner at the position plus (dx, dy).
    virtual void DrawButtonImage(Graphics* g, const std::string& imageName, const IntRect& sourceRect,
                                 int dx, int dy);
    // A null font is ignored.
    virtual void SetFont(Font* f);
    // Held down with the pointer over it, and enabled.
    virtual bool IsButtonDown() const;
    // Resizes the button and makes the whole of it hittable.
    virtual void SetButtonRect(int newX, int newY, int newWidth, int newHeight);

    void CountUpdate() override;
    void Draw(Graphics* g) override;
    void SetDisabled(bool d) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int px, int py) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int clicks) override;
    void MouseUp(int px, int py, int button, int clicks) override;
    void MouseDrag(int px, int py) override;
    bool IsPointVisible(int px, int py) override;

    // Builds the hit mask from the alpha of the named image (an empty name
    // empties it) and gives it the button threshold.
    void SetHitMaskImage(const std::string& name);
    // Ignored while touch drives the pointer.
    void SetUseHitMask(bool on);

    // Whether every click of a run of quick clicks on the button acts (a
    // check box toggles, a slider moves, a target takes a task per click).
    // A button that does not, as a plain button does (its click changes
    // what it shows or opens something), acts once for its run: its left
    // click as the listener hears of it marks the run acted once
    // (WidgetManager::MarkRunActed), and the run's later presses
    // reach nothing.
    virtual bool ActsPerClick() const { return actsPerClick; }

    int GetId() const { return id; }
    void SetLabel(const std::wstring& text)
    {
        label = text;
        MarkDirty();
    }
    const std::wstring& GetLabel() const { return label; }
    Font* GetFont() const { return font; }
    const std::shared_ptr<HitMask>& GetHitMask() const { return hitMask; }

    IntRect hitRect;
    bool useHitMask = false;
    std::shared_ptr<HitMask> hitMask;
    std::string hitMaskImage;
    int id;
    std::wstring label;
    Font* font = nullptr;
    std::string normalImage;
    std::string overImage;
    std::string downImage;
    std::string disabledImage;
    IntRect normalRect;
    IntRect overRect;
    IntRect downRect;
    IntRect disabledRect;
    bool skipDraw = false;
    ButtonListener* listener;
    bool linearFilter = true;
    bool actsPerClick = false;

protected:
    // The window has the focus (releases and drags count only then).
    bool WindowActive() const;
    // Something about the button looks different under the pointer.
    bool HoverChangesLook() const;
    void DrawLabel(Graphics* g, int colourIndex, float lx, float ly);
    // A left click (or a press that acts) is about to act: unless the button
    // acts per click, once for its run of quick presses. Before the action,
    // which may take the button out of the tree.
    void ActsOnceForItsRun();
};

}  // namespace Lark
