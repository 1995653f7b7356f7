#pragma once
// A story cutscene: a scene file whose clip "Slides" holds one clip per
// slide, each animated by a key-frame timeline (the first one found in the
// slide's tree). A slide runs until its timeline reaches its "finish" frame,
// then the next one follows; after the last the game screen of the mode
// being played comes (ID_NEXT). The file's buttons (struct variables whose
// names end in "Button") step through it: "NextButton" winds the slide to
// its "finish", "PreviousButton" restarts the slide before, a button whose
// name holds "JumpButton" winds to the slide's next "next" frame,
// "PlayButton" and "SkipButton" leave; a "ContinueButton" stays hidden. The
// space bar moves on a slide, Escape leaves.
//
// Mode 1 is the cutscene before a stage, mode 2 the one after it; the
// closing cutscene of the last stage (index 49: level 4, stage 9) opens the
// credits over the screen that follows.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

namespace Lark {
class TTimeAnimation;
}  // namespace Lark

class TMenuCutscene : public TMenuBase {
public:
    // The stage index (level x 10 + stage) after whose closing cutscene the
    // credits open.
    static constexpr int kLastStageIndex = 49;
    // The modes: the cutscene before a stage and the one after it.
    static constexpr int kOpeningCutscene = 1;
    static constexpr int kClosingCutscene = 2;
    // The farthest a slide's timeline is wound in one go (two minutes of
    // frames): a "finish" or "next" frame farther ahead counts as none.
    static constexpr int kMaxWindFrames = 60 * 60 * 2;

    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

    // Given right after the screen is made, before it is first attached.
    // mode 1: before a stage, 2: after the stage whose index (level x 10 +
    // stage) is finishedStage.
    void SetCutscene(const std::string& file, int mode, int finishedStage = -1);
    const std::string& GetCutsceneFile() const { return cutscenePath; }
    int GetCutsceneMode() const { return mode; }
    int GetFinishedStage() const { return finishedStage; }
    int GetCurrentSlide() const { return currentSlide; }
    int GetSlideCount() const { return slideCount; }

    void ShowSlide(int index);
    // The clip's own timeline, else the first one below it (children in
    // order, depth first); empty when none.
    static std::shared_ptr<Lark::TTimeAnimation> FindTimeline(const std::shared_ptr<Lark::ClipBase>& clip);
    // Steps the clip's timeline and those below it by frames, and silences
    // the sounds its track clips hold.
    static void FastForward(const std::shared_ptr<Lark::ClipBase>& clip, int frames);
    void OnFinishFrame();
    void Finish();

private:
    std::shared_ptr<Lark::ClipBase> GetSlidesClip() const;
    std::shared_ptr<Lark::ClipBase> GetSlideClip(int index) const;
    void SetButtonVisible(const char* name, bool visible);
    void JumpInSlide();
    void NextByButton();

    int currentSlide = -1;
    int slideCount = 0;
    std::string cutscenePath;
    int mode = 0;
    int finishedStage = -1;
    bool finished = false;
};

std::shared_ptr<TMenuBase> CreateMenuCutscene(const std::shared_ptr<TApplication>& application,
                                              const std::string& path);
