/*
 * Shows the application's loading progress on two optional bars. Each update reads the progress
 * and applies it as a horizontal scale to one clip and as a frame number to a timeline; the screen
 * keeps no progress of its own.
 */
#include "game/menus/MenuLoading.h"

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"

void TMenuLoading::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                        const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

bool TMenuLoading::Load() {
    const bool ok = TMenuBase::Load();
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    progressBar = root ? root->FindChild("ProgressBar") : nullptr;
    return ok;
}

void TMenuLoading::UpdateElapsed(float seconds) {
    TMenuBase::UpdateElapsed(seconds);
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    const double progress = app->GetLoadingProgress();
    // Only the width follows the progress: at 0.25 the bar has a quarter of its full width and its
    // full height.
    if (progressBar) progressBar->SetScale(static_cast<float>(progress), 1.0f);

    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    Lark::ClipPtr bar = root ? root->FindChild(kAnimatedBar) : nullptr;
    std::shared_ptr<Lark::TTimeAnimation> timeline = Lark::ClipContentAs<Lark::TTimeAnimation>(GetClipAbovePivot(bar));
    if (!timeline) return;
    const int begin = timeline->GetNamedFrameTime("Begin", 0);
    const int end = timeline->GetNamedFrameTime("End", 0);
    // A timeline without both marks is left where it is.
    if (begin < 0 || end < 0) return;
    const double p = app->GetLoadingProgress();
    // The progress is mapped linearly between the marks: with Begin at 10, End at 60 and progress
    // 0.5 the frame is 35. Fractions are cut off.
    timeline->GotoFrame(static_cast<int>(p * (end - begin) + begin));
}

void TMenuLoading::Draw(Lark::Graphics* g) { TMenuBase::Draw(g); }

// The base is not called, so this screen adds no groups to the lists.
void TMenuLoading::ListResourceGroups(std::vector<std::string>& /*groups*/, std::vector<std::string>& /*atlases*/) {}

void TMenuLoading::OnButtonClick(const ButtonPtr& /*button*/) {}

void TMenuLoading::OnKeyDown(int /*vk*/) {}

std::shared_ptr<TMenuBase> CreateMenuLoading(const std::shared_ptr<TApplication>& application,
                                             const std::string& path) {
    auto screen = std::make_shared<TMenuLoading>();
    screen->Init(screen, application, path);
    return screen;
}
