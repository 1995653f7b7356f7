#pragma once
// The base of every room of the medical centre: a room clip of the level
// scene tied to its configuration row, the room's layer clips beside it,
// the doors it owns, waits for all doors to be open or closed, the
// character occupying it and hit tests.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/Color.h"

namespace Lark {
class ClipBase;
}

class IGame;
class TCharacter;
class TDoorBase;
class TRoomConfig;

class TRoomBase {
public:
    struct DoorsWait {
        bool open = true;
        std::function<void()> callback;
    };
    struct DoorEntry {
        int priority = 0;
        std::shared_ptr<TDoorBase> door;
    };
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;

    virtual ~TRoomBase();

    virtual std::shared_ptr<IGame> GetGame() const { return game.lock(); }
    virtual ClipPtr GetClip() const { return clip; }
    virtual ClipPtr GetDoorsLayer() const { return doorsLayer; }
    virtual ClipPtr GetOverlayLayer() const { return overlayLayer; }
    virtual ClipPtr GetVeryOverlayLayer() const { return veryOverlayLayer; }
    // An empty character frees the room.
    virtual void SetOccupant(std::shared_ptr<TCharacter> character) { occupant = std::move(character); }
    virtual std::shared_ptr<TCharacter> GetOccupant() const { return occupant; }
    // Updates the doors, then the oldest wait.
    virtual void Update(float seconds);
    // The first door of that name that is not frozen: the callback runs at
    // once when it is open (closed), else when it arrives. False, and the
    // callback is dropped, when there is no such door.
    virtual bool OpenDoor(const std::string& name, std::function<void()> callback);
    virtual void WhenDoorsOpen(std::function<void()> callback);
    virtual bool CloseDoor(const std::string& name, std::function<void()> callback);
    virtual void WhenDoorsClosed(std::function<void()> callback);
    // Frozen doors do not count in these four.
    virtual bool AreDoorsOpen() const;
    virtual bool AreDoorsClosed() const;
    virtual bool IsAnyDoorOpening() const;
    virtual bool IsAnyDoorClosing() const;
    virtual void SetDoorsTag(int tag);
    virtual int GetDoorsTag() const { return doorsTag; }
    // Screen point, measured from the room clip's world position (truncated
    // toward zero).
    virtual bool ContainsScreenPoint(int x, int y);
    // Point in room coordinates.
    virtual bool ContainsPoint(int x, int y);
    virtual bool ContainsScreenPointWithPair(int x, int y);
    virtual bool ContainsPointWithPair(int x, int y);
    virtual void Load(const std::shared_ptr<TRoomBase>& self, const std::shared_ptr<IGame>& game, const ClipPtr& clip,
                      const std::shared_ptr<TRoomConfig>& configuration);
    virtual void OnOpeningDoors() {}
    virtual void OnClosingDoors() {}
    virtual void OnDoorsOpened() {}
    virtual void OnDoorsClosed() {}

    const std::shared_ptr<TRoomConfig>& GetConfig() const { return config; }
    // The room clip's child, else the doors, overlay and very-overlay
    // layers' children, else the child of the room clip's "Room" child.
    ClipPtr FindClip(const std::string& name) const;
    std::shared_ptr<TDoorBase> FindDoor(const std::string& name) const;
    // Doors stand in descending priority (at least 0), equal ones in the
    // order added.
    void AddDoor(const std::shared_ptr<TDoorBase>& door, int priority);
    const std::vector<DoorEntry>& GetDoors() const { return doors; }
    size_t GetWaitCount() const { return waits.size(); }

protected:
    std::shared_ptr<TRoomBase> GetSelf() const { return self.lock(); }
    // Makes a sliding door of the room's clip of that name (FindClip) in
    // that state and adds it; a door clip without its "Image", "Open" and
    // "Close" parts could never arrive, so it is reported and left out.
    // Returns the door added, or empty.
    std::shared_ptr<TDoorBase> AddSlidingDoor(const std::string& clipName, int state, int priority);

    std::weak_ptr<TRoomBase> self;
    std::weak_ptr<IGame> game;
    ClipPtr clip;
    ClipPtr doorsLayer;
    ClipPtr overlayLayer;
    ClipPtr veryOverlayLayer;
    std::shared_ptr<TRoomConfig> config;
    int doorsTag = 0;
    std::shared_ptr<TCharacter> occupant;
    std::deque<DoorsWait> waits;
    std::vector<DoorEntry> doors;
};

// The colour of a character's colour index 1 to 5; white for any other.
Lark::Color ColorFromIndex(int index);
