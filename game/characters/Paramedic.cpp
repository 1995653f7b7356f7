/*
 * Keeps three things together: a paramedic's animation, the chair it pushes and the patient riding
 * in it. A change of state or facing picks a chair pose, the pose decides which side shows, and
 * the visible side gives the seat position where Update places the patient on each frame.
 * SetPatient should come before SetCarryingPatient, which needs the patient to seat it. Without a
 * chair the paramedic still walks and animates, but seats nobody. The air conditioner's state
 * affects only the speed and the animation variant.
 */
#include "game/characters/Paramedic.h"

#include <string>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/StaffCharacter.h"
#include "game/level/IGame.h"
#include "game/world/AirConditioner.h"
#include "game/world/BuildingHelpers.h"

namespace {

// The picture of the side's first child: the turning wheels.
std::shared_ptr<Lark::TImageExRenderable> WheelsOf(const TMedvaleWheelchair::ClipPtr& side) {
    if (!side || side->GetChildCount() == 0) return nullptr;
    return Lark::ClipContentAs<Lark::TImageExRenderable>(side->GetChild(0));
}

}  // namespace

// ---------------------------------------------------------------- wheelchair

bool TMedvaleWheelchair::Load(const std::shared_ptr<TMedvaleWheelchair>& selfLink,
                              const std::shared_ptr<IGame>& owner, const ClipPtr& chair) {
    self = selfLink;
    level = owner;
    clip = chair;
    pose = 0;
    left = clip ? clip->FindChild("Left") : nullptr;
    right = clip ? clip->FindChild("Right") : nullptr;
    // A null clip leaves both sides empty and so fails here as well, which is how a missing
    // "Wheelchair" child ends up as no chair at all.
    return WheelsOf(left) && WheelsOf(right);
}

void TMedvaleWheelchair::SetPose(int newPose) {
    pose = newPose;
    if (!left || !right) return;
    std::shared_ptr<Lark::TImageExRenderable> leftWheels = WheelsOf(left);
    std::shared_ptr<Lark::TImageExRenderable> rightWheels = WheelsOf(right);
    // Switches the wheels of both sides together, hidden one included, so neither side keeps a
    // state left over from an earlier pose.
    auto wheels = [&](bool turning) {
        for (const auto& image : {leftWheels, rightWheels}) {
            if (!image) continue;
            if (turning)
                image->Resume();
            else
                image->Pause();
        }
    };
    switch (pose) {
        case 0:
            left->SetVisible(false);
            right->SetVisible(false);
            break;
        case 1:
        case 3:
            left->SetVisible(true);
            right->SetVisible(false);
            wheels(pose == 3);
            break;
        case 2:
        case 4:
            left->SetVisible(false);
            right->SetVisible(true);
            wheels(pose == 4);
            break;
        default: break;
    }
}

Lark::LarkVector2 TMedvaleWheelchair::GetSeatPosition() const {
    // Starts from the chair clip, which stays the choice in pose 0, when both sides are hidden. A
    // patient can therefore still be placed while the paramedic faces straight up or down.
    ClipPtr side = clip;
    if (left && left->IsVisible())
        side = left;
    else if (right && right->IsVisible())
        side = right;
    if (!side) return {};
    ClipPtr seat = side->FindChild("Patient");
    return (seat ? seat : side)->GetWorldPosition();
}

std::shared_ptr<TMedvaleWheelchair> CreateMedvaleWheelchair(const std::shared_ptr<IGame>& level,
                                                            const std::shared_ptr<Lark::ClipBase>& clip) {
    auto chair = std::make_shared<TMedvaleWheelchair>();
    if (!chair->Load(chair, level, clip)) return nullptr;
    return chair;
}

// ----------------------------------------------------------------- paramedic

bool TMedvaleParamedic::Init(const std::shared_ptr<TMedvaleParamedic>& selfLink, const std::shared_ptr<IGame>& level,
                             const ClipPtr& paramedicClip) {
    if (!InitStaffCharacter(*this, selfLink, level, paramedicClip, "Paramedic")) return false;
    carryingPatient = false;
    airConditionerWorking = true;
    airConditionerMode = 0;
    wheelchair = CreateMedvaleWheelchair(level, paramedicClip->FindChild("Wheelchair"));
    if (!wheelchair) {
        Lark::ReportDataProblem("%s: paramedic %s has no usable \"Wheelchair\" (\"Left\" and \"Right\", each with a "
                                "picture of the wheels first); it pushes no chair",
                                GetLevelName(level).c_str(), paramedicClip->GetName().c_str());
    }
    SetAnimationState(kAnimIdle, kAnimNone);
    return true;
}

void TMedvaleParamedic::SetPatient(const std::shared_ptr<TCharacter>& carried) { patient = carried; }

void TMedvaleParamedic::SetCarryingPatient(bool carrying) {
    // Stored even when there is no patient or chair to act on; Update reads the flag on its own.
    carryingPatient = carrying;
    std::shared_ptr<TCharacter> carried = patient.lock();
    if (!carried || !wheelchair) return;
    if (carrying) {
        carried->SetAnimationState(kAnimWheelchair, kAnimNone);
        carried->PlaceAtPoint(wheelchair->GetSeatPosition());
    } else {
        carried->SetAnimationState(kAnimNone, kAnimNone);
    }
}

float TMedvaleParamedic::GetDelay() const {
    std::shared_ptr<IGame> level = GetGame();
    std::shared_ptr<TMedvaleConfig> config = level ? level->GetConfig() : nullptr;
    std::shared_ptr<TItemConfig> row = config ? config->FindItemConfig("ParamedicDelay") : nullptr;
    if (!row) return 0.0f;
    // Example: an upgrade factor of 0.5 gives a delay of 2 * 0.5 = 1 second.
    return 2.0f * row->GetUpgradeFactor();
}

void TMedvaleParamedic::Update(float seconds) {
    TCharacter::Update(seconds);
    std::shared_ptr<TCharacter> carried = patient.lock();
    ClipPtr carriedClip = carried ? carried->GetClip() : nullptr;
    const bool inCabin = IsInElevator();
    // Visibility is touched only while carrying, so a patient who is merely assigned keeps its
    // own.
    if (carryingPatient && carriedClip) {
        if (inCabin && carriedClip->IsVisible())
            carriedClip->SetVisible(false);
        else if (!inCabin && !carriedClip->IsVisible())
            carriedClip->SetVisible(true);
    }
    // The chair follows the cabin whether or not anyone sits in it. This hides the whole clip,
    // apart from the pose, which switches its two sides.
    if (wheelchair && wheelchair->GetClip()) wheelchair->GetClip()->SetVisible(!inCabin);
    if (carryingPatient && carried && wheelchair) {
        // The seat moves with the walking paramedic, so the patient is placed again on every
        // update, after the base has moved the paramedic.
        carried->PlaceAtPoint(wheelchair->GetSeatPosition());
        carried->SetDirection(GetDirection());
    }
}

void TMedvaleParamedic::OnAnimationChanged() {
    if (!wheelchair) return;
    const int facing = GetDirection();
    // Directions are tested as bits, so a diagonal with the left bit counts as left. The result is
    // 0 for left, 1 for right and -1 for neither.
    const int side = (facing & kDirLeft) ? 0 : (facing & kDirRight) ? 1 : -1;
    const int state = GetAnimationState();
    // Poses are numbered by side: idle facing right is 1 + 1 = 2, walking left is 3 + 0 = 3. Pose
    // 0, no side shown, remains for other states and for facings without a side.
    int pose = 0;
    if (!IsInElevator() && state == kAnimIdle) {
        if (side >= 0) pose = 1 + side;
    } else if (state == kAnimWalk) {
        if (side >= 0) pose = 3 + side;
    }
    wheelchair->SetPose(pose);
}

float TMedvaleParamedic::GetSpeed() const {
    const float speed = TCharacter::GetSpeed();
    return airConditionerWorking ? speed : speed * 0.5f;
}

TCharacter::ClipPtr TMedvaleParamedic::GetVariantClip(const ClipPtr& animation, int mode) {
    if (!animation) return animation;
    ClipPtr variant = animation->FindChild(AirConditionerModeName(mode));
    return variant ? variant : animation;
}

void TMedvaleParamedic::ShowAnimationClip(const ClipPtr& animation) {
    if (!animation) return;
    // The animation clip must be visible itself, since a variant is its child and would not show
    // under a hidden parent.
    animation->SetVisible(true);
    ClipPtr variant = GetVariantClip(animation, airConditionerWorking ? 0 : airConditionerMode);
    if (variant && variant != animation) {
        if (ClipPtr parent = variant->GetParent()) {
            // Hides all variants, the wanted one included; the base call below then shows that one
            // alone.
            for (const ClipPtr& sibling : parent->GetChildren())
                if (sibling) sibling->SetVisible(false);
        }
    }
    TCharacter::ShowAnimationClip(variant ? variant : animation);
}

void TMedvaleParamedic::SetAirConditionerWorking(bool working) {
    // Set before showing, because ShowAnimationClip reads the flag to choose the variant.
    airConditionerWorking = working;
    ShowAnimationClip(GetAnimationClip());
}

// Only stored: with a working unit it has no effect on the picture. Set the mode before reporting
// a breakdown, so that the breakdown shows the right variant at once.
void TMedvaleParamedic::SetAirConditionerMode(int mode) { airConditionerMode = mode; }

std::shared_ptr<TMedvaleParamedic> CreateMedvaleParamedic(const std::shared_ptr<IGame>& level,
                                                          const std::shared_ptr<Lark::ClipBase>& clip) {
    auto paramedic = std::make_shared<TMedvaleParamedic>();
    if (!paramedic->Init(paramedic, level, clip)) return nullptr;
    return paramedic;
}
