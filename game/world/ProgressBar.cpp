/*
 * Drives a progress bar made of scene clips. Init finds the fill and the icon under the root clip,
 * and the other methods act on those clips, which also hold the bar's state: value and visibility
 * are read back from them and not stored apart.
 */
#include "game/world/ProgressBar.h"

#include "framework/scene/Clip.h"
#include "game/app/ClipHelpers.h"

void TMedvaleProgressBar::SetVisible(bool visible) {
    if (rootClip) rootClip->SetVisible(visible);
}

bool TMedvaleProgressBar::IsVisible() const { return rootClip && rootClip->IsVisible(); }

void TMedvaleProgressBar::SetValue(float v) {
    if (!barClip) return;
    // Out-of-range values are cut to the ends: 1.3 fills the bar and -0.2 empties it.
    if (v < 0.0f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    barClip->SetScale(v, 1.0f);
}

// Returns the clamped value, or 0 before a fill clip is found.
float TMedvaleProgressBar::GetValue() const { return barClip ? barClip->GetScale().x : 0.0f; }

void TMedvaleProgressBar::RestartIconAnimation() { RestartClipAnimation(iconClip); }

void TMedvaleProgressBar::PauseIconAnimation() { PauseClipAnimation(iconClip); }

bool TMedvaleProgressBar::Init(const std::shared_ptr<TMedvaleProgressBar>& selfPtr,
                               const std::shared_ptr<IGame>& gamePtr, const ClipPtr& root) {
    self = selfPtr;
    game = gamePtr;
    rootClip = root;
    if (!rootClip) return false;
    barClip = rootClip->FindChild("Progress.Bar");
    if (!barClip) return false;
    iconClip = rootClip->FindChild("Icon");
    if (!iconClip) return false;
    // Both calls need the clips found above; SetValue does nothing without the fill.
    RestartIconAnimation();
    SetValue(0.0f);
    return true;
}

std::shared_ptr<TMedvaleProgressBar> CreateMedvaleProgressBar(const std::shared_ptr<IGame>& game,
                                                              const std::shared_ptr<Lark::ClipBase>& rootClip) {
    auto bar = std::make_shared<TMedvaleProgressBar>();
    // A null root also fails Init, so callers get an empty pointer and not a half-built bar.
    if (!bar->Init(bar, game, rootClip)) return {};
    return bar;
}
