#pragma once
// A bar made of scene clips: the fill "Progress.Bar", whose horizontal scale
// is the value from 0 to 1, and an animated "Icon" beside it. It draws
// nothing itself.

#include <memory>

namespace Lark {
class ClipBase;
}

class IGame;

class TMedvaleProgressBar {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;

    TMedvaleProgressBar() = default;
    virtual ~TMedvaleProgressBar() = default;
    TMedvaleProgressBar(const TMedvaleProgressBar&) = delete;
    TMedvaleProgressBar& operator=(const TMedvaleProgressBar&) = delete;

    // Shows or hides the whole bar.
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    // The fill's scale becomes (v clamped to 0..1, 1).
    virtual void SetValue(float v);
    // The fill's horizontal scale.
    virtual float GetValue() const;
    // Rewinds the icon's animation to its first cell and resumes it.
    virtual void RestartIconAnimation();
    virtual void PauseIconAnimation();
    // False when the root has no "Progress.Bar" or no "Icon".
    virtual bool Init(const std::shared_ptr<TMedvaleProgressBar>& self, const std::shared_ptr<IGame>& game,
                      const ClipPtr& rootClip);

    const ClipPtr& GetRootClip() const { return rootClip; }
    const ClipPtr& GetBarClip() const { return barClip; }
    const ClipPtr& GetIconClip() const { return iconClip; }

protected:
    std::weak_ptr<TMedvaleProgressBar> self;
    std::weak_ptr<IGame> game;
    ClipPtr rootClip;
    ClipPtr barClip;
    ClipPtr iconClip;
};

// Empty when the root clip lacks the fill or the icon.
std::shared_ptr<TMedvaleProgressBar> CreateMedvaleProgressBar(const std::shared_ptr<IGame>& game,
                                                              const std::shared_ptr<Lark::ClipBase>& rootClip);
