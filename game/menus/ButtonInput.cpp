// The screen as the listener of its buttons' widgets: presses, releases,
// the pointer entering and leaving, and drags become label colours, sounds,
// clip animations, check toggles, slider moves, the screen's hooks and the
// buttons' "next" and "dialog" targets.

#include <algorithm>

#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/scene/Clip.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"
#include "game/menus/ButtonAnimation.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"

namespace {

constexpr int kLeftMouseButton = 0;

bool ButtonTouchActive() {
    std::shared_ptr<Lark::InputManager> input = Lark::GetInputManager();
    return input && input->IsTouchActive();
}

void PlayButtonSound(const std::shared_ptr<TApplication>& app, const std::string& sound) {
    if (app && !sound.empty()) app->PlaySoundNamedOnce(sound);
}

}  // namespace

// Converts the pointer into the coordinates of the clip's parent, the space in which the clip's
// own position is given, so that drags come out right under a scaled or moved parent. Without a
// clip it returns false and leaves x and y as they were.
bool TMenuBase::PointerInParentSpace(const ButtonPtr& button, float& x, float& y) const {
    Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
    if (!clip) return false;
    float px = 0.0f, py = 0.0f;
    if (std::shared_ptr<Lark::IZoomManager> zoom = Lark::GetZoomManager()) zoom->GetLastLogicalPoint(px, py);
    Lark::LarkMatrix3 toParent;
    if (Lark::ClipPtr parentClip = clip->GetParent()) {
        toParent = parentClip->GetWorldTransform();
        toParent.Invert();
    }
    const Lark::LarkVector2 p = toParent.TransformPoint(px, py);
    x = p.x;
    y = p.y;
    return true;
}

void TMenuBase::SetLabelColor(const ButtonPtr& button, int color) {
    // A disabled button is passed over, so pointer events do not replace the label colour it has
    // while disabled.
    if (!button || !button->GetClip() || !button->IsEnabled() || button->GetWideText().empty()) return;
    SetClipColor(button->GetTextClip(), Lark::Color(static_cast<uint32_t>(color)));
}

void TMenuBase::EndSlide() {
    if (!slidingButton) return;
    // The member is emptied before the hook runs, so a hook that leads back here finds no slide
    // and the end is reported once.
    ButtonPtr sliding = std::move(slidingButton);
    slidingButton.reset();
    OnSlideEnd(sliding);
}

void TMenuBase::ButtonDown(int id, int mouseButton, int /*clicks*/) {
    if (mouseButton != kLeftMouseButton) return;
    if (manager) manager->SetTracking(true);
    ButtonPtr button = FindButtonById(id);
    if (button && button->widget) {
        float px = 0.0f, py = 0.0f;
        // Remembers where the pointer took hold; ButtonDrag measures its first movement from this
        // point.
        if (PointerInParentSpace(button, px, py)) button->pressPoint = {px, py};
    }
    if (button) {
        SetLabelColor(button, button->pushColor);
        // The click sound belongs to the press; the click hooks wait for the release in ButtonUp.
        PlayButtonSound(GetApplication(), button->clickSound);
        TransitionButtonAnimation(button, "Press", nullptr);
    }
    // Ends a slide left over from an earlier press before a new drag can begin.
    EndSlide();
}

void TMenuBase::ButtonUp(int id, int mouseButton) {
    if (mouseButton != kLeftMouseButton) return;
    if (manager) manager->SetTracking(false);
    // A hook or a target may close the screen: it stays alive until here.
    std::shared_ptr<Lark::Widget> keepAlive = self.lock();
    ButtonPtr button = FindButtonById(id);
    // Releasing a slider that was dragged is the end of a slide and not a click, so hooks and
    // targets are passed over and EndSlide below reports it.
    if (button && button != slidingButton) {
        if (button->widget) {
            if (button->IsCheckBox()) {
                // Toggled before the hook, so the hook sees the new check state.
                button->ToggleCheck();
                OnCheckButtonClick(button);
            } else {
                OnButtonClick(button);
            }
        }
        SetLabelColor(button, button->widget && button->widget->IsOver() ? button->overColor : button->color);
        // Targets open after the click hook has run, so whatever the hook set up is in place by
        // then.
        ShowButtonTargets(button);
    }
    EndSlide();
}

void TMenuBase::ButtonEnter(int id) {
    ButtonPtr button = FindButtonById(id);
    if (!button) return;
    if (button->widget) OnButtonEnter(button);
    // The pointer can come back with the button still held down, and then the button returns to
    // its pressed look instead of the focused one.
    const bool down = button->widget && button->widget->IsDown();
    SetLabelColor(button, down ? button->pushColor : button->overColor);
    // Enter and leave sounds are left out while touch input is active.
    if (!ButtonTouchActive()) PlayButtonSound(GetApplication(), button->enterSound);
    TransitionButtonAnimation(button, down ? "Press" : "Focus", nullptr);
}

void TMenuBase::ButtonLeave(int id) {
    ButtonPtr button = FindButtonById(id);
    if (button) {
        if (button->widget) OnButtonLeave(button);
        SetLabelColor(button, button->color);
        if (!ButtonTouchActive()) PlayButtonSound(GetApplication(), button->leaveSound);
        TransitionButtonAnimation(button, "Normal", nullptr);
    }
    // Runs even when the id matches no button, so leaving ends the slide in every case.
    EndSlide();
}

void TMenuBase::ButtonDrag(int id, int /*x*/, int /*y*/) {
    ButtonPtr button = FindButtonById(id);
    if (!button || !button->widget || button->slide == TButton::kSlideNone) return;
    Lark::ClipPtr clip = button->GetClip();
    if (!clip) return;
    float px = 0.0f, py = 0.0f;
    PointerInParentSpace(button, px, py);
    Lark::LarkVector2 at = clip->GetPosition();
    // Adds the movement since the last event. A horizontal slider at 40 with limits 0 and 100,
    // held at 210 and dragged to 225, goes to 55; dragged to 300 it would reach 130 and is held at
    // 100.
    at.x += px - button->pressPoint.x;
    at.y += py - button->pressPoint.y;
    if (button->slide == TButton::kSlideHorizontal) {
        at.x = std::min(std::max(at.x, button->slideMin), button->slideMax);
        at.y = 0.0f;
    } else {
        at.x = 0.0f;
        at.y = std::min(std::max(at.y, button->slideMin), button->slideMax);
    }
    // The clip's position already contains this movement, so the next event must measure from here
    // or the movement would count twice.
    button->pressPoint = {px, py};
    clip->SetPosition(at.x, at.y);
    // The first drag event opens the slide. The clip has already moved when OnSlideBegin runs, and
    // OnSlide follows in the same event.
    if (!slidingButton) {
        OnSlideBegin(button);
        slidingButton = button;
    }
    OnSlide(button);
}

void TMenuBase::ShowButtonTargets(const ButtonPtr& button) {
    if (!button || (button->dialog.empty() && button->next.empty())) return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return;
    // Copies: the targets may close this screen and release the button.
    const std::string dialog = button->dialog;
    const std::string next = button->next;
    // With both targets set, the dialog is asked for first and the menu after it.
    if (!dialog.empty()) menus->ShowDialogByName(dialog, nullptr);
    if (!next.empty()) menus->ShowMenuByName(next, nullptr);
}
