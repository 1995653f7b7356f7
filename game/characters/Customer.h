#pragma once
// The people the medical centre serves (TCustomer, the base of the patient)
// and the character the player steers (TPlayerCharacter, the base of the
// nurse).
//
// A customer has a waiting place at a reception desk, a row of patience
// hearts, a flag for while the player holds it with the mouse, a one-shot
// timer, and small steps that journeys chain into sequences: each takes the
// function to run next and runs it once when its own thing is done.

#include <cstdarg>
#include <functional>
#include <memory>

#include "game/characters/Character.h"

class TPatience;
struct TReceptionSlot;

class TCustomer : public TCharacter {
public:
    ~TCustomer() override;

    // The one-shot timer, then the walk.
    void Update(float seconds) override;
    virtual void SetReceptionSlot(const std::shared_ptr<TReceptionSlot>& slot);
    // Back onto the waiting node of the reception place (after the player
    // dragged it about); the hit map goes.
    virtual void MoveToRoom();
    // The hearts are detached and hidden and the reception place is freed.
    virtual void LeaveRoom();
    // Clears the hit map and frees the reception place; the base ignores the
    // arguments.
    virtual void PickFromReception(std::shared_ptr<TCharacter> character, std::function<void()> next);

    // TCharacter::Init, then the hearts from the clip's "Health" child; the
    // customer shows no animation until its owner sets one.
    bool InitCustomer(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& owner,
                      const ClipPtr& clip, const std::shared_ptr<TCharacterConfig>& configuration);

    std::shared_ptr<TReceptionSlot> GetReceptionSlot() const { return receptionSlot.lock(); }
    // Runs the place's release when it still has one, and forgets the place.
    void ReleaseReceptionSlot();
    const std::shared_ptr<TPatience>& GetPatience() const { return patience; }

    bool IsSelected() const { return selected; }
    // Letting go (false) runs the work deferred by WhenReleased.
    void SetSelected(bool value);
    // Runs fn now, or when the player lets the customer go; a later call
    // while held replaces an earlier one.
    void WhenReleased(std::function<void()> fn);

    // Runs fn in the first update after which delay seconds have passed (at
    // the next update for a delay of 0 or less); replaces a pending one.
    void CallLater(float delay, std::function<void()> fn);
    float GetTimer() const { return timer; }

    // Steps for journeys. A missing node, or a walk that cannot be made, is
    // reported and next runs, so the journey goes on.
    void MoveCharacterTo(const std::shared_ptr<TCharacter>& character, const NodePtr& node,
                         std::function<void()> next);
    void PlaceCharacterAt(const std::shared_ptr<TCharacter>& character, const NodePtr& node,
                          std::function<void()> next);
    // Run the functions in order, skipping empty ones.
    static void RunBoth(const std::function<void()>& first, const std::function<void()>& second);
    static void RunAll(const std::function<void()>& first, const std::function<void()>& second,
                       const std::function<void()>& third);

private:
    std::weak_ptr<TReceptionSlot> receptionSlot;
    bool selected = false;
    std::shared_ptr<TPatience> patience;
    float timer = 0.0f;
    std::function<void()> timerFunction;
    std::function<void()> releaseFunction;
};

class TPlayerCharacter : public TCharacter {
public:
    ~TPlayerCharacter() override;
    // TCharacter::Init; the points start at 0 when it succeeds.
    bool Init(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& owner, const ClipPtr& clip,
              const std::shared_ptr<TCharacterConfig>& configuration) override;

    int GetPoints() const { return points; }
    void SetPoints(int value) { points = value; }

protected:
    // Collected in the current level and not yet banked.
    int points = 0;
};

// The trace line of a character on the debug console's channel (0 for
// information, 3 for warnings): "<clip name>(<owners>): <message>", the
// clip name "<unnamed>" without a clip. The message is cut to 2047
// characters.
void LogCharacterMessage(int channel, const TCharacter* character, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
void LogCharacterMessageV(int channel, const TCharacter* character, const char* format, va_list arguments);
