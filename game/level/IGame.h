#pragma once
// The level facade: IGame is what rooms, characters, requests, items, the
// tutorial, the menus and the application reach the running game mode
// through; TMedvale is the level behind it, with the level operations the
// building and the characters call. Everything else is only declared here, so
// any part of the game may include this header.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lark {
class TCommandManager;
struct TGraphNode;
}  // namespace Lark

class TGameBase;
class TMedvaleConfig;
class TPlayerCharacter;
class TTutorial;
class TElevator;
class TRequest;
class TCharacter;
class TMedvaleRoom;
class TMedvaleSurgeryRoom;
class TMedvaleDoctor;
class TMedvaleParamedic;
class TMedvaleVisitor;
class TMedvalePatient;

// The running game mode (the level, or the clinic). Every operation has a
// harmless default so that a mode implements only what it offers.
class IGame {
public:
    virtual ~IGame() = default;

    // The game screen that hosts the mode; empty once it is gone.
    virtual std::shared_ptr<TGameBase> GetScreen() { return {}; }
    // The mode's level configuration; empty before it exists.
    virtual std::shared_ptr<TMedvaleConfig> GetConfig() { return {}; }
    // The character the player steers (the nurse); empty in the clinic.
    virtual std::shared_ptr<TPlayerCharacter> GetPlayer() { return {}; }
    // The mode's tutorial; empty when it has none.
    virtual std::shared_ptr<TTutorial> GetTutorial() { return {}; }
    // The mode's command manager, run at the start of each of its updates.
    virtual std::shared_ptr<Lark::TCommandManager> GetCommandManager() { return {}; }
    // The elevator at that index of the level's list; empty outside it.
    virtual std::shared_ptr<TElevator> GetElevator(int /*index*/) { return {}; }
    // Keeps one live request per key: a request registered under a key that
    // holds one replaces it (the replaced request is updated no more). Every
    // frame the level updates each registered request once and then drops
    // the finished ones. Patients register their current request under their
    // clip's name.
    virtual void RegisterRequest(const std::string& /*key*/, std::shared_ptr<TRequest> /*request*/) {}
    // Ignored by both modes.
    virtual void ReleaseObject(std::shared_ptr<void> /*object*/) {}
    // The application's window stopped being the active one.
    virtual void OnFocusLost() {}
    // The application's input resumed.
    virtual void OnInputResumed() {}
    // The pause menu's retry: marks the level to be played again.
    virtual void PrepareRetry() {}
    virtual bool CanRetry() { return true; }
    // Points collected by the player (negative amounts subtract).
    virtual void AddPoints(int /*points*/) {}
    virtual void AddHearts(int /*hearts*/) {}
    // Both take effect at the start of the mode's next update.
    virtual void OpenUpgradeShop() {}
    virtual void EndShift() {}
};

// The level (a shift of the ward). A component holding an IGame reaches
// these operations by dynamic cast; in the clinic that cast is empty. The
// level operations start as documented no-ops returning empty or false; the
// level object fills them in.
class TMedvale : public IGame {
public:
    ~TMedvale() override = default;

    std::shared_ptr<TMedvale> GetSelf() const { return self.lock(); }
    void SetSelf(const std::shared_ptr<TMedvale>& level) { self = level; }

    // The patient room of that number; empty when none.
    virtual std::shared_ptr<TMedvaleRoom> FindRoom(int /*roomNumber*/) { return {}; }
    // Empty when the level has no surgery room.
    virtual std::shared_ptr<TMedvaleSurgeryRoom> GetSurgeryRoom() { return {}; }
    // The doctor at that index of the level's list; empty outside it.
    virtual std::shared_ptr<TMedvaleDoctor> GetDoctor(int /*index*/) { return {}; }
    // The first node, in node order, of the level scene's first graph whose
    // id is that id; empty when none.
    virtual std::shared_ptr<Lark::TGraphNode> FindGraphNodeById(const std::string& /*id*/) { return {}; }
    // The patient rooms on that floor, in ascending room order.
    virtual std::vector<std::shared_ptr<TMedvaleRoom>> GetRoomsOnFloor(int /*floor*/) { return {}; }
    // Flies a copy of the library clip of that name from the character to
    // the screen point within the duration.
    virtual void AddMovableEffect(float /*duration*/, std::shared_ptr<TCharacter> /*source*/, float /*x*/,
                                  float /*y*/, const std::string& /*clipName*/) {}
    // The same towards the patient's hearts.
    virtual void AddMovableEffectToTarget(float /*duration*/, std::shared_ptr<TCharacter> /*source*/,
                                          std::shared_ptr<TMedvalePatient> /*target*/,
                                          const std::string& /*clipName*/) {}
    // Adds the Flowers item's points and shows a point effect there.
    virtual void AwardFlowersPoints(float /*x*/, float /*y*/) {}
    // A patient leaves unhealed (once, on entering its state 4).
    virtual void OnPatientMoved(std::shared_ptr<TMedvalePatient> /*patient*/) {}
    // A patient is cured (once, on entering its state 5).
    virtual void OnPatientHealed(std::shared_ptr<TMedvalePatient> /*patient*/) {}

    using ParamedicJob = std::function<void(std::shared_ptr<TMedvaleParamedic>)>;
    using DoctorJob = std::function<void(std::shared_ptr<TMedvaleDoctor>)>;
    using VisitorCall = std::function<bool(std::shared_ptr<TMedvaleVisitor>)>;
    // Appends a job; each frame the front job goes to the first staff member
    // of that kind that is neither walking nor reserved.
    virtual void QueueParamedicJob(ParamedicJob /*job*/) {}
    virtual void QueueDoctorJob(DoctorJob /*job*/) {}
    // Reserves the first free visitor and calls the callback with it at
    // once; false (nothing called) when none is free or the callback is
    // empty.
    virtual bool ClaimFreeVisitor(VisitorCall /*call*/) { return false; }
    // True while the nurse carries out one of the player's queued actions.
    virtual bool IsActionInProgress() { return false; }
    virtual void ClearActionInProgress() {}

private:
    std::weak_ptr<TMedvale> self;
};
