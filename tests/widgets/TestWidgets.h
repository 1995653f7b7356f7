/*
 * Records the widget calls it overrides as short strings and builds the chain that delivers input
 * to them. Events given to the input manager reach the zoom manager's listener first and then the
 * widget manager's, which passes them to the widgets added to that manager. A test makes the
 * environment before its widgets, plays events, and compares the shared log with the expected
 * entries. The system object holds the managers for the whole process, so only one environment
 * should exist at a time.
 */
#pragma once
// Widgets that write what happens to them into a shared log, and the
// process-wide managers the widget code reaches through the system.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace widgettest {

using Log = std::vector<std::string>;

class LogWidget : public Lark::Widget {
public:
    // The log is borrowed and has to outlive the widget, which appends to it through this pointer.
    LogWidget(Log* log, std::string name, float x, float y, int w, int h) : log(log), name(std::move(name))
    {
        Resize(x, y, w, h);
        // A new widget starts not dirty, whatever Resize left in the flag.
        dirty = false;
    }
    ~LogWidget() override
    {
        if (destroyed) *destroyed = true;
    }

    using Lark::Widget::MouseDown;
    using Lark::Widget::MouseUp;

    void MouseEnter() override { Add("Enter"); }
    void MouseLeave() override { Add("Leave"); }
    void MouseMove(int x, int y) override { Add("Move " + P(x, y)); }
    void MouseDrag(int x, int y) override { Add("Drag " + P(x, y)); }
    // Coordinates are the widget's own: a press at 150,120 on a widget placed at 100,100 logs
    // "Down 50,20".
    void MouseDown(int x, int y, int button, int clicks) override
    {
        Add("Down " + P(x, y) + " b" + std::to_string(button) + " c" + std::to_string(clicks));
    }
    void MouseUp(int x, int y, int button, int clicks) override
    {
        Add("Up " + P(x, y) + " b" + std::to_string(button) + " c" + std::to_string(clicks));
    }
    void KeyDown(int vk) override { Add("KeyDown " + std::to_string(vk)); }
    void KeyUp(int vk) override { Add("KeyUp " + std::to_string(vk)); }
    void KeyChar(wchar_t ch) override { Add("Char " + std::to_string(static_cast<int>(ch))); }
    void GotFocus() override
    {
        // The base call keeps the widget's own focus handling working; the mouse and key overrides
        // only log.
        Lark::Widget::GotFocus();
        Add("GotFocus");
    }
    void LostFocus() override
    {
        Lark::Widget::LostFocus();
        Add("LostFocus");
    }
    void OnRightButtonDown() override { Add("RightDown"); }
    void CountUpdate() override
    {
        Lark::Widget::CountUpdate();
        if (logUpdates) Add("Update");
        // Runs after the base update and the log entry; an empty function is skipped.
        if (onUpdate) onUpdate();
    }
    void DrawOverlayAt(Lark::Graphics* g, int priority) override
    {
        Add("Overlay " + std::to_string(priority));
        Lark::Widget::DrawOverlayAt(g, priority);
    }
    void Draw(Lark::Graphics* g) override
    {
        Lark::Widget::Draw(g);
        if (logDraws) Add("Draw");
        // Queued afresh on each draw, one entry for each listed priority.
        for (int p : overlays) QueueOverlayDraw(p);
    }

    bool logUpdates = false;
    bool logDraws = false;
    std::vector<int> overlays;
    std::function<void()> onUpdate;
    // Optional flag set by the destructor, so it must outlive the widget.
    bool* destroyed = nullptr;

private:
    static std::string P(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    void Add(const std::string& e) { log->push_back(name + ":" + e); }
    Log* log;
    std::string name;
};

// Installs an input manager (mouse and touch hardware), a zoom manager over
// a 1024 x 768 window and a widget manager fed by its input listener.
struct InputEnvironment {
    std::shared_ptr<Lark::OSServices> os;
    std::shared_ptr<Lark::InputManager> input;
    std::shared_ptr<Lark::WinZoomManager> zoom;
    // This reference keeps the manager alive, since its input listener does not.
    std::shared_ptr<Lark::WidgetManager> manager;

    explicit InputEnvironment(int windowWidth = 1024, int windowHeight = 768)
    {
        os = std::make_shared<Lark::WinServices>();
        Lark::GetSystem()->osServices = os;
        input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, true);
        zoom = std::make_shared<Lark::WinZoomManager>();
        zoom->Reset();
        zoom->SetLogicalSize(1024, 768);
        zoom->SetCenter(512, 384);
        zoom->SetZoom(0);
        // With a 2048 x 1536 window, the window point 300,240 becomes 150,120 on the logical
        // screen.
        zoom->SetWindowSize(windowWidth, windowHeight, false);
        zoom->Update();
        Lark::GetSystem()->inputManager = input;
        Lark::GetSystem()->zoomManager = zoom;
        manager = std::make_shared<Lark::WidgetManager>();
        manager->SetScreenArea(Lark::IntRect(0, 0, 1024, 768), Lark::IntRect(0, 0, 1024, 768));
        // Listeners hear events in the order added, and this one holds a bare pointer to the zoom
        // manager.
        input->AddListener(std::make_shared<Lark::WinZoomInputListener>(zoom.get()));
        input->AddListener(std::make_shared<Lark::WidgManInputListener>(manager));
    }
    ~InputEnvironment()
    {
        // Drops the process-wide references so that nothing of this environment is left installed
        // for the next test.
        Lark::GetSystem()->inputManager.reset();
        Lark::GetSystem()->zoomManager.reset();
        Lark::GetSystem()->osServices.reset();
    }
};

}  // namespace widgettest
