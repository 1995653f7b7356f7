#pragma once
// The first screen until the game's menus exist: the game's emblem swaying
// gently with an animated strip beside it, its title and a button that ends
// the program on a framed panel, centred on a plain background, with the
// menu music and a chime when it opens. Everything but the button and the
// strip is a small clip tree built here and drawn in one go.
// The button and Escape both take the screen off the stack; with the stack
// empty the program ends.

#include <memory>
#include <string>

#include "framework/scene/Clip.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Widget.h"

namespace Lark {
class Font;
class Image;
class ScreenManager;
}  // namespace Lark

class InterimScreen : public Lark::Widget, public Lark::ButtonListener {
public:
    enum : int { kQuitButtonId = 1 };

    // Resource ids of the pictures and fonts the screen shows.
    static constexpr const char* kEmblemImage = "IMAGE_EMBLEM";
    static constexpr const char* kPulseImage = "IMAGE_PULSE";
    static constexpr const char* kButtonNormalImage = "IMAGE_BUTTON_NORMAL";
    static constexpr const char* kButtonOverImage = "IMAGE_BUTTON_OVER";
    static constexpr const char* kButtonDownImage = "IMAGE_BUTTON_DOWN";
    static constexpr const char* kTitleFont = "FONT_TITLE";
    static constexpr const char* kFrameBorderImage = "IMAGE_FRAME_BORDER";
    static constexpr const char* kFrameCornerImage = "IMAGE_FRAME_CORNER";
    // Its sounds and music.
    static constexpr const char* kChimeSound = "SOUND_CHIME";
    static constexpr const char* kClickSound = "SOUND_CLICK";
    static constexpr const char* kMusicSetList = "properties\\MusicSetList.xml";
    static constexpr const char* kMenuPlaylist = "Menu";

    explicit InterimScreen(Lark::ScreenManager* screens);
    ~InterimScreen() override;

    void Draw(Lark::Graphics* g) override;
    void KeyDown(int vk) override;
    void UpdateElapsed(float seconds) override;
    void Resize(float newX, float newY, int newWidth, int newHeight) override;

    // ButtonListener: pressing the quit button clicks; a left click on it
    // closes the screen.
    void ButtonDown(int id, int button, int clicks) override;
    void ButtonUp(int id, int button) override;

    // Takes the screen off the stack (once).
    void Close();

    int GetElapsedUpdates() const { return updates; }
    Lark::ButtonWidget* GetQuitButton() const { return quitButton.get(); }
    Lark::Image* GetEmblem() const { return emblem.get(); }
    Lark::Image* GetPulse() const { return pulse.get(); }
    // The strip's cell shown now, and where the cell's centre lies.
    int GetPulseCell() const;
    float GetPulseX() const { return pulseX; }
    float GetPulseY() const { return pulseY; }
    Lark::Font* GetTitleFont() const { return titleFont; }
    const std::wstring& GetTitle() const { return title; }
    // Where the emblem's top-left corner and the title's baseline centre lie.
    Lark::IntRect GetEmblemRect() const { return emblemRect; }
    float GetTitleX() const { return titleX; }
    float GetTitleBaseline() const { return titleBaseline; }
    // The screen's clip tree: "Background", "Panel" (behind the button),
    // "Emblem" (on a waver), "Title".
    const Lark::ClipPtr& GetRoot() const { return root; }

private:
    void BuildTree();
    void Layout();

    Lark::ScreenManager* screens;
    std::unique_ptr<Lark::ButtonWidget> quitButton;
    std::shared_ptr<Lark::Image> emblem;
    std::shared_ptr<Lark::Image> pulse;
    // Seconds since the screen came up: the strip's clock.
    float pulseTime = 0.0f;
    float pulseX = 0.0f;
    float pulseY = 0.0f;
    Lark::Font* titleFont = nullptr;
    std::wstring title;
    Lark::ClipPtr root;
    Lark::IntRect emblemRect;
    float titleX = 0.0f;
    float titleBaseline = 0.0f;
    bool closing = false;
    int updates = 0;
};
