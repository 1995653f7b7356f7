/*
 * Builds the player's character on the player-character base and keeps her cart, speed and shown
 * animation in step with the level. Cart requests pass through thin methods that pair a sound with
 * a change in the cart list. The air conditioner's state feeds both the speed and the choice of
 * animation variant, so a change to it replays the current animation. An interrupt from the level
 * takes two steps: the node callback ends the walk, then Update clears the level's flag once she
 * stands.
 */
#include "game/characters/Nurse.h"

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/IGame.h"
#include "game/world/AirConditioner.h"
#include "game/world/BuildingHelpers.h"

namespace {

// The cart's code for the nurse's facing; -1 keeps the cart's direction.
int CartDirectionFor(int direction) {
    switch (direction) {
        case kDirRight: return kCartRight;
        case kDirLeft: return kCartLeft;
        case kDirUpRight: return kCartUpRight;
        case kDirUpLeft: return kCartUpLeft;
        case kDirDownRight: return kCartDownRight;
        case kDirDownLeft: return kCartDownLeft;
        default: return -1;
    }
}

std::shared_ptr<TMedvaleConfig> LevelConfig(const std::shared_ptr<IGame>& level) {
    return level ? level->GetConfig() : nullptr;
}

}  // namespace

TMedvaleNurse::~TMedvaleNurse() = default;

// ---------------------------------------------------------- initialisation

bool TMedvaleNurse::Init(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& level,
                         const ClipPtr& nurseClip) {
    std::shared_ptr<TMedvaleConfig> config = LevelConfig(level);
    std::shared_ptr<TCharacterConfig> row = config ? config->FindCharacterConfig("Nurse") : nullptr;
    if (!row) {
        Lark::ReportDataProblem("%s: the level has no \"CharacterNurseCfg\" row; the nurse is not made",
                                GetLevelName(level).c_str());
        return false;
    }
    if (!TPlayerCharacter::Init(selfLink, level, nurseClip, row)) return false;
    // Both flags start equal, so a first report that the unit works returns early in
    // SetAirConditionerWorking and restarts nothing.
    airConditionerWorking = wantedWorking = true;
    airConditionerMode = kAirConditionerNormal;
    SetAnimationState(kAnimIdle, kAnimNone);
    carts.Build(level, nurseClip);
    // The callback holds only a weak link, so it does not own the nurse it is set on. Once she is
    // gone it answers true, which lets the walk go on.
    std::weak_ptr<TCharacter> weak = selfLink;
    SetNodeCallback([weak](std::shared_ptr<TCharacter>, NodePtr from, NodePtr reached, NodePtr next) {
        auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(weak.lock());
        return !nurse || nurse->OnNodeReached(std::move(from), std::move(reached), std::move(next));
    });
    return true;
}

std::shared_ptr<TMedvaleNurse> CreateMedvaleNurse(const std::shared_ptr<IGame>& level,
                                                  const std::shared_ptr<Lark::ClipBase>& clip) {
    auto nurse = std::make_shared<TMedvaleNurse>();
    if (!nurse->Init(nurse, level, clip)) return nullptr;
    return nurse;
}

// ------------------------------------------------------------------- cart

void TMedvaleNurse::PlaySound(const char* soundId) const { PlayGameSound(GetGame(), soundId); }

void TMedvaleNurse::SetCartDirection(int code) { carts.SetDirection(code); }

bool TMedvaleNurse::PickUpItem(int itemId) {
    if (!carts.AddItem(itemId)) return false;
    // The cart changed before the sound here: only a taken item sounds.
    PlaySound("SOUND_M_ITEM_PICK_UP");
    return true;
}

void TMedvaleNurse::UseItem(int itemId) {
    PlaySound(itemId == kBucketItemId ? "SOUND_M_USE_MOP" : "SOUND_M_ITEM_DROP");
    carts.RemoveItem(itemId);
}

void TMedvaleNurse::DropItems(int itemId) {
    PlaySound("SOUND_M_ITEM_DROP");
    carts.RemoveItems(itemId);
}

void TMedvaleNurse::TrashItems() {
    PlaySound("SOUND_M_USE_TRASH");
    carts.RemoveCarriedItems();
}

bool TMedvaleNurse::HasItem(int itemId) { return carts.HasItem(itemId); }
bool TMedvaleNurse::HasCarriedItem() { return carts.HasCarriedItem(); }
int TMedvaleNurse::CountItems(int itemId) { return carts.CountItems(itemId); }
bool TMedvaleNurse::HasFreeSlot() { return carts.HasFreeSlot(); }
std::shared_ptr<TItem> TMedvaleNurse::FindItem(int itemId) { return carts.FindItem(itemId); }

void TMedvaleNurse::OnAnimationChanged() {
    const int state = GetAnimationState();
    if (state == kAnimNone || state == kAnimClean) {
        SetCartDirection(kCartHidden);
    } else if (const int code = CartDirectionFor(GetDirection()); code >= 0) {
        SetCartDirection(code);
    }
    // Tested last, so the cabin overrides whatever the state and facing chose above.
    if (IsInElevator()) SetCartDirection(kCartHidden);
}

// ------------------------------------------------------------------ speed

float TMedvaleNurse::GetSpeed() const {
    // The factor stays 1 when the config, the item row, the bought step or its values are absent.
    // Example: a first value of 1.2 with a broken unit gives 1.2 * 0.5 = 0.6, so a row speed of
    // 100 becomes 60.
    float factor = 1.0f;
    std::shared_ptr<TMedvaleConfig> config = LevelConfig(GetGame());
    if (std::shared_ptr<TItemConfig> floor = config ? config->FindItemConfig("AntiSlipperyFloor") : nullptr) {
        std::shared_ptr<TUpgrade> step = floor->GetCurrentUpgrade();
        std::shared_ptr<TValueSet> values = step ? step->GetValueSet() : nullptr;
        if (values && !values->values.empty()) factor = values->values.front();
    }
    if (!airConditionerWorking) factor *= 0.5f;
    // The stored row serves only when the level has no config. A config without a "Nurse" row
    // gives speed 0, so she would stand still.
    std::shared_ptr<TCharacterConfig> row = config ? config->FindCharacterConfig("Nurse") : GetConfig();
    return row ? row->GetSpeed() * factor : 0.0f;
}

// -------------------------------------------------------------- variants

TMedvaleNurse::ClipPtr TMedvaleNurse::GetVariantClip(const ClipPtr& animation) const {
    if (!animation) return nullptr;
    // The stored mode counts only while the unit is broken; setting a mode on a working unit still
    // selects Normal.
    const int mode = airConditionerWorking ? kAirConditionerNormal : airConditionerMode;
    if (ClipPtr variant = animation->FindChild(AirConditionerModeName(mode))) return variant;
    return animation;
}

TMedvaleNurse::ClipPtr TMedvaleNurse::MapAnimationClip(const ClipPtr& animation) { return GetVariantClip(animation); }

namespace {

// Hides every variant beside a separate variant.
void HideSiblingVariants(const Lark::ClipPtr& animation, const Lark::ClipPtr& variant) {
    // When the animation has no variant child, the clip stands for itself. Going on would then
    // hide all children of its parent, which are not variants of this animation.
    if (!variant || variant == animation) return;
    if (Lark::ClipPtr parent = variant->GetParent()) {
        for (const Lark::ClipPtr& child : parent->GetChildren())
            if (child) child->SetVisible(false);
    }
}

}  // namespace

void TMedvaleNurse::ShowAnimationClip(const ClipPtr& animation) {
    const ClipPtr variant = GetVariantClip(animation);
    // This hides the chosen variant too, so it must come before the base call that shows it again.
    HideSiblingVariants(animation, variant);
    TPlayerCharacter::ShowAnimationClip(variant);
}

void TMedvaleNurse::HideAnimationClip(const ClipPtr& animation) {
    const ClipPtr variant = GetVariantClip(animation);
    // Clears every variant, not just the one now selected, so one shown before the mode or working
    // state changed does not stay on screen.
    HideSiblingVariants(animation, variant);
    TPlayerCharacter::HideAnimationClip(variant);
}

// --------------------------------------------------------- air conditioner

void TMedvaleNurse::SetAirConditionerWorking(bool working) {
    // The newest state wins: one that waits for an action's end applies what
    // was asked last.
    wantedWorking = working;
    // Also covers a change taken back while it waits: broken, then repaired during one action,
    // leaves both flags true, and the waiting callback finds nothing to do.
    if (working == airConditionerWorking) return;
    // A one-shot action animation runs while its content has an end
    // callback: the change waits for it, after the action's own end.
    if (std::shared_ptr<Lark::TImageExRenderable> image = Lark::ClipContentAs<Lark::TImageExRenderable>(GetAnimationClip())) {
        if (std::function<void()> earlier = image->GetEndCallback()) {
            std::weak_ptr<TCharacter> weak = self;
            // Wraps the action's own callback instead of replacing it, since the action's
            // completion would otherwise be lost. The wanted state is read when the callback runs,
            // not captured here, so later requests count.
            image->SetEndCallback([earlier, weak] {
                earlier();
                if (auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(weak.lock()))
                    nurse->SetAirConditionerWorking(nurse->wantedWorking);
            });
            return;
        }
    }
    // Must be set before the replay, because GetVariantClip reads it to pick the variant.
    // Replaying the current state keeps her doing what she did.
    airConditionerWorking = working;
    StopAnimation();
    PlayAnimationState(GetAnimationState(), kAnimNone);
}

// Replays the current state so that the variant is chosen anew. Unlike SetAirConditionerWorking,
// it does not wait for a one-shot action to end.
void TMedvaleNurse::SetAirConditionerMode(int mode) {
    airConditionerMode = mode;
    StopAnimation();
    PlayAnimationState(GetAnimationState(), kAnimNone);
}

// ------------------------------------------------------ action interrupt

namespace {

// Empty for a null game and for a game that is not a TMedvale; callers then behave as if no
// interrupt were raised.
std::shared_ptr<TMedvale> LevelOf(const std::shared_ptr<IGame>& game) {
    return std::dynamic_pointer_cast<TMedvale>(game);
}

}  // namespace

bool TMedvaleNurse::OnNodeReached(NodePtr /*from*/, NodePtr reached, NodePtr /*next*/) {
    std::shared_ptr<TMedvale> level = LevelOf(GetGame());
    if (!level || !level->IsActionInProgress()) return true;
    StopWalking();
    // Puts her exactly on the node, so an interrupted walk does not leave her between two nodes.
    PlaceAtNode(reached);
    return false;
}

void TMedvaleNurse::Update(float seconds) {
    // The base goes first: if its walking reaches a node and stops her, the check below can clear
    // the flag in this same update.
    TPlayerCharacter::Update(seconds);
    if (!IsWalking()) {
        if (std::shared_ptr<TMedvale> level = LevelOf(GetGame()); level && level->IsActionInProgress())
            level->ClearActionInProgress();
    }
    // Repeated each frame, so that entering the cabin hides the cart even when her animation state
    // stays the same.
    OnAnimationChanged();
}
