#pragma once
// Doors: a door clip whose "Image" child slides between the "Open" and
// "Close" marker children. Open and close commands queue up in the order
// they are given and run one after the other at the door's speed; on
// arrival every queued command of the arriving kind completes.

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "framework/data/Maths.h"

namespace Lark {
class ClipBase;
}

class IGame;

enum : int { kDoorOpen = 0, kDoorClosed = 1, kDoorOpening = 2, kDoorClosing = 3 };

struct DoorCommand {
    // 0 open, 1 close.
    int type = 0;
    std::function<void()> callback;
};

class TDoorBase {
public:
    virtual ~TDoorBase() = default;

    virtual void SetState(int value) { state = value; }
    virtual void Update(float /*seconds*/) {}
    virtual void SetTag(int value) { tag = value; }
    virtual void Init(const std::shared_ptr<TDoorBase>& self, int initialState,
                      const std::shared_ptr<Lark::ClipBase>& doorClip, const std::shared_ptr<IGame>& game);

    // Queue an open (close) command; the callback runs when the door has
    // arrived there.
    void Open(std::function<void()> callback);
    void Close(std::function<void()> callback);

    int GetState() const { return state; }
    bool IsOpen() const { return state == kDoorOpen; }
    bool IsClosed() const { return state == kDoorClosed; }
    bool IsOpening() const { return state == kDoorOpening; }
    bool IsClosing() const { return state == kDoorClosing; }
    // The oldest queued command is an open (close) command.
    bool IsOpenQueued() const;
    bool IsCloseQueued() const;

    void Freeze() { frozen = true; }
    void Unfreeze() { frozen = false; }
    bool IsFrozen() const { return frozen; }

    // Pixels per second; a speed at or below 0 becomes 0.01.
    void SetSpeed(float value) { speed = value <= 0.0f ? 0.01f : value; }
    float GetSpeed() const { return speed; }
    int GetTag() const { return tag; }

    // The door clip's name without a trailing "Door" ("LeftDoor" gives
    // "Left"); empty when the image or its parent is missing.
    std::string GetName() const;

    std::shared_ptr<Lark::ClipBase> GetClip() const { return clip.lock(); }
    std::shared_ptr<Lark::ClipBase> GetImage() const { return image.lock(); }
    std::shared_ptr<IGame> GetGame() const { return game.lock(); }
    size_t GetQueueSize() const { return queue.size(); }

protected:
    // Moves position on along the leg from -> to by the speed over that
    // time; true (position on to) once it has arrived.
    bool StepAlong(Lark::LarkVector2& position, const Lark::LarkVector2& from, const Lark::LarkVector2& to,
                   float seconds) const;
    // Arrival at the end of a command of that type: the state becomes the
    // type, every queued command of that type leaves the queue and then
    // their callbacks run in queue order (commands the callbacks queue wait
    // for the next update).
    void CompleteArrived(int type);
    // Moves the image to that point of the door clip.
    void PlaceImageAt(const Lark::LarkVector2& at) const;
    // Snapping to a state: an open or opening state puts position on openAt
    // and queues an open command, a closed or closing state puts it on
    // closeAt and queues a close command, then one update of 0.1 s runs;
    // other states change nothing.
    void SnapToMarks(int value, Lark::LarkVector2& position, const Lark::LarkVector2& openAt,
                     const Lark::LarkVector2& closeAt);

    std::weak_ptr<TDoorBase> self;
    std::weak_ptr<IGame> game;
    std::weak_ptr<Lark::ClipBase> clip;
    std::weak_ptr<Lark::ClipBase> image;
    int state = kDoorClosed;
    std::deque<DoorCommand> queue;
    float speed = 300.0f;
    bool frozen = false;
    int tag = 0;
};

class TSlidingDoor : public TDoorBase {
public:
    ~TSlidingDoor() override;

    // Stores the state and jumps the image to that state's marker, then
    // runs one update of 0.1 s so the queue and the image agree.
    void SetState(int value) override;
    void Update(float seconds) override;
    virtual void Setup(const std::shared_ptr<TDoorBase>& self, int initialState,
                       const std::shared_ptr<Lark::ClipBase>& doorClip, const std::shared_ptr<IGame>& game);

    // Kind 0: the open marker's position, kind 1: the close marker's;
    // (0, 0) otherwise or when the marker is missing.
    Lark::LarkVector2 GetMarkerPosition(int kind) const;
    Lark::LarkVector2 GetImagePosition() const { return position; }
    // The door has its image and both markers, so it can move.
    bool CanMove() const;

private:
    Lark::LarkVector2 position;
    std::shared_ptr<Lark::ClipBase> openMarker;
    std::shared_ptr<Lark::ClipBase> closeMarker;
};

std::shared_ptr<TSlidingDoor> CreateSlidingDoor(const std::shared_ptr<Lark::ClipBase>& clip,
                                                const std::shared_ptr<IGame>& game, int state);
