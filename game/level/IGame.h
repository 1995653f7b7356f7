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

#include "framework/data/Maths.h"

namespace Lark {
class ClipBase;
class Scene;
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
class TMedvaleIntruder;
class TMedvaleDepartment;
class TMedvaleImpl;
class TPointEffect;
class TButton;

// The states of a level. Only TMedvale::SetState changes a level's state.
struct EMedvaleState {
    enum TYPE {
        None = 0,           // before the load has set a state, and after teardown
        Briefing = 1,       // the briefing panel is shown; play has not started
        Playing = 2,        // the shift runs
        Paused = 3,         // play waits while the level screen is covered
        ShiftEnd = 4,       // the shift is over; the end-of-shift panel is shown
        UpgradeDialog = 5,  // the in-game upgrade shop is open over the level
    };
};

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
    // The mode takes the player's presses on its own screen; false while it
    // waits to go on to another state of its own (a screen of it about to
    // open, or its play about to begin).
    virtual bool TakesPresses() { return true; }
};

// The level (a shift of the ward). A component holding an IGame reaches
// these operations by dynamic cast; in the clinic that cast is empty. The
// level object (TMedvaleImpl) fills them in; operations whose behaviour is
// not built yet stay documented no-ops returning empty, 0 or false, so that
// test doubles override only what they offer.
class TMedvale : public IGame {
public:
    ~TMedvale() override = default;

    // ---- the level itself
    std::shared_ptr<TMedvale> GetSelf() const { return self.lock(); }
    void SetSelf(const std::shared_ptr<TMedvale>& level) { self = level; }
    // Stores the owning screen (weakly); IGame::GetScreen returns it.
    virtual void SetScreen(const std::shared_ptr<TGameBase>& /*screen*/) {}
    virtual EMedvaleState::TYPE GetState() const { return EMedvaleState::None; }
    // Only a shift being played takes presses: in every other state the
    // level waits for a panel to open or close, or for its play to begin.
    bool TakesPresses() override { return GetState() == EMedvaleState::Playing; }
    // Runs the leaving action of the current state, stores the new one and
    // runs its entering action; setting the current state again runs both
    // again.
    virtual void SetState(EMedvaleState::TYPE /*state*/) {}
    // One frame of the level: its command manager first, then the current
    // state's update.
    virtual void Update(float /*dt*/) {}

    // ---- clock and points
    // The shift time left in seconds (below 0 in overtime).
    virtual float GetTimeLeft() const { return 0.0f; }
    // The stage's shift time ("Time") in seconds.
    virtual float GetShiftTime() const { return 0.0f; }
    // Points of this level: those banked this level plus those the nurse
    // still holds.
    virtual int GetLevelPoints() const { return 0; }
    float GetLevelPointsValue() const { return static_cast<float>(GetLevelPoints()); }
    // The stage's goal and expert points for the player's difficulty.
    virtual float GetGoalPoints() const { return 0.0f; }
    virtual float GetExpertPoints() const { return 0.0f; }
    // The "RequestPoints" price of an item kind.
    virtual int GetRequestPoints(const std::string& /*itemName*/) const { return 0; }
    // True when an upgrade of the shop can be bought with the points held.
    virtual bool CanBuyUpgrade() { return false; }

    // ---- retry, panels, screen hooks
    // The level is to be played again: the next "next screen" request opens
    // the level screen once more, without the stage's cutscene.
    virtual void MarkForRetry() {}
    // The level screen's button clicks: "RetryButton" marks for retry.
    virtual void OnRetryButton(const std::shared_ptr<TButton>& /*button*/) {}
    // Input of the level screen, in the screen's coordinates.
    virtual void OnMouseDown(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void OnMouseMove(int /*x*/, int /*y*/) {}
    virtual void OnMouseUp(int /*x*/, int /*y*/, int /*button*/) {}
    // The press of that button ended without its release (the release was
    // lost), the pointer last seen at (x, y): what the press took hold of is
    // let go, and nothing comes of it.
    virtual void OnMouseCancel(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void OnKeyDown(int /*key*/) {}
    virtual void OnKeyUp(int /*key*/) {}
    // The right button was pressed, wherever the pointer is.
    virtual void OnRightButtonDown() {}
    // Opens the briefing dialog; the end-of-shift panel and its Continue.
    virtual void ShowBriefingPanel() {}
    virtual void ShowShiftEndPanel() {}
    virtual void OnShiftEndContinue() {}
    // Tells every paramedic and the nurse whether the air conditioner works.
    virtual void SetAirConditionerWorking(bool /*working*/) {}

    // ---- lookups
    // The patient room of that number; empty when none.
    virtual std::shared_ptr<TMedvaleRoom> FindRoom(int /*roomNumber*/) { return {}; }
    // Empty when the level has no surgery room.
    virtual std::shared_ptr<TMedvaleSurgeryRoom> GetSurgeryRoom() { return {}; }
    // The doctor at that index of the level's list; empty outside it.
    virtual std::shared_ptr<TMedvaleDoctor> GetDoctor(int /*index*/) { return {}; }
    // The first node, in node order, of the level scene's first graph whose
    // id (or name) is that text; empty when none. FindGraphNode is by id.
    virtual std::shared_ptr<Lark::TGraphNode> FindGraphNodeById(const std::string& /*id*/) { return {}; }
    virtual std::shared_ptr<Lark::TGraphNode> FindGraphNodeByName(const std::string& /*name*/) { return {}; }
    std::shared_ptr<Lark::TGraphNode> FindGraphNode(const std::string& id) { return FindGraphNodeById(id); }
    // The patient rooms on that floor, in ascending room order.
    virtual std::vector<std::shared_ptr<TMedvaleRoom>> GetRoomsOnFloor(int /*floor*/) { return {}; }
    // The running request registered under that key (a patient's clip
    // name); empty when none runs.
    virtual std::shared_ptr<TRequest> FindRunningRequest(const std::string& /*key*/) { return {}; }
    // The department holding the patient's room, and the patient's
    // department matching multiplier (1 without a match).
    virtual std::shared_ptr<TMedvaleDepartment> FindPatientDepartment(std::shared_ptr<TMedvalePatient> /*patient*/) {
        return {};
    }
    virtual int GetDepartmentMultiplier(std::shared_ptr<TMedvalePatient> /*patient*/) { return 1; }

    // ---- effects
    // A point effect from the library clip "PointEffect" (or the named one)
    // at that screen point; empty when it was not made.
    virtual std::shared_ptr<TPointEffect> AddPointEffect(float /*x*/, float /*y*/) { return {}; }
    std::shared_ptr<TPointEffect> AddPointEffect(const Lark::LarkVector2& position) {
        return AddPointEffect(position.x, position.y);
    }
    virtual std::shared_ptr<TPointEffect> AddPointEffectFromClip(float /*x*/, float /*y*/,
                                                                 const std::string& /*clipName*/) {
        return {};
    }
    // Three firework bursts in that scene.
    virtual void PlayVictoryFireworks(std::shared_ptr<Lark::Scene> /*scene*/) {}
    // Flies a copy of the library clip of that name from the character to
    // the screen point within the duration.
    virtual void AddMovableEffect(float /*duration*/, std::shared_ptr<TCharacter> /*source*/, float /*x*/,
                                  float /*y*/, const std::string& /*clipName*/) {}
    // The same towards the patient's hearts.
    virtual void AddMovableEffectToTarget(float /*duration*/, std::shared_ptr<TCharacter> /*source*/,
                                          std::shared_ptr<TMedvalePatient> /*target*/,
                                          const std::string& /*clipName*/) {}
    // Places the clip at the start point (world coordinates) and moves it in
    // a straight line to the target within the duration.
    virtual void MoveClip(std::shared_ptr<Lark::ClipBase> /*clip*/, float /*fromX*/, float /*fromY*/,
                          float /*toX*/, float /*toY*/, float /*duration*/) {}

    // ---- serving and scoring
    // Adds the Flowers item's points and shows a point effect there.
    virtual void AwardFlowersPoints(float /*x*/, float /*y*/) {}
    // A patient leaves unhealed (once, on entering its state 4).
    virtual void OnPatientMoved(std::shared_ptr<TMedvalePatient> /*patient*/) {}
    // That patient is out of its bed or off its reception place (once):
    // "Patient left" shows over its room, or where it is.
    virtual void ShowPatientLeft(std::shared_ptr<TMedvalePatient> /*patient*/) {}
    // A patient is cured (once, on entering its state 5).
    virtual void OnPatientHealed(std::shared_ptr<TMedvalePatient> /*patient*/) {}
    // The nurse's arrival at a room, and at an intruder.
    virtual void ServeRoom(std::shared_ptr<TMedvaleRoom> /*room*/) {}
    virtual void SendIntruderAway(std::shared_ptr<TMedvaleIntruder> /*intruder*/) {}

    // ---- staff jobs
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

    // ---- the player's queued nurse actions
    // Queues the action of that target name (at most 20; 1 while a tutorial
    // step shows), with its marker by the anchor button or at the offset.
    virtual void QueueAction(const std::string& /*name*/, std::weak_ptr<TButton> /*anchor*/,
                             const Lark::LarkVector2* /*markerOffset*/) {}
    // Renumbers and places the markers of the queue.
    virtual void LayoutActionMarkers() {}
    // True when the pointer press hit a marker (which toggles its action).
    virtual bool ToggleActionMarkerAt() { return false; }
    // The nurse's arrival: runs the front action's arrival action (when it
    // is not cancelled) and drops the action.
    virtual void FinishFrontAction(std::function<void()> /*arrivalAction*/) {}
    // The nurse cannot do what was asked: she refuses and every queued
    // action is cancelled.
    virtual void CancelAllActions() {}
    // Empties the queue.
    virtual void ClearActions() {}
    // True while the nurse carries out one of the player's queued actions.
    virtual bool IsActionInProgress() { return false; }
    virtual void ClearActionInProgress() {}

private:
    std::weak_ptr<TMedvale> self;
};
