#pragma once
// The base of every screen of the game: a full-screen widget that owns its
// own scene, loaded from the screen's layout file the first time the screen
// joins the widget tree. The buttons declared in that scene become TButtons
// whose widgets stand in the widget tree beside the screen; the screen is
// their listener, turns their events into the hooks below and lays them out.
//
// Screens are made only through creators of one shape: (application, path)
// -> shared pointer, which construct the screen and call Init with the new
// pointer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Widget.h"

#include "game/menus/MenuLayout.h"

namespace PFX {
class pfxParticleManager;
}  // namespace PFX

namespace Lark {
class ClipBase;
class Scene;
class sVar;
}  // namespace Lark

class TApplication;
class TButton;

// A line of the diagnostic button-frame drawing.
struct MenuDebugLine {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    int color = 0;
};

// A label of the diagnostic button-frame drawing: alignment bits 1 left,
// 2 right, 4 top, 8 bottom (centred otherwise).
struct MenuDebugLabel {
    float x = 0.0f;
    float y = 0.0f;
    std::wstring text;
    int color = 0;
    int alignment = 0;
};

class TMenuBase : public Lark::Widget, public Lark::ButtonListener {
public:
    using ButtonPtr = std::shared_ptr<TButton>;

    TMenuBase();
    // Empties the button list first, then releases the scene.
    ~TMenuBase() override;

    // ---- widget
    // Attachment: the first one loads the screen; the buttons' widgets join
    // the manager.
    void SetManager(Lark::WidgetManager* m) override;
    // Detachment: the buttons' widgets leave the manager.
    void RemovedFromManager(Lark::WidgetManager* m) override;
    void CountUpdate() override;
    void UpdateElapsed(float seconds) override;
    void Draw(Lark::Graphics* g) override;
    // true: Show, false: Hide (both always run).
    void SetVisible(bool v) override;
    // Keys go to OnKeyDown / OnKeyUp only (no Tab focus moves on screens).
    void KeyDown(int vk) override;
    void KeyUp(int vk) override;
    // Screens are drawn through the zoom transform.
    bool UsesZoomTransform() override { return true; }
    // Adds nothing; screens add the groups they need.
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;

    // ---- screen
    virtual std::shared_ptr<TApplication> GetApplication() const;
    virtual std::shared_ptr<Lark::Scene> GetScene() const;
    // The particles of the screen's scene: its particle clips and whatever
    // the screen spawns; updated and drawn with the scene.
    const std::shared_ptr<PFX::pfxParticleManager>& GetParticleManager() const { return particles; }
    virtual void Show();
    virtual void Hide();
    virtual bool IsShown() const;
    // Diagnostic view of the buttons' rectangles, lines and labels.
    virtual void DrawButtonFrames(Lark::Graphics* g);
    // The two ints are not used (callers pass -1, -1).
    virtual ButtonPtr CreateButton(const std::string& name, int, int, const std::shared_ptr<Lark::sVar>& node);
    virtual ButtonPtr CreateButtonFromNode(const std::shared_ptr<Lark::sVar>& node);
    virtual ButtonPtr CreateButtonAt(const std::string& name, int a, int b);
    virtual ButtonPtr CreateButtonNamed(const std::string& name);
    virtual void RemoveButton(const ButtonPtr& button);
    virtual void RemoveButtonByName(const std::string& name);
    // 0 when no button has the name.
    virtual int GetButtonId(const std::string& name);
    virtual ButtonPtr FindButtonById(int id);
    virtual ButtonPtr GetButton(const std::string& name);
    virtual ButtonPtr FindButton(const std::string& name);
    virtual const std::vector<ButtonPtr>& GetButtons() const { return buttons; }
    virtual void ReservedA() {}
    virtual void ReservedB() {}
    virtual bool IsLoaded() const { return loaded; }
    // Stores the links and the path, gives the screen an empty scene; loads
    // nothing.
    virtual void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
                      const std::string& path);
    // Fills the scene from the layout file, makes the buttons and lays them
    // out; false when the file cannot be loaded. True without a path.
    virtual bool Load();
    virtual void SetPropertiesPath(const std::string& path) { propertiesPath = path; }
    // Every scene variable whose name ends in "Button", in name order.
    virtual void CreateButtonsFromScene();
    // Hooks for the screen classes.
    virtual void OnButtonClick(const ButtonPtr& button);
    virtual void OnCheckButtonClick(const ButtonPtr& button);
    virtual void OnSlideBegin(const ButtonPtr& button);
    virtual void OnSlide(const ButtonPtr& button);
    virtual void OnSlideEnd(const ButtonPtr& button);
    virtual void OnButtonEnter(const ButtonPtr& button);
    virtual void OnButtonLeave(const ButtonPtr& button);
    virtual void OnKeyDown(int vk);
    virtual void OnKeyUp(int vk);

    // ---- button listener
    void ButtonDown(int id, int button, int clicks) override;
    void ButtonUp(int id, int button) override;
    void ButtonEnter(int id) override;
    void ButtonLeave(int id) override;
    void ButtonDrag(int id, int x, int y) override;

    // ---- layouts
    // Reads the scene's layout definitions (after the buttons are made).
    void LoadLayouts();
    // Places the buttons of every layout from the layout's start.
    void ApplyLayouts();
    const std::vector<MenuLayout>& GetLayouts() const { return layouts; }

    // Runs once, right after the first Load.
    void SetOnLoaded(std::function<void()> callback) { onLoaded = std::move(callback); }
    const std::string& GetPropertiesPath() const { return propertiesPath; }
    const ButtonPtr& GetSlidingButton() const { return slidingButton; }
    std::vector<MenuDebugLine>& GetDebugLines() { return debugLines; }
    std::vector<MenuDebugLabel>& GetDebugLabels() { return debugLabels; }

    // The screen itself as a shared pointer of the wanted class (empty when
    // the screen is gone or of another class).
    template <class T = Lark::Widget>
    std::shared_ptr<T> LockSelf() const
    {
        return std::dynamic_pointer_cast<T>(self.lock());
    }

protected:
    // Draws the screen's particles over its scene (game screens draw them
    // later, above every widget).
    virtual void DrawParticles(Lark::Graphics* g);
    // Shows each button's widget while the screen is attached and shown and
    // the button's clip and its ancestors are visible.
    void ApplyButtonVisibility();
    void ApplyButtonVisibility(const ButtonPtr& button);
    // The press point of a button: the pointer in its clip's parent space.
    bool PointerInParentSpace(const ButtonPtr& button, float& x, float& y) const;
    void SetLabelColor(const ButtonPtr& button, int color);
    void EndSlide();
    // Opens the button's "dialog", then shows its "next" menu.
    void ShowButtonTargets(const ButtonPtr& button);

    std::weak_ptr<TApplication> application;
    std::shared_ptr<Lark::Scene> scene;
    std::shared_ptr<PFX::pfxParticleManager> particles;
    std::vector<ButtonPtr> buttons;
    std::vector<MenuLayout> layouts;
    ButtonPtr slidingButton;
    int nextButtonId = 1;
    std::vector<MenuDebugLine> debugLines;
    std::vector<MenuDebugLabel> debugLabels;
    std::string propertiesPath;
    bool loaded = false;
    std::function<void()> onLoaded;
};

// The base of the game screens, which load their scene themselves: it never
// has a layout file.
class TMenuGame : public TMenuBase {
public:
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
};

std::shared_ptr<TMenuBase> CreateMenuBase(const std::shared_ptr<TApplication>& application, const std::string& path);
std::shared_ptr<TMenuGame> CreateMenuGame(const std::shared_ptr<TApplication>& application, const std::string& path);

// Appends to both lists the groups of the main menu and the level selection
// ("Menu", its backgrounds, the level selection's pictures and the simple
// buttons), those only that the resource manifests declare: a group they do
// not know would only bring up the loading screen for nothing.
void ListMenuScreenGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases);

// True when the clip is visible and so is each of its ancestors; false for
// an empty clip.
bool IsClipShown(const std::shared_ptr<Lark::ClipBase>& clip);
