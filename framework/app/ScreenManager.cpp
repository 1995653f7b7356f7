/*
 * Keeps a stack of screens whose last element is the active one. The public calls only queue
 * closures; Update runs them on the main thread, and the methods ending in Now edit the stack and
 * finish in UpdateTopScreen, which activates the top once the queue is empty. The loader thread
 * reaches this class through two atomics, which Update polls. The end of a load passes from
 * loadingDone through OnLoadingDone to loadingFinished, and Update then takes the loading display
 * down.
 */
#include "framework/app/ScreenManager.h"

#include <algorithm>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace Lark {

ScreenManager::ScreenManager() = default;

ScreenManager::~ScreenManager() {
    loadingScreen.reset();
    deferred.clear();
    startupGroups.clear();
    persistentGroups.clear();
    screens.clear();
}

void ScreenManager::AddScreen(std::shared_ptr<Widget> screen, bool removeCovered) {
    deferred.push_back([this, screen, removeCovered]() { AddScreenNow(screen, removeCovered); });
}

// The closure holds a bare pointer, so unlike AddScreen it does not keep the screen alive while
// queued.
void ScreenManager::RemoveScreen(Widget* screen) {
    deferred.push_back([this, screen]() { RemoveScreenNow(screen); });
}

void ScreenManager::PopScreen() {
    deferred.push_back([this]() { PopScreenNow(); });
}

void ScreenManager::PopToFirstScreen() {
    deferred.push_back([this]() { PopToFirstScreenNow(); });
}

// The add is still queued while the removal runs, so UpdateTopScreen returns early and the screen
// beneath is not activated in between.
void ScreenManager::ReplaceScreen(Widget* oldScreen, std::shared_ptr<Widget> newScreen) {
    RemoveScreen(oldScreen);
    AddScreen(std::move(newScreen), true);
}

std::shared_ptr<Widget> ScreenManager::GetTopScreen() {
    return screens.empty() ? nullptr : screens.back();
}

int ScreenManager::GetScreenCount() { return static_cast<int>(screens.size()); }

bool ScreenManager::HasLoadingScreen() { return loadingScreen != nullptr; }

bool ScreenManager::IsScreenChangePending() {
    // With no screen stacked yet there is none a press could wrongly reach.
    return !deferred.empty() && !screens.empty();
}

void ScreenManager::RunDeferred() {
    while (!deferred.empty()) {
        std::function<void()> call = deferred.front();
        // Taken off before the call: UpdateTopScreen activates nothing while the queue holds an
        // entry, so the last change must find it empty.
        deferred.pop_front();
        call();
    }
    if (screens.empty()) RequestQuit();
}

void ScreenManager::Update(float /*seconds*/) {
    RunDeferred();

    int32_t expected = 1;
    // Exchanging 1 for 1 only tests the flag; OnLoadingDone sets it back to 0.
    if (loadingDone.compare_exchange_strong(expected, 1)) OnLoadingDone();

    // The loader thread only asks; the widget is marked here, on the main
    // thread.
    if (loadingDirty.exchange(0) != 0 && loadingScreen) loadingScreen->MarkDirty();

    // A load that had no loading display finishes here too: its flag must
    // not linger and close the display of the next load at once.
    if (loadingFinished) {
        // Removed directly, not queued, and before the reset below, while loadingScreen still owns
        // the widget.
        if (loadingScreen && ManagesLoadingScreen()) RemoveScreenNow(loadingScreen.get());
        loadingScreen.reset();
        loadingFinished = false;
        if (firstLoad) {
            startupGroups.clear();
            firstLoad = false;
        }
        // The screen changes the end of the load asked for (the loading
        // display closing, the loaded screen opening its first dialog) run
        // now: each would otherwise hold the loaded screen back a frame.
        RunDeferred();
    }
}

void ScreenManager::AddScreenNow(std::shared_ptr<Widget> screen, bool removeCovered) {
    if (!screen) return;
    std::shared_ptr<WidgetManager> manager = GetWidgetManager();
    if (!screens.empty()) {
        Widget* top = screens.back().get();
        if (screen != loadingScreen) top->OnCovered(screen.get());
        // Either way the covered screen stays in the stack; UpdateTopScreen registers or shows it
        // again when it is back on top.
        if (removeCovered) {
            if (manager) manager->RemoveWidget(top);
        } else {
            top->SetVisible(false);
            top->SetDisabled(true);
        }
    }
    screen->self = screen;
    screens.push_back(screen);
    screens.back()->Resize(0.0f, 0.0f, GetLogicalWidth(), GetLogicalHeight());
    UpdateTopScreen();
}

void ScreenManager::RemoveScreenNow(Widget* screen) {
    if (std::shared_ptr<WidgetManager> manager = GetWidgetManager()) manager->RemoveWidget(screen);
    // Walks down from the back, so an erase shifts only entries already visited; a screen stacked
    // twice loses both.
    for (size_t i = screens.size(); i-- > 0;) {
        if (screens[i].get() == screen) {
            screens[i]->ReleaseResourceGroups();
            screens.erase(screens.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    UpdateTopScreen();
}

void ScreenManager::PopScreenNow() {
    if (screens.empty()) return;
    std::shared_ptr<Widget> top = screens.back();
    if (std::shared_ptr<WidgetManager> manager = GetWidgetManager()) manager->RemoveWidget(top.get());
    top->ReleaseResourceGroups();
    // RemoveScreenNow leaves these groups alone; only a pop releases them along with the resource
    // groups.
    top->ReleaseFirstShowGroups();
    screens.pop_back();
    UpdateTopScreen();
}

void ScreenManager::PopToFirstScreenNow() {
    // With three screens i takes 2 and 1, so the first stays; with one or none the loop does not
    // run.
    for (size_t i = screens.size(); i-- > 1;) {
        if (screens[i]) {
            screens[i]->ReleaseResourceGroups();
            screens.pop_back();
        }
    }
    UpdateTopScreen();
}

void ScreenManager::UpdateTopScreen() {
    // Another screen may lie under the pointer now: the second press of a
    // double click whose first press brought it reaches nothing.
    if (std::shared_ptr<WidgetManager> manager = GetWidgetManager()) manager->MarkRunActed();
    // Of several queued changes only the last activates a screen, so those passed on the way load
    // nothing.
    if (screens.empty() || !deferred.empty()) return;
    std::shared_ptr<Widget> top = screens.back();
    if (std::shared_ptr<IZoomManager> zoom = GetZoomManager()) {
        zoom->SetZoomTransform(top->GetZoomTransform());
        zoom->Update();
    }
    if (top != loadingScreen) top->LoadResourceGroups();
    // If loading the groups queued a change, as BeginLoadingScreen does to stack its display,
    // activation is left to that change.
    if (!deferred.empty()) return;
    top->SetDisabled(false);
    top->SetVisible(true);
    if (std::shared_ptr<WidgetManager> manager = GetWidgetManager()) {
        if (!manager->HasWidget(top.get())) manager->AddWidget(top.get());
        manager->SetFocus(top.get());
    }
    top->OnActivated();
}

void ScreenManager::ReleaseHiddenScreenResources() {
    if (screens.empty()) return;
    releasing = true;
    int n = static_cast<int>(screens.size()) - 1;
    // n is the screen in use, the one beneath a loading display on top: with four entries, the
    // last the display, n is 2 and the loop checks 0 and 1.
    if (loadingScreen && screens.back() == loadingScreen) n -= 1;
    bool stopped = false;
    for (int i = 0; i < n; ++i) {
        Widget* screen = screens[static_cast<size_t>(i)].get();
        if (screen && !screen->IsVisible() && screen->ReleaseResourceGroups()) {
            stopped = true;
            break;
        }
    }
    // A true result above ends the pass and spares these groups; n is -1 when the loading display
    // is alone.
    if (!stopped && n >= 0 && screens[static_cast<size_t>(n)])
        screens[static_cast<size_t>(n)]->ReleaseFirstShowGroups();
    releasing = false;
}

bool ScreenManager::BeginLoadingScreen(int /*total*/) {
    // A display already open serves a further load too, until Update resets it.
    if (loadingScreen) return true;
    loadingScreen = BeginLoading(firstLoad);
    if (!loadingScreen) return false;
    if (ManagesLoadingScreen()) AddScreen(loadingScreen, false);
    return true;
}

void ScreenManager::SignalLoadingDone() { loadingDone.exchange(1); }

void ScreenManager::OnLoadingDone() {
    loadingDone.exchange(0);
    // After the first load a managed display is closed by Update alone, without EndLoading.
    if (!firstLoad && ManagesLoadingScreen()) {
        loadingFinished = true;
        return;
    }
    EndLoading();
    loadingFinished = true;
}

void ScreenManager::MarkLoadingScreenDirty() { loadingDirty.store(1); }

void ScreenManager::ShutdownScreens() {
    // The manager was given bare pointers, so the screens leave it before the clear can drop their
    // last owner.
    if (std::shared_ptr<WidgetManager> manager = GetWidgetManager())
        for (const auto& screen : screens)
            if (screen) manager->RemoveWidget(screen.get());
    screens.clear();
    persistentGroups.clear();
}

}  // namespace Lark
