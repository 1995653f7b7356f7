// The player's queue of nurse actions: a click on a room, an item source or
// a character becomes an action (walk to a node, then do something there)
// with a numbered marker near the place clicked (a character's markers go
// with the character). The playing frame starts the front action whenever
// the nurse is free; a click on a marker cancels or restores its action, the
// right button clears the queue.
//
// Every action has an identity. The nurse's arrival carries the identity of
// the action she set out for, and the arrival finishes the queue's front
// action only while that is still the same action: an arrival for an action
// that was cleared meanwhile (the right button, ClearActions) neither runs
// nor removes an action queued after the clearing.

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/Tutorial.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/menus/Button.h"
#include "game/world/MedvaleRoom.h"

namespace {

constexpr size_t kMostActions = 20;
constexpr size_t kMostTutorialActions = 1;
// Markers of one anchor shown at once; the last one shown carries the
// number of the group's last action.
constexpr int kShownMarkers = 4;
constexpr float kRightMargin = 5.0f;
// A marker stands at least this far from every click target but its own,
// so that it reads as its own target's task.
constexpr float kMarkerClearance = 8.0f;
// A queue number of two digits stands this much smaller than one of one
// digit, so that it fits the marker's disc clear of the tick at its corner.
constexpr float kTwoDigitNumberScale = 0.8f;

// "RoomNNDef": the room number NN, or -1 when the name has another form
// (digits that are not digits give -2: the room form naming no room).
int RoomNumberOfTarget(const std::string& name) {
    if (name.size() != 9 || name.compare(0, 4, "Room") != 0 || name.compare(6, 3, "Def") != 0) return -1;
    const char tens = name[4];
    const char ones = name[5];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -2;
    return (tens - '0') * 10 + (ones - '0');
}


std::string StandNodeIdOf(const std::shared_ptr<TMedvaleRoom>& room) {
    if (!room) return {};
    if (std::shared_ptr<Lark::TGraphNode> node = room->GetDefNode()) return node->id;
    return {};
}

std::shared_ptr<Lark::TImageExRenderable> MarkerImage(const Lark::ClipPtr& marker, const char* child) {
    Lark::ClipPtr clip = marker ? marker->FindChild(child) : nullptr;
    return clip ? std::dynamic_pointer_cast<Lark::TImageExRenderable>(clip->GetContent()) : nullptr;
}

// The size of the marker's "Background" picture ((0, 0) without one).
void MarkerSize(const Lark::ClipPtr& marker, float& width, float& height) {
    width = height = 0.0f;
    if (std::shared_ptr<Lark::TImageExRenderable> background = MarkerImage(marker, "Background")) {
        width = static_cast<float>(background->GetImageWidth());
        height = static_cast<float>(background->GetImageHeight());
    }
}

// A screen rectangle.
struct MarkerBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool Overlaps(const MarkerBox& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool Holds(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
    MarkerBox United(const MarkerBox& other) const {
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
    MarkerBox Moved(float x, float y) const { return {left + x, top + y, right + x, bottom + y}; }
    MarkerBox Grown(float by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// The box a clip's picture is drawn in (the picture centred on the clip's
// world transform); false without a picture.
bool DrawnPictureBox(const Lark::ClipPtr& clip, MarkerBox& box) {
    auto image = std::dynamic_pointer_cast<Lark::TImageExRenderable>(clip ? clip->GetContent() : nullptr);
    if (!image) return false;
    const float halfWidth = static_cast<float>(image->GetImageWidth()) * 0.5f;
    const float halfHeight = static_cast<float>(image->GetImageHeight()) * 0.5f;
    if (halfWidth <= 0.0f || halfHeight <= 0.0f) return false;
    const Lark::LarkMatrix3 world = clip->GetWorldTransform();
    const Lark::LarkVector2 corners[] = {
        world.TransformPoint(-halfWidth, -halfHeight), world.TransformPoint(halfWidth, -halfHeight),
        world.TransformPoint(-halfWidth, halfHeight), world.TransformPoint(halfWidth, halfHeight)};
    box = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Lark::LarkVector2& corner : corners) box = box.United({corner.x, corner.y, corner.x, corner.y});
    return true;
}

// Where a marker shows, from its origin: the click rectangle (the
// "Background" picture's size from the origin) and every picture it may
// draw (the tick, the cross), wherever the template puts them.
MarkerBox MarkerDrawnBox(const Lark::ClipPtr& marker, float width, float height) {
    MarkerBox box{0.0f, 0.0f, width, height};
    if (!marker) return box;
    const Lark::LarkVector2 origin = marker->GetWorldPosition();
    std::vector<Lark::ClipPtr> stack(marker->GetChildren().begin(), marker->GetChildren().end());
    while (!stack.empty()) {
        const Lark::ClipPtr clip = stack.back();
        stack.pop_back();
        if (!clip) continue;
        MarkerBox picture;
        if (DrawnPictureBox(clip, picture)) box = box.United(picture.Moved(-origin.x, -origin.y));
        stack.insert(stack.end(), clip->GetChildren().begin(), clip->GetChildren().end());
    }
    return box;
}

// The areas of the level screen's shown buttons: every room and item
// source the player clicks, and the level's own buttons; an item source's
// picture counts where it reaches beyond its button.
std::vector<MarkerBox> ClickTargetBoxes(const std::shared_ptr<TGameBase>& screen) {
    std::vector<MarkerBox> boxes;
    if (!screen) return boxes;
    for (const std::shared_ptr<TButton>& button : screen->GetButtons()) {
        const Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
        const auto& widget = button ? button->GetWidget() : nullptr;
        if (!clip || !widget || !widget->IsVisible()) continue;
        const Lark::LarkVector2 centre = clip->GetWorldPosition() + button->alignOffset;
        const float halfWidth = static_cast<float>(widget->width) * 0.5f;
        const float halfHeight = static_cast<float>(widget->height) * 0.5f;
        MarkerBox box{centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight};
        MarkerBox picture;
        if (DrawnPictureBox(clip->FindChild("Picture"), picture)) box = box.United(picture);
        boxes.push_back(box);
    }
    return boxes;
}

// The box of a character's hit parts on the screen (each part's picture
// stands centred on its point, above it); false without any.
bool CharacterHitBox(const TCharacter& character, MarkerBox& box) {
    const Lark::ClipPtr clip = character.GetClip();
    if (!clip || !clip->IsVisible()) return false;
    const Lark::LarkVector2 origin = clip->GetWorldPosition();
    bool any = false;
    for (const std::shared_ptr<THitMap>& part : character.GetHitMap()) {
        if (!part || part->width <= 0 || part->height <= 0) continue;
        const float left = origin.x + part->offsetX - static_cast<float>(part->width / 2);
        const float bottom = origin.y + part->offsetY;
        const MarkerBox partBox{left, bottom - static_cast<float>(part->height), left + static_cast<float>(part->width),
                                bottom};
        box = any ? box.United(partBox) : partBox;
        any = true;
    }
    return any;
}

// The characters a click reaches where they stand: the patients waiting at
// the reception (not the one the player drags), the restless patients and
// the intruders standing still.
void AddCharacterTargetBoxes(const std::vector<std::shared_ptr<TMedvalePatient>>& patients,
                             const std::vector<std::shared_ptr<TMedvaleIntruder>>& intruders,
                             const std::shared_ptr<TMedvalePatient>& dragged, std::vector<MarkerBox>& boxes) {
    MarkerBox box;
    for (const std::shared_ptr<TMedvalePatient>& patient : patients) {
        if (!patient || patient == dragged || patient->IsWalking() || patient->IsBeingTransported()) continue;
        const bool waiting = patient->GetState() == kPatientAtReception && !patient->GetRoom();
        if ((waiting || patient->GetGrabLink()) && CharacterHitBox(*patient, box)) boxes.push_back(box);
    }
    for (const std::shared_ptr<TMedvaleIntruder>& intruder : intruders)
        if (intruder && !intruder->IsWalking() && intruder->GetTarget() && CharacterHitBox(*intruder, box))
            boxes.push_back(box);
}

// Where the clip of the character whose task it is stands, while the
// character's figure is drawn (its clip and every clip above it shown, up
// to the scene's root); nothing for another task.
std::optional<Lark::LarkVector2> OwnerDrawnAt(const PlayerAction& action, const Lark::ClipPtr& root) {
    const std::shared_ptr<TCharacter> owner = action.character.lock();
    const Lark::ClipPtr figure = owner ? owner->GetClip() : nullptr;
    if (!figure) return std::nullopt;
    for (Lark::ClipPtr clip = figure; clip;) {
        if (!clip->IsVisible()) return std::nullopt;
        Lark::ClipPtr parent = clip->GetParent();
        if (!parent && root && clip != root) return std::nullopt;
        clip = parent;
    }
    return figure->GetWorldPosition();
}

}  // namespace

// ------------------------------------------------------------ queueing

bool TMedvaleImpl::IsTutorialStepShowing() const {
    return tutorial && tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden();
}

// Target names and their arrival actions:
//   "RoomNNDef" naming a room         ServeRoom (the paired room while the
//                                     room's patient waits as a partner)
//   "PatientAt" + node name           GiveFirstAidKit (the dragged patient)
//   "IntruderAt" + node name          SendIntruderAway (the held intruder)
//   "AdhdAt" + node name              ReturnAdhdPatient (the held patient)
//   the item sources' "...Def" names  the fetch, wash, trash and repair
// A room-form name naming no room of the level walks the nurse there and
// does nothing else.
void TMedvaleImpl::QueueAction(const std::string& name, std::weak_ptr<TButton> anchor,
                               const Lark::LarkVector2* markerOffset) {
    QueueAction(name, std::move(anchor), markerOffset, nullptr);
}

void TMedvaleImpl::QueueAction(const std::string& name, std::weak_ptr<TButton> anchor,
                               const Lark::LarkVector2* markerOffset, const std::shared_ptr<TCharacter>& character) {
    if (ToggleActionMarkerAt()) return;

    const int roomNumber = RoomNumberOfTarget(name);
    std::shared_ptr<TMedvaleRoom> room;
    if (roomNumber >= 0) {
        auto found = rooms.find(roomNumber);
        if (found != rooms.end()) room = found->second;
    }
    if (IsTutorialStepShowing()) {
        const std::string step = tutorial->GetCurrentStepName();
        bool passes = false;
        if (room) {
            std::shared_ptr<TMedvaleRoom> paired = room->GetPairedRoom();
            passes = StandNodeIdOf(room) == step || (paired && StandNodeIdOf(paired) == step);
        } else {
            passes = name == step || step == kCancelStepPrefix + name ||
                     (step.ends_with("At") && name.starts_with(step));
        }
        if (!passes) return;
    }

    std::shared_ptr<Lark::TGraphNode> target = FindGraphNodeById(name);
    const size_t limit = tutorial && tutorial->HasCurrentStep() ? kMostTutorialActions : kMostActions;
    if (playerActions.size() >= limit) return;

    std::string targetName = name;
    std::function<void()> arrival;
    if (roomNumber != -1) {
        if (room) {
            auto occupant = std::dynamic_pointer_cast<TMedvalePatient>(room->GetOccupant());
            std::shared_ptr<TMedvaleRoom> paired = room->GetPairedRoom();
            if (occupant && occupant->GetState() == kPatientPartner && paired) {
                // The heart asks for nothing: the nurse serves the partner.
                ShowHeartSign(room);
                room = paired;
                target = paired->GetDefNode();
                targetName = target ? target->id : std::string();
            }
            arrival = [this, room] { ServeRoom(room); };
        }
    } else if (name.starts_with("PatientAt")) {
        target = FindGraphNodeByName(name.substr(9));
        arrival = [this, patient = draggedPatient] { GiveFirstAidKit(patient); };
    } else if (name.starts_with("IntruderAt")) {
        target = FindGraphNodeByName(name.substr(10));
        arrival = [this, intruder = heldIntruder] { SendIntruderAway(intruder); };
    } else if (name.starts_with("AdhdAt")) {
        target = FindGraphNodeByName(name.substr(6));
        arrival = [this, patient = heldAdhdPatient] { ReturnAdhdPatient(patient); };
    } else {
        static const std::map<std::string, void (TMedvaleImpl::*)()> kSources = {
            {"LaundryDef", &TMedvaleImpl::WashLaundry},
            {"SyringeDef", &TMedvaleImpl::FetchSyringe},
            {"ClothesDef", &TMedvaleImpl::FetchClothes},
            {"PharmacyDef", &TMedvaleImpl::FetchMedicine},
            {"ChartDef", &TMedvaleImpl::FetchChart},
            {"FlowerBasketDef", &TMedvaleImpl::FetchFlowers},
            {"TrashDef", &TMedvaleImpl::EmptyCart},
            {"AirConditionerDef", &TMedvaleImpl::RepairAirConditioner},
            {"PillsDef", &TMedvaleImpl::FetchPills},
            {"FirstAidKitDef", &TMedvaleImpl::FetchFirstAidKit},
            {"MopDef", &TMedvaleImpl::FetchMop},
            {"IceCreamDef", &TMedvaleImpl::FetchIceCream},
        };
        auto source = kSources.find(name);
        if (source == kSources.end()) return;
        arrival = [this, action = source->second] { (this->*action)(); };
    }
    if (!target) return;

    PlayerAction action;
    action.id = nextActionId++;
    action.targetName = targetName;
    action.marker = MakeActionMarker();
    action.anchor = anchor;
    action.markerOffset = markerOffset ? *markerOffset : Lark::LarkVector2{0.0f, 0.0f};
    if (character) {
        action.markerBox = {character->GetHitWidth(), character->GetHitHeight()};
        action.character = character;
        if (Lark::ClipPtr clip = character->GetClip()) action.characterAt = clip->GetWorldPosition();
    }
    std::weak_ptr<TMedvale> weak = GetSelf();
    action.start = [weak, id = action.id, target, arrival] {
        if (std::shared_ptr<TMedvale> level = weak.lock())
            static_cast<TMedvaleImpl&>(*level).StartAction(id, target, arrival);
    };
    if (std::shared_ptr<TGameBase> owner = screen.lock()) owner->PlaySound("SOUND_M_ADD_TASK");
    playerActions.push_back(std::move(action));
    LayoutActionMarkers();
}

std::shared_ptr<Lark::ClipBase> TMedvaleImpl::MakeActionMarker() {
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    Lark::ClipPtr queue = root ? root->FindChild("RequestQueue") : nullptr;
    Lark::ClipPtr source = scene ? scene->FindClip("_library.RequestQueueTemplate") : nullptr;
    std::string missing;
    if (!queue) {
        missing = "\"RequestQueue\"";
    } else if (!source) {
        missing = "\"_library.RequestQueueTemplate\"";
    } else {
        for (const char* part : {"Background", "Checked", "Canceled"})
            if (!MarkerImage(source, part)) {
                missing = std::string("the picture \"_library.RequestQueueTemplate.") + part + "\"";
                break;
            }
    }
    if (!missing.empty()) {
        if (!markerProblemReported)
            Lark::ReportDataProblem("the player's actions show no markers: the level has no %s", missing.c_str());
        markerProblemReported = true;
        return nullptr;
    }
    Lark::ClipPtr marker = queue->AddChildCopy(source);
    if (marker) marker->SetName(marker->GetName() + std::to_string(++markerSerial));
    return marker;
}

// ------------------------------------------------------------ running

void TMedvaleImpl::StartAction(unsigned long id, const std::shared_ptr<Lark::TGraphNode>& target,
                               const std::function<void()>& arrival) {
    if (!nurse) return;
    std::weak_ptr<TMedvale> weak = GetSelf();
    const bool walks = nurse->WalkTo(target, [weak, id, arrival] {
        if (std::shared_ptr<TMedvale> level = weak.lock())
            static_cast<TMedvaleImpl&>(*level).ArriveForAction(id, arrival);
    });
    if (walks) return;
    // She would stand before the action for ever: it goes without its
    // arrival action.
    if (target && unreachableTargets.insert(target->name).second)
        Lark::ReportDataProblem("the nurse finds no way to the node \"%s\"; the player's action there is dropped",
                                target->name.c_str());
    ArriveForAction(id, {});
}

void TMedvaleImpl::ArriveForAction(unsigned long id, const std::function<void()>& arrival) {
    if (playerActions.empty() || playerActions.front().id != id) return;
    FinishFrontAction(arrival);
}

void TMedvaleImpl::FinishFrontAction(std::function<void()> arrivalAction) {
    if (playerActions.empty()) return;
    PlayerAction& front = playerActions.front();
    if (front.marker)
        if (Lark::ClipPtr parent = front.marker->GetParent()) parent->RemoveChild(front.marker);
    const bool cancelled = front.cancelled;
    playerActions.pop_front();
    LayoutActionMarkers();
    if (!cancelled && arrivalAction) arrivalAction();
}

void TMedvaleImpl::CancelAllActions() {
    if (nurse) {
        nurse->SetAnimationState(kAnimDeny, kAnimIdle);
        nurse->PlayAction(kAnimIdle, nullptr);
    }
    if (std::shared_ptr<TGameBase> owner = screen.lock()) owner->PlaySound("SOUND_M_CLEAR_ACTIONS");
    for (PlayerAction& action : playerActions) action.cancelled = true;
    actionInProgress = true;
    LayoutActionMarkers();
}

void TMedvaleImpl::DropAllActions() {
    for (PlayerAction& action : playerActions) action.cancelled = true;
    while (!playerActions.empty()) FinishFrontAction({});
}

void TMedvaleImpl::ClearActions() {
    CancelAllActions();
    DropAllActions();
}

// ------------------------------------------------------------ markers

bool TMedvaleImpl::ToggleActionMarkerAt() {
    std::shared_ptr<Lark::IZoomManager> zoom = Lark::GetZoomManager();
    if (!zoom) return false;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    zoom->GetLastLogicalPoint(pointerX, pointerY);
    const int mx = static_cast<int>(pointerX);
    const int my = static_cast<int>(pointerY);
    // The marker drawn on top first (the later one); a marker not shown
    // takes no click.
    for (auto it = playerActions.rbegin(); it != playerActions.rend(); ++it) {
        PlayerAction& action = *it;
        if (!action.marker || !action.marker->IsVisible()) continue;
        float width = 0.0f;
        float height = 0.0f;
        MarkerSize(action.marker, width, height);
        const Lark::LarkVector2 at = action.marker->GetWorldPosition();
        const int px = static_cast<int>(at.x);
        const int py = static_cast<int>(at.y);
        if (mx < px || mx > px + width || my < py || my > py + height) continue;
        action.cancelled = !action.cancelled;
        LayoutActionMarkers();
        if (action.cancelled) EndTutorialCancelStep();
        return true;
    }
    return false;
}

std::vector<float> TMedvaleImpl::MarkerLayoutInputs() const {
    std::vector<float> inputs;
    std::vector<MarkerBox> standing;
    AddCharacterTargetBoxes(patients, intruders, draggedPatient, standing);
    for (const MarkerBox& box : standing) inputs.insert(inputs.end(), {box.left, box.top, box.right, box.bottom});
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    const Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    for (const PlayerAction& action : playerActions) {
        if (const std::optional<Lark::LarkVector2> at = OwnerDrawnAt(action, root))
            inputs.insert(inputs.end(), {1.0f, at->x, at->y});
        else
            inputs.push_back(0.0f);
    }
    return inputs;
}

void TMedvaleImpl::KeepActionMarkersWithCharacters() {
    if (playerActions.empty()) return;
    if (MarkerLayoutInputs() != markerLayoutInputs) LayoutActionMarkers();
}

void TMedvaleImpl::LayoutActionMarkers() {
    std::shared_ptr<TApplication> app = Application();
    const float screenWidth = static_cast<float>(app ? app->GetLogicalWidth() : 1024);
    const float screenHeight = static_cast<float>(app ? app->GetLogicalHeight() : 768);
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    const Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    // A character's task goes with the character: the box its markers stand
    // over moves with its figure while that is drawn. A character not drawn
    // (gone, or riding an elevator's cabin) has its markers on the last
    // place it was drawn, as a bare point that keeps clear of whoever
    // stands there now.
    std::vector<bool> overFigure(playerActions.size(), false);
    for (size_t index = 0; index < playerActions.size(); ++index) {
        PlayerAction& action = playerActions[index];
        const std::optional<Lark::LarkVector2> at = OwnerDrawnAt(action, root);
        if (!at) continue;
        action.markerOffset = action.markerOffset + (*at - action.characterAt);
        action.characterAt = *at;
        overFigure[index] = true;
    }
    // The groups, each in queue order: the actions of one anchor button,
    // those of one character, and the others by the place their markers
    // stand over, so that each character's markers stand over it.
    std::map<std::tuple<const void*, const void*, float, float>, std::vector<size_t>> groups;
    std::vector<MarkerBox> targets = ClickTargetBoxes(screen.lock());
    AddCharacterTargetBoxes(patients, intruders, draggedPatient, targets);
    for (size_t index = 0; index < playerActions.size(); ++index) {
        const PlayerAction& action = playerActions[index];
        const TButton* anchor = action.anchor.lock().get();
        const TCharacter* owner = anchor ? nullptr : action.character.lock().get();
        const Lark::LarkVector2 place = anchor || owner ? Lark::LarkVector2{0.0f, 0.0f} : action.markerOffset;
        groups[{anchor, owner, place.x, place.y}].push_back(index);
    }

    for (const auto& [anchorKey, members] : groups) {
        const int lastNumber = static_cast<int>(members.back()) + 1;
        const Lark::ClipPtr& first = playerActions[members.front()].marker;
        if (!first) continue;
        float bw = 0.0f;
        float bh = 0.0f;
        MarkerSize(first, bw, bh);
        const MarkerBox drawn = MarkerDrawnBox(first, bw, bh);

        const PlayerAction& front = playerActions[members.front()];
        std::shared_ptr<TButton> button = front.anchor.lock();
        Lark::ClipPtr buttonClip = button ? button->GetClip() : nullptr;
        // The anchor's middle and size: its button's, or the box the
        // markers stand over (a character's; a bare point has no size).
        Lark::LarkVector2 base = front.markerOffset;
        float aw = 0.0f;
        float ah = 0.0f;
        if (button) {
            if (buttonClip) base = buttonClip->GetWorldPosition() + button->alignOffset;
            if (button->GetWidget()) {
                aw = static_cast<float>(button->GetWidget()->width);
                ah = static_cast<float>(button->GetWidget()->height);
            }
        } else if (overFigure[members.front()]) {
            aw = std::max(front.markerBox.x, 0.0f);
            ah = std::max(front.markerBox.y, 0.0f);
            base = {base.x - aw * 0.5f, base.y + ah * 0.5f};
        }
        const bool overCharacter = !button && aw > 0.0f && ah > 0.0f;
        // A character's markers stand on the middle of its figure (below
        // its face and hearts), where they read as its own however close
        // other characters stand; a button's beside its top right corner.
        // Either way they stack upward (or downward near the top of the
        // screen). When a marker of the group there would be drawn over
        // another click target (a button, or a character standing where a
        // click reaches it), or so close to it that it reads as that
        // target's task (and take the clicks meant for it), the group's
        // markers go to the first of these places that is clear: beside
        // the top right corner (a character's), beside the top left
        // corner, above the anchor's middle, inside its top right corner;
        // and when none is clear stacking that way, the same places
        // stacking the other way. Else the place that keeps the most
        // markers on the screen, and of those the one over the fewest
        // other targets.
        float right = base.x + aw * 0.5f;
        float left = base.x - aw * 0.5f - bw;
        if (aw > 3.0f * bw) {
            right -= bw * 0.5f;
            left += bw * 0.5f;
        }
        float top = base.y - ah * 0.5f;
        if (ah > 3.0f * bh) top -= bh * 0.5f;
        const auto onScreen = [&](float at) {
            if (at + bw > screenWidth) return screenWidth - bw - kRightMargin;
            return at < 0.0f ? kRightMargin : at;
        };
        std::vector<Lark::LarkVector2> sides;
        if (overCharacter) sides.push_back({onScreen(base.x - bw * 0.5f), base.y - bh * 0.5f});
        sides.insert(sides.end(), {
                                      {onScreen(right), top},
                                      {onScreen(left), top},
                                      {onScreen(base.x - bw * 0.5f), top - bh},
                                      {onScreen(base.x + aw * 0.5f - bw), top},
                                  });
        const size_t shown = std::min(members.size(), static_cast<size_t>(kShownMarkers));
        // The i-th marker's place from a side, stacking up (-1) or down (1).
        const auto place = [&](const Lark::LarkVector2& side, float direction, size_t i) {
            return Lark::LarkVector2{side.x, side.y + direction * bh * static_cast<float>(i)};
        };
        // How the shown markers would stand: how many of them would leave
        // the screen's top or bottom, and how many other targets they would
        // stand on or beside. A marker off the screen is neither seen nor
        // clicked, so fewer of those come first.
        using Crowding = std::pair<int, int>;
        const auto crowding = [&](const Lark::LarkVector2& side, float direction) {
            Crowding count{0, 0};
            for (size_t i = 0; i < shown; ++i) {
                const Lark::LarkVector2 at = place(side, direction, i);
                if (at.y + drawn.top < 0.0f || at.y + drawn.bottom > screenHeight) ++count.first;
                const MarkerBox box = drawn.Moved(at.x, at.y).Grown(kMarkerClearance);
                for (const MarkerBox& target : targets) {
                    // The anchor's own area (and a room behind it) is no
                    // other target.
                    if ((button || overCharacter) && target.Holds(base.x, base.y)) continue;
                    if (box.Overlaps(target)) ++count.second;
                }
            }
            return count;
        };
        Lark::LarkVector2 chosen = sides[0];
        float stacking = sides[0].y - 3.0f * bh < 0.0f ? 1.0f : -1.0f;
        std::optional<Crowding> fewest;
        for (float direction : {stacking, -stacking}) {
            for (const Lark::LarkVector2& side : sides) {
                const Crowding count = crowding(side, direction);
                if (fewest && count >= *fewest) continue;
                fewest = count;
                chosen = side;
                stacking = direction;
            }
            if (fewest == Crowding{0, 0}) break;
        }

        for (size_t i = 0; i < members.size(); ++i) {
            PlayerAction& action = playerActions[members[i]];
            const Lark::ClipPtr& marker = action.marker;
            if (!marker) continue;
            const int inGroup = static_cast<int>(i);
            marker->SetVisible(inGroup < kShownMarkers);
            const Lark::LarkVector2 at = place(chosen, stacking, i);
            marker->SetWorldPosition(at.x, at.y);

            if (auto checked = MarkerImage(marker, "Checked")) checked->SetVisible(!action.cancelled);
            if (auto canceled = MarkerImage(marker, "Canceled")) canceled->SetVisible(action.cancelled);
            if (Lark::ClipPtr number = marker->FindChild("Number")) {
                const int shownNumber = inGroup >= kShownMarkers - 1 ? lastNumber : static_cast<int>(members[i]) + 1;
                SetClipTextWithShadowsNarrow(number, std::to_string(shownNumber));
                const float scale = shownNumber >= 10 ? kTwoDigitNumberScale : 1.0f;
                for (const char* part : {"Number", "NumberShadow"})
                    if (Lark::ClipPtr clip = marker->FindChild(part)) clip->SetUniformScale(scale);
            }
        }
    }
    markerLayoutInputs = MarkerLayoutInputs();
}
