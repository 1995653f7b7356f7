/*
 * Ties a room to its clips, keeps its doors sorted by priority and works through a queue of waits
 * for all doors to be open or closed. WhenDoorsOpen and WhenDoorsClosed only queue a callback;
 * Update takes the direction of the oldest wait, drives the doors that way and runs the callback
 * once they have arrived. OpenDoor and CloseDoor bypass the queue and command a single door.
 * Frozen doors are left out of all this. Load has to come first, as it stores the room's own
 * pointer and the clips that the searches use.
 */
#include "game/world/RoomBase.h"

#include <algorithm>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Door.h"

TRoomBase::~TRoomBase() {
    // Waits still queued are dropped here without running their callbacks.
    doors.clear();
    waits.clear();
    occupant.reset();
    config.reset();
    veryOverlayLayer.reset();
    overlayLayer.reset();
    doorsLayer.reset();
    clip.reset();
}

void TRoomBase::Load(const std::shared_ptr<TRoomBase>& selfLink, const std::shared_ptr<IGame>& owner,
                     const ClipPtr& roomClip, const std::shared_ptr<TRoomConfig>& configuration) {
    self = selfLink;
    game = owner;
    clip = roomClip;
    config = configuration;
    if (!clip) return;
    ClipPtr parent = clip->GetParent();
    if (!parent) return;
    const std::string& name = clip->GetName();
    // The layers are siblings of the room clip, found by its name plus a suffix: a clip "Lab"
    // would have "LabDoors" beside it. Without a clip or a parent they are left unset, which
    // FindClip allows for.
    doorsLayer = parent->FindChild(name + "Doors");
    overlayLayer = parent->FindChild(name + "Overlay");
    veryOverlayLayer = parent->FindChild(name + "VeryOverlay");
}

TRoomBase::ClipPtr TRoomBase::FindClip(const std::string& name) const {
    // The first hit wins, so a name used in several layers gives the one from the earliest place
    // in this list.
    for (const ClipPtr& place : {clip, doorsLayer, overlayLayer, veryOverlayLayer}) {
        if (!place) continue;
        if (ClipPtr found = place->FindChild(name)) return found;
    }
    if (clip) {
        if (ClipPtr inner = clip->FindChild("Room")) return inner->FindChild(name);
    }
    return {};
}

std::shared_ptr<TDoorBase> TRoomBase::FindDoor(const std::string& name) const {
    for (const DoorEntry& entry : doors) {
        if (entry.door->GetName() == name) return entry.door;
    }
    return {};
}

void TRoomBase::AddDoor(const std::shared_ptr<TDoorBase>& door, int priority) {
    if (!door) return;
    // Sorting after each addition keeps the order that Update and the searches by name walk in:
    // priorities 0, 0 and 1 end up as 1, 0, 0. The vector may move its entries here, so do not add
    // a door from inside a loop over doors.
    doors.push_back({std::max(priority, 0), door});
    std::stable_sort(doors.begin(), doors.end(),
                     [](const DoorEntry& a, const DoorEntry& b) { return a.priority > b.priority; });
}

std::shared_ptr<TDoorBase> TRoomBase::AddSlidingDoor(const std::string& clipName, int state, int priority) {
    ClipPtr doorClip = FindClip(clipName);
    if (!doorClip) return {};
    std::shared_ptr<TSlidingDoor> door = CreateSlidingDoor(doorClip, game.lock(), state);
    // Update waits until each unfrozen door has arrived, so one door that cannot move would block
    // the whole queue.
    if (!door->CanMove()) {
        Lark::ReportDataProblem("%s: door \"%s\" of room \"%s\" lacks its Image, Open or Close clip; left out",
                                GetLevelName(game.lock()).c_str(), clipName.c_str(),
                                clip ? clip->GetName().c_str() : "");
        return {};
    }
    AddDoor(door, priority);
    return door;
}

void TRoomBase::Update(float seconds) {
    for (const DoorEntry& entry : doors) entry.door->Update(seconds);
    if (waits.empty()) return;
    // Read once and kept, because the entry is gone from the queue by the time the last loop
    // compares against it.
    const bool open = waits.front().open;
    if (open) {
        // The hook runs before the doors are checked, so an override may freeze or unfreeze a door
        // and have it count in this same pass.
        OnOpeningDoors();
    } else {
        OnClosingDoors();
    }
    // Stays true when there are no doors or all are frozen; the wait is then served in this
    // Update.
    bool done = true;
    for (const DoorEntry& entry : doors) {
        TDoorBase& door = *entry.door;
        if (door.IsFrozen()) continue;
        if (open) {
            if (!door.IsOpen() && !door.IsOpening()) door.Open({});
            if (!door.IsOpen()) done = false;
        } else {
            if (!door.IsClosed() && !door.IsClosing()) door.Close({});
            if (!door.IsClosed()) done = false;
        }
    }
    if (!done) return;
    if (open) {
        OnDoorsOpened();
    } else {
        OnDoorsClosed();
    }
    // The room stays alive while the callbacks run.
    std::shared_ptr<TRoomBase> keep = self.lock();
    // Serves neighbouring waits of the same direction together: with open, open, closed queued,
    // the first two run now and the third starts on the next Update. Each entry is removed before
    // its callback runs, so the callback may queue new waits.
    while (!waits.empty() && waits.front().open == open) {
        std::function<void()> callback = std::move(waits.front().callback);
        waits.pop_front();
        if (callback) callback();
    }
}

bool TRoomBase::OpenDoor(const std::string& name, std::function<void()> callback) {
    for (const DoorEntry& entry : doors) {
        TDoorBase& door = *entry.door;
        // A frozen door of the right name does not end the search; a later one with the same name
        // can still match.
        if (door.IsFrozen() || door.GetName() != name) continue;
        if (door.IsOpen()) {
            if (callback) callback();
        } else {
            door.Open(std::move(callback));
        }
        return true;
    }
    return false;
}

bool TRoomBase::CloseDoor(const std::string& name, std::function<void()> callback) {
    for (const DoorEntry& entry : doors) {
        TDoorBase& door = *entry.door;
        if (door.IsFrozen() || door.GetName() != name) continue;
        if (door.IsClosed()) {
            if (callback) callback();
        } else {
            door.Close(std::move(callback));
        }
        return true;
    }
    return false;
}

// Even when the doors are already open, the callback runs from Update and not from this call.
void TRoomBase::WhenDoorsOpen(std::function<void()> callback) { waits.push_back({true, std::move(callback)}); }

void TRoomBase::WhenDoorsClosed(std::function<void()> callback) { waits.push_back({false, std::move(callback)}); }

bool TRoomBase::AreDoorsOpen() const {
    // True for a room without doors, which therefore counts as open and closed at the same time.
    return std::all_of(doors.begin(), doors.end(),
                       [](const DoorEntry& e) { return e.door->IsFrozen() || e.door->IsOpen(); });
}

bool TRoomBase::AreDoorsClosed() const {
    return std::all_of(doors.begin(), doors.end(),
                       [](const DoorEntry& e) { return e.door->IsFrozen() || e.door->IsClosed(); });
}

bool TRoomBase::IsAnyDoorOpening() const {
    return std::any_of(doors.begin(), doors.end(),
                       [](const DoorEntry& e) { return !e.door->IsFrozen() && e.door->IsOpenQueued(); });
}

bool TRoomBase::IsAnyDoorClosing() const {
    return std::any_of(doors.begin(), doors.end(),
                       [](const DoorEntry& e) { return !e.door->IsFrozen() && e.door->IsCloseQueued(); });
}

void TRoomBase::SetDoorsTag(int tag) {
    doorsTag = tag;
    // Reaches the doors present now; AddDoor does not pass the tag on, so set it after the doors
    // are added.
    for (const DoorEntry& entry : doors) entry.door->SetTag(tag);
}

bool TRoomBase::ContainsScreenPoint(int x, int y) {
    if (!clip) return false;
    const Lark::LarkVector2 world = clip->GetWorldPosition();
    // The world position loses its fraction before the subtraction: with the clip at 100.7, a
    // screen x of 150 gives 50.
    return ContainsPoint(x - static_cast<int>(world.x), y - static_cast<int>(world.y));
}

// The base room has no area, so a room that can be hit must override this; both screen tests and
// the pair test lead here by default.
bool TRoomBase::ContainsPoint(int /*x*/, int /*y*/) { return false; }

bool TRoomBase::ContainsScreenPointWithPair(int x, int y) {
    if (!clip) return false;
    const Lark::LarkVector2 world = clip->GetWorldPosition();
    return ContainsPointWithPair(x - static_cast<int>(world.x), y - static_cast<int>(world.y));
}

bool TRoomBase::ContainsPointWithPair(int x, int y) { return ContainsPoint(x, y); }

Lark::Color ColorFromIndex(int index) {
    switch (index) {
        case 1: return Lark::Color(220, 15, 0, 255);
        case 2: return Lark::Color(25, 180, 0, 255);
        case 3: return Lark::Color(0, 50, 190, 255);
        case 4: return Lark::Color(255, 200, 0, 255);
        case 5: return Lark::Color(0, 218, 255, 255);
        default: return Lark::Color(255, 255, 255, 255);
    }
}
