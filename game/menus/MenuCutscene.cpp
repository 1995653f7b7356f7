/*
 * Plays a scene file as a row of slides, at most one of them visible, each driven by a timeline
 * found in its clip tree. SetCutscene has to come between Init and Load, because Load reads the
 * file it names, counts the slides and shows the first. ShowSlide then hangs a callback on the
 * slide's "finish" frame, and that callback shows the next slide or ends the cutscene. Buttons and
 * keys wind the current slide forward or call ShowSlide or Finish themselves. After Init only
 * ShowSlide changes currentSlide, where -1 stands for no slide.
 */
#include "game/menus/MenuCutscene.h"

#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

constexpr int kSpaceKey = 32;

// The frame of the timeline's first named frame of that name lying after
// frame f (the first record when none does), or -1 when the name is unknown
// or that frame is not ahead within the winding limit. Unlike the
// timeline's own look-up this leaves the timeline where it stands.
int NamedFrameAhead(const Lark::TTimeAnimation& timeline, const std::string& name, int f) {
    const int count = timeline.GetNamedFrameCount(name);
    if (count <= 0) return -1;
    int index = 0;
    if (count > 1) {
        for (int i = 0; i < count; ++i) {
            // With frames 10, 50 and 90 and f = 60 this picks 90. With f = 95 none is later, index
            // stays 0, and the check below turns frame 10 into -1.
            if (timeline.GetNamedFrameTime(name, i) > f) {
                index = i;
                break;
            }
        }
    }
    const int g = timeline.GetNamedFrameTime(name, index);
    // Widened before subtracting, so that a far frame and a negative f cannot overflow int.
    if (g <= f || static_cast<long long>(g) - f > TMenuCutscene::kMaxWindFrames) return -1;
    return g;
}

void StopSound(const Lark::ClipPtr& clip) {
    if (auto sound = Lark::ClipContentAs<Lark::TSoundXAudio>(clip)) sound->Stop();
}

}  // namespace

void TMenuCutscene::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                         const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
    // SetCutscene must follow Init: a mode set earlier would be lost here, while the path and the
    // stage index would stay.
    mode = 0;
    currentSlide = -1;
    slideCount = 0;
}

void TMenuCutscene::SetCutscene(const std::string& file, int cutsceneMode, int stageIndex) {
    cutscenePath = file;
    mode = cutsceneMode;
    // The default of -1 never equals kLastStageIndex, so without a stage index no credits follow.
    finishedStage = stageIndex;
}

void TMenuCutscene::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    // The same names go into both lists, and they depend on mode, so the mode has to be set before
    // the resources are asked for. The base version is not called.
    std::vector<std::string> names = {"Cutscene"};
    if (mode == 1) names.insert(names.end(), {"CutsceneIntro", "CutsceneIntroHQ", "MainMenuBackgroundForCutscene"});
    if (mode == 2) names.push_back("CutsceneOutro");
    groups.insert(groups.end(), names.begin(), names.end());
    atlases.insert(atlases.end(), names.begin(), names.end());
}

bool TMenuCutscene::Load() {
    const bool ok = TMenuBase::Load();
    bool read = false;
    if (scene && !cutscenePath.empty()) {
        read = scene->LoadFromFile(cutscenePath);
        // An abandoned read is not reported as a data problem, though Load still returns false for
        // it.
        if (!read && !scene->WasAbandoned())
            Lark::ReportDataProblem("cutscene \"%s\" cannot be loaded: %s", cutscenePath.c_str(),
                                    scene->GetLastError().c_str());
    }
    // The buttons come from the scene just read, and ShowSlide sets their visibility by name, so
    // they must be made after the read and before the first slide.
    CreateButtonsFromScene();
    Lark::ClipPtr slides = GetSlidesClip();
    // Without a "Slides" clip the count is 0; ShowSlide(0) then falls back to no slide and offers
    // "PlayButton" alone.
    slideCount = slides ? slides->GetChildCount() : 0;
    ShowSlide(0);
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface()) music->PlayPlaylist("Cutscene");
    // The flag keeps the game screen that follows from asking for the
    // opening cutscene again. A closing cutscene leads to the next stage,
    // whose opening cutscene has not been played: it leaves the flag alone.
    if (mode != kClosingCutscene)
        if (std::shared_ptr<TApplication> app = GetApplication()) app->SetCutsceneShown(true);
    return ok && read;
}

Lark::ClipPtr TMenuCutscene::GetSlidesClip() const {
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    return root ? root->FindChild("Slides") : nullptr;
}

Lark::ClipPtr TMenuCutscene::GetSlideClip(int index) const {
    Lark::ClipPtr slides = GetSlidesClip();
    return slides ? slides->GetChild(index) : nullptr;
}

void TMenuCutscene::SetButtonVisible(const char* name, bool visible) {
    // A button the cutscene file does not have is skipped, so a file may leave out any of them.
    if (ButtonPtr button = GetButton(name)) button->SetVisible(visible);
}

void TMenuCutscene::ShowSlide(int index) {
    // Past either end means no slide: with 3 slides, index 3 becomes -1, which hides them all.
    // OnKeyDown relies on this to notice the end.
    if (index < 0 || index >= slideCount) index = -1;
    if (Lark::ClipPtr slides = GetSlidesClip()) {
        // Moving on from any slide but the first winds it to its end first.
        if (index > currentSlide && currentSlide > 0) {
            Lark::ClipPtr current = slides->GetChild(currentSlide);
            if (std::shared_ptr<Lark::TTimeAnimation> t = FindTimeline(current)) {
                // Cleared before winding, since reaching "finish" with the callback in place would
                // call OnFinishFrame and enter ShowSlide again from within.
                t->SetNamedFrameCallback("finish", nullptr);
                // The frames left: with "finish" at 300 and the timeline at 120 it is wound by
                // 180, and by no more than kMaxWindFrames.
                const long long n = static_cast<long long>(t->GetNamedFrameTime("finish", 0)) - t->GetCurrentFrame();
                FastForward(current, static_cast<int>(std::min<long long>(n, kMaxWindFrames)));
                t->Stop();
            }
        }
        for (int j = 0; j < slides->GetChildCount(); ++j) {
            Lark::ClipPtr child = slides->GetChild(j);
            if (!child) continue;
            child->SetVisible(j == index);
            // Stops the timeline of the slide about to be shown as well; it is restarted below.
            if (std::shared_ptr<Lark::TTimeAnimation> t = FindTimeline(child)) t->Stop();
        }
    }
    currentSlide = index;
    // With 3 slides, the first shows Next and Skip, the second Next, Skip and Previous, the third
    // Previous and Play. With no slide only Play is left, so there is still a way out.
    const bool valid = index >= 0 && slideCount > 0;
    SetButtonVisible("NextButton", valid && index + 1 < slideCount);
    SetButtonVisible("SkipButton", valid && index + 1 < slideCount);
    SetButtonVisible("PreviousButton", valid && index - 1 >= 0);
    SetButtonVisible("PlayButton", !valid || index + 1 == slideCount);
    SetButtonVisible("ContinueButton", false);
    if (std::shared_ptr<Lark::TTimeAnimation> t = FindTimeline(GetSlideClip(index))) {
        t->Restart();
        // Set at each showing, because moving on from a slide may have cleared it above.
        t->SetNamedFrameCallback("finish", [this] { OnFinishFrame(); });
    }
}

std::shared_ptr<Lark::TTimeAnimation> TMenuCutscene::FindTimeline(const Lark::ClipPtr& clip) {
    if (!clip) return nullptr;
    if (auto own = Lark::ClipContentAs<Lark::TTimeAnimation>(clip)) return own;
    // Depth first: a timeline deep inside an earlier child wins over a later child's own.
    for (int i = 0; i < clip->GetChildCount(); ++i)
        if (auto found = FindTimeline(clip->GetChild(i))) return found;
    return nullptr;
}

void TMenuCutscene::FastForward(const Lark::ClipPtr& clip, int frames) {
    if (!clip) return;
    if (auto t = Lark::ClipContentAs<Lark::TTimeAnimation>(clip)) {
        t->StepFrames(frames);
        if (Lark::ClipPtr target = t->GetTarget()) {
            for (int i = 0; i < target->GetChildCount(); ++i) {
                Lark::ClipPtr c = target->GetChild(i);
                if (!c) continue;
                // Sounds are looked for among the target's children and one level below them. They
                // are stopped after the step, so that a sound lying in the skipped stretch does
                // not play on.
                if (Lark::ClipContentAs<Lark::TSoundXAudio>(c)) {
                    StopSound(c);
                    continue;
                }
                for (int j = 0; j < c->GetChildCount(); ++j) StopSound(c->GetChild(j));
            }
        }
    }
    // Each timeline below steps by the same number of frames, whatever its own position. Empty
    // children are caught by the check at the top.
    for (int i = 0; i < clip->GetChildCount(); ++i) FastForward(clip->GetChild(i), frames);
}

void TMenuCutscene::OnFinishFrame() {
    if (currentSlide == slideCount - 1)
        Finish();
    else
        ShowSlide(currentSlide + 1);
}

void TMenuCutscene::JumpInSlide() {
    std::shared_ptr<Lark::TTimeAnimation> t = FindTimeline(GetSlideClip(currentSlide));
    if (t) {
        const int f = t->GetCurrentFrame();
        // With the timeline at 100 and "next" at 160, the target's children are wound by 60 frames
        // and the slide stays. Only when no such frame lies ahead does the click leave the slide
        // and get tracked.
        const int g = NamedFrameAhead(*t, "next", f);
        if (g >= 0) {
            // What the timeline's clip holds steps to the stop; the
            // timeline itself keeps its place.
            if (Lark::ClipPtr target = t->GetTarget())
                for (int i = 0; i < target->GetChildCount(); ++i) FastForward(target->GetChild(i), g - f);
            return;
        }
    }
    // Also true with no slides at all, where both sides are -1, so the click ends the cutscene.
    if (currentSlide == slideCount - 1)
        Finish();
    else
        ShowSlide(currentSlide + 1);
    Lark::TrackEvent("CUTSCENE", "action=forward");
}

void TMenuCutscene::NextByButton() {
    std::shared_ptr<Lark::TTimeAnimation> t = FindTimeline(GetSlideClip(currentSlide));
    if (t) {
        const int f = t->GetCurrentFrame();
        const int g = NamedFrameAhead(*t, "finish", f);
        if (g >= 0) {
            // The slide ends at its "finish" frame as it would by itself.
            FastForward(t->GetTarget(), g - f);
            return;
        }
    }
    // Unlike JumpInSlide this never calls Finish: past the last slide it ends at no slide, with
    // "PlayButton" showing.
    ShowSlide(currentSlide + 1);
    Lark::TrackEvent("CUTSCENE", "action=forward");
}

void TMenuCutscene::OnButtonClick(const ButtonPtr& button) {
    if (!button) return;
    // The screen may leave the stack below; it stays alive to the end.
    std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    const std::string& name = button->GetName();
    // Matched as a part of the name, so one file can hold several jump buttons with different
    // names.
    if (name.find("JumpButton") != std::string::npos) {
        JumpInSlide();
    } else if (name == "NextButton") {
        NextByButton();
    } else if (name == "PreviousButton") {
        // A lower index skips the winding in ShowSlide, so the slide being left is only stopped
        // and hidden.
        ShowSlide(currentSlide - 1);
        Lark::TrackEvent("CUTSCENE", "action=rewind");
    } else if (name == "PlayButton" || name == "SkipButton") {
        Finish();
        Lark::TrackEvent("CUTSCENE", "action=skip");
    }
}

void TMenuCutscene::OnKeyDown(int vk) {
    std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    if (vk == kSpaceKey) {
        ShowSlide(currentSlide + 1);
        // ShowSlide has already turned an index past the end into -1: on the last of 3 slides,
        // space asks for 3, gets -1 and the cutscene ends.
        if (currentSlide == -1) Finish();
    } else if (vk == Platform::VK_ESCAPE) {
        Finish();
    }
}

void TMenuCutscene::Finish() {
    // Once: the timelines and the player may both end the cutscene.
    if (finished) return;
    // Set before the menus are called, so a second call arriving while they switch screens returns
    // at once.
    finished = true;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return;
    // ShowMenu may drop the last other reference to this screen, and mode and finishedStage are
    // still read after it.
    std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    menus->ShowMenu(ID_NEXT, nullptr);
    // Comes second, since the credits are a dialog over the screen that ShowMenu has just brought
    // up.
    if (mode == kClosingCutscene && finishedStage == kLastStageIndex) menus->ShowDialog(ID_CREDITS, nullptr);
}

std::shared_ptr<TMenuBase> CreateMenuCutscene(const std::shared_ptr<TApplication>& application,
                                              const std::string& path) {
    auto screen = std::make_shared<TMenuCutscene>();
    screen->Init(screen, application, path);
    return screen;
}
