/*
 * Makes the short texts that float up from a spot on the level and disappear. A creator builds the
 * object and has Init copy a library clip into the scene; the adding calls then fill that copy's
 * text lines from the top, with lineCount as the shared cursor. After its lines are written, an
 * adding call has KeepOnScreen measure them and shift the clip. Update moves the clip upwards
 * until the time is used up, then detaches it and clears the alive flag. Init has to succeed
 * first, since without a clip the writing calls just advance the cursor.
 */
#include "game/level/PointEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace {

// The number is padded to two digits: 3 gives "Line03.Text" and 12 gives "Line12.Text". NextLine
// and KeepOnScreen both look lines up through this, so they agree on the names in the scene.
std::string LineName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "Line%02d.Text", number);
    return name;
}

}  // namespace

// ------------------------------------------------------------ base

TPointEffect::~TPointEffect() {
    if (!clip) return;
    if (Lark::ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
}

// Detaches and clears the clip but leaves the pointer set, so a repeated call or the destructor
// comes through here with a clip that may have no parent; hence the parent check.
void TPointEffect::RemoveClip() {
    if (!clip) return;
    if (Lark::ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
    clip->Clear();
}

bool TPointEffect::Init(const std::shared_ptr<TPointEffect>& owner, const std::shared_ptr<IGame>& level, float x,
                        float y, const std::string& clipName) {
    // Both are weak links, so an effect does not keep itself or the level alive.
    self = owner;
    game = level;
    std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
    std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
    if (!scene) return false;
    // One name serves twice: "PointEffect" is looked up as "_library.PointEffect" for the source
    // and as "PointEffects" under the root for the container.
    Lark::ClipPtr source = scene->FindClip("_library." + clipName);
    if (!source) return false;
    Lark::ClipPtr root = scene->GetRoot();
    Lark::ClipPtr container = root ? root->FindChild(clipName + "s") : nullptr;
    if (!container) return false;
    clip = container->AddChildCopy(source);
    if (!clip) return false;
    // Effects alive at the same time never share a name.
    char identity[32];
    // The object's address serves as the suffix, because two live objects cannot have the same
    // one.
    std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(this));
    clip->SetName(clip->GetName() + identity);
    lineCount = 0;
    timeLeft = kLifetime;
    alive = true;
    clip->SetWorldPosition(x, y);
    clip->SetUniformScale(1.0f);
    return true;
}

void TPointEffect::Update(float dt) {
    // Time is tested before it is reduced, so the step that takes it below zero still moves the
    // clip and the next one removes it. With dt = 0.5 the time goes 1.48, 0.98, 0.48, -0.02, and
    // the fourth update ends the effect.
    if (timeLeft < 0.0f) {
        RemoveClip();
        alive = false;
        return;
    }
    timeLeft -= dt;
    if (!clip) return;
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    // Screen y grows downwards, so rising means subtracting; dt = 0.5 moves the clip up by 17.5
    // pixels.
    clip->SetWorldPosition(at.x, at.y - kRiseSpeed * dt);
}

std::string TPointEffect::FormatPoints(int points) {
    // Zero gets no sign and a negative number brings its own: 5 gives "+5", 0 gives "0", -5 gives
    // "-5".
    std::string text = points >= 1 ? "+" : "";
    text += std::to_string(points);
    return text;
}

std::wstring TPointEffect::LookUpText(const std::string& key) const {
    // The level may have gone while the effect still floats, so each link on the way to the
    // application is checked and a break yields empty text.
    std::shared_ptr<IGame> level = game.lock();
    std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
    std::shared_ptr<TApplication> app = screen ? screen->GetApplication() : nullptr;
    std::wstring text;
    if (app) app->GetString(key, text);
    return text;
}

Lark::ClipPtr TPointEffect::NextLine(const Lark::Color& colour) {
    const int number = lineCount++;
    Lark::ClipPtr line = clip ? clip->FindChild(LineName(number)) : nullptr;
    if (line && line->GetParent()) SetClipTreeColor(line, colour);
    return line;
}

void TPointEffect::WriteNarrow(const std::string& text, const Lark::Color& colour) {
    if (Lark::ClipPtr line = NextLine(colour)) SetClipTextWithShadowsNarrow(line, text);
}

void TPointEffect::WriteWide(const std::wstring& text, const Lark::Color& colour) {
    if (Lark::ClipPtr line = NextLine(colour)) SetClipTextWithShadows(line, text);
}

void TPointEffect::WriteKey(const std::string& key, const Lark::Color& colour) {
    if (Lark::ClipPtr line = NextLine(colour)) SetClipTextKeyWithShadows(line, key);
}

void TPointEffect::AddPointsAndCount(int points, int count, int kind, const Lark::Color& colour) {
    WriteNarrow(FormatPoints(points), colour);
    // The count is joined to the translated text, so the line needs the looked-up string;
    // AddPointsAndKind has nothing to append and hands over the key itself. Three of a kind end in
    // " x 3".
    WriteWide(LookUpText(GetKindName(kind)) + L" x " + std::to_wstring(count), colour);
    KeepOnScreen();
}

void TPointEffect::AddPointsAndKind(int points, int kind, const Lark::Color& colour) {
    WriteNarrow(FormatPoints(points), colour);
    WriteKey(GetKindName(kind), colour);
    KeepOnScreen();
}

void TPointEffect::AddPoints(int points, const Lark::Color& colour) {
    WriteNarrow(FormatPoints(points), colour);
    KeepOnScreen();
}

void TPointEffect::AddTextKey(const std::string& key, const Lark::Color& colour) {
    WriteKey(key, colour);
    KeepOnScreen();
}

void TPointEffect::AddKind(int kind, const Lark::Color& colour) { AddTextKey(GetKindName(kind), colour); }

void TPointEffect::KeepOnScreen() {
    if (!clip) return;
    float width = 0.0f;
    float lastHeight = 0.0f;
    for (int number = 0; number < lineCount; ++number) {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip->FindChild(LineName(number)));
        if (!text) continue;
        const TextBlockSize size = MeasureTextBlock(text->GetFont(), text->GetWideText());
        width = std::max(width, size.width);
        lastHeight = size.height;
    }
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    // The first child's distance from the clip's origin is added before the vertical test and
    // taken off again at the end, so the test works on where the text stands.
    const float offset = clip->GetChildCount() > 0 ? clip->GetChild(0)->GetWorldPosition().y - at.y : 0.0f;
    float height = lastHeight;
    Lark::ClipPtr first = clip->FindChild(LineName(0));
    Lark::ClipPtr last = lineCount > 0 ? clip->FindChild(LineName(lineCount - 1)) : nullptr;
    if (first && last) height += std::fabs(first->GetWorldPosition().y - last->GetWorldPosition().y);

    float x = at.x;
    float y = at.y + offset;
    const float halfWidth = width / 2.0f;
    // With a width of 200, x = 50 becomes 100 and x = 1000 becomes 1024 - 100 - 1 = 923. The left
    // edge is tested first, so a block wider than the screen can be aligned to the left and run
    // over on the right.
    if (x - halfWidth < 0.0f)
        x = halfWidth;
    else if (x + halfWidth >= kScreenWidth)
        x = kScreenWidth - halfWidth - 1.0f;
    const float halfHeight = height / 2.0f;
    if (y - halfHeight < 0.0f)
        y = halfHeight;
    else if (y + halfHeight >= kScreenHeight)
        y = kScreenHeight - halfHeight - 1.0f;
    clip->SetWorldPosition(x, y - offset);
}

// ------------------------------------------------------------ the game's effect

void TMedvalePointEffect::AddKind(int kind, const Lark::Color& colour) { AddTextKey(GetKindName(kind), colour); }

std::string TMedvalePointEffect::GetKindName(int kind) const {
    // Indexed by EPointKind, so the order here must follow that enum. Kinds 2 and 3 share one key;
    // a number outside 0 to 15 gives "UNKNOWN".
    static const char* const kNames[] = {
        "POINT_CHART",          "POINT_MEDKIT",         "POINT_LAUNDRY",           "POINT_LAUNDRY",
        "POINT_SYRINGE",        "POINT_FLOWERS",        "POINT_SHEETS",            "POINT_MOP",
        "POINT_FAST_SERVICE",   "POINT_PATIENT_MOVED",  "POINT_PATIENT_HEALED",    "POINT_NO_MORE_PILLS",
        "POINT_GOAL_REACHED",   "POINT_EXPERT_REACHED", "POINT_TREATMENT_MATCHING", "POINT_PAIR_MACHING",
    };
    constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
    return kind >= 0 && kind < kCount ? kNames[kind] : "UNKNOWN";
}

void TMedvalePointEffect::AddPointsTimes(int points, int count, const Lark::Color& colour) {
    // 50 points and a count of 3 give " x3   +50"; 0 points give " x3 0", and -10 with a count of
    // 2 gives " x2 -10".
    WriteNarrow(" x" + std::to_string(count) + (points > 0 ? "   +" : " ") + std::to_string(points), colour);
    KeepOnScreen();
}

bool TMedvalePointEffect::Create(const std::shared_ptr<TPointEffect>& owner, const std::shared_ptr<IGame>& level,
                                 float x, float y, const std::string& clipName) {
    return Init(owner, level, x, y, clipName);
}

std::shared_ptr<TMedvalePointEffect> CreateMedvalePointEffectFromClip(const std::shared_ptr<IGame>& game, float x,
                                                                      float y, const std::string& clipName) {
    auto effect = std::make_shared<TMedvalePointEffect>();
    // The shared pointer must exist before Create, which stores it weakly in the effect. On
    // failure the half-made effect is dropped here and the caller gets an empty pointer.
    if (!effect->Create(effect, game, x, y, clipName)) return {};
    return effect;
}

std::shared_ptr<TMedvalePointEffect> CreateMedvalePointEffect(const std::shared_ptr<IGame>& game, float x, float y) {
    return CreateMedvalePointEffectFromClip(game, x, y, "PointEffect");
}
