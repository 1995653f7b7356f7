#pragma once
// The level selection: one check button per level and one per stage of the
// chosen level, arrows and animated paths between the levels on a map, and
// a mark on levels finished at expert level. It reads what is open from the
// current game profile and writes the application's level, stage, game id
// and cutscene flag before it starts play through ID_NEXT.

#include <memory>
#include <string>
#include <vector>

#include "game/app/TProfile.h"
#include "game/menus/MenuBase.h"

class TMenuSelectLevel : public TMenuBase {
public:
    static constexpr int kLevelCount = TGameProfile::kCareerLevelCount;
    static constexpr int kStageCount = 10;
    // The stage of the level scene that endless mode plays.
    static constexpr int kEndlessStage = 10;

    void SetManager(Lark::WidgetManager* m) override;
    // Enabling the loaded screen plays the menu music and rebuilds it.
    void SetDisabled(bool disabled) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnCheckButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

    virtual void Refresh();
    // Every stage of the level finished at expert level.
    virtual bool IsLevelExpert(int level);
    virtual void ResetStageButtons();
    virtual void UpdateStageButtons();
    virtual void SelectDefaultStage();
    virtual void AnimatePaths(int previousLevel);

    int GetLastClickedLevel() const { return lastClickedLevel; }

private:
    std::shared_ptr<TGameProfile> Profile() const;
    bool IsEndless() const;
    ButtonPtr LevelButton(int level);
    ButtonPtr StageButton(int stage);
    ButtonPtr ExpertStageButton(int stage);
    void PlayMenuMusic();
    void UseDefaultGameId();
    // fromStage: a stage button started it (endless mode never offers one).
    void StartPlay(bool fromStage);

    int lastClickedLevel = -1;
};

std::shared_ptr<TMenuBase> CreateMenuSelectLevel(const std::shared_ptr<TApplication>& application,
                                                 const std::string& path);
