#include "game/app/InterimScreen.h"

#include <algorithm>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"

namespace {

constexpr int kVkEscape = 27;

// Sizes used when a picture has no size of its own (no device to load it).
constexpr int kEmblemSize = 256;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 52;
// Vertical gaps: emblem to title, title to button.
constexpr int kTitleGap = 28;
constexpr int kButtonGap = 44;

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
    Layout();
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
    const int buttonTop = top + emblemHeight + kTitleGap + titleHeight + kButtonGap;
    quitButton->SetButtonRect((w - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
}

void InterimScreen::Draw(Lark::Graphics* g) {
    if (!g) return;
    Lark::Widget::Draw(g);
    g->SetColor(Lark::Color(24, 40, 56));
    g->FillRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    if (emblem) {
        g->SetColor(Lark::Color(255, 255, 255));
        g->DrawImage(emblem.get(), static_cast<float>(emblemRect.x), static_cast<float>(emblemRect.y));
    }
    if (titleFont) {
        g->SetFont(titleFont);
        g->SetColor(Lark::Color(255, 255, 255));
        g->DrawString(title, titleX, titleBaseline, 0, nullptr);
    }
}

void InterimScreen::KeyDown(int vk) {
    if (vk == kVkEscape) Close();
}

void InterimScreen::ButtonUp(int id, int button) {
    if (id == kQuitButtonId && button == 0) Close();
}

void InterimScreen::Close() {
    if (closing || !screens) return;
    closing = true;
    screens->RemoveScreen(this);
}

void InterimScreen::UpdateElapsed(float seconds) {
    ++updates;
    Lark::Widget::UpdateElapsed(seconds);
}
