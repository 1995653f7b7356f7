#include "game/menus/MenuCutscene.h"

#include "game/app/TApplication.h"
#include "game/menus/MenuManager.h"

void TMenuCutscene::SetCutscene(const std::string& file, int mode) {
    cutsceneFile = file;
    cutsceneMode = mode;
}

void TMenuCutscene::UpdateElapsed(float seconds) {
    TMenuBase::UpdateElapsed(seconds);
    if (finished) return;
    finished = true;
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    // Keep the screen alive while the manager takes it off the stack.
    std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    app->SetCutsceneShown(true);
    if (std::shared_ptr<TMenuManager> menus = app->GetMenuManager()) menus->ShowMenu(ID_NEXT, nullptr);
}

std::shared_ptr<TMenuBase> CreateMenuCutscene(const std::shared_ptr<TApplication>& application,
                                              const std::string& path) {
    auto screen = std::make_shared<TMenuCutscene>();
    screen->Init(screen, application, path);
    return screen;
}
