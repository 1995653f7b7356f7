#include "game/app/InterimScreen.h"

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/graphics/Graphics.h"
#include "framework/resources/ResourceManager.h"

namespace {
constexpr int kVkEscape = 27;
}

InterimScreen::InterimScreen(Lark::ScreenManager* screens) : screens(screens) { SetWantsFocus(true); }

void InterimScreen::Draw(Lark::Graphics* g) {
    if (!g) return;
    g->SetColor(Lark::Color(24, 40, 56));
    g->FillRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    Lark::Font* font = resources ? resources->GetDefaultFont() : nullptr;
    if (font && screens) {
        g->SetFont(font);
        g->SetColor(Lark::Color(255, 255, 255));
        g->DrawString(screens->GetText("COMMON_TITLE"), width / 2.0f, height / 2.0f, 0, nullptr);
    }
}

void InterimScreen::KeyDown(int vk) {
    if (vk == kVkEscape && screens) screens->PopScreen();
}

void InterimScreen::UpdateElapsed(float seconds) {
    ++updates;
    Lark::Widget::UpdateElapsed(seconds);
}
