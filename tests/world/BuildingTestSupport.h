#pragma once
// Shared by the building tests: the level's configuration rows read from
// its scene when the level did not read them itself, and a cart clip.

#include <string>
#include <vector>

#include "common/FakeLevel.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"

namespace buildingtest {

inline void ReadConfigRows(const std::shared_ptr<testlevel::FakeLevel>& level) {
    if (!level || !level->GetConfig() || !level->GetScene()) return;
    if (!level->GetConfig()->GetAllConfigs().empty()) return;
    level->GetConfig()->ReadRows(level->GetScene()->GetVariableMap());
}

inline const char* const kCartDirections[] = {"Left", "Right", "DownLeft", "DownRight", "UpLeft", "UpRight"};

// A cart clip with the six bodies, middles and overlays and the given
// places, each with a child per direction.
inline std::string CartClip(const std::string& name, const std::vector<std::string>& places) {
    std::string text = "<clip name='" + name + "'>";
    for (const char* d : kCartDirections) text += std::string("<clip name='") + d + "'/>";
    text += "<clip name='Slots'>";
    for (const char* d : kCartDirections) text += std::string("<clip name='") + d + "Middle'/>";
    for (const std::string& place : places) {
        text += "<clip name='" + place + "'>";
        for (const char* d : kCartDirections) text += std::string("<clip name='") + d + "'/>";
        text += "</clip>";
    }
    text += "</clip>";
    for (const char* d : kCartDirections) text += std::string("<clip name='") + d + "Overlay'/>";
    return text + "</clip>";
}

}  // namespace buildingtest
