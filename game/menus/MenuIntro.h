#pragma once
// The intro screen in its first form: a plain screen over its layout file
// that holds the common resource group, which then loads in the background
// under the loading screen. The intro's slides come with its own layout.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class TMenuIntro : public TMenuBase {
public:
    static constexpr const char* kCommonGroup = "CommonGame";

    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
};

std::shared_ptr<TMenuBase> CreateMenuIntro(const std::shared_ptr<TApplication>& application, const std::string& path);
