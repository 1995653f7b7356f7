#pragma once
// The intruder: slips in through a ground-floor entrance ("Entrance" nodes
// whose names begin with "Floor00") and strolls between the spots marked
// "Intruder", standing a while at each, until the player grabs it; sent away
// it walks out through an entrance and comes back after its wait.

#include <memory>

#include "game/characters/Character.h"

class TMedvaleIntruder : public TCharacter {
public:
    static constexpr float kSpeed = 100.0f;

    ~TMedvaleIntruder() override;

    // The walk; while it stands and is not caught its wait runs down, and
    // when it is over it moves on (outside: in through an entrance to a
    // spot; inside: to another spot) and waits 15 to 25 s next.
    void Update(float seconds) override;
    float GetSpeed() const override { return kSpeed; }

    using TCharacter::Init;
    // The "Intruder" row (it may be missing), a first wait of 5 to 25 s,
    // Idle, and the hit map of the playing clip; false without a clip.
    virtual bool Init(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);

    // The player holds it: its wait stops.
    void Grab() { caught = true; }
    // Held (by the tutorial), its wait stands still: outside it does not
    // come in, inside it stays on its spot; a walk goes on.
    void SetHeld(bool value) { held = value; }
    // Outside and standing: it comes in at its next update.
    void ComeInNow();
    bool IsCaught() const { return caught; }
    // The spot it walks to or stands on; empty while it is outside.
    NodePtr GetTarget() const { return target; }
    // Standing with a target: walks out to a ground-floor entrance and is
    // outside (not caught) from then on. Nothing while it walks.
    void SendAway();
    float GetWait() const { return wait; }

    // A random ground-floor entrance; empty when there is none.
    NodePtr PickEntrance() const;
    // A random intruder spot, not the previous one when there are two or
    // more; empty when there is none.
    NodePtr PickTarget(const NodePtr& previous) const;

private:
    float wait = 0.0f;
    NodePtr target;
    bool caught = false;
    bool held = false;
};

// Empty when the initialisation fails.
std::shared_ptr<TMedvaleIntruder> CreateMedvaleIntruder(const std::shared_ptr<IGame>& level,
                                                        const std::shared_ptr<Lark::ClipBase>& clip);
