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
//
// A task and its marker tell the same thing. The marker of a task on a
// patient goes with her, and so does her first aid: the nurse gives it
// where the patient is (at her reception place, or at her room once she is
// wheeled there), never at a place she has left; once she is nowhere the
// nurse can reach her (called to the surgery, leaving the ward) the task
// ends with its marker, and the tasks queued after it stay.

#include <algorithm>
#include <cstddef>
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
#include "framework/scene/ClipContent.h"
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
// A character's markers stand this far from its figure.
constexpr float kFigureGap = 2.0f;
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

// The box a width x height area centred on a clip's world transform is
// drawn in; false for an empty area.
bool CentredBox(const Lark::ClipPtr& clip, float width, float height, MarkerBox& box) {
    const float halfWidth = width * 0.5f;
    const float halfHeight = height * 0.5f;
    if (halfWidth <= 0.0f || halfHeight <= 0.0f) return false;
    const Lark::LarkMatrix3 world = clip->GetWorldTransform();
    const Lark::LarkVector2 corners[] = {
        world.TransformPoint(-halfWidth, -halfHeight), world.TransformPoint(halfWidth, -halfHeight),
        world.TransformPoint(-halfWidth, halfHeight), world.TransformPoint(halfWidth, halfHeight)};
    box = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Lark::LarkVector2& corner : corners) box = box.United({corner.x, corner.y, corner.x, corner.y});
    return true;
}

// The box a clip's picture is drawn in (the picture centred on the clip's
// world transform); false without a picture.
bool DrawnPictureBox(const Lark::ClipPtr& clip, MarkerBox& box) {
    auto image = std::dynamic_pointer_cast<Lark::TImageExRenderable>(clip ? clip->GetContent() : nullptr);
    if (!image) return false;
    return CentredBox(clip, static_cast<float>(image->GetImageWidth()), static_cast<float>(image->GetImageHeight()),
                      box);
}

// Whether a clip is drawn: it and every clip above it shown, up to the
// scene's root.
bool DrawnInScene(const Lark::ClipPtr& clip, const Lark::ClipPtr& root) {
    for (Lark::ClipPtr at = clip; at;) {
        if (!at->IsVisible()) return false;
        Lark::ClipPtr parent = at->GetParent();
        if (!parent && root && at != root) return false;
        at = parent;
    }
    return clip != nullptr;
}

// The box the shown pictures of a clip's tree are drawn in (and its shown
// filled rectangles, when asked for); nothing when it shows none.
std::optional<MarkerBox> ShownTreeBox(const Lark::ClipPtr& top, bool withRectangles) {
    std::optional<MarkerBox> shown;
    std::vector<Lark::ClipPtr> stack{top};
    while (!stack.empty()) {
        const Lark::ClipPtr clip = stack.back();
        stack.pop_back();
        if (!clip || !clip->IsVisible()) continue;
        MarkerBox box;
        bool drawn = DrawnPictureBox(clip, box);
        if (withRectangles)
            if (auto rect = std::dynamic_pointer_cast<Lark::TRectRenderable>(clip->GetContent()))
                drawn = rect->IsVisible() && CentredBox(clip, rect->GetWidth(), rect->GetHeight(), box);
        if (drawn) shown = shown ? shown->United(box) : box;
        stack.insert(stack.end(), clip->GetChildren().begin(), clip->GetChildren().end());
    }
    return shown;
}

// The box a banner over the ward is drawn in while it shows (its shown
// pictures and filled rectangles); nothing while it is hidden.
std::optional<MarkerBox> ShownBannerBox(const Lark::ClipPtr& banner, const Lark::ClipPtr& root) {
    if (!banner || !DrawnInScene(banner, root)) return std::nullopt;
    return ShownTreeBox(banner, true);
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

// A click target on the screen and whose it is: a button's, a
// character's, or nobody's.
struct ClickTarget {
    MarkerBox box;
    const void* owner = nullptr;
};

const void* OwnerKey(const TCharacter* character) { return character; }
const void* OwnerKey(const TButton* button) { return button; }

// The areas of the level screen's shown buttons: every room and item
// source the player clicks, and the level's own buttons; an item source's
// picture counts where it reaches beyond its button.
std::vector<ClickTarget> ClickTargetBoxes(const std::shared_ptr<TGameBase>& screen) {
    std::vector<ClickTarget> targets;
    if (!screen) return targets;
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
        targets.push_back({box, OwnerKey(button.get())});
    }
    return targets;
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

// The box a character's figure is drawn in: its hit parts and the pictures
// of its shown clips (the hearts over its head among them); false when it
// draws nothing.
bool FigureBox(const TCharacter& character, MarkerBox& box) {
    bool any = CharacterHitBox(character, box);
    if (const std::optional<MarkerBox> pictures = ShownTreeBox(character.GetClip(), false)) {
        box = any ? box.United(*pictures) : *pictures;
        any = true;
    }
    return any;
}

// The characters a click reaches where they stand: the patients waiting at
// the reception (not the one the player drags), the restless patients and
// the intruders standing still.
void AddCharacterTargetBoxes(const std::vector<std::shared_ptr<TMedvalePatient>>& patients,
                             const std::vector<std::shared_ptr<TMedvaleIntruder>>& intruders,
                             const std::shared_ptr<TMedvalePatient>& dragged, std::vector<ClickTarget>& targets) {
    MarkerBox box;
    for (const std::shared_ptr<TMedvalePatient>& patient : patients) {
        if (!patient || patient == dragged || patient->IsWalking() || patient->IsBeingTransported()) continue;
        const bool waiting = patient->GetState() == kPatientAtReception && !patient->GetRoom();
        if ((waiting || patient->GetGrabLink()) && CharacterHitBox(*patient, box))
            targets.push_back({box, OwnerKey(patient.get())});
    }
    for (const std::shared_ptr<TMedvaleIntruder>& intruder : intruders)
        if (intruder && !intruder->IsWalking() && intruder->GetTarget() && CharacterHitBox(*intruder, box))
            targets.push_back({box, OwnerKey(intruder.get())});
}

// Where the clip of the character whose task it is stands, while the
// character's figure is drawn (its clip and every clip above it shown, up
// to the scene's root); nothing for another task.
std::optional<Lark::LarkVector2> OwnerDrawnAt(const PlayerAction& action, const Lark::ClipPtr& root) {
    const std::shared_ptr<TCharacter> owner = action.character.lock();
    const Lark::ClipPtr figure = owner ? owner->GetClip() : nullptr;
    if (!DrawnInScene(figure, root)) return std::nullopt;
    return figure->GetWorldPosition();
}

// The figure of the character whose task it is, as drawn now (one that
// draws no picture: the task's box standing on its point); nothing while it
// is not drawn.
std::optional<MarkerBox> OwnerFigure(const PlayerAction& action, const Lark::ClipPtr& root) {
    const std::shared_ptr<TCharacter> owner = action.character.lock();
    const std::optional<Lark::LarkVector2> at = owner ? OwnerDrawnAt(action, root) : std::nullopt;
    if (!at) return std::nullopt;
    MarkerBox figure;
    if (FigureBox(*owner, figure)) return figure;
    const float width = action.markerBox.x;
    const float height = action.markerBox.y;
    if (width <= 0.0f || height <= 0.0f) return std::nullopt;
    return MarkerBox{at->x - width * 0.5f, at->y - height, at->x + width * 0.5f, at->y};
}

// The share of the target's area the box covers: of its clicks, those the
// box would take.
float CoveredShare(const MarkerBox& box, const MarkerBox& target) {
    const float width = std::min(box.right, target.right) - std::max(box.left, target.left);
    const float height = std::min(box.bottom, target.bottom) - std::max(box.top, target.top);
    const float area = (target.right - target.left) * (target.bottom - target.top);
    return width > 0.0f && height > 0.0f && area > 0.0f ? width * height / area : 0.0f;
}

// The places just outside a target for a marker whose box stands on it:
// above and below it at the box's middle (x), left and right of it at the
// box's top, clear of it, the side nearest to the box first.
std::vector<Lark::LarkVector2> PlacesOutside(const MarkerBox& box, const MarkerBox& target, float middle,
                                             const MarkerBox& drawn) {
    std::pair<float, Lark::LarkVector2> outside[] = {
        {box.top - target.top, {middle, target.top - kMarkerClearance - drawn.bottom}},
        {target.bottom - box.bottom, {middle, target.bottom + kMarkerClearance - drawn.top}},
        {box.left - target.left, {target.left - kMarkerClearance - drawn.right, box.top - drawn.top}},
        {target.right - box.right, {target.right + kMarkerClearance - drawn.left, box.top - drawn.top}}};
    std::stable_sort(std::begin(outside), std::end(outside),
                     [](const auto& a, const auto& b) { return std::max(a.first, 0.0f) < std::max(b.first, 0.0f); });
    std::vector<Lark::LarkVector2> places;
    for (const auto& [distance, place] : outside) places.push_back(place);
    return places;
}

// Where the first of a group's markers stands and the way the others stack
// from it (-1 up, 1 down).
struct MarkerStand {
    Lark::LarkVector2 at;
    float direction = -1.0f;
    // Every shown marker is off the figure, on the screen, off every other
    // target and clear of it.
    bool clear = false;
};

// What a group's markers may stand on: the other click targets, and the
// figure of the character whose markers they are.
struct MarkerSurroundings {
    std::vector<MarkerBox> others;
    std::optional<MarkerBox> figure;
    float screenHeight = 0.0f;
    // The overtime banner while it shows: a marker under it is neither seen
    // nor clicked, as one off the screen.
    std::optional<MarkerBox> banner;
};

// The group's stand among the places tried in order: the first where every
// shown marker is off the figure, on the screen, off every other target
// and not so close to one that it reads as that target's task (and takes
// the clicks meant for it), stacking the preferred way; then the same
// stacking the other way. When none is clear, the one that covers the
// least of the figure, then keeps the most markers on the screen (a marker
// off it is neither seen nor clicked), then covers the least share of the
// other targets (a corner of a room before a character's head), then
// stands near the fewest of them.
MarkerStand ChooseMarkerStand(const std::vector<Lark::LarkVector2>& places, float preferred, size_t shown,
                              const MarkerBox& drawn, float step, const MarkerSurroundings& around) {
    using Crowding = std::tuple<int, int, float, int>;
    const auto crowding = [&](const Lark::LarkVector2& place, float direction) {
        Crowding count{0, 0, 0.0f, 0};
        for (size_t i = 0; i < shown; ++i) {
            const MarkerBox box = drawn.Moved(place.x, place.y + direction * step * static_cast<float>(i));
            if (around.figure && box.Overlaps(*around.figure)) ++std::get<0>(count);
            if (box.top < 0.0f || box.bottom > around.screenHeight || (around.banner && box.Overlaps(*around.banner)))
                ++std::get<1>(count);
            const MarkerBox near = box.Grown(kMarkerClearance);
            for (const MarkerBox& other : around.others) {
                std::get<2>(count) += CoveredShare(box, other);
                if (near.Overlaps(other)) ++std::get<3>(count);
            }
        }
        return count;
    };
    MarkerStand chosen{places.front(), preferred};
    std::optional<Crowding> fewest;
    for (float direction : {preferred, -preferred}) {
        for (const Lark::LarkVector2& place : places) {
            const Crowding count = crowding(place, direction);
            if (fewest && count >= *fewest) continue;
            fewest = count;
            chosen = {place, direction};
        }
        if (fewest == Crowding{0, 0, 0.0f, 0}) break;
    }
    chosen.clear = fewest == Crowding{0, 0, 0.0f, 0};
    return chosen;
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
    std::function<TaskPlace()> follow;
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
        follow = [this, patient = std::weak_ptr<TMedvalePatient>(draggedPatient), reception = target] {
            return FirstAidPlace(patient.lock(), reception);
        };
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
    }
    action.follow = std::move(follow);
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

void TMedvaleImpl::StartAction(unsigned long id, std::shared_ptr<Lark::TGraphNode> target,
                               const std::function<void()>& arrival) {
    if (!nurse) return;
    if (!playerActions.empty() && playerActions.front().id == id) {
        PlayerAction& front = playerActions.front();
        if (front.follow) {
            target = front.follow().node;
            if (!target) {
                FinishFrontAction({});
                return;
            }
        }
        front.heading = target;
    }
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
    PlayerAction& front = playerActions.front();
    if (front.follow && !front.cancelled) {
        const TaskPlace place = front.follow();
        if (!place.node) {
            FinishFrontAction({});
            return;
        }
        if (place.node != front.heading || !place.ready) {
            front.heading.reset();
            return;
        }
    }
    FinishFrontAction(arrival);
}

void TMedvaleImpl::RemoveAction(size_t index) {
    if (index >= playerActions.size()) return;
    const Lark::ClipPtr marker = playerActions[index].marker;
    if (marker)
        if (Lark::ClipPtr parent = marker->GetParent()) parent->RemoveChild(marker);
    playerActions.erase(playerActions.begin() + static_cast<std::ptrdiff_t>(index));
}

void TMedvaleImpl::FinishFrontAction(std::function<void()> arrivalAction) {
    if (playerActions.empty()) return;
    const bool cancelled = playerActions.front().cancelled;
    RemoveAction(0);
    LayoutActionMarkers();
    if (!cancelled && arrivalAction) arrivalAction();
}

// ------------------------------------------------------------ tasks on patients

TaskPlace TMedvaleImpl::FirstAidPlace(const std::shared_ptr<TMedvalePatient>& patient,
                                      const std::shared_ptr<Lark::TGraphNode>& reception) const {
    if (!patient) return {};
    const int state = patient->GetState();
    if (state == kPatientAtReception && !patient->IsTransported()) return {reception, true};
    const std::shared_ptr<TMedvaleRoom> room = patient->GetRoom();
    const std::shared_ptr<Lark::TGraphNode> door = room ? room->GetDefNode() : nullptr;
    switch (state) {
    case kPatientAtReception:  // wheeled to her room
        return {door, false};
    case kPatientVisitorCalled:
    case kPatientInRoom:
    case kPatientHealing:
    case kPatientAfterHealing:
    case kPatientScreaming:
    case kPatientPartner:
        return {door, true};
    default:
        return {};
    }
}

void TMedvaleImpl::FollowPatientTasks() {
    bool ended = false;
    for (size_t index = 0; index < playerActions.size();) {
        PlayerAction& action = playerActions[index];
        if (!action.follow) {
            ++index;
            continue;
        }
        const TaskPlace place = action.follow();
        // The front task the nurse walks to: she stops at her next node.
        const bool walkedTo = index == 0 && action.heading && nurse && nurse->IsWalking();
        if (!place.node) {
            if (walkedTo) actionInProgress = true;
            RemoveAction(index);
            ended = true;
            continue;
        }
        if (walkedTo && !action.cancelled && place.node != action.heading) {
            actionInProgress = true;
            action.heading.reset();
        }
        ++index;
    }
    if (ended) LayoutActionMarkers();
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
    std::vector<ClickTarget> standing;
    AddCharacterTargetBoxes(patients, intruders, draggedPatient, standing);
    for (const ClickTarget& target : standing)
        inputs.insert(inputs.end(), {target.box.left, target.box.top, target.box.right, target.box.bottom});
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    const Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    if (const std::optional<MarkerBox> banner = ShownBannerBox(overtimeIndicator, root))
        inputs.insert(inputs.end(), {1.0f, banner->left, banner->top, banner->right, banner->bottom});
    else
        inputs.push_back(0.0f);
    for (const PlayerAction& action : playerActions) {
        if (const std::optional<MarkerBox> figure = OwnerFigure(action, root))
            inputs.insert(inputs.end(), {1.0f, figure->left, figure->top, figure->right, figure->bottom});
        else
            inputs.push_back(0.0f);
    }
    return inputs;
}

void TMedvaleImpl::KeepActionMarkersWithCharacters() {
    FollowPatientTasks();
    if (playerActions.empty()) return;
    if (MarkerLayoutInputs() != markerLayoutInputs) LayoutActionMarkers();
}

void TMedvaleImpl::LayoutActionMarkers() {
    std::shared_ptr<TApplication> app = Application();
    const float screenWidth = static_cast<float>(app ? app->GetLogicalWidth() : 1024);
    const float screenHeight = static_cast<float>(app ? app->GetLogicalHeight() : 768);
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    const Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    // The groups, each in queue order: the actions of one anchor button,
    // those of one character, and the others by the place their markers
    // stand by.
    std::map<std::tuple<const void*, const void*, float, float>, std::vector<size_t>> groups;
    for (size_t index = 0; index < playerActions.size(); ++index) {
        const PlayerAction& action = playerActions[index];
        const TButton* anchor = action.anchor.lock().get();
        const TCharacter* owner = anchor ? nullptr : action.character.lock().get();
        const Lark::LarkVector2 place = anchor || owner ? Lark::LarkVector2{0.0f, 0.0f} : action.markerOffset;
        groups[{anchor, owner, place.x, place.y}].push_back(index);
    }
    std::vector<ClickTarget> targets = ClickTargetBoxes(screen.lock());
    AddCharacterTargetBoxes(patients, intruders, draggedPatient, targets);
    const std::optional<MarkerBox> banner = ShownBannerBox(overtimeIndicator, root);

    for (const auto& [anchorKey, members] : groups) {
        const int lastNumber = static_cast<int>(members.back()) + 1;
        const Lark::ClipPtr& first = playerActions[members.front()].marker;
        if (!first) continue;
        float bw = 0.0f;
        float bh = 0.0f;
        MarkerSize(first, bw, bh);
        const MarkerBox drawn = MarkerDrawnBox(first, bw, bh);
        const auto onScreen = [&](float at) {
            if (at + bw > screenWidth) return screenWidth - bw - kRightMargin;
            return at < 0.0f ? kRightMargin : at;
        };

        const PlayerAction& front = playerActions[members.front()];
        const std::shared_ptr<TButton> button = front.anchor.lock();
        const std::shared_ptr<TCharacter> owner = button ? nullptr : front.character.lock();
        MarkerSurroundings around;
        around.screenHeight = screenHeight;
        around.banner = banner;
        std::vector<Lark::LarkVector2> places;
        if (button) {
            // A button's markers stand beside its top right corner, else
            // beside its top left corner, above its middle or inside its
            // top right corner. Its own area (and a room behind it) is
            // no other target.
            Lark::LarkVector2 base = front.markerOffset;
            float aw = 0.0f;
            float ah = 0.0f;
            if (Lark::ClipPtr buttonClip = button->GetClip())
                base = buttonClip->GetWorldPosition() + button->alignOffset;
            if (button->GetWidget()) {
                aw = static_cast<float>(button->GetWidget()->width);
                ah = static_cast<float>(button->GetWidget()->height);
            }
            float right = base.x + aw * 0.5f;
            float left = base.x - aw * 0.5f - bw;
            if (aw > 3.0f * bw) {
                right -= bw * 0.5f;
                left += bw * 0.5f;
            }
            float top = base.y - ah * 0.5f;
            if (ah > 3.0f * bh) top -= bh * 0.5f;
            places = {{onScreen(right), top},
                      {onScreen(left), top},
                      {onScreen(base.x - bw * 0.5f), top - bh},
                      {onScreen(base.x + aw * 0.5f - bw), top}};
            for (const ClickTarget& target : targets)
                if (!target.box.Holds(base.x, base.y)) around.others.push_back(target.box);
        } else if (front.markerBox.x > 0.0f && front.markerBox.y > 0.0f) {
            // A character's markers stand above its figure (its head and
            // hearts), else beside its top right or top left corner, so
            // that they read as its own and a press anywhere on it takes
            // the character. The figure is the one drawn now, and the
            // markers go with it; while it is not drawn (gone, or riding
            // an elevator's cabin) they keep its last box, which is then
            // nobody's: whoever stands there now is another target.
            const std::optional<MarkerBox> figure = OwnerFigure(front, root);
            MarkerBox box{front.markerOffset.x - front.markerBox.x, front.markerOffset.y, front.markerOffset.x,
                          front.markerOffset.y + front.markerBox.y};
            if (figure) {
                box = *figure;
                for (size_t index : members) {
                    playerActions[index].markerOffset = {box.right, box.top};
                    playerActions[index].markerBox = {box.right - box.left, box.bottom - box.top};
                }
                around.figure = box;
            }
            const float middle = (box.left + box.right) * 0.5f - (drawn.left + drawn.right) * 0.5f;
            places = {{onScreen(middle), box.top - kFigureGap - drawn.bottom},
                      {onScreen(box.right + kFigureGap - drawn.left), box.top - drawn.top},
                      {onScreen(box.left - kFigureGap - drawn.right), box.top - drawn.top}};
            // Nothing takes a click while the player holds the character.
            const bool held = figure && owner && owner == draggedPatient;
            for (const ClickTarget& target : targets)
                if (!held && (!figure || target.owner != OwnerKey(owner.get()))) around.others.push_back(target.box);
            // A target the box stands on (the room a patient lies in,
            // whoever stands where a character not drawn stood): just
            // outside it, the side nearest to the box first.
            const float centreX = (box.left + box.right) * 0.5f;
            const float centreY = (box.top + box.bottom) * 0.5f;
            for (const MarkerBox& other : std::vector<MarkerBox>(around.others)) {
                if (!other.Holds(centreX, centreY)) continue;
                for (Lark::LarkVector2 place : PlacesOutside(box, other, middle, drawn)) {
                    place.x = onScreen(place.x);
                    places.push_back(place);
                }
            }
        } else {
            // A bare point: right or left of it, or above it.
            const Lark::LarkVector2 base = front.markerOffset;
            places = {{onScreen(base.x), base.y}, {onScreen(base.x - bw), base.y},
                      {onScreen(base.x - bw * 0.5f), base.y - bh}};
            for (const ClickTarget& target : targets) around.others.push_back(target.box);
        }
        // Markers stack upward, or downward near the top of the screen (the
        // overtime banner's lower edge, below the banner while it shows).
        float screenTop = 0.0f;
        if (banner && places.front().x + drawn.right > banner->left && places.front().x + drawn.left < banner->right)
            screenTop = banner->bottom;
        const float preferred = places.front().y - 3.0f * bh < screenTop ? 1.0f : -1.0f;
        const size_t shown = std::min(members.size(), static_cast<size_t>(kShownMarkers));
        const MarkerStand stand = ChooseMarkerStand(places, preferred, shown, drawn, bh, around);

        for (size_t i = 0; i < members.size(); ++i) {
            PlayerAction& action = playerActions[members[i]];
            const Lark::ClipPtr& marker = action.marker;
            if (!marker) continue;
            const int inGroup = static_cast<int>(i);
            action.markerClear = stand.clear;
            marker->SetVisible(inGroup < kShownMarkers);
            const float x = stand.at.x;
            const float y = stand.at.y + stand.direction * bh * static_cast<float>(i);
            marker->SetWorldPosition(x, y);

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
