#pragma once
// Where a player lets go of a dragged patient over a room: the middle of
// the room's drop area, searched on a coarse grid around the room's clip.

#include <memory>

#include "framework/scene/Clip.h"
#include "game/world/MedvaleRoom.h"

namespace playingtest {

// False when the room has no clip or its drop area has no point near it,
// or when the middle of the area lies outside it.
inline bool RoomDropPoint(const std::shared_ptr<TMedvaleRoom>& room, float& x, float& y) {
    Lark::ClipPtr clip = room ? room->GetClip() : nullptr;
    if (!clip) return false;
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    double sumX = 0.0;
    double sumY = 0.0;
    int count = 0;
    for (int dy = -400; dy <= 400; dy += 8)
        for (int dx = -400; dx <= 400; dx += 8) {
            const int px = static_cast<int>(at.x) + dx;
            const int py = static_cast<int>(at.y) + dy;
            if (!room->ContainsScreenPoint(px, py)) continue;
            sumX += px;
            sumY += py;
            ++count;
        }
    if (count == 0) return false;
    x = static_cast<float>(sumX / count);
    y = static_cast<float>(sumY / count);
    return room->ContainsScreenPoint(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace playingtest
