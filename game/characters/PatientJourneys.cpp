// The patient's journeys: the steps of its visits to the reception, its room
// and the surgery room, the paramedic transport to the room and out of the
// building, the surgery call and the visitor call.
//
// Every journey checks the nodes it will draw from before it reserves
// anyone or draws a node. When one is missing the level is told (through the
// data-problem report) and nobody stays reserved: the transport leaves the
// patient at the reception, a surgery or visitor call is not started and its
// request is cancelled (so the request list goes on), and a patient leaving
// without the nodes for a paramedic leaves by itself.
//
// A step waits in a field of a character or of a request (a walk's arrival,
// a timer, a request's handler, a door's wait, the visitor's way out), so
// it keeps the patient and the characters it moves by weak links: a strong
// one would keep its own holder alive in a cycle, and a shift left in the
// middle of a journey would leave them all behind. The level keeps its
// characters (and a room its patient) while they are needed; a step whose
// patient or character is gone does nothing.

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/data/DataProblems.h"
#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/Tutorial.h"
#include "game/characters/CharacterNodes.h"
#include "game/characters/Doctor.h"
#include "game/characters/JoinCall.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/characters/Visitor.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "game/world/SurgeryRoom.h"

namespace {

using NodePtr = TMedvalePatient::NodePtr;
using NodeList = std::vector<NodePtr>;
using Step = TMedvalePatient::Step;
using ClipPtr = TMedvalePatient::ClipPtr;
using PatientPtr = TMedvalePatient::PatientPtr;
using MedicPtr = std::shared_ptr<TMedvaleParamedic>;
using DoctorPtr = std::shared_ptr<TMedvaleDoctor>;
using VisitorPtr = std::shared_ptr<TMedvaleVisitor>;

constexpr int kItemSurgery = 5;
constexpr int kItemVisitor = 6;

void RunNext(const Step& next) {
    if (next) next();
}

// A step that runs body with the links locked, when none of them is gone.
template <class Body, class... Links>
Step WeakStep(Body body, const std::shared_ptr<Links>&... links) {
    return [body = std::move(body), ... weak = std::weak_ptr<Links>(links)] {
        const auto locked = std::make_tuple(weak.lock()...);
        if (std::apply([](const auto&... link) { return (static_cast<bool>(link) && ...); }, locked))
            std::apply(body, locked);
    };
}

// The steps most chains take: the character walks to the node, or is put
// there, then next; a paramedic waits its delay, then next.
template <class Character>
Step MoveStep(const PatientPtr& self, const std::shared_ptr<Character>& character, const NodePtr& node, Step next) {
    return WeakStep([node, next](const PatientPtr& patient, const std::shared_ptr<Character>& walker) {
        patient->MoveCharacterTo(walker, node, next);
    }, self, character);
}

template <class Character>
Step PlaceStep(const PatientPtr& self, const std::shared_ptr<Character>& character, const NodePtr& node, Step next) {
    return WeakStep([node, next](const PatientPtr& patient, const std::shared_ptr<Character>& placed) {
        patient->PlaceCharacterAt(placed, node, next);
    }, self, character);
}

Step DelayStep(const PatientPtr& self, const MedicPtr& medic, Step next) {
    return WeakStep([next](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->CallLater(carrier->GetDelay(), next);
    }, self, medic);
}

// Shows or hides a request that has a picture.
void SetRequestVisible(const std::shared_ptr<TRequest>& request, bool visible) {
    if (auto visual = std::dynamic_pointer_cast<TVisualRequest>(request)) visual->SetVisible(visible);
}

std::shared_ptr<TMedvaleParamedic> AsParamedic(const std::shared_ptr<TCharacter>& character) {
    return std::dynamic_pointer_cast<TMedvaleParamedic>(character);
}

std::string ClipName(const TCharacter* character) {
    return character && character->GetClip() ? character->GetClip()->GetName() : std::string("<unnamed>");
}

// The scene the level plays in; empty once its screen is gone.
std::shared_ptr<Lark::Scene> LevelScene(const TCharacter& character) {
    std::shared_ptr<IGame> game = character.GetGame();
    std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
    return screen ? screen->GetScene() : nullptr;
}

// "Paramedic"-node lists a journey draws from, each named for the report
// when it is empty.
struct NeededNodes {
    std::vector<std::pair<std::string, const NodeList*>> lists;
    std::vector<std::string> missing;

    void Need(const std::string& what, const NodeList& nodes) { lists.emplace_back(what, &nodes); }
    void NeedPart(const std::string& what, bool present) {
        if (!present) missing.push_back(what);
    }
    // True when every list is filled; otherwise the report names each gap.
    bool Complete(const TMedvalePatient& patient, const char* journey) {
        for (const auto& [what, nodes] : lists)
            if (nodes->empty()) missing.push_back(what);
        if (missing.empty()) return true;
        std::string gaps;
        for (const std::string& what : missing) gaps += (gaps.empty() ? "" : ", ") + what;
        Lark::ReportDataProblem("%s: patient %s: the %s needs %s; it is not made",
                                GetLevelName(patient.GetGame()).c_str(), ClipName(&patient).c_str(), journey,
                                gaps.c_str());
        return false;
    }
};

}  // namespace

// --------------------------------------------------------------- overrides

namespace {

void HideChildren(const ClipPtr& clip) {
    if (clip)
        for (const ClipPtr& child : clip->GetChildren()) child->SetVisible(false);
}

// The variant levels below an animation clip: of the mood variants and of
// the room-layout variants of the chosen mood, only the chosen one shows
// (the caller shows or hides the leaf it returns).
ClipPtr SelectVariants(const TMedvalePatient& patient, const ClipPtr& animationClip) {
    ClipPtr mood = patient.FindMoodClip(animationClip, -1);
    if (!mood) {
        mood = animationClip;
    } else if (mood != animationClip) {
        HideChildren(mood->GetParent());
    }
    ClipPtr place = patient.FindPlaceClip(mood);
    if (!place) {
        place = mood;
    } else if (place != mood) {
        if (mood) mood->SetVisible(true);
        HideChildren(place->GetParent());
    }
    return place;
}

// Where the hearts stand over the head of a pose: the "Health" place of the
// shown variant or of a clip above it up to the animation clip (sitting in
// the wheelchair or lying in bed the head is lower); none for a pose that
// keeps them at their home, over a standing patient's head.
ClipPtr FindHeartsPlace(const ClipPtr& shown, const ClipPtr& animationClip) {
    for (ClipPtr clip = shown; clip; clip = clip->GetParent()) {
        if (ClipPtr place = clip->FindChild("Health")) return place;
        if (clip == animationClip) break;
    }
    return nullptr;
}

}  // namespace

void TMedvalePatient::ShowAnimationClip(const ClipPtr& animationClip) {
    const ClipPtr shown = SelectVariants(*this, animationClip);
    TCustomer::ShowAnimationClip(shown);
    // The hearts follow the pose wherever they are drawn (over the patient,
    // or in her room's layer).
    const std::shared_ptr<TPatience>& hearts = GetPatience();
    const ClipPtr clip = GetClip();
    if (!hearts || !clip) return;
    if (const ClipPtr place = FindHeartsPlace(shown, animationClip)) {
        const Lark::LarkVector2 at = place->GetWorldPosition();
        hearts->SetPosition(at.x, at.y);
    } else {
        const Lark::LarkVector2 feet = clip->GetWorldPosition();
        hearts->SetPosition(feet.x + heartsHomeX, feet.y + heartsHomeY);
    }
}

void TMedvalePatient::HideAnimationClip(const ClipPtr& animationClip) {
    TCustomer::HideAnimationClip(SelectVariants(*this, animationClip));
}

TMedvalePatient::ClipPtr TMedvalePatient::MapAnimationClip(const ClipPtr& animationClip) {
    ClipPtr mood = FindMoodClip(animationClip, -1);
    ClipPtr place = FindPlaceClip(mood);
    return place ? place : mood;
}

// --------------------------------------------------------------- reception

void TMedvalePatient::SetReceptionSlot(const std::shared_ptr<TReceptionSlot>& slot) {
    LogPatientMessage(0, this, "In reception at slot %d", slot ? slot->number : -1);
    TCustomer::SetReceptionSlot(slot);
    if (slot) PlaceAtNode(slot->placeNode);
}

void TMedvalePatient::PickFromReception(std::shared_ptr<TCharacter> character, Step next) {
    LogPatientMessage(0, this, "Picking from reception");
    if (auto medic = AsParamedic(character)) medic->SetCarryingPatient(true);
    SetAnimationState(kAnimWheelchair, kAnimNone);
    TCustomer::PickFromReception(character, nullptr);
    ShowLeftOnce();
    RunNext(next);
}

// ------------------------------------------------------------------- rooms

void TMedvalePatient::EnterRoom(std::shared_ptr<TCharacter> character, Step next) {
    LogPatientMessage(0, this, "Entering the room");
    RoomPtr own = GetRoom();
    if (state == kPatientAtReception && pet && own) PlacePetInRoom();
    if (auto medic = AsParamedic(character)) medic->SetCarryingPatient(false);
    ClipPtr clip = GetClip();
    formerClipParent = clip ? clip->GetParent() : nullptr;
    if (own && clip) {
        if (const ClipPtr& place = own->GetPatientPlace()) {
            if (ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
            place->AddChild(clip);
            PlaceAtPoint(place->GetWorldPosition());
        }
        const std::shared_ptr<TPatience>& hearts = GetPatience();
        if (const ClipPtr& healthPlace = own->GetHealthPlace(); healthPlace && hearts) {
            hearts->AttachTo(healthPlace);
            const Lark::LarkVector2 at = healthPlace->GetWorldPosition();
            hearts->SetPosition(at.x, at.y);
        }
    }
    std::shared_ptr<IGame> game = GetGame();
    if (std::shared_ptr<TTutorial> tutorial = game ? game->GetTutorial() : nullptr) {
        if (tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden() &&
            tutorial->GetCurrentStepName().compare(0, 9, "PatientTo") == 0)
            tutorial->HideAndAdvance();
    }
    if (own && own->HasFlowers()) {
        if (std::shared_ptr<TMedvale> level = GetLevel()) {
            const Lark::LarkVector2 at = own->GetClip() ? own->GetClip()->GetWorldPosition() : Lark::LarkVector2{};
            level->AwardFlowersPoints(at.x, at.y);
        }
    }
    PlayStateAnimation(kPatientInRoom);
    RunNext(next);
}

void TMedvalePatient::ExitRoom(std::shared_ptr<TCharacter> character, Step next) {
    LogPatientMessage(0, this, "Leaving the room");
    if (const std::shared_ptr<TPatience>& hearts = GetPatience()) {
        hearts->Detach();
        if (const ClipPtr& heartsClip = hearts->GetClip()) heartsClip->SetPosition(heartsHomeX, heartsHomeY);
    }
    if (auto medic = AsParamedic(character)) medic->SetCarryingPatient(true);
    // Said as it gets out of the bed.
    ShowLeftOnce();
    SetAnimationState(kAnimWheelchair, kAnimNone);
    if (ClipPtr former = formerClipParent.lock()) {
        if (ClipPtr clip = GetClip()) {
            if (ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
            former->AddChild(clip);
        }
    }
    formerClipParent.reset();
    if (state == kPatientLeaving || state == kPatientCured) DismissPet();
    RunNext(next);
}

void TMedvalePatient::ShowLeftOnce() {
    if (state != kPatientLeaving || leftShown) return;
    leftShown = true;
    if (std::shared_ptr<TMedvale> level = GetLevel()) level->ShowPatientLeft(GetSelfAsPatient());
}

namespace {

// The room lets its patient go: no occupant, and its doors close.
void GiveUpRoom(const std::shared_ptr<TMedvaleRoom>& room) {
    if (!room) return;
    room->SetOccupant(nullptr);
    room->WhenDoorsClosed([] {});
}

}  // namespace

void TMedvalePatient::LeaveRoom() {
    GiveUpRoom(GetRoom());
    if (currentRequest && !currentRequest->IsFinished()) currentRequest->Cancel();
    currentRequest.reset();
    TCustomer::LeaveRoom();
}

void TMedvalePatient::ReleaseRoom(Step next) {
    GiveUpRoom(GetRoom());
    room.reset();
    RunNext(next);
}

void TMedvalePatient::OpenRoomDoors(Step next) {
    RoomPtr own = GetRoom();
    if (own && !own->AreDoorsOpen()) {
        LogPatientMessage(0, this, "Openning doors.");
        own->WhenDoorsOpen(
            WeakStep([next](const PatientPtr& self) { self->OpenRoomDoors(next); }, GetSelfAsPatient()));
        return;
    }
    LogPatientMessage(0, this, "Room doors are open.");
    RunNext(next);
}

void TMedvalePatient::CloseRoomDoors(Step next) {
    RoomPtr own = GetRoom();
    if (own && !own->AreDoorsClosed()) {
        LogPatientMessage(0, this, "Closing doors.");
        own->WhenDoorsClosed(
            WeakStep([next](const PatientPtr& self) { self->CloseRoomDoors(next); }, GetSelfAsPatient()));
        return;
    }
    LogPatientMessage(0, this, "Room doors are closed.");
    RunNext(next);
}

// ----------------------------------------------------------------- helpers

void TMedvalePatient::RecallCharacter(std::shared_ptr<TCharacter> character, NodePtr node, Step next) {
    LogPatientMessage(0, this, "Recalling character \"%s\"", ClipName(character.get()).c_str());
    // A missing node or a walk that cannot be made is reported by the step
    // helper, and the journey goes on.
    MoveCharacterTo(character, node, std::move(next));
}

void TMedvalePatient::ReleaseCharacter(std::shared_ptr<TCharacter> character, Step next) {
    LogPatientMessage(0, this, "Releasing character \"%s\"", ClipName(character.get()).c_str());
    if (paramedic && paramedic == character) {
        paramedic->SetPatient(nullptr);
        paramedic->SetCarryingPatient(false);
        paramedic.reset();
    }
    if (auto medic = AsParamedic(character)) {
        medic->SetPatient(nullptr);
        medic->SetCarryingPatient(false);
    }
    if (character) character->SetReserved(false);
    RunNext(next);
}

void TMedvalePatient::ReparentCharacter(std::shared_ptr<TCharacter> character, ClipPtr newParent, Step next) {
    ClipPtr clip = character ? character->GetClip() : nullptr;
    if (clip && newParent && clip->GetParent() != newParent) {
        const Lark::LarkVector2 at = clip->GetWorldPosition();
        if (ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
        newParent->AddChild(clip);
        clip->SetWorldPosition(at.x, at.y);
    }
    RunNext(next);
}

// ----------------------------------------------------------- surgery room

void TMedvalePatient::EnterSurgeryRoom(std::shared_ptr<TCharacter> character, Step next) {
    LogPatientMessage(0, this, "Entering the surgery room");
    std::shared_ptr<TMedvale> level = GetLevel();
    if (std::shared_ptr<TMedvaleSurgeryRoom> surgery = level ? level->GetSurgeryRoom() : nullptr) {
        if (auto medic = AsParamedic(character)) medic->SetCarryingPatient(false);
        surgery->SetOccupant(GetSelf());
        const std::shared_ptr<TPatience>& hearts = GetPatience();
        if (const ClipPtr& place = surgery->GetHealthPlace(); place && hearts) {
            hearts->AttachTo(place);
            const Lark::LarkVector2 at = place->GetWorldPosition();
            hearts->SetPosition(at.x, at.y);
        }
    }
    RunNext(next);
}

void TMedvalePatient::LeaveSurgeryRoom(std::shared_ptr<TCharacter> character, Step next) {
    LogPatientMessage(0, this, "Leaving the surgery room");
    std::shared_ptr<TMedvale> level = GetLevel();
    if (std::shared_ptr<TMedvaleSurgeryRoom> surgery = level ? level->GetSurgeryRoom() : nullptr) {
        if (const std::shared_ptr<TPatience>& hearts = GetPatience()) {
            hearts->Detach();
            if (const ClipPtr& heartsClip = hearts->GetClip()) heartsClip->SetPosition(heartsHomeX, heartsHomeY);
        }
        auto medic = AsParamedic(character);
        if (medic) medic->SetCarryingPatient(true);
        surgery->SetOccupant(nullptr);
        if (medic) medic->SetPatient(GetSelf());
    }
    RunNext(next);
}

void TMedvalePatient::CloseSurgeryRoom(Step next) {
    std::shared_ptr<TMedvale> level = GetLevel();
    std::shared_ptr<TMedvaleSurgeryRoom> surgery = level ? level->GetSurgeryRoom() : nullptr;
    if (surgery && !surgery->AreDoorsClosed()) {
        LogPatientMessage(0, this, "Closing surgery room");
        surgery->WhenDoorsClosed(
            WeakStep([next](const PatientPtr& self) { self->CloseSurgeryRoom(next); }, GetSelfAsPatient()));
        return;
    }
    RunNext(next);
}

void TMedvalePatient::OpenSurgeryRoom(Step next) {
    std::shared_ptr<TMedvale> level = GetLevel();
    std::shared_ptr<TMedvaleSurgeryRoom> surgery = level ? level->GetSurgeryRoom() : nullptr;
    if (surgery && !surgery->AreDoorsOpen()) {
        LogPatientMessage(0, this, "Opening surgery room");
        surgery->WhenDoorsOpen(
            WeakStep([next](const PatientPtr& self) { self->OpenSurgeryRoom(next); }, GetSelfAsPatient()));
        return;
    }
    RunNext(next);
}

void TMedvalePatient::StartSurgery(Step next) {
    std::shared_ptr<TMedvale> level = GetLevel();
    if (std::shared_ptr<TMedvaleSurgeryRoom> surgery = level ? level->GetSurgeryRoom() : nullptr)
        surgery->StartSurgery();
    RunNext(next);
}

void TMedvalePatient::HideSurgeryProgress(Step next) {
    std::shared_ptr<TMedvale> level = GetLevel();
    if (std::shared_ptr<TMedvaleSurgeryRoom> surgery = level ? level->GetSurgeryRoom() : nullptr)
        surgery->HideSurgeryBar();
    RunNext(next);
}

// ---------------------------------------------------------------- journeys

namespace {

// Cancels the patient's current request of that item at its next update,
// after the caller has raised it: a call that cannot be made lets the
// request list go on. A patient still marked as calling goes back to its
// room state first, so that the cancellation raises the next request.
void CancelRequestLater(const TMedvalePatient::PatientPtr& patient, int itemId) {
    std::weak_ptr<TMedvalePatient> weak = patient;
    patient->CallLater(0.0f, [weak, itemId] {
        TMedvalePatient::PatientPtr self = weak.lock();
        if (!self) return;
        if (self->GetState() == kPatientCalledToSurgery || self->GetState() == kPatientVisitorCalled)
            self->SetState(kPatientInRoom);
        const TMedvalePatient::RequestPtr request = self->GetCurrentRequest();
        if (request && !request->IsFinished() && request->GetItem() && request->GetItem()->GetItemId() == itemId)
            request->Cancel();
    });
}

}  // namespace

void TMedvalePatient::MoveToRoom() {
    TCustomer::MoveToRoom();
    SetRequestVisible(currentRequest, true);
    TransportToRoom(nullptr);
}

void TMedvalePatient::TransportToRoom(std::shared_ptr<TMedvaleParamedic> medic) {
    // A patient that left the reception while its job waited (out of
    // patience) is fetched by nobody; the paramedic stays free.
    if (medic && state != kPatientAtReception) return;
    PatientPtr self = GetSelfAsPatient();
    RoomPtr own = GetRoom();
    std::shared_ptr<TReceptionSlot> slot = GetReceptionSlot();
    const NodeList medics = FindLevelNodes("Paramedic");
    const NodeList defs = own && own->GetClip() ? FindLevelNodes(own->GetClip()->GetName() + "Def") : NodeList();
    // The floors come from the first Def node and the waiting place; every
    // Def node of a room stands on its floor.
    const std::string roomFloor = defs.empty() ? std::string() : FloorPrefix(defs.front());
    const std::string receptionFloor = slot && slot->placeNode ? FloorPrefix(slot->placeNode) : std::string();
    const NodeList receptionMedics = NodesOnFloor(medics, receptionFloor);
    const NodeList roomMedics = NodesOnFloor(medics, roomFloor);
    NeededNodes needed;
    needed.NeedPart("a room", own != nullptr);
    needed.NeedPart("a reception waiting place", slot && slot->placeNode && slot->waitNode);
    if (own) needed.Need("\"" + own->GetClip()->GetName() + "Def\" nodes", defs);
    if (slot && slot->placeNode) needed.Need("a \"Paramedic\" node on " + receptionFloor, receptionMedics);
    if (!defs.empty()) needed.Need("a \"Paramedic\" node on " + roomFloor, roomMedics);
    if (!needed.Complete(*this, "transport to the room")) {
        // The patient stays where it waits, and the player may drop it on
        // a room again.
        if (own && own->GetOccupant() == GetSelf()) own->SetOccupant(nullptr);
        AssignRoom(nullptr);
        SetRequestVisible(currentRequest, false);
        SetState(kPatientAtReception);
        return;
    }
    if (!medic) {
        LogPatientMessage(0, this, "Transporting patient to room");
        if (std::shared_ptr<TMedvale> level = GetLevel())
            level->QueueParamedicJob([self](std::shared_ptr<TMedvaleParamedic> taken) { self->TransportToRoom(taken); });
        return;
    }
    medic->SetReserved(true);
    PickRandomNode(defs);  // the room floor's draw
    medic->SetPatient(self);
    transported = true;

    // The chain, built from its last step back to its first.
    Step inRoom = WeakStep([](const PatientPtr& patient) {
        RunBoth([&] { patient->SetState(kPatientInRoom); }, [&] { patient->RaiseNextRequest(); });
    }, self);
    Step release = WeakStep([inRoom](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->ReleaseCharacter(carrier, inRoom);
    }, self, medic);
    const NodePtr back = PickRandomNode(roomMedics);
    Step recall = WeakStep([back, release](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->RecallCharacter(carrier, back, release);
    }, self, medic);
    Step complete = WeakStep([recall](const PatientPtr& patient) { patient->CompleteRequest(recall); }, self);
    Step enter = WeakStep([complete](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->EnterRoom(carrier, complete);
    }, self, medic);
    Step open = WeakStep([enter](const PatientPtr& patient) { patient->OpenRoomDoors(enter); }, self);
    const NodePtr door = PickRandomNode(defs);
    Step toRoom = MoveStep(self, medic, door, open);
    Step pick = WeakStep([toRoom](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->PickFromReception(carrier, toRoom);
    }, self, medic);
    const NodePtr wait = slot->waitNode;
    Step fetch = MoveStep(self, medic, wait, pick);
    Step delay = DelayStep(self, medic, fetch);
    Step standBy = PlaceStep(self, self, wait, delay);
    const NodePtr start = PickRandomNode(receptionMedics);
    PlaceCharacterAt(medic, start, standBy);
}

void TMedvalePatient::LeaveBuilding(std::shared_ptr<TMedvaleParamedic> medic) {
    PatientPtr self = GetSelfAsPatient();
    const bool attached = !medic && paramedic;
    RoomPtr own = GetRoom();
    std::shared_ptr<TReceptionSlot> slot = GetReceptionSlot();
    const NodeList entrances = FindLevelNodes("Entrance");
    const NodeList medics = FindLevelNodes("Paramedic");
    const NodeList defs = own && own->GetClip() ? FindLevelNodes(own->GetClip()->GetName() + "Def") : NodeList();
    const NodeList groundMedics = NodesOnFloor(medics, "Floor00");
    const std::string roomFloor = defs.empty() ? std::string() : FloorPrefix(defs.front());
    const NodeList roomMedics = roomFloor.empty() ? medics : NodesOnFloor(medics, roomFloor);

    if (!medic) LogPatientMessage(0, this, "Leaving from medvale");
    if (!attached) {
        NeededNodes needed;
        needed.Need("an \"Entrance\" node", entrances);
        if (own) {
            needed.Need("\"" + own->GetClip()->GetName() + "Def\" nodes", defs);
            if (!defs.empty()) needed.Need("a \"Paramedic\" node on " + roomFloor, roomMedics);
        } else {
            needed.NeedPart("a reception waiting place", slot && slot->placeNode);
            needed.Need("a \"Paramedic\" node on Floor00", groundMedics);
        }
        if (!needed.Complete(*this, "way out")) {
            // Nobody is asked to come: the patient leaves by itself.
            if (own) {
                if (currentRequest) own->HideRequest(currentRequest);
                CompleteRequest([this] {
                    ExitRoom(nullptr, [this] {
                        RaiseLaundryOutRequest();
                        SetAnimationState(kAnimNone, kAnimNone);
                        leavingJourney = false;
                    });
                });
            } else {
                WhenReleased(WeakStep([](const PatientPtr& patient) {
                    patient->ShowLeftOnce();
                    patient->LeaveRoom();
                    patient->SetAnimationState(kAnimNone, kAnimNone);
                    patient->leavingJourney = false;
                }, self));
            }
            return;
        }
        if (!medic) {
            if (std::shared_ptr<TMedvale> level = GetLevel())
                level->QueueParamedicJob([self](std::shared_ptr<TMedvaleParamedic> taken) { self->LeaveBuilding(taken); });
            return;
        }
        medic->SetReserved(true);
    } else {
        // Already in the wheelchair.
        medic = paramedic;
        ShowLeftOnce();
    }
    medic->SetPatient(self);
    const NodePtr entrance = PickRandomNode(entrances);
    const NodePtr door = PickRandomNode(defs);
    const NodePtr groundStart = PickRandomNode(groundMedics);
    const NodePtr roomStart = PickRandomNode(roomMedics);
    // Releasing the paramedic ends the journey (and the wheelchair ride).
    Step release = WeakStep([](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->ReleaseCharacter(carrier, [&] { patient->leavingJourney = false; });
    }, self, medic);

    if (attached) {
        std::shared_ptr<JoinCall> join =
            JoinCall::Create(WeakStep([](const PatientPtr& patient) { patient->LeaveRoom(); }, self));
        requeueGuard = true;
        if (heldRequest) {
            heldRequest->SetOnCancelled([](std::shared_ptr<TRequest>) {});
            heldRequest->Cancel();
            heldRequest.reset();
        }
        if (currentRequest) {
            Step second = join->WrapSecond(nullptr);
            Step releaseRoom = WeakStep([second](const PatientPtr& patient) { patient->ReleaseRoom(second); }, self);
            currentRequest->SetOnCompleted([releaseRoom](std::shared_ptr<TRequest>) { releaseRoom(); });
        }
        DismissPet();
        Step first = join->WrapFirst(release);
        if (entrance)
            MoveCharacterTo(medic, entrance, first);
        else
            first();
        requeueGuard = false;
        return;
    }
    if (own) {
        if (currentRequest) own->HideRequest(currentRequest);
        Step out = WeakStep([entrance, release](const PatientPtr& patient, const MedicPtr& carrier) {
            RunBoth([&] { patient->RaiseLaundryOutRequest(); },
                    [&] { patient->MoveCharacterTo(carrier, entrance, release); });
        }, self, medic);
        Step exit = WeakStep([out](const PatientPtr& patient, const MedicPtr& carrier) {
            patient->ExitRoom(carrier, out);
        }, self, medic);
        Step open = WeakStep([exit](const PatientPtr& patient) { patient->OpenRoomDoors(exit); }, self);
        Step toRoom = MoveStep(self, medic, door, open);
        Step delay = DelayStep(self, medic, toRoom);
        Step place = PlaceStep(self, medic, roomStart, delay);
        CompleteRequest(place);
        return;
    }
    const NodePtr seat = slot->placeNode;
    Step releaseAndLeave = WeakStep([](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->ReleaseCharacter(carrier, [&] {
            patient->leavingJourney = false;
            patient->LeaveRoom();
        });
    }, self, medic);
    Step out = MoveStep(self, medic, entrance, releaseAndLeave);
    Step pick = WeakStep([out](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->PickFromReception(carrier, out);
    }, self, medic);
    Step fetch = MoveStep(self, medic, seat, pick);
    Step delay = DelayStep(self, medic, fetch);
    Step place = PlaceStep(self, medic, groundStart, delay);
    WhenReleased(place);
}

void TMedvalePatient::CallToSurgery(std::shared_ptr<TMedvaleParamedic> medic, std::shared_ptr<TMedvaleDoctor> doctor) {
    PatientPtr self = GetSelfAsPatient();
    RoomPtr own = GetRoom();
    std::shared_ptr<TMedvale> level = GetLevel();
    const NodeList medics = FindLevelNodes("Paramedic");
    const NodeList defs = own && own->GetClip() ? FindLevelNodes(own->GetClip()->GetName() + "Def") : NodeList();
    const NodeList surgeries = FindLevelNodes("Surgery");
    const NodeList doctorPlaces = FindLevelNodes("SurgeryVisitor");
    const std::string roomFloor = defs.empty() ? std::string() : FloorPrefix(defs.front());
    const std::string surgeryFloor = surgeries.empty() ? std::string() : FloorPrefix(surgeries.front());
    const NodeList roomMedics = NodesOnFloor(medics, roomFloor);
    const NodeList surgeryMedics = NodesOnFloor(medics, surgeryFloor);
    NeededNodes needed;
    needed.NeedPart("a room", own != nullptr);
    needed.NeedPart("a surgery room", level && level->GetSurgeryRoom());
    if (own) needed.Need("\"" + own->GetClip()->GetName() + "Def\" nodes", defs);
    needed.Need("a \"Surgery\" node", surgeries);
    needed.Need("a \"SurgeryVisitor\" node", doctorPlaces);
    if (!defs.empty()) needed.Need("a \"Paramedic\" node on " + roomFloor, roomMedics);
    if (!surgeries.empty()) needed.Need("a \"Paramedic\" node on " + surgeryFloor, surgeryMedics);
    if (!needed.Complete(*this, "surgery call")) {
        // Nobody stays reserved; the Surgery request is cancelled so the
        // list goes on.
        if (medic) ReleaseCharacter(medic, nullptr);
        if (doctor) doctor->SetReserved(false);
        if (medic || doctor) {
            if (state == kPatientCalledToSurgery) SetState(kPatientInRoom);
            if (currentRequest && !currentRequest->IsFinished()) currentRequest->Cancel();
        } else {
            CancelRequestLater(self, kItemSurgery);
        }
        return;
    }
    if (!medic) {
        SetState(kPatientCalledToSurgery);
        LogPatientMessage(0, this, "Calling patient to surgery");
        if (level)
            level->QueueParamedicJob(
                [self](std::shared_ptr<TMedvaleParamedic> taken) { self->CallToSurgery(taken, nullptr); });
        return;
    }
    medic->SetReserved(true);
    if (!doctor) {
        if (level)
            level->QueueDoctorJob(
                [self, medic](std::shared_ptr<TMedvaleDoctor> taken) { self->CallToSurgery(medic, taken); });
        return;
    }
    doctor->SetReserved(true);
    paramedic = medic;
    medic->SetPatient(self);

    PickRandomNode(defs);        // the room floor's draw
    PickRandomNode(surgeries);   // the surgery floor's draw
    const NodePtr door = PickRandomNode(defs);
    const NodePtr surgeryNode = PickRandomNode(surgeries);
    // The paramedic waits with the patient on the way back, clear of the
    // ward's click targets, while the room's laundry is still there.
    NodePtr wait = door;
    if (std::shared_ptr<Lark::Scene> scene = LevelScene(*this); scene && !scene->GetGraphs().empty())
        wait = SurgeryReturnWaitNode(scene->GetGraphs().front(), surgeryNode, door, scene->GetGroupMask(), roomMedics);
    std::shared_ptr<Lark::Scene> scene = LevelScene(*this);
    const ClipPtr interior = scene && scene->GetRoot() ? scene->GetRoot()->FindChild("SurgeryRoom.Interior") : nullptr;
    const ClipPtr doctorHome = doctor->GetClip() ? doctor->GetClip()->GetParent() : nullptr;

    // Join 1: the doctor has gone and the patient is back in its room.
    std::shared_ptr<JoinCall> backInRoom = JoinCall::Create(WeakStep([](const PatientPtr& patient) {
        RunBoth([&] { patient->SetState(kPatientInRoom); }, [&] { patient->CompleteRequest(nullptr); });
    }, self));
    // The paramedic's way back.
    const NodePtr medicRest = PickRandomNode(roomMedics);
    Step medicReleased = WeakStep([](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->ReleaseCharacter(carrier, nullptr);
    }, self, medic);
    Step medicDone = backInRoom->WrapSecond(
        WeakStep([medicRest, medicReleased](const PatientPtr& patient, const MedicPtr& carrier) {
            patient->RecallCharacter(carrier, medicRest, medicReleased);
        }, self, medic));
    Step enter = WeakStep([medicDone](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->EnterRoom(carrier, medicDone);
    }, self, medic);
    Step open = WeakStep([enter](const PatientPtr& patient) { patient->OpenRoomDoors(enter); }, self);
    Step toDoor = MoveStep(self, medic, door, open);
    Step laundry = WeakStep([toDoor](const PatientPtr& patient) { patient->WaitForLaundry(toDoor); }, self);
    Step toWait = MoveStep(self, medic, wait, laundry);
    Step wayBack = WeakStep([toWait](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->LeaveSurgeryRoom(carrier, toWait);
    }, self, medic);
    // The doctor's way out.
    Step doctorDone = backInRoom->WrapFirst(nullptr);
    Step releaseDoctor = WeakStep([doctorDone](const PatientPtr& patient, const DoctorPtr& surgeon) {
        patient->ReleaseCharacter(surgeon, doctorDone);
    }, self, doctor);
    // The doctor keeps to the surgery room: between operations he waits at
    // its door, not at a paramedics' post of its floor (on the ground floor
    // that is the reception, where he looked as if he had left his work).
    const NodePtr doctorLeaves = PickRandomNode(surgeries);
    Step recallDoctor = WeakStep([doctorLeaves, releaseDoctor](const PatientPtr& patient, const DoctorPtr& surgeon) {
        patient->RecallCharacter(surgeon, doctorLeaves, releaseDoctor);
    }, self, doctor);
    Step closeAfter = WeakStep([recallDoctor](const PatientPtr& patient) { patient->CloseSurgeryRoom(recallDoctor); },
                               self);
    Step doctorHomeClip = WeakStep([doctorHome, closeAfter](const PatientPtr& patient, const DoctorPtr& surgeon) {
        patient->ReparentCharacter(surgeon, doctorHome, closeAfter);
    }, self, doctor);
    Step doctorWayOut = MoveStep(self, doctor, doctorLeaves, doctorHomeClip);
    // Join 2: the doctor stands at its place and the paramedic has brought
    // the patient: the operation.
    Step bothOut = [doctorWayOut, wayBack] {
        doctorWayOut();
        wayBack();
    };
    Step reopen = WeakStep([bothOut](const PatientPtr& patient) { patient->OpenSurgeryRoom(bothOut); }, self);
    Step hideBar = WeakStep([reopen](const PatientPtr& patient) { patient->HideSurgeryProgress(reopen); }, self);
    const NodePtr fetchNode = PickRandomNode(surgeries);
    Step fetchPatient = MoveStep(self, medic, fetchNode, hideBar);
    Step operate = WeakStep([fetchPatient](const PatientPtr& patient, const DoctorPtr& surgeon) {
        patient->CallLater(surgeon->GetSurgeryDuration(), fetchPatient);
    }, self, doctor);
    Step start = WeakStep([operate](const PatientPtr& patient) { patient->StartSurgery(operate); }, self);
    std::shared_ptr<JoinCall> operation =
        JoinCall::Create(WeakStep([start](const PatientPtr& patient) { patient->CloseSurgeryRoom(start); }, self));
    // The paramedic's way out with the patient.
    const NodePtr medicWaits = PickRandomNode(surgeryMedics);
    Step standBy = MoveStep(self, medic, medicWaits, nullptr);
    Step medicArrived = operation->WrapSecond(WeakStep([standBy](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->EnterSurgeryRoom(carrier, standBy);
    }, self, medic));
    const NodePtr dropOff = PickRandomNode(surgeries);
    Step toSurgery = MoveStep(self, medic, dropOff, medicArrived);
    Step wheelOut = WeakStep([toSurgery](const PatientPtr& patient, const MedicPtr& carrier) {
        patient->ExitRoom(carrier, toSurgery);
    }, self, medic);
    Step outOfBed = WeakStep([wheelOut](const PatientPtr& patient) {
        RunBoth([&] { patient->RaiseLaundryRequest(); }, wheelOut);
    }, self);
    Step openRoom = WeakStep([outOfBed](const PatientPtr& patient) { patient->OpenRoomDoors(outOfBed); }, self);
    const NodePtr fetchDoor = PickRandomNode(defs);
    Step toRoom = MoveStep(self, medic, fetchDoor, openRoom);
    Step medicDelay = DelayStep(self, medic, toRoom);
    const NodePtr medicStart = PickRandomNode(roomMedics);
    Step medicWayOut = PlaceStep(self, medic, medicStart, medicDelay);
    // The doctor's way in.
    Step doctorArrived = operation->WrapFirst(nullptr);
    const NodePtr doctorPlace = PickRandomNode(doctorPlaces);
    Step toPlace = MoveStep(self, doctor, doctorPlace, doctorArrived);
    Step inside = WeakStep([interior, toPlace](const PatientPtr& patient, const DoctorPtr& surgeon) {
        patient->ReparentCharacter(surgeon, interior, toPlace);
    }, self, doctor);
    Step openSurgery = WeakStep([inside](const PatientPtr& patient) { patient->OpenSurgeryRoom(inside); }, self);
    const NodePtr doctorEnters = PickRandomNode(surgeries);
    Step toSurgeryDoor = MoveStep(self, doctor, doctorEnters, openSurgery);
    // He walks to the door from where he waits; only a doctor who has
    // never worked yet is first put there.
    if (doctor->GetCurrentNode())
        toSurgeryDoor();
    else
        PlaceCharacterAt(doctor, doctorEnters, toSurgeryDoor);
    medicWayOut();
}

bool TMedvalePatient::CallVisitor(std::shared_ptr<TMedvaleVisitor> visitor) {
    PatientPtr self = GetSelfAsPatient();
    RoomPtr own = GetRoom();
    const std::string roomName = own && own->GetClip() ? own->GetClip()->GetName() : std::string();
    const NodeList entrances = FindLevelNodes("Entrance");
    const NodeList defs = own ? FindLevelNodes(roomName + "Def") : NodeList();
    const NodeList places = own ? FindLevelNodes(roomName + "Visitor") : NodeList();
    NeededNodes needed;
    needed.NeedPart("a room", own != nullptr);
    needed.Need("an \"Entrance\" node", entrances);
    if (own) {
        needed.Need("\"" + roomName + "Def\" nodes", defs);
        needed.Need("\"" + roomName + "Visitor\" nodes", places);
    }
    if (!visitor) {
        LogPatientMessage(0, this, "Calling for visitor");
        if (!needed.Complete(*this, "visitor call")) {
            // The Visitor request is raised and then cancelled, so the list
            // goes on instead of calling again forever.
            CancelRequestLater(self, kItemVisitor);
            return true;
        }
        std::shared_ptr<TMedvale> level = GetLevel();
        const bool found =
            level && level->ClaimFreeVisitor([self](std::shared_ptr<TMedvaleVisitor> v) { return self->CallVisitor(v); });
        if (!found) return false;
        SetState(kPatientVisitorCalled);
        return true;
    }
    visitor->SetReserved(true);
    if (!needed.Complete(*this, "visit")) {
        ReleaseCharacter(visitor, nullptr);
        CancelRequestLater(self, kItemVisitor);
        return false;
    }
    const ClipPtr visitorHome = visitor->GetClip() ? visitor->GetClip()->GetParent() : nullptr;
    const ClipPtr visitorPlace = own->GetVisitorPlace();
    const float visit = 4.0f + 8.0f * static_cast<float>(LarkRand()) / 32766.0f;

    // The way out, run when the Visitor request is served (or the patient
    // leaves in its extra time). Only a patient still being visited goes
    // back to its room state and has its Visitor request completed.
    Step backToRoom = WeakStep([](const PatientPtr& patient) {
        if (patient->GetState() != kPatientVisitorCalled) return;
        RunBoth([&] { patient->SetState(kPatientInRoom); },
                [&] { patient->CompleteRequestOfItem(kItemVisitor, nullptr); });
    }, self);
    Step release = WeakStep([backToRoom](const PatientPtr& patient, const VisitorPtr& guest) {
        patient->ReleaseCharacter(guest, backToRoom);
    }, self, visitor);
    const NodePtr exitNode = PickRandomNode(entrances);
    Step recall = WeakStep([exitNode, release](const PatientPtr& patient, const VisitorPtr& guest) {
        patient->RecallCharacter(guest, exitNode, release);
    }, self, visitor);
    Step homeClip = WeakStep([visitorHome, recall](const PatientPtr& patient, const VisitorPtr& guest) {
        patient->ReparentCharacter(guest, visitorHome, recall);
    }, self, visitor);
    const NodePtr leaveFrom = PickRandomNode(places);
    Step toBedside = MoveStep(self, visitor, leaveFrom, homeClip);
    Step wayOut = WeakStep([toBedside](const PatientPtr& patient) { patient->OpenRoomDoors(toBedside); }, self);
    // The way in.
    Step timer = WeakStep([visit](const PatientPtr& patient) { patient->StartVisitTimer(visit, nullptr); }, self);
    Step close = WeakStep([timer](const PatientPtr& patient) { patient->CloseRoomDoors(timer); }, self);
    const NodePtr seat = PickRandomNode(places);
    Step toSeat = MoveStep(self, visitor, seat, close);
    Step inRoom = WeakStep([visitorPlace, toSeat](const PatientPtr& patient, const VisitorPtr& guest) {
        patient->ReparentCharacter(guest, visitorPlace, toSeat);
    }, self, visitor);
    const NodePtr door = PickRandomNode(defs);
    Step toDoor = MoveStep(self, visitor, door, inRoom);
    const NodePtr arrival = PickRandomNode(entrances);
    pendingCompletion = wayOut;
    PlaceCharacterAt(visitor, arrival, toDoor);
    return false;
}
