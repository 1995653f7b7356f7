#pragma once
// The credits and the sequel offer: screens whose whole content is their
// layout. Their buttons act through their "next" and "dialog" targets; the
// screens themselves react to no click or key (Escape does not close them).

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class TMenuCredits : public TMenuBase {
public:
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;
};

class TMenuWantSequelDialog : public TMenuBase {
public:
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnCheckButtonClick(const ButtonPtr& button) override;
};

std::shared_ptr<TMenuBase> CreateMenuCredits(const std::shared_ptr<TApplication>& application,
                                             const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuWantSequelDialog(const std::shared_ptr<TApplication>& application,
                                                      const std::string& path);
