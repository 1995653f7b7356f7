#pragma once
// The running level: one shift of one stage, created by the level screen
// and destroyed with it. It owns everything the level makes from its scene
// and all state of the shift; the rest of the game reaches it through the
// TMedvale facade.

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/data/Maths.h"
#include "game/level/IGame.h"

namespace Lark {
class ClipBase;
class Scene;
}

class TApplication;
class TGameBase;
class TLevelConfig;
class TGameProfile;
class TMedvaleAmbulance;
class TMedvaleHelicopter;
class TMedvaleAirConditioner;
class TMedvaleNurse;
class TMedvalePet;
class TReception;
class TMedvaleRoomConfig;
class TPatience;

// The words of the level's tutorial besides the click targets a step's
// "Action" may name ("RoomNNDef" ends with the nurse in that room, an item
// source's "...Def" with her at the source, and a character's action such as
// "IntruderAt" with her at that character wherever he stands):
// - the first patient of the schedule comes at once;
inline constexpr char kSpawnPatientStep[] = "SpawnPatient";
// - the intruders come in at once, and the step ends when one of them
//   stands still (until then, and while any other step is current, they
//   stay where they are: outside until the tutorial calls them);
inline constexpr char kIntruderStandsStep[] = "IntruderStands";
// - this prefix and a click target: the click queues the task but the
//   nurse waits, and the step ends when the player cancels the task (its
//   marker or the right button).
inline constexpr char kCancelStepPrefix[] = "Cancel";

// Where the nurse does a task that goes where its patient goes: the node,
// and whether the patient is there to take it (else she is on her way to
// it, and the nurse waits for her there). No node: the task has no place
// any more.
struct TaskPlace {
    std::shared_ptr<Lark::TGraphNode> node;
    bool ready = false;
};

// One of the player's queued nurse actions: walk to a node of the level
// graph, then run an arrival action there.
struct PlayerAction {
    // Unique within the level: the nurse's arrival names the action it was
    // started for.
    unsigned long id = 0;
    std::string targetName;
    std::shared_ptr<Lark::ClipBase> marker;
    std::weak_ptr<TButton> anchor;
    // Without an anchor button (a character's task): the top right corner
    // of the box its markers stand by, and the box's size (the
    // character's figure as last drawn; 0 x 0 for a bare point).
    Lark::LarkVector2 markerOffset;
    Lark::LarkVector2 markerBox;
    // The character whose task it is: the box is its figure wherever that
    // is drawn now, so that the markers go with it; while it is not drawn
    // they keep its last box, which then is nobody's.
    std::weak_ptr<TCharacter> character;
    // Its markers found a place clear of everything else a click reaches;
    // else they stand where they crowd it the least.
    bool markerClear = false;
    // A task that goes where its patient goes (her first aid): where the
    // nurse does it now, asked as she sets out, while she walks and when she
    // arrives. Unset for a task done at the node it was queued for.
    std::function<TaskPlace()> follow;
    // The node the nurse set out for; empty until she does.
    std::shared_ptr<Lark::TGraphNode> heading;
    std::function<void()> start;
    bool cancelled = false;
};

class TMedvaleImpl : public TMedvale {
public:
    // One planned arrival of the stage's schedule.
    struct TMedvalePatientInfo {
        int number = 0;
        float interval = 0.0f;
        std::string customerName;
        std::string templateName;
        int receptionIndex = 0;
        bool dispatched = false;
        // Playing: admissions tried again after the patient could not be
        // made.
        int attempts = 0;
    };

    // A clip moved in a straight line over a time: each update moves it by
    // the share of the way that the time step is of the duration.
    struct TClipMove {
        Lark::LarkVector2 delta;
        std::shared_ptr<Lark::ClipBase> clip;
        Lark::LarkVector2 target;
        float duration = 0.0f;

        // Stores the three and measures the way from the clip's world
        // position now.
        void Setup(const std::shared_ptr<Lark::ClipBase>& clip, const Lark::LarkVector2& target, float duration);
        // A duration of 0 or less puts the clip on its target at once.
        void Update(float dt);
    };

    // Makes the level for that screen: the screen and the level's self
    // pointer are set before the load runs. Empty when a standard exception
    // leaves the load; the reason is logged with the level file's name.
    static std::shared_ptr<IGame> Create(const std::shared_ptr<TGameBase>& screen);
    // The same steps for a level object made by the caller (a derived
    // level): screen, self pointer, load. A load that throws or that finds
    // a required part missing gives an empty level.
    static std::shared_ptr<IGame> Start(const std::shared_ptr<TMedvaleImpl>& level,
                                        const std::shared_ptr<TGameBase>& screen);

    // Tears the level down: "LEVEL" event, state None (the open state's
    // leaving action runs), the target buttons leave the screen, then a
    // reset.
    ~TMedvaleImpl() override;

    // Clears the object for a (re)load.
    void Reset();
    // Builds the level from the screen's scene; false when a part the level
    // needs is missing.
    virtual bool Load();

    // ---- IGame
    std::shared_ptr<TGameBase> GetScreen() override { return screen.lock(); }
    std::shared_ptr<TMedvaleConfig> GetConfig() override { return config; }
    std::shared_ptr<TPlayerCharacter> GetPlayer() override;
    std::shared_ptr<TTutorial> GetTutorial() override { return tutorial; }
    std::shared_ptr<Lark::TCommandManager> GetCommandManager() override { return commands; }
    std::shared_ptr<TElevator> GetElevator(int index) override;
    void RegisterRequest(const std::string& key, std::shared_ptr<TRequest> request) override;
    void OnFocusLost() override;
    void PrepareRetry() override { MarkForRetry(); }
    void AddPoints(int points) override;
    void OpenUpgradeShop() override;
    void EndShift() override;

    // ---- TMedvale
    void SetScreen(const std::shared_ptr<TGameBase>& owner) override { screen = owner; }
    EMedvaleState::TYPE GetState() const override { return state; }
    void SetState(EMedvaleState::TYPE newState) override;
    void Update(float dt) override;
    float GetTimeLeft() const override { return timeLeft; }
    int GetLevelPoints() const override;
    void MarkForRetry() override;
    void OnRetryButton(const std::shared_ptr<TButton>& button) override;
    std::shared_ptr<TMedvaleRoom> FindRoom(int roomNumber) override;
    std::shared_ptr<TMedvaleSurgeryRoom> GetSurgeryRoom() override { return surgeryRoom; }
    std::shared_ptr<TMedvaleDoctor> GetDoctor(int index) override;
    void MoveClip(std::shared_ptr<Lark::ClipBase> clip, float fromX, float fromY, float toX, float toY,
                  float duration) override;
    // Tells the nurse (after the paramedics) whether the unit works.
    void SetAirConditionerWorking(bool working) override;
    bool IsActionInProgress() override { return actionInProgress; }
    void ClearActionInProgress() override { actionInProgress = false; }

    float GetShiftTime() const override;
    float GetGoalPoints() const override;
    float GetExpertPoints() const override;
    // Some available upgrade's next step costs no more than the profile's
    // points of the level and the nurse's points together.
    bool CanBuyUpgrade() override;
    // Opens the briefing dialog and fills it once it is loaded.
    void ShowBriefingPanel() override;
    // The title of the briefing and of the results: "COMMON_LEVEL" and the
    // shift's number in the career (1 to 50), or in endless play
    // "COMMON_ENDLESS_LEVEL" and the level's number (1 to 5).
    std::wstring StageTitle() const;
    // ===== results: the end-of-shift panel and the way on from it
    // Opens the summary dialog and, once it is loaded, shows the shift's
    // results, banks points and hearts and records the progress.
    void ShowShiftEndPanel() override;
    // The panel's Continue: the expert offer, the clinic, the closing
    // cutscene, the next stage (or level selection after a lost or an
    // endless shift).
    void OnShiftEndContinue() override;
    // ===== end results
    std::shared_ptr<Lark::TGraphNode> FindGraphNodeById(const std::string& id) override;
    std::shared_ptr<Lark::TGraphNode> FindGraphNodeByName(const std::string& name) override;
    // Rewrites the HUD's points, time and hearts and the shop button.
    void UpdateHud();

    // The departments' activation callback: plays its combo effect.
    void OnDepartmentActivated(const std::shared_ptr<TMedvaleDepartment>& department);

    // The requests held under a key, oldest first (empty when none).
    std::shared_ptr<TRequest> FindRequest(const std::string& key) const;

    // ===== The player's actions: the queue and the input (MedvaleActions.cpp,
    // MedvaleInput.cpp) =====
    // Queues the action of a room, an item source or a character (see the
    // table in MedvaleActions.cpp); ignored when a marker is hit, the
    // tutorial step asks for something else, the queue is full, the name is
    // unknown or its node is missing.
    void QueueAction(const std::string& name, std::weak_ptr<TButton> anchor,
                     const Lark::LarkVector2* markerOffset) override;
    // The same for a task on a character: its markers stand above the
    // character's box, whose top right corner is at the offset, and go with
    // the character.
    void QueueAction(const std::string& name, std::weak_ptr<TButton> anchor, const Lark::LarkVector2* markerOffset,
                     const std::shared_ptr<TCharacter>& character);
    void LayoutActionMarkers() override;
    // The playing frame's step: a task that goes where its patient goes
    // follows her (see FollowPatientTasks); then the markers are laid out
    // again once a character whose task is queued has moved, or a character
    // a click reaches has come to stand or gone, or the overtime banner has
    // come or gone, since they were laid out.
    void KeepActionMarkersWithCharacters();
    bool ToggleActionMarkerAt() override;
    // Drops the front action and runs the arrival action unless it was
    // cancelled.
    void FinishFrontAction(std::function<void()> arrivalAction) override;
    // Deny, the clear sound, every action cancelled; the walking nurse stops
    // at her next node.
    void CancelAllActions() override;
    // CancelAllActions, then the queue is emptied without an arrival action.
    void ClearActions() override;
    // Left button only: a marker, an intruder, a running patient, a waiting
    // patient (picked up), in that order.
    void OnMouseDown(int x, int y, int button) override;
    // Drags the picked patient and marks the pickable one.
    void OnMouseMove(int x, int y) override;
    // Queues the held character's action, drops the dragged patient into a
    // room or puts it back.
    void OnMouseUp(int x, int y, int button) override;
    // The press's release was lost: the held character is let go with no
    // action queued, and the dragged patient goes back to where she waited,
    // wherever the pointer was.
    void OnMouseCancel(int x, int y, int button) override;
    // Noted for the next playing frame, which clears the queue: a click of
    // the right button counts even when its release comes in the same frame.
    void OnRightButtonDown() override;
    // Queues prefix + "At" + node name + suffix with its marker over the
    // character standing on the node.
    void QueueCharacterAction(const std::string& prefix, const std::string& suffix,
                              std::shared_ptr<TCharacter> character, std::shared_ptr<Lark::TGraphNode> node);
    // Of the waiting patients under the point, the one drawn highest (least
    // y) shows "Pick"; every other patient does not.
    void RefreshPickablePatient(int x, int y);

protected:
    // The nurse walks to the action's node (a task that goes where its
    // patient goes: to where she is now, and the task ends when she has no
    // place for it any more); without a way there the action goes
    // (reported once per node).
    void StartAction(unsigned long id, std::shared_ptr<Lark::TGraphNode> target,
                     const std::function<void()>& arrival);
    // The nurse reached the place of the action of that identity: the action
    // finishes only while it is still the front one; an arrival for an
    // action that was cleared meanwhile does nothing. A task that goes where
    // its patient goes is done only where the patient is: one whose patient
    // has moved on, or is on her way there, stays in front and starts again
    // (the nurse sets out again, or waits for her).
    void ArriveForAction(unsigned long id, const std::function<void()>& arrival);
    // Every action goes without its arrival action (no refusal shown).
    void DropAllActions();
    // The action and its marker go; the markers are not laid out again.
    void RemoveAction(size_t index);
    // A task whose patient has no place for it any more ends, its marker
    // with it, and the tasks queued after it stay; one whose patient has
    // moved on while the nurse walks to it turns her at her next node, from
    // where she sets out for the patient's new place.
    void FollowPatientTasks();
    // Where the nurse gives a patient her first aid: at her reception place
    // while she waits there (the place's node the task was queued for), at
    // her room while she is wheeled to it or lies in it; nowhere once she is
    // elsewhere (called to the surgery, wandering, leaving the ward).
    TaskPlace FirstAidPlace(const std::shared_ptr<TMedvalePatient>& patient,
                            const std::shared_ptr<Lark::TGraphNode>& reception) const;
    // What the markers' places depend on that changes while the queue does
    // not: the boxes of the characters a click reaches where they stand,
    // the overtime banner's while it shows, and where the characters whose
    // tasks are queued are drawn.
    std::vector<float> MarkerLayoutInputs() const;
    // A copy of "_library.RequestQueueTemplate" under "RequestQueue"; empty
    // (reported once) when those parts are missing.
    std::shared_ptr<Lark::ClipBase> MakeActionMarker();
    bool IsTutorialStepShowing() const;
    // The dragged patient's clip back under its former parent.
    void ReturnDraggedClip();
    // The dragged patient back where it was picked up, no longer selected.
    void PutDraggedPatientBack();
    // Every free room without a water splash opens (or closes) its doors.
    void SetFreeRoomDoors(bool open);
    // The press is over: the widget manager no longer passes touch moves on
    // as a drag.
    void StopTracking();

    unsigned long nextActionId = 1;
    int markerSerial = 0;
    // Where the characters were drawn when the markers were last laid out.
    std::vector<float> markerLayoutInputs;
    bool markerProblemReported = false;
    // A press of the right button since the last playing frame.
    bool rightButtonPressed = false;
    std::set<std::string> unreachableTargets;
    // The node the dragged patient stood on when it was picked up.
    std::shared_ptr<Lark::TGraphNode> dragNode;

public:
    // ===== End of the player's actions =====

    // ===== Arrival actions and serving (MedvaleArrivals.cpp, MedvaleServing.cpp) =====
    // The nurse's arrival at a room: flowers for an empty room, the pills'
    // extra heart, mopping, or the patient's running request served and
    // scored; what she cannot do there cancels every queued action.
    void ServeRoom(std::shared_ptr<TMedvaleRoom> room) override;
    void SendIntruderAway(std::shared_ptr<TMedvaleIntruder> intruder) override;
    // The arrivals at the two kinds of character actions.
    void GiveFirstAidKit(std::shared_ptr<TMedvalePatient> patient);
    void ReturnAdhdPatient(std::shared_ptr<TMedvalePatient> patient);
    // The arrivals at the item sources.
    void WashLaundry();
    void FetchSyringe();
    void FetchClothes();
    void FetchMedicine();
    void FetchChart();
    void FetchFlowers();
    void EmptyCart();
    void RepairAirConditioner();
    void FetchPills();
    void FetchFirstAidKit();
    void FetchMop();
    void FetchIceCream();
    // Patients leaving: the counts, hearts, department slots and effects.
    void OnPatientMoved(std::shared_ptr<TMedvalePatient> patient) override;
    void ShowPatientLeft(std::shared_ptr<TMedvalePatient> patient) override;
    void OnPatientHealed(std::shared_ptr<TMedvalePatient> patient) override;
    // The "Flowers" price to the nurse, with its effect at that point.
    void AwardFlowersPoints(float x, float y) override;
    // The item kind's "RequestPoints" price (GetRequestPoints of Item.h).
    int GetRequestPoints(const std::string& itemName) const override;
    std::vector<std::shared_ptr<TMedvaleRoom>> GetRoomsOnFloor(int floor) override;
    // The first department, in list order, holding the patient's room.
    std::shared_ptr<TMedvaleDepartment> FindPatientDepartment(std::shared_ptr<TMedvalePatient> patient) override;
    // The slot count of the patient's department while it is active, else 1.
    int GetDepartmentMultiplier(std::shared_ptr<TMedvalePatient> patient) override;

protected:
    // A tutorial step that shows is hidden and the tutorial advances (the
    // nurse reached what the step asked for).
    void AdvanceShownTutorialStep();
    // The same for a step that asks the player to cancel a task, once a task
    // is cancelled.
    void EndTutorialCancelStep();
    // The item onto the cart, or every action cancelled when it is full.
    void FetchItem(int itemId);
    // The combo run goes on with that item id, or starts again at it.
    void TakeComboStep(int itemId);
    // The department bonus of the patient: its department's points while
    // the department is active, else 0.
    int GetMatchingBonus(const std::shared_ptr<TMedvalePatient>& patient);
    // Which dose of pills the nurse can give the patient in its room: the
    // first gives one extra heart (once per patient, never above 5), the
    // second is refused.
    enum class PillsDose { None, First, Second };
    PillsDose FindPillsDose(const std::shared_ptr<TMedvalePatient>& patient);
    void GivePills(const std::shared_ptr<TMedvalePatient>& patient);
    void RefusePills(const std::shared_ptr<TMedvalePatient>& patient);
    // The nurse plays that animation once and then stands idle.
    void PlayNurseAction(int animationState);
    // Where the room's effects show: its "Overlay" layer, else its clip.
    Lark::LarkVector2 RoomEffectPoint(const std::shared_ptr<TMedvaleRoom>& room) const;
    bool laundryBubblesReported = false;

public:
    // ===== End of arrival actions and serving =====

    // ===== Staff: paramedics, doctors and visitors (MedvaleStaff.cpp) =====
    void QueueParamedicJob(ParamedicJob job) override;
    void QueueDoctorJob(DoctorJob job) override;
    bool ClaimFreeVisitor(VisitorCall call) override;
    // ===== End of staff =====

    // ===== Playing: effects, point effects, the request registry, the
    // playing frame, patient arrivals and couples =====
    // Three firework bursts in that scene (in its layer "Panel.Fireworks"
    // when it has one): (512, 550) at the next command
    // update, (100, 350) 0.8 s and (900, 150) 1.2 s later.
    void PlayVictoryFireworks(std::shared_ptr<Lark::Scene> scene) override;
    using TMedvale::AddPointEffect;
    // A made effect joins pointEffects; one that cannot be made (its library
    // clip or container is missing) is reported once per clip name.
    std::shared_ptr<TPointEffect> AddPointEffect(float x, float y) override;
    std::shared_ptr<TPointEffect> AddPointEffectFromClip(float x, float y, const std::string& clipName) override;
    // The copy is shown and flies after 0.2 s, is hidden at the end of the
    // flight and taken out of "MovableEffects" 0.2 s later.
    void AddMovableEffect(float duration, std::shared_ptr<TCharacter> source, float x, float y,
                          const std::string& clipName) override;
    std::shared_ptr<TRequest> FindRunningRequest(const std::string& key) override;
    void AddMovableEffectToTarget(float duration, std::shared_ptr<TCharacter> source,
                                  std::shared_ptr<TMedvalePatient> target, const std::string& clipName) override;
    // Makes the patient of the entry at its reception. A missing template
    // drops the entry at once; a patient that cannot be made is tried again
    // 0.05 s later, three times, and then its entry is dropped (each with
    // one line naming the customer row); a full reception sends the entry
    // back to wait.
    void AdmitPatient(const std::shared_ptr<TMedvalePatientInfo>& entry);

    // Characters lower on the screen (larger world y: their feet nearer the
    // viewer) are drawn later; at the same height the one of the higher
    // DepthRank.
    bool CompareClipHeight(const std::shared_ptr<Lark::ClipBase>& first,
                           const std::shared_ptr<Lark::ClipBase>& second) const;
    bool IsRequestFinished(const std::shared_ptr<TRequest>& request) const;

protected:
    // The steps of the playing frame.
    void UpdateNurse(float dt);
    void SpawnPatients();
    // The entry's vehicle brings the patient, or it walks in at once.
    void DeliverPatient(const std::shared_ptr<TMedvalePatientInfo>& entry);
    void DropScheduleEntry(const std::shared_ptr<TMedvalePatientInfo>& entry);
    std::shared_ptr<TReception> ReceptionAt(int index) const;
    // Names the admitted patients' clips; never repeats within the level.
    int patientCounter = 0;
    void UpdatePatientPairs();
    void UpdateShiftClock(float dt);
    void UpdateRoomHighlights();
    // The goal, then (in a later frame) the expert score.
    void UpdateScores();
    // Every live request advances once; finished ones are dropped after
    // the pass, timed-out ones stay.
    void UpdateRequests(float dt);
    // The product of the decoration upgrades that slow the running request
    // of a patient down (1 without any).
    float DecorationFactor(const std::shared_ptr<TRequest>& request) const;
    void UpdateStaffAndPatients(float dt);
    void StartNextPlayerAction();
    bool NurseCarriesLaundry() const;
    // The full cart's sign ("_root.CartFullSign"): the trash can lit, or the
    // washing machine when the cart holds only laundry. It shows from the
    // nurse's refusal of an item for want of a free place (and, in
    // overtime, while a room's laundry waits for a cart with no free place)
    // until the cart has a free place.
    void RefuseForFullCart();
    bool LaundryWaitsInRoom() const;
    void UpdateCartFullSign();
    // A sign set on a room for a few seconds of play, its origin on the
    // middle of the room's request bubble (the room's request place).
    struct RoomSign {
        std::shared_ptr<Lark::ClipBase> clip;
        float timeLeft = 0.0f;
    };
    void ShowRoomSign(RoomSign& sign, const std::shared_ptr<TMedvaleRoom>& room);
    void UpdateRoomSigns(float dt);
    // A room whose laundry is still there refuses a dropped patient: the
    // room's laundry bubble sparkles and "_root.LaundryFirstSign" says so.
    static bool HoldsLaundry(const std::shared_ptr<TMedvaleRoom>& room);
    void ShowLaundryFirstSign(const std::shared_ptr<TMedvaleRoom>& room);
    // The heart in a room's bubble (a patient waiting as a partner) asks
    // for no item: a click on the room sends the nurse to the partner next
    // door, and "_root.HeartSign" says so.
    void ShowHeartSign(const std::shared_ptr<TMedvaleRoom>& room);
    // A visit whose time has run out waits for the nurse to see the
    // visitor out: a click on the room ends it, no item needed.
    static bool VisitWaitsForNurse(const std::shared_ptr<TMedvalePatient>& patient);
    // "_root.VisitOverSign", copied at the load to each room's request
    // bubble (its origin on the bubble, as the heart sign's): a room's copy
    // shows while its visit waits for the nurse.
    void MakeVisitOverSigns();
    void UpdateVisitOverSigns();
    // What a career shift's end still waits for: the ward (patients in it
    // or still to come), then the laundry on the nurse's cart; nothing once
    // the shift may end.
    enum class ShiftEndWait { Nothing, Ward, Laundry };
    ShiftEndWait ShiftEndWaitsFor() const;
    // "_root.ShiftEndSign": while only the laundry on the cart keeps a
    // career shift going, the washing machine is lit and says that washing
    // it ends the shift (the full cart's washing-machine sign gives way).
    void UpdateShiftEndSign();
    // The end comes 2.5 s after its rule holds, and once no dialog covers
    // the level: the results never open over another dialog.
    void CheckShiftEnd();
    // EndShiftWhenUncovered after delay seconds, through the commands.
    void QueueShiftEnd(float delay);
    void EndShiftWhenUncovered();
    // Once the end has come: no shop opens, and the HUD's Shop button is
    // disabled in the same frame.
    bool EndHasCome() const;
    void UpdateShopButton();
    void SortCharactersByDepth();
    // 3 the nurse, 2 a paramedic, 0 the intruder or a pet, 1 anyone else.
    int DepthRank(const Lark::ClipBase* clip) const;
    void UpdatePointEffects(float dt);

    // The copy of the library clip under "MovableEffects" and its four
    // commands; false (counter untouched) when something is missing.
    bool StartMovableEffect(float duration, const Lark::LarkVector2& from, const Lark::LarkVector2& to,
                            const std::string& clipName, int& counter);
    // Clip names of point effects already reported missing.
    std::set<std::string> missingEffectClips;

public:
    // ===== End of playing =====

protected:
    TMedvaleImpl();

    // The states' entering, leaving and per-frame actions.
    void EnterBriefing();
    void EnterPlaying(EMedvaleState::TYPE entered);
    void EnterShiftEnd();
    void EnterUpgradeDialog();
    void LeaveUpgradeDialog();
    void UpdateBriefing(float dt);
    void UpdatePlaying(float dt);
    void UpdatePaused(float dt);
    void UpdateShiftEnd(float dt);
    void UpdateUpgradeDialog(float dt);

    std::shared_ptr<TApplication> Application() const;
    std::shared_ptr<Lark::Scene> LevelScene() const;
    bool IsScreenEnabled() const;
    bool IsEndless() const;
    // The current stage's row; empty when the configuration has none.
    std::shared_ptr<TLevelConfig> StageConfig() const;
    // A waiting state's frame: true once the countdown is over and the
    // level screen is enabled, else the HUD is refreshed.
    bool WaitIsOver();
    // The nurse's points go to the level's banked points and the profile.
    void BankNursePoints();
    // ---- the nurse (MedvaleNurse.cpp)
    // The points the nurse holds (0 without her); taking them adds minus
    // the amount to hers.
    int GetNursePoints() const;
    void TakeNursePoints(int points);
    // Makes the nurse from "Characters.Nurse" and gives her the air
    // conditioner's mode; without her "CharacterNurseCfg" row the level has
    // no nurse (reported).
    void MakeNurse();
    // An intruder or a pet for each child of "Characters" named
    // "Intruder..." or "Pet...", in child order; each frame of play
    // updates them.
    void MakeWanderers();
    void UpdateWanderers(float dt);
    // ---- end of the nurse
    // What the level scene lacks of the parts a level needs (empty when
    // nothing): the nurse's clip, "ChartDef", the stage row, its customer
    // rows and their template clips.
    std::string FindMissingPart();
    // What the last load found missing (empty when nothing).
    std::string missingPart;
    // The last load gave up because the program is to end (a large level
    // takes long to build in one frame); nothing is reported then.
    bool abandoned = false;
    // Whether the load is to give up now; sets abandoned.
    bool AbandonLoad();
    // The same every few thousand entries of a long loop (at the others:
    // false).
    bool AbandonLoadAt(size_t entry);
    void MakeClickTargets();
    void MakeRoomTarget(const std::shared_ptr<TMedvaleRoom>& room, const std::shared_ptr<TMedvaleRoomConfig>& row);
    // The button becomes a click target: each press of it queues a task at
    // the target, however quick the next.
    void QueueActionOnEachPress(const std::shared_ptr<TButton>& button, const std::string& target);
    // ===== Staff (MedvaleStaff.cpp) =====
    // The paramedics, doctors and visitors from the "Characters" clip.
    void MakeStaff();
    // After the air conditioner is made: its mode to every paramedic.
    void TellStaffAirConditionerMode();
    // The air conditioner broke down or was repaired.
    void TellParamedicsAirConditionerWorking(bool working);
    // One frame: each paramedic, then each doctor, followed by the hand-out
    // of its queue's front job.
    void UpdateParamedicsAndDoctors(float dt);
    void UpdateVisitors(float dt);
    // ===== End of staff =====

    EMedvaleState::TYPE state = EMedvaleState::None;
    std::weak_ptr<TGameBase> screen;
    float timeLeft = 0.0f;
    float timeElapsed = 0.0f;
    std::map<std::wstring, std::shared_ptr<TButton>> targetButtons;
    std::deque<PlayerAction> playerActions;
    std::map<int, std::shared_ptr<TMedvaleRoom>> rooms;
    std::vector<std::shared_ptr<TElevator>> elevators;
    std::list<std::shared_ptr<TMedvalePatientInfo>> patientSchedule;
    std::vector<std::shared_ptr<TMedvaleParamedic>> paramedics;
    std::vector<std::shared_ptr<TMedvalePatient>> patients;
    std::vector<std::shared_ptr<TMedvaleVisitor>> visitors;
    std::vector<std::shared_ptr<TMedvaleDoctor>> doctors;
    std::vector<std::shared_ptr<TMedvaleIntruder>> intruders;
    std::vector<std::shared_ptr<TMedvalePet>> pets;
    std::vector<std::shared_ptr<TMedvaleDepartment>> departments;
    std::shared_ptr<TMedvaleSurgeryRoom> surgeryRoom;
    std::vector<std::shared_ptr<TReception>> receptions;
    std::shared_ptr<TMedvaleHelicopter> helicopter;
    std::shared_ptr<TMedvaleAmbulance> ambulance;
    std::shared_ptr<TMedvaleAirConditioner> airConditioner;
    std::shared_ptr<TMedvaleNurse> nurse;
    std::shared_ptr<TMedvaleConfig> config;
    std::shared_ptr<TTutorial> tutorial;
    std::shared_ptr<Lark::ClipBase> overtimeIndicator;
    std::shared_ptr<Lark::ClipBase> cartFullSign;
    bool cartFullRefused = false;
    RoomSign laundryFirstSign;
    RoomSign heartSign;
    std::vector<std::pair<std::shared_ptr<TMedvaleRoom>, std::shared_ptr<Lark::ClipBase>>> visitOverSigns;
    std::shared_ptr<Lark::ClipBase> shiftEndSign;
    std::deque<ParamedicJob> paramedicJobs;
    std::deque<DoctorJob> doctorJobs;
    std::shared_ptr<TPatience> health;
    std::shared_ptr<Lark::TCommandManager> commands;
    std::shared_ptr<TMedvaleIntruder> heldIntruder;
    std::shared_ptr<TMedvalePatient> heldAdhdPatient;
    std::shared_ptr<TMedvalePatient> draggedPatient;
    Lark::LarkVector2 dragStart;
    Lark::LarkVector2 dragOffset;
    std::shared_ptr<Lark::ClipBase> dragParent;
    std::shared_ptr<Lark::ClipBase> draggedPatientLayer;
    // One live request per key (a patient's clip name): a new registration
    // replaces the one held.
    std::map<std::string, std::shared_ptr<TRequest>> requests;
    std::vector<std::shared_ptr<TButton>> hiddenButtons;
    std::weak_ptr<TGameProfile> profile;
    int lastServedItemId = -1;
    int comboCount = 0;
    bool goalReached = false;
    bool expertReached = false;
    bool shiftEnding = false;
    bool actionInProgress = false;
    float arrivalClock = 0.0f;
    int healedCount = 0;
    int lostCount = 0;
    int heartsEarned = 0;
    int bestCombo = 0;
    std::list<std::shared_ptr<TPointEffect>> pointEffects;
    int bankedPoints = 0;
    bool spotParticlesStarted = false;
    bool offerExpertMode = false;
    // ===== results: whether the panel counted the shift as won
    bool shiftWon = false;
    // ===== end results

private:
    // Runs the state change asked for at the start of the next update.
    void QueueState(EMedvaleState::TYPE newState);
};
