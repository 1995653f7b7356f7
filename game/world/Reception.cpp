/*
 * Finds the places of one desk among the nodes of the level's walking graph and lends them to
 * characters. CreateReception makes the desk and hands it its own pointer through Load, which
 * fills the slots and sorts them by number, so a search from the front meets the lowest free one.
 * A place counts as taken while its occupant exists: the slot holds the character weakly, so it
 * becomes free through ReleaseSlot or when the character is destroyed.
 */
#include "game/world/Reception.h"

#include <algorithm>
#include <string>

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"

bool TReception::Load(const std::shared_ptr<TReception>& selfLink, int deskIndex,
                      const std::shared_ptr<IGame>& owner) {
    self = selfLink;
    game = owner;
    index = deskIndex;
    slots.clear();
    const std::string prefix = FormatToString("Reception%02d", deskIndex);
    std::shared_ptr<Lark::Scene> scene = GetGameScene(owner);
    if (!scene || scene->GetGraphs().empty()) return false;
    const Lark::TGraph& graph = scene->GetGraphs().front();
    const int mask = scene->GetGroupMask();
    for (const auto& node : graph.GetNodes()) {
        const std::string& id = node->id;
        // Exactly six characters must follow the prefix: with "Reception01" an id has 17, the last
        // two being the number. The id of a wait node is four longer, so it is not taken for a
        // place.
        if (id.size() != prefix.size() + 6 || id.compare(0, prefix.size(), prefix) != 0) continue;
        if ((node->group & mask) == 0) continue;
        int number = 0;
        if (!ParseTwoDigits(id, id.size() - 2, number)) {
            Lark::ReportDataProblem("%s: reception place \"%s\" does not end in a two-digit number; skipped",
                                    GetLevelName(owner).c_str(), id.c_str());
            continue;
        }
        auto slot = std::make_shared<TReceptionSlot>();
        slot->number = number;
        slot->placeNode = node;
        Lark::TGraphNodeList waits = graph.FindNodesByValue(id + "Wait", mask);
        slot->waitNode = waits.empty() ? node : waits.front();
        slot->reception = selfLink;
        slots.push_back(slot);
    }
    if (slots.empty()) return false;
    std::stable_sort(slots.begin(), slots.end(), [](const SlotPtr& a, const SlotPtr& b) { return a->number < b->number; });
    return true;
}

bool TReception::HasFreeSlot() const {
    return std::any_of(slots.begin(), slots.end(), [](const SlotPtr& slot) { return slot->IsFree(); });
}

TReception::SlotPtr TReception::TakeFreeSlot(const std::shared_ptr<TCharacter>& character) {
    if (!character) return {};
    for (const SlotPtr& slot : slots) {
        if (!slot->IsFree()) continue;
        AssignSlot(slot, character);
        return slot;
    }
    return {};
}

void TReception::AssignSlot(const SlotPtr& slot, const std::shared_ptr<TCharacter>& character) {
    if (!slot) return;
    if (!slot->IsFree() && slot->release) {
        // Moved out before the call, because ReleaseSlot clears the slot's own release while this
        // one is still running.
        std::function<void()> release = std::move(slot->release);
        release();
    }
    slot->occupant = character;
    // Both pointers are weak because the slot stores this function: a shared pointer to the slot
    // would make it keep itself alive.
    std::weak_ptr<TReception> desk = self;
    std::weak_ptr<TReceptionSlot> place = slot;
    slot->release = [desk, place] {
        if (std::shared_ptr<TReception> owner = desk.lock()) owner->ReleaseSlot(place);
    };
}

void TReception::ReleaseSlot(const std::weak_ptr<TReceptionSlot>& slot) {
    std::shared_ptr<TReceptionSlot> place = slot.lock();
    if (!place) return;
    place->occupant.reset();
    // Cleared last: when the call comes from the release function, slot refers to a pointer stored
    // inside it and must not be read after this.
    place->release = nullptr;
}

std::shared_ptr<TReception> CreateReception(int index, const std::shared_ptr<IGame>& game) {
    auto desk = std::make_shared<TReception>();
    if (!desk->Load(desk, index, game)) return {};
    return desk;
}
