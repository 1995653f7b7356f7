#pragma once
// An elevator: a cabin clip that moves up and down its shaft between floor
// clips with sliding doors. Characters queue pickup calls at their floor and
// destination calls once aboard; the elevator serves the queue in order,
// stopping on the way where a passenger wants out, or where someone waits
// while it has room.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lark {
class ClipBase;
}

class IGame;
class TDoorBase;

class TElevator {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;
    using Callback = std::function<void(std::shared_ptr<TElevator>, int floorNumber)>;

    enum State : int { kIdle = 0, kMovingUp = 1, kMovingDown = 2, kArriving = 3, kLeaving = 4 };
    enum CallType : unsigned char { kPickup = 0, kDestination = 1 };

    struct TFloor {
        ClipPtr clip;
        int number = 0;
        std::shared_ptr<TDoorBase> leftDoor;
        std::shared_ptr<TDoorBase> rightDoor;
    };
    struct TSlot {
        int index = 0;
        ClipPtr place;
        ClipPtr occupant;
        std::function<void()> release;
    };
    struct TRequest {
        unsigned char type = kPickup;
        int floorNumber = 0;
        Callback callback;
    };

    virtual ~TElevator() = default;

    virtual void Init(const std::shared_ptr<TElevator>& self, const std::string& name,
                      const std::shared_ptr<IGame>& owner);
    virtual std::shared_ptr<TDoorBase> CreateLeftDoor(const ClipPtr& floorClip, int floorNumber, TFloor& floor);
    virtual std::shared_ptr<TDoorBase> CreateRightDoor(const ClipPtr& floorClip, int floorNumber, TFloor& floor);

    void Update(float seconds);
    // Dropped without notice for a floor the elevator does not have.
    void AddPickupCall(int floorNumber, Callback callback);
    void AddDestination(int floorNumber, Callback callback);
    bool HasFreeSlots(int count) const;
    // Puts the clip into the first free place (and marks count places as
    // its); the first place's index, or -1 when refused.
    int Board(const ClipPtr& clip, int count);
    bool Leave(int slotIndex, bool forced);

    int FindFloorIndex(int floorNumber) const;
    int GetFloorNumber(int index) const;
    int GetCurrentFloorNumber() const { return GetFloorNumber(currentFloor); }
    float GetFloorY(int index) const;
    void SetFloor(int index);
    void SetCabinY(float y);
    bool HasPickupCall(int floorNumber) const;
    bool HasDestinationCall(int floorNumber) const;
    TSlot* FindSlotOf(const ClipPtr& clip);
    TSlot* FindFreeSlot();

    int GetState() const { return state; }
    const std::string& GetName() const { return name; }
    int GetNumber() const;
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    const ClipPtr& GetClip() const { return elevatorClip; }
    const ClipPtr& GetCabin() const { return cabinClip; }
    const std::vector<TFloor>& GetFloors() const { return floors; }
    const std::vector<TSlot>& GetSlots() const { return slots; }
    float GetCabinHeight() const { return cabinHeight; }
    int GetCurrentFloorIndex() const { return currentFloor; }
    size_t GetQueueSize() const { return queue.size(); }

private:
    void Load();
    void AddCall(unsigned char type, int floorNumber, Callback callback);
    void RestorePassengerClip(const ClipPtr& clip, const ClipPtr& placeholder);
    void ServeFloor();
    void RunCallsForCurrentFloor(bool destinationsFirst);
    void PrioritiseDestinations();
    void UpdateDirection();
    std::vector<std::shared_ptr<TDoorBase>> CurrentDoors() const;

    std::weak_ptr<TElevator> self;
    std::weak_ptr<IGame> owner;
    int state = kIdle;
    std::string name;
    ClipPtr elevatorClip;
    int width = 0;
    int height = 0;
    ClipPtr cabinClip;
    std::vector<TFloor> floors;
    std::vector<TSlot> slots;
    float cabinHeight = 0.0f;
    int currentFloor = -1;
    std::deque<std::shared_ptr<TRequest>> queue;
};

std::shared_ptr<TElevator> CreateElevator(const std::string& name, const std::shared_ptr<IGame>& owner);
