/*
 * Reads small facts about the level for the building objects and touches its scene: two digits in
 * a text, the level's name, a sound, a part of a room. The functions share no state. Those that
 * walk from the game to its screen test each link, so an empty game ends in a fallback or in
 * nothing.
 */
#include "game/world/BuildingHelpers.h"

#include "framework/scene/Clip.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

bool ParseTwoDigits(const std::string& text, size_t pos, int& out) {
    // The first test keeps the unsigned subtraction from wrapping: with size 6 and pos 7, the
    // difference would be huge and pass as long enough.
    if (pos > text.size() || text.size() - pos < 2) return false;
    const char high = text[pos];
    const char low = text[pos + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return false;
    out = (high - '0') * 10 + (low - '0');
    return true;
}

std::string GetLevelName(const std::shared_ptr<IGame>& game) {
    if (game) {
        if (std::shared_ptr<TGameBase> screen = game->GetScreen()) {
            if (std::shared_ptr<TApplication> application = screen->GetApplication()) {
                return FormatLevelName(application->GetCurrentLevel());
            }
        }
    }
    return "level";
}

void PlayGameSound(const std::shared_ptr<IGame>& game, const std::string& soundId) {
    if (std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr) screen->PlaySound(soundId);
}

std::shared_ptr<Lark::ClipBase> FindRoomPlace(const std::shared_ptr<Lark::ClipBase>& roomClip,
                                              const std::string& name) {
    if (!roomClip) return nullptr;
    const std::shared_ptr<Lark::ClipBase> parent = roomClip->GetParent();
    const std::string& room = roomClip->GetName();
    // The empty string stands for the room's own clip. For a room "Ward" the order is Ward,
    // WardDoors, WardOverlay, WardVeryOverlay, and the first hit wins; without a parent the
    // siblings are passed over.
    for (const std::string& sibling : {std::string(), room + "Doors", room + "Overlay", room + "VeryOverlay"}) {
        const std::shared_ptr<Lark::ClipBase> place = sibling.empty() ? roomClip
                                                     : parent                ? parent->FindChild(sibling)
                                                                             : nullptr;
        if (std::shared_ptr<Lark::ClipBase> found = place ? place->FindChild(name) : nullptr) return found;
    }
    const std::shared_ptr<Lark::ClipBase> inner = roomClip->FindChild("Room");
    return inner ? inner->FindChild(name) : nullptr;
}

bool ShowRoomClosed(const std::shared_ptr<Lark::ClipBase>& roomClip) {
    const std::shared_ptr<Lark::ClipBase> closed = FindRoomPlace(roomClip, "Closed");
    if (!closed) return false;
    closed->SetVisible(true);
    // The shade is touched only once "Closed" is found, so a room without that part keeps its
    // look.
    if (std::shared_ptr<Lark::ClipBase> shade = FindRoomPlace(roomClip, "DarkMask")) shade->SetVisible(false);
    return true;
}
