#pragma once
// The loading screen, shown while resource groups load in the background:
// the layout's "ProgressBar" clip is scaled across with the share of
// resources loaded, and the timeline of the clip above "Bar.PIVOT_Bar.Bar"
// is driven from its "Begin" frame (nothing loaded) to its "End" frame
// (everything loaded). It ignores clicks and keys, Escape included.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class TMenuLoading : public TMenuBase {
public:
    static constexpr const char* kAnimatedBar = "Bar.PIVOT_Bar.Bar";

    void UpdateElapsed(float seconds) override;
    void Draw(Lark::Graphics* g) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

    const std::shared_ptr<Lark::ClipBase>& GetProgressBar() const { return progressBar; }

private:
    std::shared_ptr<Lark::ClipBase> progressBar;
};

std::shared_ptr<TMenuBase> CreateMenuLoading(const std::shared_ptr<TApplication>& application,
                                             const std::string& path);
