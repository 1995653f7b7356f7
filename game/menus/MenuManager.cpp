#include "game/menus/MenuManager.h"

#include <algorithm>

#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/InterimScreen.h"
#include "game/app/TApplication.h"

namespace {

// The loading dialog: a bar across the lower part of the screen that fills
// with the resource loading's progress; the screen below stays in view.
class LoadingBar : public Lark::Widget {
public:
    static constexpr float kWidth = 480.0f;
    static constexpr float kHeight = 18.0f;
    static constexpr float kBottomGap = 72.0f;
    static constexpr float kBorder = 2.0f;

    explicit LoadingBar(std::weak_ptr<TApplication> application) : application(std::move(application)) {}

    void Draw(Lark::Graphics* g) override {
        if (!g) return;
        const float w = static_cast<float>(width > 0 ? width : 1024);
        const float h = static_cast<float>(height > 0 ? height : 768);
        const float x = (w - kWidth) / 2.0f;
        const float y = h - kBottomGap - kHeight;
        double progress = 0.0;
        if (std::shared_ptr<TApplication> app = application.lock()) progress = app->GetLoadingProgress();
        progress = std::clamp(progress, 0.0, 1.0);
        g->SetColor(Lark::Color(10, 20, 32, 220));
        g->FillRect(x - kBorder, y - kBorder, kWidth + 2 * kBorder, kHeight + 2 * kBorder);
        g->SetColor(Lark::Color(232, 96, 100));
        g->FillRect(x, y, static_cast<float>(kWidth * progress), kHeight);
    }

private:
    std::weak_ptr<TApplication> application;
};

}  // namespace

TMenuManager::TMenuManager(const std::shared_ptr<TApplication>& application) : application(application) {}

TMenuManager::~TMenuManager() = default;

std::shared_ptr<Lark::Widget> TMenuManager::Open(int id) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app) return nullptr;
    std::shared_ptr<Lark::Widget> screen;
    if (id == ID_INTRO)
        screen = std::make_shared<InterimScreen>(app.get());
    else if (id == ID_LOADING)
        screen = std::make_shared<LoadingBar>(app);
    if (!screen) return nullptr;
    stack.push_back(Entry{screen, false});
    app->AddScreen(screen, false);
    return screen;
}

void TMenuManager::ShowMenu(int id, Callback callback) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app || (id != ID_INTRO && id != ID_LOADING)) return;
    for (const Entry& entry : stack) app->RemoveScreen(entry.widget.get());
    stack.clear();
    std::shared_ptr<Lark::Widget> screen = Open(id);
    if (screen && callback) callback(screen);
}

void TMenuManager::ShowDialog(int id, Callback callback) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app) return;
    if (id == ID_BACK) {
        if (stack.empty()) return;
        std::shared_ptr<Lark::Widget> top = stack.back().widget;
        stack.pop_back();
        app->RemoveScreen(top.get());
        return;
    }
    if (id == ID_CLOSE) {
        app->OnCloseRequest();
        return;
    }
    if (id == ID_NEXT) id = app->GetCurrentGameId();
    std::shared_ptr<Lark::Widget> dialog = Open(id);
    if (dialog && callback) callback(dialog);
}

std::shared_ptr<Lark::Widget> TMenuManager::GetTopMenu() { return stack.empty() ? nullptr : stack.back().widget; }

void TMenuManager::Update(float /*seconds*/) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app) return;
    // A screen that took itself off the application's stack (the interim
    // screen's Quit button) leaves ours too; one not placed yet stays.
    const std::vector<std::shared_ptr<Lark::Widget>>& screens = app->GetScreens();
    for (size_t i = stack.size(); i-- > 0;) {
        Entry& entry = stack[i];
        bool onStack = std::find(screens.begin(), screens.end(), entry.widget) != screens.end();
        if (onStack)
            entry.placed = true;
        else if (entry.placed)
            stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Dialogs stand over the screens below them, which stay in view: a
    // screen covered as it came up (the intro under the first loading's bar)
    // joins the widgets below the dialog.
    std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
    for (size_t i = 0; i < stack.size(); ++i) {
        Lark::Widget* screen = stack[i].widget.get();
        if (!stack[i].placed) continue;
        app->SetScreenVisible(screen, true);
        if (!widgets || widgets->HasWidget(screen)) continue;
        widgets->AddWidget(screen);
        for (size_t j = i + 1; j < stack.size(); ++j)
            if (widgets->HasWidget(stack[j].widget.get())) {
                widgets->PutBehind(screen, stack[j].widget.get());
                break;
            }
    }
}

std::shared_ptr<TMenuManager> CreateMenuManager(const std::shared_ptr<TApplication>& application,
                                                int firstMenuId) {
    auto manager = std::make_shared<TMenuManager>(application);
    if (firstMenuId != ID_NONE) manager->ShowMenu(firstMenuId);
    return manager;
}
