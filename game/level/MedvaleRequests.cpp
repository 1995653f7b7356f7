// The level's request registry: the patients' requests advance once per
// playing frame, a running one slowed down by the decoration upgrades the
// player has bought.

#include <utility>
#include <vector>

#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/UpgradeConfig.h"
#include "game/characters/Patient.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"

namespace {

// The first value of the bought upgrade of that item row; 1 when the row,
// its bought upgrade or the value is missing.
float DecorationValue(const std::shared_ptr<TMedvaleConfig>& config, const std::string& row) {
    std::shared_ptr<TItemConfig> item = config ? config->FindItemConfig(row) : nullptr;
    std::shared_ptr<TUpgrade> upgrade = item ? item->GetCurrentUpgrade() : nullptr;
    std::shared_ptr<TValueSet> values = upgrade ? upgrade->GetValueSet() : nullptr;
    return values && !values->values.empty() ? values->values.front() : 1.0f;
}

}  // namespace

bool TMedvaleImpl::IsRequestFinished(const std::shared_ptr<TRequest>& request) const {
    return request && request->IsFinished();
}

void TMedvaleImpl::UpdateRequests(float dt) {
    // The pass runs over a snapshot: requests registered meanwhile (the next
    // request raised by a completion) advance from the next frame on.
    const std::vector<std::pair<std::string, std::shared_ptr<TRequest>>> snapshot(requests.begin(), requests.end());
    for (const auto& [key, request] : snapshot) {
        if (!request) continue;
        float step = dt;
        if (request->GetState() == kRequestRunning) step *= DecorationFactor(request);
        request->Update(step);
    }
    for (const auto& [key, request] : snapshot) {
        if (!IsRequestFinished(request)) continue;
        auto held = requests.find(key);
        if (held != requests.end() && held->second == request) requests.erase(held);
    }
}

float TMedvaleImpl::DecorationFactor(const std::shared_ptr<TRequest>& request) const {
    auto patient = std::dynamic_pointer_cast<TMedvalePatient>(request ? request->GetSource() : nullptr);
    float factor = 1.0f;
    if (!patient) return factor;
    if (std::shared_ptr<TMedvaleRoom> room = patient->GetRoom()) {
        if (Lark::ClipPtr clip = room->GetClip()) factor *= DecorationValue(config, clip->GetName());
        factor *= DecorationValue(config, "Posters");
    }
    if (patient->GetState() == kPatientAtReception) {
        factor *= DecorationValue(config, "GroundFloor");
        factor *= DecorationValue(config, "FloorSofa");
        factor *= DecorationValue(config, "ReceptionCaffe");
    }
    std::shared_ptr<TReceptionSlot> slot = patient->GetReceptionSlot();
    std::shared_ptr<TReception> reception = slot ? slot->reception.lock() : nullptr;
    if (reception && reception->GetIndex() == 1)
        factor *= DecorationValue(config, "HeliportChairs");
    else if (reception && reception->GetIndex() == 0)
        factor *= DecorationValue(config, "ReceptionChairs");
    return factor;
}
