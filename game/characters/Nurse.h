#pragma once
// The nurse: the one character the player steers. She walks where the
// player's queued actions send her, pushes the cart that carries the items
// she fetches (one cart per "Cart" upgrade step, TMedvaleCartList), keeps
// the points earned in the running level that are not banked yet, and feels
// the air conditioner: while it is broken she walks at half speed and shows
// the mode's variant of each animation.
//
// Animation variants: each animation clip ("AnimIdle", "AnimWalkLeft", ...)
// may hold children named after the air conditioner's modes ("Normal",
// "Cold", "Hot", "Default"); the mode's child is the one that shows ("Normal"
// while the unit works). Without that child the animation clip itself shows.
// The animation clips keep the scene's visibility; only their variant
// children are switched.

#include <memory>

#include "game/characters/Customer.h"
#include "game/world/Cart.h"

class TItem;

// The level's action-interrupt protocol: a cleared action queue stops the
// walking nurse at the next node she reaches; once she stands, she clears the
// flag and the level may start the next action.
class TMedvaleNurse : public TPlayerCharacter {
public:
    static constexpr int kKindCode = 5;
    static constexpr int kBucketItemId = 12;

    ~TMedvaleNurse() override;

    // The character update, then: a standing nurse clears the level's
    // action-interrupt flag; the cart follows her facing every frame.
    void Update(float seconds) override;
    int GetKindCode() const override { return kKindCode; }
    // The "Nurse" row's speed (with its upgrade) times the bought
    // "AntiSlipperyFloor" step's first value, halved while the air
    // conditioner is broken.
    float GetSpeed() const override;
    void ShowAnimationClip(const ClipPtr& clip) override;
    void HideAnimationClip(const ClipPtr& clip) override;
    // The variant that shows (GetVariantClip).
    ClipPtr MapAnimationClip(const ClipPtr& clip) override;
    // The cart faces her way: hidden in state None or Clean and inside the
    // elevator cabin; facing Up or Down keeps its last direction.
    void OnAnimationChanged() override;

    using TPlayerCharacter::Init;
    // The "Nurse" row, the player character's set-up, air conditioner
    // working in mode Normal, Idle, the carts, and the node callback. False
    // without the row (reported) or when the set-up fails.
    virtual bool Init(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);

    // Cart operations on the current cart. Each sound plays first, and
    // always (the drop and trash sounds even on an empty cart); picking up
    // plays its sound only when the cart took the item.
    virtual bool PickUpItem(int itemId);
    // The mop sound for a Bucket, else the drop sound; frees the first place
    // holding the id.
    virtual void UseItem(int itemId);
    // The drop sound; frees every place holding the id.
    virtual void DropItems(int itemId);
    // The trash sound; frees every fetched item (laundry stays).
    virtual void TrashItems();
    virtual bool HasItem(int itemId);
    virtual bool HasCarriedItem();
    virtual int CountItems(int itemId);
    virtual bool HasFreeSlot();
    virtual std::shared_ptr<TItem> FindItem(int itemId);

    // The level tells her when the air conditioner breaks down or is
    // repaired. While a one-shot action animation runs the change waits for
    // its end (the action's own completion runs first; a later change while
    // it waits replaces the waiting one); otherwise the other variant shows
    // at once.
    virtual void SetAirConditionerWorking(bool working);
    // The mode of the level's unit, once after loading; the variant shows at
    // once.
    virtual void SetAirConditionerMode(int mode);
    // The walker's node callback: with the level's action-interrupt flag up
    // she stops on the node reached (false ends the walk).
    virtual bool OnNodeReached(NodePtr from, NodePtr reached, NodePtr next);
    // The child of the animation clip named after the mode in use ("Normal"
    // while the unit works); the clip itself without such a child.
    virtual ClipPtr GetVariantClip(const ClipPtr& clip) const;

    // Points collected and not yet banked; the level banks them by adding
    // minus the whole amount.
    void AddPoints(int amount) { points += amount; }
    // Empty when the nurse has no carts.
    std::shared_ptr<TMedvaleCart> GetCart() { return carts.GetCart(); }
    TMedvaleCartList& GetCartList() { return carts; }
    bool IsAirConditionerWorking() const { return airConditionerWorking; }
    int GetAirConditionerMode() const { return airConditionerMode; }

private:
    // Faces every cart that way (0 hides them).
    void SetCartDirection(int code);
    void PlaySound(const char* soundId) const;

    TMedvaleCartList carts;
    bool airConditionerWorking = true;
    int airConditionerMode = 0;
    // The state asked for last (a change may wait for an action's end).
    bool wantedWorking = true;
};

// The nurse over the level's "Characters.Nurse" clip; empty when the level
// has no "CharacterNurseCfg" row (reported) or the clip is missing.
std::shared_ptr<TMedvaleNurse> CreateMedvaleNurse(const std::shared_ptr<IGame>& level,
                                                  const std::shared_ptr<Lark::ClipBase>& clip);
