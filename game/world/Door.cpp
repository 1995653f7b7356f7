/*
 * Runs a door as a queue of open and close commands. Open and Close only append; movement happens
 * in Update, which takes the oldest command, moves the image towards that command's marker with
 * StepAlong and, on arrival, lets CompleteArrived settle the state and run the callbacks. Clip,
 * image and game are held weakly, so a door whose image has gone stops moving. Setup has to come
 * first, because it finds the image and the markers that movement depends on.
 */
#include "game/world/Door.h"

#include <cmath>
#include <vector>

#include "framework/scene/Clip.h"
#include "game/level/IGame.h"

void TDoorBase::Init(const std::shared_ptr<TDoorBase>& selfLink, int initialState,
                     const std::shared_ptr<Lark::ClipBase>& doorClip, const std::shared_ptr<IGame>& owner) {
    speed = 300.0f;
    frozen = false;
    state = initialState;
    self = selfLink;
    game = owner;
    clip = doorClip;
    image.reset();
    if (doorClip) image = doorClip->FindChild("Image");
}

void TDoorBase::Open(std::function<void()> callback) { queue.push_back({0, std::move(callback)}); }

void TDoorBase::Close(std::function<void()> callback) { queue.push_back({1, std::move(callback)}); }

bool TDoorBase::IsOpenQueued() const { return !queue.empty() && queue.front().type == 0; }

bool TDoorBase::IsCloseQueued() const { return !queue.empty() && queue.front().type == 1; }

bool TDoorBase::StepAlong(Lark::LarkVector2& position, const Lark::LarkVector2& from, const Lark::LarkVector2& to,
                          float seconds) const {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float total = std::sqrt(dx * dx + dy * dy);
    const float px = position.x - from.x;
    const float py = position.y - from.y;
    // Progress is the distance already covered from the start plus this step. On a 100 pixel leg
    // at speed 300, a position 40 along goes to 70 after 0.1 s; a further 0.2 s would make 130, so
    // the door lands exactly on the end.
    const float travelled = std::sqrt(px * px + py * py) + speed * seconds;
    // Two markers on the same spot give a total of 0 and count as arrived here, which keeps the
    // division below from dividing by zero.
    if (total <= travelled) {
        position = to;
        return true;
    }
    position = Lark::LarkVector2(from.x + dx / total * travelled, from.y + dy / total * travelled);
    return false;
}

void TDoorBase::CompleteArrived(int type) {
    // Command types 0 and 1 have the same values as kDoorOpen and kDoorClosed, so the type doubles
    // as the resting state.
    state = type;
    std::vector<std::function<void()>> arrived;
    std::deque<DoorCommand> kept;
    // With open, close, open queued, arriving open takes both opens and leaves only the close.
    for (DoorCommand& command : queue) {
        if (command.type == type) {
            if (command.callback) arrived.push_back(std::move(command.callback));
        } else {
            kept.push_back(std::move(command));
        }
    }
    // The queue is settled before the callbacks run, so a callback may call Open or Close without
    // disturbing the loop above.
    queue = std::move(kept);
    // Keep the door alive while its callbacks run.
    std::shared_ptr<TDoorBase> keep = self.lock();
    for (auto& callback : arrived) callback();
}

void TDoorBase::PlaceImageAt(const Lark::LarkVector2& at) const {
    if (std::shared_ptr<Lark::ClipBase> picture = image.lock()) picture->SetPosition(at.x, at.y);
}

void TDoorBase::SnapToMarks(int value, Lark::LarkVector2& position, const Lark::LarkVector2& openAt,
                            const Lark::LarkVector2& closeAt) {
    if (value == kDoorOpen || value == kDoorOpening) {
        position = openAt;
        Open({});
    } else if (value == kDoorClosed || value == kDoorClosing) {
        position = closeAt;
        Close({});
    } else {
        return;
    }
    // With no older command waiting, the position is already at the end of the leg, so this step
    // arrives at once and kDoorOpening ends as kDoorOpen. A frozen door keeps the command queued
    // instead.
    Update(0.1f);
}

std::string TDoorBase::GetName() const {
    std::shared_ptr<Lark::ClipBase> picture = image.lock();
    if (!picture) return {};
    std::shared_ptr<Lark::ClipBase> parent = picture->GetParent();
    if (!parent) return {};
    std::string name = parent->GetName();
    const size_t at = name.find("Door");
    if (at != std::string::npos && at + 4 == name.size()) name.erase(at);
    return name;
}

TSlidingDoor::~TSlidingDoor() {
    closeMarker.reset();
    openMarker.reset();
}

void TSlidingDoor::Setup(const std::shared_ptr<TDoorBase>& selfLink, int initialState,
                         const std::shared_ptr<Lark::ClipBase>& doorClip, const std::shared_ptr<IGame>& owner) {
    TDoorBase::Init(selfLink, initialState, doorClip, owner);
    if (!doorClip) {
        openMarker.reset();
        closeMarker.reset();
        return;
    }
    openMarker = doorClip->FindChild("Open");
    closeMarker = doorClip->FindChild("Close");
    if (image.lock()) {
        // Setup queues nothing; states other than open and opening start at the close marker.
        position = GetMarkerPosition(initialState == kDoorOpen || initialState == kDoorOpening ? 0 : 1);
        PlaceImageAt(position);
    }
}

Lark::LarkVector2 TSlidingDoor::GetMarkerPosition(int kind) const {
    const std::shared_ptr<Lark::ClipBase>& marker = kind == 0 ? openMarker : closeMarker;
    if ((kind != 0 && kind != 1) || !marker) return {};
    return marker->GetPosition();
}

bool TSlidingDoor::CanMove() const { return image.lock() && openMarker && closeMarker; }

void TSlidingDoor::SetState(int value) {
    // Stored first, so a door that cannot move still reports the requested state.
    state = value;
    if (CanMove()) SnapToMarks(value, position, GetMarkerPosition(0), GetMarkerPosition(1));
}

void TSlidingDoor::Update(float seconds) {
    if (frozen || !CanMove() || queue.empty()) return;
    const int type = queue.front().type;
    state = type == 1 ? kDoorClosing : kDoorOpening;
    // The leg starts at the opposite marker, since StepAlong measures progress from there.
    const Lark::LarkVector2 start = GetMarkerPosition(type == 0 ? 1 : 0);
    const Lark::LarkVector2 end = GetMarkerPosition(type == 0 ? 0 : 1);
    const bool arrived = StepAlong(position, start, end, seconds);
    // The image is moved before the callbacks run, so they see the door at its final place.
    PlaceImageAt(position);
    if (arrived) CompleteArrived(type);
}

std::shared_ptr<TSlidingDoor> CreateSlidingDoor(const std::shared_ptr<Lark::ClipBase>& clip,
                                                const std::shared_ptr<IGame>& game, int state) {
    auto door = std::make_shared<TSlidingDoor>();
    // The door keeps this link to itself weakly, so it does not hold itself alive.
    door->Setup(door, state, clip, game);
    return door;
}
