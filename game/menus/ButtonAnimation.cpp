// Button clip animations on the timeline above a button's "PIVOT_" wrapper,
// and the diagnostic drawing of a screen's buttons.

#include "game/menus/ButtonAnimation.h"

#include <algorithm>

#include "framework/app/LarkAppBase.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/ClipHelpers.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"

// Climbs from the button's clip to the definition clip that holds it, then to the clip above the
// pivot wrapper, whose content is the timeline. The result is empty when the button, its clip or
// the holder is missing, or when that content is of another type.
std::shared_ptr<Lark::TTimeAnimation> GetButtonTimeline(const std::shared_ptr<TButton>& button) {
    Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
    Lark::ClipPtr holder = clip ? clip->GetParent() : nullptr;
    if (!holder) return nullptr;
    return Lark::ClipContentAs<Lark::TTimeAnimation>(GetClipAbovePivot(holder));
}

void PlayButtonAnimation(const std::shared_ptr<TButton>& button, const std::string& label, ButtonAnimationDone done) {
    std::shared_ptr<Lark::TTimeAnimation> timeline = GetButtonTimeline(button);
    if (!timeline) return;
    const std::string end = label + "End";
    const bool hasStart = timeline->HasNamedFrame(label);
    const bool hasEnd = timeline->HasNamedFrame(end);
    // The state is the label without its four-letter prefix: "InitFocus" and "Focus" both record
    // "Focus", and "KillNormal" records "Normal". It is set before the frame check, so the state
    // moves on even where the scene has no frames for the label.
    button->animationState =
        label.rfind("Init", 0) == 0 || label.rfind("Kill", 0) == 0 ? label.substr(4) : label;
    // Running the completion at once lets a chain pass over labels the scene does not define, so a
    // button with just some of the animations still reaches its last one.
    if (!hasStart || !hasEnd) {
        if (done) done();
        return;
    }
    // One shot: the callback takes itself off the frame before it runs the
    // completion. The timeline is held weakly (it holds the callback).
    std::weak_ptr<Lark::TTimeAnimation> weakTimeline = timeline;
    // The callback is in place before the timeline is sent to the label below. It holds the button
    // strongly, so the button lives until the callback is released.
    timeline->SetNamedFrameCallback(end, [button, weakTimeline, end, done]() {
        // Taking the callback off the frame can destroy this closure together with its captures,
        // so what is needed afterwards is copied to locals first. Clearing comes before the
        // completion because the completion may start the same label again, and its new callback
        // must not be wiped.
        ButtonAnimationDone completion = done;
        std::shared_ptr<TButton> keep = button;
        if (std::shared_ptr<Lark::TTimeAnimation> t = weakTimeline.lock()) t->SetNamedFrameCallback(end, nullptr);
        if (completion) completion();
    });
    timeline->GetNextNamedFrameIndex(label);
}

void PlayButtonAnimationPair(const std::shared_ptr<TButton>& button, const std::string& first,
                             const std::string& second, ButtonAnimationDone done) {
    // The second label starts from the first one's completion. If the button has no timeline the
    // first call returns early, and neither the second label nor done follows.
    PlayButtonAnimation(button, first, [button, second, done]() { PlayButtonAnimation(button, second, done); });
}

void PlayButtonAnimationTriple(const std::shared_ptr<TButton>& button, const std::string& first,
                               const std::string& second, const std::string& third, ButtonAnimationDone done) {
    PlayButtonAnimationPair(button, first, second,
                            [button, third, done]() { PlayButtonAnimation(button, third, done); });
}

void TransitionButtonAnimation(const std::shared_ptr<TButton>& button, const std::string& state,
                               ButtonAnimationDone done) {
    // The state is read before the chain starts, since playing overwrites it. Going from "Normal"
    // to "Press" plays "KillNormal", "InitPress", "Press". During the first of these the recorded
    // state is still "Normal", so a transition begun then starts with "KillNormal" again.
    const std::string current = GetButtonAnimationState(button);
    PlayButtonAnimationTriple(button, "Kill" + current, "Init" + state, state, std::move(done));
}

std::string GetButtonAnimationState(const std::shared_ptr<TButton>& button) {
    return button ? button->animationState : std::string();
}

// ------------------------------------------------------------ frames

void TMenuBase::DrawButtonFrames(Lark::Graphics* g) {
    if (!g) return;
    const Lark::Color black(0, 0, 0, 255);
    for (const ButtonPtr& button : buttons) {
        if (!button->IsVisible() || !button->widget) continue;
        // IsVisible is false for a button without a clip, so there is one to ask here. The clip's
        // position is the centre of the frame: at (400, 300) with no offset, a 120 x 40 widget is
        // drawn from (340, 280).
        const Lark::LarkVector2 at = button->GetClip()->GetWorldPosition();
        const float w = static_cast<float>(button->widget->width);
        const float h = static_cast<float>(button->widget->height);
        g->SetColor(black);
        g->DrawRect(at.x + button->alignOffset.x - w / 2.0f, at.y + button->alignOffset.y - h / 2.0f, w, h);
    }
    for (const MenuDebugLine& line : debugLines) {
        g->SetColor(Lark::Color(static_cast<uint32_t>(line.color)));
        g->DrawLine(static_cast<int>(line.x1), static_cast<int>(line.y1), static_cast<int>(line.x2),
                    static_cast<int>(line.y2));
    }
    Lark::Font* font = Lark::SharedResourceManager ? Lark::SharedResourceManager->GetDefaultFont() : nullptr;
    if (!font) return;
    g->SetFont(font);
    constexpr float kHalo = 1.68f;
    for (const MenuDebugLabel& label : debugLabels) {
        std::vector<std::wstring> lines;
        size_t start = 0;
        // Splits at line breaks and keeps empty pieces: "a\nb" gives two lines, and an empty text
        // gives one empty line, so the block has at least one line's height.
        for (;;) {
            const size_t nl = label.text.find(L'\n', start);
            lines.push_back(label.text.substr(start, nl == std::wstring::npos ? std::wstring::npos : nl - start));
            if (nl == std::wstring::npos) break;
            start = nl + 1;
        }
        float widest = 0.0f;
        for (const std::wstring& line : lines) widest = std::max(widest, font->StringWidth(line));
        const float lineHeight = font->GetLineSpacing();
        const float blockHeight = lineHeight * static_cast<float>(lines.size());
        // The label's point is the vertical middle of the block by default; bit 4 makes it the top
        // edge and bit 8 the bottom edge. Three lines of 20 around y = 100 start at 70, 100 or 40.
        float top = label.y - blockHeight / 2.0f;
        if (label.alignment & 4) top = label.y;
        else if (label.alignment & 8) top = label.y - blockHeight;
        float baseline = top + font->GetAscent();
        for (const std::wstring& line : lines) {
            // Lines are centred on the point one by one. Bit 1 starts them at the point; bit 2
            // starts them all at the left edge of a block whose widest line ends there.
            float x = label.x - font->StringWidth(line) / 2.0f;
            if (label.alignment & 1) x = label.x;
            else if (label.alignment & 2) x = label.x - widest;
            g->SetColor(black);
            // Eight black copies around the text, 1.68 pixels away along each axis, form an
            // outline; the coloured text must come after them to lie on top.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        g->DrawString(line, x + kHalo * static_cast<float>(dx), baseline + kHalo * static_cast<float>(dy),
                                      -1, nullptr);
            g->SetColor(Lark::Color(static_cast<uint32_t>(label.color)));
            g->DrawString(line, x, baseline, -1, nullptr);
            baseline += lineHeight;
        }
    }
}
