#pragma once
// Shared by the building tests: the level's configuration rows read from
// its scene when the level did not read them itself, a room clip with
// every part a patient uses, and a cart clip.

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

// A room with its doors, request, places, bars, masks and flowers.
inline std::string RoomClip(const std::string& name, const std::string& attributes) {
    const std::string door = "<clip name='Image'/><clip name='Open' transx='40'/><clip name='Close'/>";
    const std::string bar = "<clip name='Progress'><clip name='Bar'/></clip><clip name='Icon'/>";
    return "<clip name='" + name + "' " + attributes + "><clip name='LeftDoor'>" + door +
           "</clip><clip name='RightDoor'>" + door +
           "</clip><clip name='Request'><clip name='Background'/><clip name='Marker'/></clip>"
           "<clip name='RequestParticle'/><clip name='Item'/><clip name='Patient' transx='20' transy='30'/>"
           "<clip name='Stand' transx='60' transy='35'/><clip name='Health'/><clip name='Visitor'/>"
           "<clip name='ProgressBar'>" + bar + "</clip><clip name='AlarmProgressBar'>" + bar +
           "</clip><clip name='DarkMask'/><clip name='BrightMask'/><clip name='Flowers' visible='0'/></clip>";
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
