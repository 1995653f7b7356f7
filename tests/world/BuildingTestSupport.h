#pragma once
// Shared by the building tests: the level's configuration rows read from
// its scene when the level did not read them itself.

#include "common/FakeLevel.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"

namespace buildingtest {

inline void ReadConfigRows(const std::shared_ptr<testlevel::FakeLevel>& level) {
    if (!level || !level->GetConfig() || !level->GetScene()) return;
    if (!level->GetConfig()->GetAllConfigs().empty()) return;
    level->GetConfig()->ReadRows(level->GetScene()->GetVariableMap());
}

}  // namespace buildingtest
