#include "game/menus/MenuIntro.h"

void TMenuIntro::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
    groups.push_back(kCommonGroup);
}

std::shared_ptr<TMenuBase> CreateMenuIntro(const std::shared_ptr<TApplication>& application, const std::string& path) {
    auto screen = std::make_shared<TMenuIntro>();
    screen->Init(screen, application, path);
    return screen;
}
