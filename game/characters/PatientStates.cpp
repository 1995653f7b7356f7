// The patient's state machine: the entry actions of each state, the
// per-frame update with the ADHD wandering, the way back into the room, and
// the helpers that swap the current request.
//
// States: 0 at the reception, 1 called to surgery, 2 visitor called, 3 in
// its room, 4 leaves unhealed, 5 cured, 6 wandering (ADHD), 7 being healed,
// 8 after healing, 9 screaming, 10 the second patient of a pair. Entering 4,
// 5, 6 or 10 again does nothing; 0 to 3 repeat their actions.

#include <cstdio>

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/characters/CharacterNodes.h"
#include "game/characters/Patient.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"

namespace {

// The patient must not be null, but its request may be: the cast then gives null, as it does for a
// request that is not a visual one, and nothing is hidden.
void HideRequestOf(const std::shared_ptr<TMedvalePatient>& patient) {
    auto* visual = dynamic_cast<TVisualRequest*>(patient->GetCurrentRequest().get());
    if (visual) visual->SetVisible(false);
}

Lark::LarkVector2 WorldPositionOf(const std::shared_ptr<Lark::ClipBase>& clip) {
    return clip ? clip->GetWorldPosition() : Lark::LarkVector2{};
}

}  // namespace

// The new state is stored before the entry actions run, so calls made from a case already see it,
// while oldState serves the checks for repeated entry. This also ends the recursion within a pair:
// if the partner calls back with the same final state, the first patient finds itself already in
// it and stops. A value without a case is stored with no further action.
void TMedvalePatient::SetState(int newState) {
    const int oldState = state;
    state = newState;
    RoomPtr own = GetRoom();
    std::shared_ptr<TMedvale> level = GetLevel();
    std::shared_ptr<IGame> game = GetGame();
    std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;

    switch (newState) {
    case kPatientAtReception:
        // Without a reception slot the state is still changed, but no animation, hit map or
        // request follows.
        if (!GetReceptionSlot()) break;
        PlayStateAnimation(kPatientAtReception);
        if (!HasHitMap() && !CreateHitMap(GetAnimationClip())) LogPatientMessage(3, this, "Failed to create hit map.");
        SetRectHitTest(true);
        // A request already running is kept, so entering this state again does not raise a second
        // one.
        if (!currentRequest) RaiseRequest(ItemId::Reception, 0.05f);
        break;

    case kPatientCalledToSurgery:
    case kPatientVisitorCalled:
    case kPatientInRoom:
        PlayStateAnimation(newState);
        break;

    case kPatientLeaving: {
        if (oldState == kPatientLeaving) break;
        PatientPtr other = GetPartner();
        // The patient in the partner state does not pass the change on, so it runs from the first
        // of the pair to the second.
        if (other && oldState != kPatientPartner) {
            HideRequestOf(other);
            other->SetState(kPatientLeaving);
        }
        if (level) level->OnPatientMoved(GetSelfAsPatient());
        // Dropped on a room but not yet fetched by a paramedic: the room is
        // given back for the next patient and the patient leaves from the
        // reception; its queued transport finds it gone.
        if (oldState == kPatientAtReception && own && !transported) {
            // The occupant is cleared only if it is this patient, so a room that someone else
            // already holds is not emptied.
            if (own->GetOccupant() == GetSelf()) own->SetOccupant(nullptr);
            AssignRoom(nullptr);
            // Clearing the local reference as well makes the flower step below skip the room that
            // was just given back.
            own.reset();
        }
        if (extraTime) FinishRequestEffects();
        leavingJourney = true;
        LeaveBuilding(nullptr);
        if (own) own->SetFlowers(false);
        DismissPet();
        break;
    }

    case kPatientCured: {
        if (oldState == kPatientCured) break;
        // The bonus needs more than three hearts: four earn it, exactly three do not.
        if (level && GetPatience() && GetPatience()->GetHearts() > 3) {
            level->AddMovableEffect(0.75f, GetSelf(), 90.0f, 748.0f, "HeartPointsParticle");
        }
        PatientPtr other = GetPartner();
        if (other && oldState != kPatientPartner) {
            HideRequestOf(other);
            other->SetState(kPatientCured);
        }
        // Without a room the room's parts are skipped.
        if (oldState == kPatientPartner && own && screen) {
            const Lark::LarkVector2 at = WorldPositionOf(own->GetClip());
            screen->SpawnParticles("PARTICLE_M_LOVE", at.x + 50.0f, at.y + 50.0f);
        }
        // The clip goes back under the parent it was taken from, if that still exists. The
        // patient's own clip reference keeps it alive between removal and adding.
        if (ClipPtr former = formerClipParent.lock()) {
            if (ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
            former->AddChild(clip);
        }
        formerClipParent.reset();
        if (own && own->GetStandPlace()) PlaceAtPoint(WorldPositionOf(own->GetStandPlace()));
        PlayStateAnimation(kPatientCured);
        if (level) level->OnPatientHealed(GetSelfAsPatient());
        if (screen) screen->PlaySound("SOUND_M_PATIENT_CURED");
        ClipPtr shown = GetAnimationClip();
        if (shown) ChainChildAnimations(shown);
        if (currentRequest && own) own->HideRequest(currentRequest);

        // The finishing step may run seconds later, so it holds a weak reference and does nothing
        // if the patient is gone by then.
        std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
        // Whether there is a room is fixed at the moment of the cure, not looked up when the
        // animation ends.
        const bool withRoom = own != nullptr;
        Step finish = [weak, withRoom] {
            PatientPtr patient = weak.lock();
            if (!patient) return;
            patient->HideAfterCure();
            // The LaundryOut request frees the room; a patient without one
            // leaves nothing behind.
            if (withRoom) patient->RaiseLaundryOutRequest();
            patient->cureDone = true;
        };
        // The finishing step waits for the animation's end if there is an animated clip, otherwise
        // for a timer of 3.5 seconds, so cureDone does not depend on the clip being found.
        ClipPtr animated = shown ? FindAnimatedClip(shown, true) : nullptr;
        if (animated) {
            PlayClipAnimationOnce(animated, finish);
        } else {
            CallLater(3.5f, finish);
        }
        if (own) own->SetFlowers(false);
        DismissPet();
        break;
    }

    case kPatientWandering:
        if (oldState == kPatientWandering) break;
        if (GetPatience()) GetPatience()->SetVisible(false);
        // Update acts when the timer drops below zero, so zero here makes the first frame with
        // elapsed time choose a target. The empty adhdTarget marks that no walk has begun.
        adhdWaitTimer = 0.0f;
        adhdTarget.reset();
        heldByPointer = false;
        break;

    case kPatientPartner:
        if (oldState == kPatientPartner) break;
        CancelAndRaiseRequest(ItemId::Heart, -1.0f);
        // The handlers are cleared after the switch because currentRequest must already be the new
        // Heart request, not the cancelled one.
        if (currentRequest) {
            currentRequest->SetOnCompleted(nullptr);
            currentRequest->SetOnCancelled(nullptr);
            currentRequest->SetOnExpired(nullptr);
        }
        if (GetPatience()) GetPatience()->SetVisible(false);
        CallLater(0.0f, nullptr);
        break;

    default:
        break;
    }
}

void TMedvalePatient::Update(float seconds) {
    TCustomer::Update(seconds);
    UpdatePet(seconds);
    if (state != kPatientWandering) return;
    // The timer stands still while the patient walks or is held, so it measures the pause at a
    // node rather than the time between departures.
    if (!IsWalking() && !heldByPointer) adhdWaitTimer -= seconds;
    if (heldByPointer || IsWalking()) return;
    if (!(adhdWaitTimer < 0.0f)) return;
    // A random fraction of 0.5 gives a pause of 2 seconds.
    adhdWaitTimer = 1.0f + 2.0f * RandomFraction();

    // The first walk starts from a place node of the patient's room. If there is none, the patient
    // sets off from where it stands and no node is avoided.
    if (!adhdTarget) {
        if (!HasHitMap() && !CreateHitMap(GetAnimationClip())) LogPatientMessage(3, this, "Failed to create hit map.");
        NodePtr start = PickRoomPlaceNode();
        NodePtr target = PickAdhdNode(start);
        if (!target) {
            LogPatientMessage(3, this, "Failed to locate any graph node with ID \"ADHD\".");
            // Giving up also ends the wandering, since ArriveAtRoom changes the state and later
            // updates stop at the state check.
            ArriveAtRoom();
            return;
        }
        if (start) PlaceAtNode(start);
        WalkTo(target, nullptr);
        adhdTarget = target;
        return;
    }
    NodePtr target = PickAdhdNode(adhdTarget);
    adhdTarget = target;
    if (!target) {
        LogPatientMessage(3, this,
                          "Failed to locate graph node with ID \"ADHD\". Probably only one \"ADHD\" node is in the "
                          "graph.");
        ArriveAtRoom();
        return;
    }
    WalkTo(target, nullptr);
}

// Picks at random and steps to the next entry if that hits the node to avoid: with three nodes and
// index 2 to be avoided, (2 + 1) % 3 gives index 0. A single node is returned even if it is to be
// avoided, so null means that no node was found. The empty check must precede the modulo, which
// would otherwise divide by zero.
TMedvalePatient::NodePtr TMedvalePatient::PickAdhdNode(const NodePtr& avoid) {
    // The graph of the scene that holds the patient, within its groups.
    const std::vector<NodePtr> nodes = FindCharacterNodes(clip, "ADHD");
    if (nodes.empty()) return nullptr;
    const size_t count = nodes.size();
    const size_t index = static_cast<size_t>(LarkRand()) % count;
    NodePtr node = nodes[index];
    if (avoid && node == avoid && count > 1) node = nodes[(index + 1) % count];
    return node;
}

TMedvalePatient::NodePtr TMedvalePatient::PickRoomPlaceNode() {
    RoomPtr own = GetRoom();
    if (!own) return nullptr;
    char id[32];
    // The number is padded to two digits: room 7 looks for "Room07Def", room 12 for "Room12Def".
    std::snprintf(id, sizeof(id), "Room%02dDef", own->GetNumber());
    return PickRandomNode(FindLevelNodes(id));
}

// The common end of wandering, reached after the walk back or directly when no node or path is
// found. It shows the patience display again, which entering the wandering state had hidden.
void TMedvalePatient::ArriveAtRoom() {
    SetAnimationState(kAnimNone, kAnimNone);
    SetState(kPatientInRoom);
    if (GetPatience()) GetPatience()->SetVisible(true);
    EnterRoom(GetSelf(), nullptr);
    heldByPointer = false;
    // Without a room the room's place is skipped.
    RoomPtr own = GetRoom();
    if (own && own->GetPatientPlace()) PlaceAtPoint(WorldPositionOf(own->GetPatientPlace()));
    // Completed last, so that anything this sets off finds the patient already in its room state
    // and placed.
    if (currentRequest) currentRequest->Complete();
}

// Has no effect before the first wandering walk has set adhdTarget, or while a walk is under way.
// Clearing adhdTarget also makes a second call do nothing.
void TMedvalePatient::ReturnToRoom() {
    if (!adhdTarget || IsWalking()) return;
    NodePtr node = PickRoomPlaceNode();
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    adhdTarget.reset();
    ClearHitMap();
    heldByPointer = false;
    const bool walking = WalkTo(node, [weak] {
        if (PatientPtr patient = weak.lock()) patient->ArriveAtRoom();
    });
    // No way back to the room's door (no door node, or no path): the patient
    // is put back at once instead of wandering on.
    if (!walking) ArriveAtRoom();
}

// ------------------------------------------------------ request switching

void TMedvalePatient::RaiseRequest(int itemId, float delay) { SetCurrentRequest(CreateRequest(itemId, delay)); }

// Puts the running request at the front of the queue and raises another in its place. With A
// running and B, C waiting, a Pet interruption leaves Pet running and A, B, C waiting. The item
// and delay are read before the cancellation, and requeueGuard is set only around it, so it is
// down again when the new request is raised.
void TMedvalePatient::InterruptWithRequest(int itemId, float delay) {
    requeueGuard = true;
    // Only an unfinished request comes back after the interruption; a served
    // one is not asked for again.
    if (currentRequest && !currentRequest->IsFinished()) {
        TRequestConfig record;
        std::shared_ptr<TItem> item = currentRequest->GetItem();
        // A request without an item is queued with -1 as its item id.
        record.itemId = item ? item->GetItemId() : -1;
        record.startDelay = currentRequest->GetDelay();
        record.probability = 1.0f;
        pendingRequests.push_front(record);
        currentRequest->Cancel();
    }
    requeueGuard = false;
    RaiseRequest(itemId, delay);
}

// Unlike InterruptWithRequest, this does not queue the old request again, so it is dropped for
// good.
void TMedvalePatient::CancelAndRaiseRequest(int itemId, float delay) {
    requeueGuard = true;
    if (currentRequest) currentRequest->Cancel();
    requeueGuard = false;
    RaiseRequest(itemId, delay);
}

void TMedvalePatient::InterruptWithPetRequest(const std::shared_ptr<TCharacter>&) {
    InterruptWithRequest(ItemId::Pet, -1.0f);
}

// Replaces the whole queue with the row's requests and cancels the current one. If the game, its
// configuration or the row is missing, both stay as they were.
void TMedvalePatient::LoadRequests(const std::string& rowName) {
    std::shared_ptr<IGame> game = GetGame();
    std::shared_ptr<TMedvaleConfig> config = game ? game->GetConfig() : nullptr;
    std::shared_ptr<TCustomerConfig> row = config ? config->FindCustomerConfig(rowName) : nullptr;
    if (!row) return;
    // Read before the assignment below overwrites the queue.
    const bool hadPending = !pendingRequests.empty();
    pendingRequests.assign(row->requests.begin(), row->requests.end());
    if (currentRequest) currentRequest->Cancel();
    CallLater(0.0f, nullptr);
    // The size is compared after the cancellation: if that already took an entry, a row of three
    // has two left and no further request is raised here. A queue that was not empty before also
    // skips this step.
    if (!hadPending && pendingRequests.size() == row->requests.size()) RaiseNextRequest();
}
