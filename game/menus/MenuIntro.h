#pragma once
// The intro: full-screen slides shown one after another when the program
// starts, each faded in from black, held and faded out, and then the main
// menu. The slides are the layout's variables named "Slide" and two digits,
// played in the order of their names; each names its picture ("image", an
// image id or a file path), its times ("in", "hold", "out", in seconds), the
// colour behind it ("background": black or white), whether the player may
// cut it short ("skippable") and whether it stays without a picture
// ("silent") and the timeline that plays with it ("timeline": an "Animation"
// clip below the root, held at its first frame until the slide begins and
// started from there as it does, however the slides before it were left).
// The layout's clips "Slides" (the slides' clips go there),
// "Background" (coloured with the slide's background), "Fader" (black, its
// alpha fading the slide) and the "SkipButton" are all optional.
//
// The intro also holds the game's common resource group, which loads in the
// background under the loading screen as the program starts. Its emblem
// flies in on the "Intro" timeline, which the title slide starts; as the
// emblem sets off (the "Launch" frame) a burst goes off at the
// "LaunchPoint" clip.

#include <memory>
#include <string>
#include <vector>

#include "framework/data/Color.h"
#include "game/menus/MenuBase.h"

namespace Lark {
class Image;
class TTimeAnimation;
}  // namespace Lark

class TMenuIntro : public TMenuBase {
public:
    static constexpr const char* kCommonGroup = "CommonGame";
    static constexpr const char* kIntroClip = "_root.Intro";
    static constexpr const char* kLaunchFrame = "Launch";
    static constexpr const char* kLaunchPointClip = "_root.LaunchPoint";
    static constexpr const char* kBurstParticle = "PARTICLE_BURST";

    struct TSlide {
        float in = 0.0f;
        float out = 0.0f;
        float hold = 1.0f;
        std::shared_ptr<Lark::ClipBase> clip;
        bool skippable = true;
        std::shared_ptr<Lark::Image> image;
        Lark::Color background = Lark::Color(0, 0, 0, 255);
        // Started from its first frame as the slide begins; may be empty.
        std::shared_ptr<Lark::TTimeAnimation> timeline;
    };

    void UpdateElapsed(float seconds) override;
    void Draw(Lark::Graphics* g) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

    // Empty once every slide has been shown (or when there is none).
    std::shared_ptr<TSlide> GetCurrentSlide() const;
    void NextSlide();
    void SetBackgroundColor(const Lark::Color& colour);
    // 1: the slide fully shown, 0: the fader opaque black.
    void SetFade(float f);
    void Finish();

    const std::vector<std::shared_ptr<TSlide>>& GetSlides() const { return slides; }
    int GetCurrentSlideIndex() const { return currentSlide; }
    float GetTimeInSlide() const { return timeInSlide; }

private:
    void SpawnBurst();
    // The slide's timeline, if any, from its first frame.
    static void BeginSlide(const std::shared_ptr<TSlide>& slide);
    bool IsOnMenuStack() const;

    ButtonPtr skipButton;
    std::vector<std::shared_ptr<TSlide>> slides;
    std::shared_ptr<Lark::ClipBase> backgroundClip;
    std::shared_ptr<Lark::ClipBase> faderClip;
    int currentSlide = 0;
    float timeInSlide = 0.0f;
};

std::shared_ptr<TMenuBase> CreateMenuIntro(const std::shared_ptr<TApplication>& application, const std::string& path);
