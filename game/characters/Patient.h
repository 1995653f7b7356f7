#pragma once
// The patient: the customer of the medical centre. The level makes one per
// arriving patient from a patient row, gives it a reception waiting place
// and later hands it a room; from then on the patient works through its
// list of requests, wins and loses hearts, and finally leaves cured or
// unhealed.
//
// The code is spread over four files:
//   Patient.cpp          the class itself, creation, accessors, animation
//                        variants, room assignment, floor hearts, requests
//                        and patience;
//   PatientStates.cpp    the state machine, the per-frame update with the
//                        ADHD wandering, and the request switching helpers;
//   PatientJourneys.cpp  the steps of the visits to the reception, the rooms
//                        and the surgery room, the paramedic transport to the
//                        room and out of the building, the surgery call and
//                        the visitor call;
//   PatientPet.cpp       the patient's pet.
//
// Journeys are chains of steps: each step takes the function to run next
// and runs it once when its own thing is done. A journey builds its whole
// chain at its start (from the last step back to the first), drawing its
// random choices (LarkRand) while building. Main thread only; everything
// runs inside the level's update and the callbacks it drives.

#include <cstdarg>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/ConfigRows.h"
#include "game/characters/Customer.h"

class TMedvale;
class TMedvaleDoctor;
class TMedvaleParamedic;
class TMedvalePet;
class TMedvaleRoom;
class TMedvaleVisitor;
class TRequest;

// The patient's states.
enum EPatientState : int {
    kPatientAtReception = 0,    // waiting at the reception
    kPatientCalledToSurgery = 1,
    kPatientVisitorCalled = 2,
    kPatientInRoom = 3,
    kPatientLeaving = 4,        // leaves unhealed
    kPatientCured = 5,
    kPatientWandering = 6,      // ADHD: wanders about the floor
    kPatientHealing = 7,        // a Heal request runs
    kPatientAfterHealing = 8,
    kPatientScreaming = 9,      // a Scream request runs
    kPatientPartner = 10,       // the second patient of a pair
};

// The mood variant of an animation clip for a number of hearts: "Angry" for
// 0 to 2, "Irritated" for 3, "Normal" for 4 and 5, "" otherwise.
std::string MoodName(int hearts);

class TMedvalePatient : public TCustomer {
public:
    using PatientPtr = std::shared_ptr<TMedvalePatient>;
    using RequestPtr = std::shared_ptr<TRequest>;
    using RoomPtr = std::shared_ptr<TMedvaleRoom>;
    using Step = std::function<void()>;

    TMedvalePatient() = default;
    // Dismisses the pet and writes "Destroyed".
    ~TMedvalePatient() override;

    // ------------------------------------------------------------ overrides
    // The customer update (timer, walk), the pet, then the ADHD wandering.
    void Update(float seconds) override;
    // The shown leaf of an animation clip: the mood variant for the current
    // hearts, then the room-layout variant of that (the clip itself where a
    // variant is missing). Show and hide switch the variant levels below the
    // clip; the clip passed in is shown or hidden only when it has no
    // variant. Show also puts the hearts over the head of the pose shown,
    // wherever they are drawn: at its "Health" place, else at their home.
    void ShowAnimationClip(const ClipPtr& clip) override;
    void HideAnimationClip(const ClipPtr& clip) override;
    ClipPtr MapAnimationClip(const ClipPtr& clip) override;
    // Writes "In reception at slot %d", keeps the place and stands on its
    // place node.
    void SetReceptionSlot(const std::shared_ptr<TReceptionSlot>& slot) override;
    // Back onto the waiting node, the current request shown, and the
    // paramedic transport to the assigned room.
    void MoveToRoom() override;
    // Gives the room up (occupant cleared, doors closing), cancels an
    // unfinished current request and forgets it, then the customer's
    // LeaveRoom. Also the Completed handler of the LaundryOut request.
    void LeaveRoom() override;
    // A paramedic carries the patient; Wheelchair; the customer's pick.
    void PickFromReception(std::shared_ptr<TCharacter> character, Step next) override;

    // -------------------------------------------------------- creation
    using TCharacter::Init;
    // The customer initialisation, the pending requests from the row, the
    // pet from the row's "PetTemplate" (false when that library clip is
    // missing), 3 hearts, Idle with the clip's random animation chain.
    virtual bool Init(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& game,
                      const ClipPtr& clip, const std::shared_ptr<TMedvalePatientConfig>& config);

    // ------------------------------------------------------- accessors
    int GetState() const { return state; }
    RoomPtr GetRoom() const { return room.lock(); }
    PatientPtr GetPartner() const { return partner.lock(); }
    void SetPartner(const PatientPtr& patient) { partner = patient; }
    // The partner's current request for the first patient of a pair (any
    // state but 10 with a partner); otherwise the own current request.
    RequestPtr GetActiveRequest() const;
    const RequestPtr& GetCurrentRequest() const { return currentRequest; }
    const RequestPtr& GetHeldRequest() const { return heldRequest; }
    const std::deque<TRequestConfig>& GetPendingRequests() const { return pendingRequests; }
    // The game as the level; empty in another mode or once it is gone.
    std::shared_ptr<TMedvale> GetLevel() const;
    // The patient's row; empty once the configuration is gone.
    std::shared_ptr<TMedvalePatientConfig> GetPatientConfig() const;
    bool IsPickable() const { return pickable; }
    // A change plays the state animation again.
    void SetPickable(bool value);
    bool IsInExtraTime() const { return extraTime; }
    bool HasExtraHeart() const { return extraHeart; }
    void MarkExtraHeart() { extraHeart = true; }
    // The player holds the patient with the pointer.
    void Grab() { heldByPointer = true; }
    bool IsHeldByPointer() const { return heldByPointer; }
    // The ADHD target node; the player may pick the patient up outside the
    // reception only while it is set.
    NodePtr GetGrabLink() const { return adhdTarget; }
    void ClearLaundryWait() { laundryWait = false; }
    bool IsWaitingForLaundry() const { return laundryWait; }
    bool IsTransported() const { return transported; }
    // Set by the paramedic transport.
    void SetTransported(bool value) { transported = value; }
    // Transported by a paramedic and not yet in its room (state 0).
    bool IsBeingTransported() const { return transported && state == kPatientAtReception; }
    // Gone for good: cured and disappeared, or leaving unhealed with its
    // leaving journey's paramedic released; and the LaundryOut request it
    // left in its room (when it raised one) has ended.
    bool HasLeft() const;
    const std::shared_ptr<TMedvaleParamedic>& GetParamedic() const { return paramedic; }
    const std::shared_ptr<TMedvalePet>& GetPet() const { return pet; }
    float GetAdhdWaitTimer() const { return adhdWaitTimer; }

    // ----------------------------------------------------- room and floor
    // Room dropped on by the player (may be empty): the pet's home, the
    // current request moves from the old room's display to the new one's.
    void AssignRoom(const RoomPtr& newRoom);
    // Every other patient in a room of the same floor gets n hearts more
    // (kept within 1 and its maximum), with the healing or Brunhilda effect
    // when its count changes.
    void ChangeFloorHearts(int n);
    // Hearts detached from the room and hidden, animation None.
    void HideAfterCure();
    // The animation of a patient state (see the table in the source).
    void PlayStateAnimation(int patientState);
    // The mood child of the clip for the hearts (the current ones when
    // negative); the clip itself when it has none.
    ClipPtr FindMoodClip(const ClipPtr& clip, int hearts) const;
    // The room-layout child of the clip ("Front", "FrontLeft", ...); the
    // clip itself without a room or without that child.
    ClipPtr FindPlaceClip(const ClipPtr& clip) const;

    // ---------------------------------------------------------------- pet
    // (PatientPet.cpp.) Makes the pet from its clip (already a copy under
    // "Characters" named after the patient's clip + "Pet"); the pet gets
    // the animation state None. False when it cannot be made.
    bool MakePet(const ClipPtr& petClip);
    // The pet goes home to the room's "Visitor" node.
    void SetPetHome(const RoomPtr& home);
    // The pet stands Idle on the room's "Visitor" node (entering the room
    // from the reception).
    void PlacePetInRoom();
    void UpdatePet(float seconds);
    // Puts the pet off screen, cancels the Pet request of the patient whose
    // room it visits, removes its clip and drops it. Nothing without a pet.
    void DismissPet();

    // ------------------------------------------------------------ requests
    // Patience factor: 1 + the stage's patience modifier / 100 (the
    // modifier only in expert mode); 1 without a configuration.
    float GetPatienceFactor() const;
    // Base patience and the penalty per lost heart from the row (30 and 30
    // without one).
    float GetBasePatience() const;
    float GetPatiencePenalty() const;
    // The duration of a new request of that item: Heal 2 s, Visitor 0 (no
    // limit), any other the base patience times the factor.
    float GetInitialDuration(int itemId) const;
    // The time limit after an expiry at the current hearts: base patience
    // minus the penalty per lost heart (1 s, with a warning, when that is 0
    // or less), halved with the room's alarm running or for a visitor's
    // request that expired before, times the factor.
    float ComputeReducedPatience(const RequestPtr& request);
    // The same rule on its inputs; tooLow (when given) tells that the
    // reduced patience was 0 or less and 1 s was used.
    static float ReducedPatience(float base, float penalty, int maxHearts, int hearts, bool halved, float factor,
                                 bool* tooLow = nullptr);
    // 1 + the stage's patience modifier for that difficulty / 100; 1
    // without a stage.
    static float PatienceFactorFor(const TLevelConfig* stage, bool expert);

    // Makes a request of that item (no delay while a tutorial step shows),
    // binds the handlers, sets its duration and makes it current.
    RequestPtr CreateRequest(int itemId, float delay);
    // Cancels the former current request when it is another one and
    // unfinished, stores the new one and registers it with the level under
    // the clip's name.
    void SetCurrentRequest(const RequestPtr& request);
    // The next pending request (drawn against its probability), the
    // surgery or visitor call it starts, or the end of the visit.
    void RaiseNextRequest();
    void OnRequestStarted(const RequestPtr& request);
    void OnRequestExpired(const RequestPtr& request);
    void OnRequestCompleted(const RequestPtr& request);
    void OnRequestCancelled(const RequestPtr& request);
    void OnRequestShown(const RequestPtr& request);
    void OnRequestHidden(const RequestPtr& request);
    // Steps: complete the current request (of that item only), then next.
    void CompleteRequest(Step next);
    void CompleteRequestOfItem(int itemId, Step next);
    // The level's serving code, after it completed a served request: the
    // pending completion, a Visitor request hidden, extra time over,
    // "SOUND_M_REQUEST_DONE".
    void FinishRequestEffects();
    // Step of the visitor call: the current request gets that time limit and
    // the room shows its progress bar.
    void StartVisitTimer(float duration, Step next);
    // Step of the surgery call: the current request is held aside (hidden)
    // and a Laundry request becomes current; its completion restores it.
    void RaiseLaundryRequest();
    // The held request (when it is that one) is shown again and becomes the
    // current one again, registered with the level, so it runs on.
    void RestoreHeldRequest(const RequestPtr& request);
    // Step: with a Laundry request current, next runs once it is collected
    // (the patient waits in the wheelchair meanwhile); otherwise at once.
    void WaitForLaundry(Step next);
    // The cured patient's last request: LaundryOut without time limit, whose
    // completion gives the room up (LeaveRoom).
    void RaiseLaundryOutRequest();

    // RaiseRequest: CreateRequest, then SetCurrentRequest.
    void RaiseRequest(int itemId, float delay);
    // The current request, while unfinished, goes back to the front of the
    // pending list (its item and delay, probability 1) and is cancelled;
    // then the new request is raised.
    void InterruptWithRequest(int itemId, float delay);
    // The current request is cancelled and dropped; the new one is raised.
    void CancelAndRaiseRequest(int itemId, float delay);
    // A pet entered the room: a Pet request at once, the current request
    // comes back after it.
    void InterruptWithPetRequest(const std::shared_ptr<TCharacter>& visitingPet);
    // The request list of that patient row replaces the pending one (the
    // level's pair placement); nothing for an unknown row.
    void LoadRequests(const std::string& rowName);

    // ------------------------------------------------------- state machine
    // Stores the state and runs its entry actions (see the source).
    void SetState(int newState);
    // Back from wandering: state 3 in the room's "Patient" place, the hearts
    // shown, the current (ADHD) request completed.
    void ArriveAtRoom();
    // The level's "AdhdAt..." targets: a wandering patient that stands walks
    // back to its room.
    void ReturnToRoom();
    // A random "ADHD" node, not avoid when there is another one; empty
    // without such nodes.
    NodePtr PickAdhdNode(const NodePtr& avoid);
    // A random "Room%02dDef" node of the patient's room; empty without a
    // room or such nodes.
    NodePtr PickRoomPlaceNode();

    // ------------------------------------------------- journey steps
    // (PatientJourneys.cpp.) The character is the staff member that comes
    // along, the patient itself, or empty; next runs once when the step is
    // done.
    void EnterRoom(std::shared_ptr<TCharacter> character, Step next);
    void ExitRoom(std::shared_ptr<TCharacter> character, Step next);
    // The room's occupant cleared, its doors closing, the room link dropped.
    void ReleaseRoom(Step next);
    void OpenRoomDoors(Step next);
    void CloseRoomDoors(Step next);
    // The character walks to the node; next on arrival.
    void RecallCharacter(std::shared_ptr<TCharacter> character, NodePtr node, Step next);
    // The character is free again (a paramedic lets the patient go).
    void ReleaseCharacter(std::shared_ptr<TCharacter> character, Step next);
    // The character's clip moves under the new parent, keeping its place on
    // screen.
    void ReparentCharacter(std::shared_ptr<TCharacter> character, ClipPtr newParent, Step next);
    void EnterSurgeryRoom(std::shared_ptr<TCharacter> character, Step next);
    void LeaveSurgeryRoom(std::shared_ptr<TCharacter> character, Step next);
    void OpenSurgeryRoom(Step next);
    void CloseSurgeryRoom(Step next);
    void StartSurgery(Step next);
    void HideSurgeryProgress(Step next);

    // ------------------------------------------------------------ journeys
    // (PatientJourneys.cpp.) Without a paramedic each queues a paramedic job
    // that calls it again with one.
    // From the reception waiting place to the room, in the wheelchair.
    void TransportToRoom(std::shared_ptr<TMedvaleParamedic> medic);
    // Out of the building (state 4): from the room, from the reception, or
    // with the paramedic of a surgery call. Clears leavingJourney when it
    // releases its paramedic.
    void LeaveBuilding(std::shared_ptr<TMedvaleParamedic> medic);
    // The Surgery request: state 1, a paramedic and a doctor, the operation
    // and the way back; ends in state 3 with the request completed.
    void CallToSurgery(std::shared_ptr<TMedvaleParamedic> medic, std::shared_ptr<TMedvaleDoctor> doctor);
    // The Visitor request. Without a visitor: claims a free one (state 2,
    // true) or returns false. With one: starts its visit, returns false.
    bool CallVisitor(std::shared_ptr<TMedvaleVisitor> visitor);

    // --------------------------------------------------------- graph nodes
    // The nodes of that id in the first graph of the level screen's scene,
    // within the scene's group mask, in node order.
    std::vector<NodePtr> FindLevelNodes(const std::string& id) const;
    // nodes[LarkRand() mod n]; empty for an empty list.
    static NodePtr PickRandomNode(const std::vector<NodePtr>& nodes);
    // The floor part of a node's name (its first 7 characters, "Floor00").
    static std::string FloorPrefix(const NodePtr& node);
    // The nodes whose name begins with the prefix.
    static std::vector<NodePtr> NodesOnFloor(const std::vector<NodePtr>& nodes, const std::string& prefix);

protected:
    // EPatientState.
    int state = kPatientAtReception;
    std::weak_ptr<TMedvaleRoom> room;
    std::deque<TRequestConfig> pendingRequests;
    // The clip's parent before it went into the room's "Patient" place.
    std::weak_ptr<Lark::ClipBase> formerClipParent;
    RequestPtr currentRequest;
    // Set aside while a Laundry request runs during the surgery call.
    RequestPtr heldRequest;
    // Set by the paramedic transport; while clear, an expiring request costs
    // a heart in state 0.
    bool transported = false;
    // Called to surgery, waiting for the Laundry request to be served.
    bool laundryWait = false;
    // The one extra heart of the level's serving was given.
    bool extraHeart = false;
    // Attached during a transport or the surgery call.
    std::shared_ptr<TMedvaleParamedic> paramedic;
    float adhdWaitTimer = 0.0f;
    NodePtr adhdTarget;
    bool heldByPointer = false;
    // The hearts clip's local position at initialisation.
    float heartsHomeX = 0.0f;
    float heartsHomeY = 0.0f;
    // The Visitor request ran out once and got a fresh period.
    bool extraTime = false;
    // Set by the visitor call; run once when a served request ends.
    Step pendingCompletion;
    std::shared_ptr<TMedvalePet> pet;
    // Set while the current request is cancelled and replaced, so that its
    // Cancelled handler raises nothing.
    bool requeueGuard = false;
    std::weak_ptr<TMedvalePatient> partner;
    bool pickable = false;
    // The LaundryOut request the patient left in its room (HasLeft).
    RequestPtr laundryOutRequest;
    // The cure has played and the patient has disappeared (HasLeft).
    bool cureDone = false;
    // The leaving journey has not yet released its paramedic (HasLeft). Set
    // on entering state 4, before LeaveBuilding starts; LeaveBuilding's
    // chains clear it when they release their paramedic.
    bool leavingJourney = false;
    // "Patient left" has been shown for this patient.
    bool leftShown = false;

private:
    // A patient leaving unhealed that is out of its bed or off its
    // reception place has the level show "Patient left", once.
    void ShowLeftOnce();
    // Back into the room place, then state 3 and the next request (after a
    // Heal or Scream request).
    void ReenterRoomAndGoOn();
};

// Allocates the patient and initialises it with its shared pointer; empty
// when the initialisation fails.
std::shared_ptr<TMedvalePatient> CreateMedvalePatient(const std::shared_ptr<IGame>& game,
                                                      const std::shared_ptr<Lark::ClipBase>& clip,
                                                      const std::shared_ptr<TMedvalePatientConfig>& config);

// The patient's trace line (as LogCharacterMessage): "<clip name>(<owners>):
// <message>" at that channel, 0 for information, 3 for warnings.
void LogPatientMessage(int channel, const TCharacter* character, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// True when the node's name does not begin with the prefix (the journeys
// drop such nodes from a list).
bool NameDiffersFromPrefix(const std::shared_ptr<Lark::TGraphNode>& node, const std::string& prefix);
