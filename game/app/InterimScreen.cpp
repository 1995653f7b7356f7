#include "game/app/InterimScreen.h"

#include <algorithm>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/Maths.h"
#include "framework/graphics/FloatRect.h"
#include "framework/audio/MusicInterface.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"

namespace {

constexpr int kVkEscape = 27;

// Sizes used when a picture has no size of its own (no device to load it).
constexpr int kEmblemSize = 256;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 52;
// Vertical gaps: emblem to title, title to button.
constexpr int kTitleGap = 28;
constexpr int kButtonGap = 44;
// The panel reaches this far beyond the button on every side.
constexpr int kPanelMargin = 18;
// Gap between the emblem's right edge and the strip's cell.
constexpr int kPulseGap = 24;

void PlaySoundOnce(const char* id) {
    if (Lark::AppInstance) Lark::AppInstance->PlaySoundNamedOnce(id);
}

std::shared_ptr<Lark::Image> DefinedImage(Lark::ResourceManager* resources, const char* id) {
    if (!resources || !resources->IsImageDefined(id)) return nullptr;
    return resources->GetImage(id);
}

}  // namespace

InterimScreen::InterimScreen(Lark::ScreenManager* screens) : screens(screens) {
    SetWantsFocus(true);
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    Lark::Font* labelFont = nullptr;
    if (resources) {
        labelFont = resources->GetDefaultFont();
        titleFont = resources->FindFont(kTitleFont);
        if (!titleFont) titleFont = labelFont;
        emblem = DefinedImage(resources.get(), kEmblemImage);
        pulse = DefinedImage(resources.get(), kPulseImage);
    }
    if (screens) title = screens->GetText("COMMON_TITLE");

    quitButton = std::make_unique<Lark::ButtonWidget>(kQuitButtonId, this);
    quitButton->SetFont(labelFont);
    if (screens) quitButton->SetLabel(screens->GetText("INTERIM_QUIT"));
    quitButton->SetColor(Lark::ButtonWidget::kColorLabel, Lark::Color(255, 255, 255));
    quitButton->SetColor(Lark::ButtonWidget::kColorLabelOver, Lark::Color(255, 236, 180));
    if (DefinedImage(resources.get(), kButtonNormalImage)) {
        quitButton->normalImage = kButtonNormalImage;
        if (DefinedImage(resources.get(), kButtonOverImage)) quitButton->overImage = kButtonOverImage;
        if (DefinedImage(resources.get(), kButtonDownImage)) quitButton->downImage = kButtonDownImage;
    } else {
        // Without its pictures the button draws its own frame.
        quitButton->SetColor(Lark::ButtonWidget::kColorFace, Lark::Color(176, 32, 42));
        quitButton->SetColor(Lark::ButtonWidget::kColorLightEdge, Lark::Color(232, 96, 100));
        quitButton->SetColor(Lark::ButtonWidget::kColorMiddleEdge, Lark::Color(120, 20, 28));
        quitButton->SetColor(Lark::ButtonWidget::kColorDarkEdge, Lark::Color(60, 8, 12));
    }
    quitButton->SetHandCursorOnHover(true);
    AddWidget(quitButton.get());
    BuildTree();
    Layout();
    // The menu music from the set list.
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface()) {
        music->ReadMusicDescription(kMusicSetList);
        music->PlayPlaylist(kMenuPlaylist);
    }
}

void InterimScreen::BuildTree() {
    using namespace Lark;
    root = CreateClip("_root");
    root->CreateChild(std::make_shared<TRectRenderable>(0.0f, 0.0f), "Background");
    root->CreateChild(std::make_shared<TFrameRenderable>(0.0f, 0.0f, kFrameBorderImage, kFrameCornerImage), "Panel");
    if (emblem) {
        ClipPtr clip = root->CreateChild(std::make_shared<TImageExRenderable>(kEmblemImage), "Emblem");
        // A slow sway that never dies out.
        auto waver = std::make_shared<TWaver>();
        waver->SetRotAmplitude(4.0f);
        waver->SetRotSpeed(1.3f);
        waver->SetXAmplitude(6.0f);
        waver->SetXSpeed(0.9f);
        waver->SetYAmplitude(3.0f);
        waver->SetYSpeed(1.7f);
        clip->SetTransModifier(waver);
    }
    if (titleFont) {
        auto text = std::make_shared<TRenderableString2>("COMMON_TITLE", titleFont);
        text->SetHAlign(TRenderableString2::kAlignCenter);
        text->SetVAlign(TRenderableString2::kAlignTop);
        root->CreateChild(text, "Title");
    }
}

InterimScreen::~InterimScreen() {
    if (quitButton) RemoveWidget(quitButton.get());
}

void InterimScreen::Resize(float newX, float newY, int newWidth, int newHeight) {
    Lark::Widget::Resize(newX, newY, newWidth, newHeight);
    Layout();
}

void InterimScreen::Layout() {
    // The logical screen until the screen manager gives the real size.
    const int w = width > 0 ? width : 1024;
    const int h = height > 0 ? height : 768;
    int emblemWidth = kEmblemSize;
    int emblemHeight = kEmblemSize;
    if (emblem && emblem->GetWidth() > 0 && emblem->GetHeight() > 0) {
        emblemWidth = static_cast<int>(emblem->GetWidth());
        emblemHeight = static_cast<int>(emblem->GetHeight());
    }
    const int titleHeight = titleFont ? static_cast<int>(titleFont->GetAscent()) : 0;
    const int total = emblemHeight + kTitleGap + titleHeight + kButtonGap + kButtonHeight;
    const int top = std::max(0, (h - total) / 2);
    emblemRect = Lark::IntRect((w - emblemWidth) / 2, top, emblemWidth, emblemHeight);
    titleX = w / 2.0f;
    titleBaseline = static_cast<float>(top + emblemHeight + kTitleGap + titleHeight);
    if (pulse) {
        pulseX = static_cast<float>(emblemRect.x + emblemWidth + kPulseGap) + pulse->GetCellWidth() / 2.0f;
        pulseY = static_cast<float>(emblemRect.y) + emblemHeight / 2.0f;
    }
    const int buttonTop = top + emblemHeight + kTitleGap + titleHeight + kButtonGap;
    quitButton->SetButtonRect((w - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);

    // The clips stand at the centres of what they show.
    if (!root) return;
    if (Lark::ClipPtr background = root->FindChild("Background")) {
        background->SetPosition(w / 2.0f, h / 2.0f);
        if (auto rect = Lark::ClipContentAs<Lark::TRectRenderable>(background)) {
            rect->SetSize(static_cast<float>(w), static_cast<float>(h));
            rect->SetColor(Lark::Color(24, 40, 56));
        }
    }
    if (Lark::ClipPtr panel = root->FindChild("Panel")) {
        panel->SetPosition(w / 2.0f, buttonTop + kButtonHeight / 2.0f);
        if (auto frame = Lark::ClipContentAs<Lark::TFrameRenderable>(panel)) {
            frame->SetSize(static_cast<float>(kButtonWidth + 2 * kPanelMargin),
                           static_cast<float>(kButtonHeight + 2 * kPanelMargin));
            frame->SetColor(Lark::Color(10, 20, 32, 200));
        }
    }
    if (Lark::ClipPtr clip = root->FindChild("Emblem")) {
        clip->SetPosition(emblemRect.x + emblemWidth / 2.0f, emblemRect.y + emblemHeight / 2.0f);
    }
    if (Lark::ClipPtr clip = root->FindChild("Title")) {
        // The text's first baseline lies its ascent below the clip.
        clip->SetPosition(titleX, titleBaseline - static_cast<float>(titleHeight));
    }
}

void InterimScreen::Draw(Lark::Graphics* g) {
    if (!g) return;
    Lark::Widget::Draw(g);
    if (root) root->Draw(g);
    if (pulse) {
        // One cell of the strip, centred on its place.
        const int cols = pulse->GetResource() ? std::max(pulse->GetResource()->cols, 1) : 1;
        const int cell = GetPulseCell();
        const float cw = pulse->GetCellWidth();
        const float ch = pulse->GetCellHeight();
        const Lark::FloatRect source(static_cast<float>(cell % cols) * cw, static_cast<float>(cell / cols) * ch, cw,
                                     ch);
        Lark::LarkMatrix3 identity;
        g->SetColor(Lark::Color(255, 255, 255));
        g->DrawImageTransformedSrcRect(pulse.get(), &identity, source, pulseX, pulseY);
    }
}

void InterimScreen::KeyDown(int vk) {
    if (vk == kVkEscape) Close();
}

void InterimScreen::ButtonDown(int id, int button, int clicks) {
    if (id == kQuitButtonId && button == 0) PlaySoundOnce(kClickSound);
    Lark::ButtonListener::ButtonDown(id, button, clicks);
}

void InterimScreen::ButtonUp(int id, int button) {
    if (id == kQuitButtonId && button == 0) Close();
}

void InterimScreen::Close() {
    if (closing || !screens) return;
    closing = true;
    screens->RemoveScreen(this);
}

int InterimScreen::GetPulseCell() const {
    if (!pulse) return 0;
    return pulse->GetAnimCell(static_cast<int>(pulseTime * 100.0f));
}

void InterimScreen::UpdateElapsed(float seconds) {
    // The chime greets the emblem on the screen's first update.
    if (updates == 0) PlaySoundOnce(kChimeSound);
    ++updates;
    if (root) root->UpdateTree(seconds);
    pulseTime += seconds;
    Lark::Widget::UpdateElapsed(seconds);
}
