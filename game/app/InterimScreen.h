#pragma once
// The first screen until the game's menus exist: the title scene
// "properties/interim/Title.xml" (the emblem flying in and pulsing with
// sparkles around it and a chime as it lands, an animated strip, the title,
// a swaying sign and a framed panel), and a burst as the emblem sets off.
// The Quit button is a widget drawn inside the scene at its clip
// "QuitButton". The menu music is started by the application's first
// loading.
// The button and Escape both take the screen off the stack; with the stack
// empty the program ends.

#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Widget.h"

namespace PFX {
class pfxParticleManager;
}

namespace Lark {
class ScreenManager;
}  // namespace Lark

class InterimScreen : public Lark::Widget, public Lark::ButtonListener {
public:
    enum : int { kQuitButtonId = 1 };

    static constexpr const char* kSceneFile = "properties/interim/Title.xml";
    // The clip the Quit button stands on, the timeline and its named frame
    // that start the burst, and the clip the burst starts at.
    static constexpr const char* kQuitButtonClip = "_root.QuitButton";
    static constexpr const char* kIntroClip = "_root.Intro";
    static constexpr const char* kLaunchFrame = "Launch";
    static constexpr const char* kLaunchPointClip = "_root.LaunchPoint";
    // Resource ids of the button's pictures and the burst.
    static constexpr const char* kButtonNormalImage = "IMAGE_BUTTON_NORMAL";
    static constexpr const char* kButtonOverImage = "IMAGE_BUTTON_OVER";
    static constexpr const char* kButtonDownImage = "IMAGE_BUTTON_DOWN";
    static constexpr const char* kBurstParticle = "PARTICLE_BURST";
    static constexpr const char* kCommonGroup = "CommonGame";
    // The Quit button's click.
    static constexpr const char* kClickSound = "SOUND_CLICK";

    explicit InterimScreen(Lark::ScreenManager* screens);
    ~InterimScreen() override;

    void Draw(Lark::Graphics* g) override;
    // The scene draws the Quit button; without its clip the button is drawn
    // as a child widget.
    void DrawAll(Lark::Graphics* g) override;
    void KeyDown(int vk) override;
    void UpdateElapsed(float seconds) override;
    // The screen holds the group "CommonGame" (its larger pictures and its
    // sounds): when it first shows, that group loads in the background
    // under the application's loading bar.
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;

    // ButtonListener: pressing the quit button clicks; a left click on it
    // closes the screen.
    void ButtonDown(int id, int button, int clicks) override;
    void ButtonUp(int id, int button) override;

    // Takes the screen off the stack (once).
    void Close();

    int GetElapsedUpdates() const { return updates; }
    Lark::ButtonWidget* GetQuitButton() const { return quitButton.get(); }
    const std::shared_ptr<Lark::Scene>& GetScene() const { return scene; }
    const std::shared_ptr<PFX::pfxParticleManager>& GetParticleManager() const { return particles; }
    // True when the button stands on its clip in the scene.
    bool IsQuitButtonInScene() const { return quitButtonInScene; }

private:
    void LoadScene();
    void SpawnBurst();

    Lark::ScreenManager* screens;
    // Shared: the scene's widget controller holds it weakly.
    std::shared_ptr<Lark::ButtonWidget> quitButton;
    std::shared_ptr<PFX::pfxParticleManager> particles;
    std::shared_ptr<Lark::Scene> scene;
    bool quitButtonInScene = false;
    bool closing = false;
    int updates = 0;
};
