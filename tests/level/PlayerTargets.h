#pragma once
// Where a scripted player acts on the ward: the point where it lets go of
// a dragged patient over a room, and the item sources it clicks.

#include <memory>
#include <string>

#include "framework/scene/Clip.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"

namespace playingtest {

// The middle of the room's drop area, searched on a coarse grid around the
// room's clip. False when the room has no clip or its drop area has no point near it,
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

// The click target of the item source that gives the item; empty for items
// no source gives.
inline std::string SourceOf(int itemId) {
    switch (itemId) {
    case ItemId::Medicine: return "PharmacyDef";
    case ItemId::Syringe: return "SyringeDef";
    case ItemId::Clothes: return "ClothesDef";
    case ItemId::Chart: return "ChartDef";
    case ItemId::Flowers: return "FlowerBasketDef";
    case ItemId::Pills: return "PillsDef";
    case ItemId::FirstAidKit: return "FirstAidKitDef";
    case ItemId::Bucket: return "MopDef";
    case ItemId::IceCream: return "IceCreamDef";
    default: return {};
    }
}

}  // namespace playingtest
