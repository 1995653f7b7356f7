#include "game/world/BuildingHelpers.h"

#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

bool ParseTwoDigits(const std::string& text, size_t pos, int& out) {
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
