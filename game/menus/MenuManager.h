#pragma once
// The menu manager as the application uses it, in a small form until the
// game's menu system takes its place: the intro dialog is the interim
// screen, the loading dialog a plain progress bar over the screen; "back"
// closes the top dialog and "close" asks the application to close. Other
// ids show nothing yet.

#include <functional>
#include <memory>
#include <vector>

namespace Lark {
class Widget;
}  // namespace Lark

class TApplication;

enum : int {
    ID_CLOSE = -4,
    ID_NEXT = -3,
    ID_BACK = -2,
    ID_NONE = -1,
    ID_MAIN = 0,
    ID_EXIT_DIALOG = 3,
    ID_INTRO = 14,
    ID_LOADING = 15,
    ID_SKIP_TUTORIAL_DIALOG = 16,
};

class TMenuManager {
public:
    // Run with the opened screen or dialog.
    using Callback = std::function<void(const std::shared_ptr<Lark::Widget>&)>;

    explicit TMenuManager(const std::shared_ptr<TApplication>& application);
    virtual ~TMenuManager();
    TMenuManager(const TMenuManager&) = delete;
    TMenuManager& operator=(const TMenuManager&) = delete;

    // Replaces the current screen.
    virtual void ShowMenu(int id, Callback callback = nullptr);
    // Opens a dialog over the current screen; ID_BACK closes the top one,
    // ID_CLOSE asks the application to close, ID_NEXT stands for the
    // application's current game id.
    virtual void ShowDialog(int id, Callback callback = nullptr);
    // The screen or dialog on top, empty when nothing is open.
    virtual std::shared_ptr<Lark::Widget> GetTopMenu();
    virtual void SetEscapeCloseEnabled(bool enabled) { escapeCloses = enabled; }
    // Keeps the screens under an open dialog in view.
    virtual void Update(float seconds);

    bool IsEscapeCloseEnabled() const { return escapeCloses; }

protected:
    std::shared_ptr<Lark::Widget> Open(int id);

    struct Entry {
        std::shared_ptr<Lark::Widget> widget;
        // Seen on the application's screen stack (adding a screen waits for
        // the next frame).
        bool placed = false;
    };

    std::weak_ptr<TApplication> application;
    std::vector<Entry> stack;
    bool escapeCloses = false;
};

// The application's menu manager; firstMenuId ID_NONE shows nothing at first.
std::shared_ptr<TMenuManager> CreateMenuManager(const std::shared_ptr<TApplication>& application,
                                                int firstMenuId);
