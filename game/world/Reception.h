#pragma once
// A reception desk: numbered waiting places in front of it. The places are
// nodes of the level's walking graph; arriving patients take the lowest free
// one and give it back when they leave it.

#include <functional>
#include <memory>
#include <vector>

namespace Lark {
struct TGraphNode;
}

class IGame;
class TCharacter;
class TReception;

struct TReceptionSlot {
    // The last two characters of the place node's id.
    int number = 0;
    std::weak_ptr<TCharacter> occupant;
    std::shared_ptr<Lark::TGraphNode> placeNode;
    // Where the character stands when it leaves for a room: the first node
    // whose id is the place's id + "Wait", else the place node.
    std::shared_ptr<Lark::TGraphNode> waitNode;
    // Gives the place back; set while the place is taken.
    std::function<void()> release;
    std::weak_ptr<TReception> reception;

    bool IsFree() const { return occupant.expired(); }
};

class TReception {
public:
    using SlotPtr = std::shared_ptr<TReceptionSlot>;

    virtual ~TReception() = default;
    // Collects the places of desk "Reception%02d" from the level graph;
    // false when there is none.
    virtual bool Load(const std::shared_ptr<TReception>& self, int index, const std::shared_ptr<IGame>& game);

    void Update(float /*seconds*/) {}
    bool HasFreeSlot() const;
    // The lowest free place, given to the character; empty without places,
    // without a character or without a free place.
    SlotPtr TakeFreeSlot(const std::shared_ptr<TCharacter>& character);
    void AssignSlot(const SlotPtr& slot, const std::shared_ptr<TCharacter>& character);
    void ReleaseSlot(const std::weak_ptr<TReceptionSlot>& slot);

    const std::vector<SlotPtr>& GetSlots() const { return slots; }
    int GetIndex() const { return index; }

protected:
    std::weak_ptr<TReception> self;
    std::weak_ptr<IGame> game;
    std::vector<SlotPtr> slots;
    int index = 0;
};

std::shared_ptr<TReception> CreateReception(int index, const std::shared_ptr<IGame>& game);
