/*
 * Plays a list of slides read from the scene's variables, then asks the menu manager for the main
 * menu. Load builds the list and starts the first slide; from then on UpdateElapsed adds up the
 * time in the current slide and turns it into a fader alpha. Every step forward, whether by time,
 * button or key, goes through NextSlide, so its rule for slides that cannot be skipped holds for
 * all three. An index past the end of the list means the show is over, and UpdateElapsed then
 * calls Finish instead of fading.
 */
#include "game/menus/MenuIntro.h"

#include <cstring>

#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/Maths.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"

namespace {

// "Slide" and two characters that read as a number: seven characters in all.
bool IsSlideName(const std::string& name) {
    // The length is checked first, so the substr below leaves exactly two characters: "Slide07"
    // passes, while "Slide7" and "Slide007" do not.
    if (name.size() != 7 || name.compare(0, 5, "Slide") != 0) return false;
    const std::string digits = name.substr(5);
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only "white", in any letter case, gives white; every other text falls back to black.
Lark::Color SlideBackground(const Lark::sVar& var) {
    std::string name;
    var.GetString("background", name, std::string());
    if (StringToLower(name) == "white") return Lark::Color(255, 255, 255, 255);
    return Lark::Color(0, 0, 0, 255);
}

}  // namespace

void TMenuIntro::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                      const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

// The common group loads behind the intro, so that the first loading of
// the program runs (and shows the loading screen) while the intro plays.
void TMenuIntro::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& /*atlases*/) {
    groups.push_back(kCommonGroup);
}

bool TMenuIntro::Load() {
    const bool ok = TMenuBase::Load();
    skipButton = GetButton("SkipButton");
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    Lark::ClipPtr slidesClip = root ? root->FindChild("Slides") : nullptr;
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();

    // Emptied first, so that loading again does not append a second set of slides.
    slides.clear();
    if (scene) {
        // The scene keeps its variables ordered by name.
        for (const auto& [name, var] : scene->GetVariableMap()) {
            if (!var || !IsSlideName(name)) continue;
            auto slide = std::make_shared<TSlide>();
            var->GetFloat("in", slide->in, 0.0f);
            var->GetFloat("out", slide->out, 0.0f);
            var->GetFloat("hold", slide->hold, 1.0f);
            var->GetBool("skippable", slide->skippable, true);
            bool silent = false;
            var->GetBool("silent", silent, false);
            // The clip is numbered by the slides accepted so far, not by the digits of the
            // variable: if "Slide00" is dropped, "Slide01" gets the clip "Slide00".
            slide->clip = Lark::CreateClip(FormatToString("Slide%02d", static_cast<int>(slides.size())));
            slide->background = SlideBackground(*var);

            std::string image;
            // A slide without an "image" text is dropped even when it is silent; "silent" only
            // excuses an image that is empty or cannot be obtained.
            if (!var->GetString("image", image, std::string())) continue;
            if (resources && !image.empty())
                slide->image =
                    resources->IsImageDefined(image) ? resources->GetImage(image) : resources->GetImageTransient(image);
            if (slide->image) {
                RemoveAllChildClips(slide->clip);
                Lark::ClipPtr picture =
                    slide->clip->CreateChild(std::make_shared<Lark::TImageExRenderable>(slide->image), "Image");
                if (picture) picture->SetWorldPosition(1024.0f / 2.0f, 768.0f / 2.0f);
            } else if (!silent) {
                // Leaving here is enough to drop the slide, as its clip joins the scene and the
                // list only further down.
                continue;
            }
            std::string timeline;
            if (var->GetString("timeline", timeline, std::string()) && !timeline.empty()) {
                Lark::ClipPtr clip = root ? root->FindChild(timeline) : nullptr;
                slide->timeline = Lark::ClipContentAs<Lark::TTimeAnimation>(clip);
                if (slide->timeline) {
                    // Held at its first frame until its slide begins.
                    slide->timeline->Stop();
                    slide->timeline->GotoFrame(0);
                } else {
                    Lark::ReportDataProblem("intro \"%s\": %s names no timeline \"%s\"; the slide plays without it",
                                            GetPropertiesPath().c_str(), name.c_str(), timeline.c_str());
                }
            }
            // The list is still empty only for the first accepted slide, so one slide is visible
            // at the start and NextSlide reveals the others in turn.
            slide->clip->SetVisible(slides.empty());
            if (slidesClip) slidesClip->AddChild(slide->clip);
            slides.push_back(slide);
        }
    }
    faderClip = root ? root->FindChild("Fader") : nullptr;
    backgroundClip = root ? root->FindChild("Background") : nullptr;
    // NextSlide starts the timelines of later slides, so the first one has to be started here.
    // With no slides the current slide is null, which BeginSlide ignores.
    currentSlide = 0;
    timeInSlide = 0.0f;
    BeginSlide(GetCurrentSlide());

    // The scene, and with it the timeline holding this callback, lives no
    // longer than the screen.
    if (auto intro = scene ? scene->GetClipContentCast<Lark::TTimeAnimation>(kIntroClip) : nullptr)
        intro->SetNamedFrameCallback(kLaunchFrame, [this] { SpawnBurst(); });
    return ok;
}

void TMenuIntro::UpdateElapsed(float seconds) {
    TMenuBase::UpdateElapsed(seconds);
    std::shared_ptr<TSlide> slide = GetCurrentSlide();
    if (!slide) {
        // Keep the screen alive while the manager takes it off the stack;
        // once it is off, the screen host lets it go at its next update.
        std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
        // Checked at each update, so that the main menu is not requested again once this screen
        // has left the stack.
        if (IsOnMenuStack()) Finish();
        SetBackgroundColor(Lark::Color(0, 0, 0, 255));
        return;
    }
    SetBackgroundColor(slide->background);
    timeInSlide += seconds;
    // Here a is the end of the fade in, b the end of the hold and c the end of the fade out. With
    // in 0.5, hold 2 and out 0.5 they are 0.5, 2.5 and 3: at 0.25 s the fade is 0.5, at 1 s it is
    // 1, at 2.75 s it is 1 - 0.25 / 0.5 = 0.5, and from 3 s on NextSlide is called.
    const float a = slide->in;
    const float b = slide->in + slide->hold;
    const float c = b + slide->out;
    const float t = timeInSlide;
    // A zero "in" skips the first division. A zero "out" makes c equal to b, so the branch
    // dividing by it cannot be reached.
    if (a != 0.0f && t < a)
        SetFade(t / a);
    else if (b != 0.0f && t < b)
        SetFade(1.0f);
    else if (c != 0.0f && t < c)
        SetFade(1.0f - (t - b) / slide->out);
    else
        NextSlide();
}

// The whole screen is painted black before the base draws, so whatever the scene leaves uncovered
// is black and not the previous frame.
void TMenuIntro::Draw(Lark::Graphics* g) {
    if (g) {
        g->SetColor(Lark::Color(0, 0, 0, 255));
        g->FillRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    }
    TMenuBase::Draw(g);
}

void TMenuIntro::OnButtonClick(const ButtonPtr& button) {
    // The null test comes first because skipButton may itself be null; without it a null button
    // would match a layout that has no skip button.
    if (!button || button != skipButton) return;
    NextSlide();
}

void TMenuIntro::OnKeyDown(int vk) {
    if (vk == 32) NextSlide();
}

std::shared_ptr<TMenuIntro::TSlide> TMenuIntro::GetCurrentSlide() const {
    // An index equal to the number of slides is the normal end state, and an empty list is in it
    // from the start.
    if (currentSlide < 0 || currentSlide >= static_cast<int>(slides.size())) return nullptr;
    return slides[static_cast<size_t>(currentSlide)];
}

void TMenuIntro::NextSlide() {
    std::shared_ptr<TSlide> slide = GetCurrentSlide();
    if (!slide) return;
    // A slide that is not skippable refuses until its time is strictly past its full length.
    // UpdateElapsed may therefore be refused too when the time is just at the end, and it tries
    // again at the next update.
    if (!slide->skippable && timeInSlide <= slide->in + slide->out + slide->hold) return;
    if (slide->clip) slide->clip->SetVisible(false);
    ++currentSlide;
    // Time beyond the end of the old slide is not carried over; the next one starts from zero.
    timeInSlide = 0.0f;
    if (std::shared_ptr<TSlide> next = GetCurrentSlide()) {
        if (next->clip) next->clip->SetVisible(true);
        BeginSlide(next);
    }
}

void TMenuIntro::BeginSlide(const std::shared_ptr<TSlide>& slide) {
    if (slide && slide->timeline) slide->timeline->Restart();
}

void TMenuIntro::SetBackgroundColor(const Lark::Color& colour) {
    if (backgroundClip) SetClipTreeColor(backgroundClip, colour);
}

void TMenuIntro::SetFade(float f) {
    if (!faderClip) return;
    // The fader is the inverse of the slide: f = 0.25 gives 63.75, cut to 63, so alpha is 192. The
    // clamp keeps alpha within 0 to 255 for any f outside 0 to 1.
    const int alpha = 255 - static_cast<int>(ClampFloat(f * 255.0f, 0.0f, 255.0f));
    SetClipTreeColor(faderClip, Lark::Color(0, 0, 0, alpha));
}

void TMenuIntro::Finish() {
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    if (std::shared_ptr<TMenuManager> menus = app->GetMenuManager()) menus->ShowMenu(ID_MAIN, nullptr);
}

// Looks for this very object among the stack's entries. Without an application or a menu manager
// the answer is false, so UpdateElapsed does not call Finish.
bool TMenuIntro::IsOnMenuStack() const {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return false;
    for (const MenuStackEntry& entry : menus->GetStack())
        if (entry.screen.get() == this) return true;
    return false;
}

void TMenuIntro::SpawnBurst() {
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    if (!resources || !particles) return;
    std::shared_ptr<PFX::pfxParticleSystem> burst = resources->CreateParticleSystem(kBurstParticle);
    if (!burst) return;
    // Without a launch point clip the burst goes off at (512, 0).
    Lark::LarkVector2 at(512.0f, 0.0f);
    if (Lark::ClipPtr point = scene ? scene->FindClip(kLaunchPointClip) : nullptr) at = point->GetWorldPosition();
    particles->Spawn(burst, at.x, at.y);
}

std::shared_ptr<TMenuBase> CreateMenuIntro(const std::shared_ptr<TApplication>& application, const std::string& path) {
    // Init takes the screen's own shared pointer, which exists only after construction, so this
    // cannot be done in a constructor.
    auto screen = std::make_shared<TMenuIntro>();
    screen->Init(screen, application, path);
    return screen;
}
