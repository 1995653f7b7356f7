/*
 * Answers the menu's click, key and resource calls with empty bodies, so for these two screens a
 * click or key that arrives here runs nothing.
 */
#include "game/menus/MenuCredits.h"

void TMenuCredits::OnButtonClick(const ButtonPtr& /*button*/) {}

void TMenuCredits::OnKeyDown(int /*vk*/) {}

// Both lists stay as the caller passed them; the base version is not called.
void TMenuWantSequelDialog::ListResourceGroups(std::vector<std::string>& /*groups*/,
                                               std::vector<std::string>& /*atlases*/) {}

void TMenuWantSequelDialog::OnButtonClick(const ButtonPtr& /*button*/) {}

void TMenuWantSequelDialog::OnCheckButtonClick(const ButtonPtr& /*button*/) {}

std::shared_ptr<TMenuBase> CreateMenuCredits(const std::shared_ptr<TApplication>& application,
                                             const std::string& path) {
    // An object has no shared pointer to itself while it is being constructed, so Init receives it
    // as a separate step.
    auto screen = std::make_shared<TMenuCredits>();
    screen->Init(screen, application, path);
    return screen;
}

std::shared_ptr<TMenuBase> CreateMenuWantSequelDialog(const std::shared_ptr<TApplication>& application,
                                                      const std::string& path) {
    auto screen = std::make_shared<TMenuWantSequelDialog>();
    screen->Init(screen, application, path);
    return screen;
}
