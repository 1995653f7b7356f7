#pragma once
// The intro screen in its first form: a plain screen over its layout file
// that holds the common resource group, which then loads in the background
// under the loading screen. Its emblem flies in on the "Intro" timeline; as
// the emblem sets off (the "Launch" frame) a burst goes off at the
// "LaunchPoint" clip.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class TMenuIntro : public TMenuBase {
public:
    static constexpr const char* kCommonGroup = "CommonGame";
    static constexpr const char* kIntroClip = "_root.Intro";
    static constexpr const char* kLaunchFrame = "Launch";
    static constexpr const char* kLaunchPointClip = "_root.LaunchPoint";
    static constexpr const char* kBurstParticle = "PARTICLE_BURST";

    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    bool Load() override;

private:
    void SpawnBurst();
};

std::shared_ptr<TMenuBase> CreateMenuIntro(const std::shared_ptr<TApplication>& application, const std::string& path);
