// The screens of the story around the shifts: the cutscene screen stepping
// through its slides, the intro's slide show, the loading screen's bars,
// and the credits after the last closing cutscene. Screens are opened
// through the real menu manager of a game application whose screen host
// runs in the test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/OSServices.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/TApplication.h"
#include "game/menus/MenuCredits.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuIntro.h"
#include "game/menus/MenuLoading.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTestSupport.h"
#include "common/GameFrames.h"

namespace {

using Names = std::vector<std::string>;

constexpr int kStoryMedvaleGame = 0x10001;
// The slide timelines count 60 frames to the second, so one update of this length moves a timeline
// by one frame: 10 updates from the start reach frame 10.
constexpr float kFrame = 1.0f / 60.0f;

// The application as a screen host whose loading counters the test sets.
class StoryHost : public TApplication {
public:
    // The counters are members of the base class, which is why the test needs a subclass to set
    // them. The loading screen reads the share loaded from them at its next update.
    void SetLoadingCounts(int loaded, int total) {
        loadingTotal = total;
        loadedCount.store(loaded);
    }
    // Carries out the queued additions and removals.
    void Flush() { Lark::ScreenManager::Update(0.0f); }
};

class StoryScreensTest : public menutest::MenuFixture {
protected:
    static constexpr const char* kGroups[] = {"CommonGame",      "Cutscene",
                                              "CutsceneIntro",   "CutsceneIntroHQ",
                                              "CutsceneOutro",   "MainMenuBackgroundForCutscene"};

    void SetUp() override {
        MenuFixture::SetUp();
        // The groups the screens name, loaded already (and empty), so that
        // showing a screen starts no background loading.
        std::string groups;
        for (const char* group : kGroups) groups += std::string("<Resources id='") + group + "'/>";
        ASSERT_TRUE(Load("groups.xml", "<ResourceManifest>" + groups + "</ResourceManifest>"));
        for (const char* group : kGroups) {
            // The handles are kept in the fixture because a group is released once nothing holds
            // it; a later screen would then have to load it in the background.
            groupHandles.push_back(rm->GetResGroup(group));
            ASSERT_TRUE(groupHandles.back());
            groupHandles.back()->LoadNow();
            ASSERT_TRUE(groupHandles.back()->IsLoaded()) << group;
        }
        ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
        host = std::make_shared<StoryHost>();
        ASSERT_TRUE(host->Initialize(host));
        // The manager starts with no menu, so Stack() contains just what a test has shown. It is
        // handed to the host because screens reach the menus through it.
        menus = CreateMenuManager(host, ID_NONE);
        host->SetMenuManager(menus);
        host->SetCurrentGameId(kStoryMedvaleGame);
        // The observer holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture goes. It keeps events named CUTSCENE only, one "key=value" entry for each
        // parameter, such as "action=forward".
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name != "CUTSCENE") return;
            for (const auto& [k, v] : e.parameters) events.push_back(k + "=" + v);
        });
    }
    void TearDown() override {
        Lark::SetTrackEventObserver(nullptr);
        // Ending a cutscene can start loading a level's group in the background. These loads have
        // to finish before the host, the screens and the group handles are taken down.
        testsupport::LetBackgroundLoadsFinish();
        host->SetMenuManager(nullptr);
        menus.reset();
        host->ShutdownScreens();
        host.reset();
        // Released after the screens, which use the groups, and before the base fixture takes down
        // the resource manager that provided them.
        groupHandles.clear();
        MenuFixture::TearDown();
    }

    // Names the open menus from bottom to top and marks dialogs with a star. A main menu with the
    // credits dialog over it gives "ID_MAIN", "ID_CREDITS*".
    Names Stack() const {
        Names names;
        for (const MenuStackEntry& e : menus->GetStack())
            names.push_back(FindMenuById(e.id)->name + (e.isDialog ? "*" : ""));
        return names;
    }

    // A button struct on a clip of the same name without "Button".
    static std::string ButtonVar(const std::string& name) {
        return "<struct name='" + name + "Button' clip='" + name + "' normal='IMG_BTN'/>";
    }
    // These clips and the structs of ButtonVars have to list the same names, since each struct
    // refers to its button's clip by name.
    static std::string ButtonClips() {
        return "<clip name='Next'/><clip name='Previous'/><clip name='Skip'/><clip name='Play'/>"
               "<clip name='Continue'/><clip name='Jump'/>";
    }
    static std::string ButtonVars() {
        return ButtonVar("Next") + ButtonVar("Previous") + ButtonVar("Skip") + ButtonVar("Play") +
               ButtonVar("Continue") + ButtonVar("Jump");
    }
    // One slide: an animated clip with one track, "next" at 20 and 40,
    // "finish" at 60.
    static std::string Slide(const std::string& name) {
        // Pic moves from x 0 to 60 over 60 frames, so the slide is 60 frames long. Both stops
        // share the name "next", which lets a test check that the one ahead of the current frame
        // is chosen.
        return "<Animation name='" + name + "'><clip name='PIVOT_Pic'><clip name='Pic'/></clip><Timelines>"
               "<Timeline Id='Pic'><KeyFrame><Time value='0'/><Position x='0' y='0'/></KeyFrame>"
               "<KeyFrame><Time value='60'/><Position x='60' y='0'/></KeyFrame></Timeline>"
               "<NamedFrames><NamedFrame Name='next' Time='20'/><NamedFrame Name='next' Time='40'/>"
               "<NamedFrame Name='finish' Time='60'/></NamedFrames></Timelines></Animation>";
    }

    // Opens the cutscene screen as the menu manager does, with a file of
    // that text, and attaches (loads) it.
    std::shared_ptr<TMenuCutscene> OpenCutscene(const std::string& xml, int mode = 1, int stage = -1) {
        // The order matters: the file has to exist, the screen has to be on the stack, and
        // SetCutscene has to name the file before Flush attaches the screen, because attaching is
        // what loads the slides.
        Write("properties/cutscene/Test.xml", xml);
        menus->ShowMenu(ID_CUTSCENE);
        auto cutscene = menus->GetTopMenuAs<TMenuCutscene>();
        if (!cutscene) return nullptr;
        cutscene->SetCutscene("properties\\cutscene\\Test.xml", mode, stage);
        host->Flush();
        return cutscene;
    }
    std::shared_ptr<TMenuCutscene> OpenThreeSlides(int mode = 1, int stage = -1) {
        return OpenCutscene(Scene("<clip name='Slides'>" + Slide("A") + Slide("B") + Slide("C") + "</clip>" +
                                      ButtonClips(),
                                  ButtonVars()),
                            mode, stage);
    }
    static std::shared_ptr<Lark::TTimeAnimation> TimelineOf(const std::shared_ptr<TMenuBase>& screen, int slide) {
        Lark::ClipPtr slides = screen->GetScene()->FindClip("_root.Slides");
        // The same lookup that the screen itself uses, so the test watches the very timeline that
        // drives the slide. Slides are counted from 0 in the order of the file.
        return TMenuCutscene::FindTimeline(slides ? slides->GetChild(slide) : nullptr);
    }
    static void Frames(const std::shared_ptr<TMenuBase>& screen, int n) {
        // Updates this one screen directly and not through the host, so queued additions and
        // removals of screens wait for the next Flush.
        for (int i = 0; i < n; ++i) screen->UpdateElapsed(kFrame);
    }
    static void Click(const std::shared_ptr<TMenuBase>& screen, const std::string& name) {
        // Calls the click handler directly, without a press and release, so a button that is
        // hidden on the current slide can be clicked as well.
        screen->OnButtonClick(screen->GetButton(name));
    }
    // The buttons whose clips are visible.
    static Names VisibleButtons(const std::shared_ptr<TMenuBase>& screen) {
        Names names;
        // The result follows the order of this list, and expected lists must do the same.
        // JumpButton is not in it, so these checks say nothing about its visibility.
        for (const char* name : {"NextButton", "PreviousButton", "SkipButton", "PlayButton", "ContinueButton"})
            if (auto button = screen->GetButton(name); button && button->GetClip()->IsVisible())
                names.push_back(name);
        return names;
    }

    std::shared_ptr<StoryHost> host;
    std::shared_ptr<TMenuManager> menus;
    Names events;
    // A group stays loaded while a handle holds it.
    std::vector<std::shared_ptr<Lark::cResInstance>> groupHandles;
};

// ------------------------------------------------------------ cutscenes

TEST_F(StoryScreensTest, CutsceneShowsTheButtonsOfEachSlideAndMarksItselfShown) {
    auto cutscene = OpenThreeSlides();
    ASSERT_TRUE(cutscene && cutscene->IsLoaded());
    EXPECT_EQ(cutscene->GetSlideCount(), 3);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 0);
    EXPECT_TRUE(host->IsCutsceneShown());
    // The first slide has nothing before it, so Previous is hidden. The middle slide shows
    // Previous too, and on the last one Play takes the place of Next and Skip.
    EXPECT_EQ(VisibleButtons(cutscene), (Names{"NextButton", "SkipButton"}));
    cutscene->ShowSlide(1);
    EXPECT_EQ(VisibleButtons(cutscene), (Names{"NextButton", "PreviousButton", "SkipButton"}));
    cutscene->ShowSlide(2);
    EXPECT_EQ(VisibleButtons(cutscene), (Names{"PreviousButton", "PlayButton"}));
    // Only the current slide is shown.
    Lark::ClipPtr slides = cutscene->GetScene()->FindClip("_root.Slides");
    EXPECT_FALSE(slides->GetChild(0)->IsVisible());
    EXPECT_FALSE(slides->GetChild(1)->IsVisible());
    EXPECT_TRUE(slides->GetChild(2)->IsVisible());
    EXPECT_TRUE(problems.empty());
}

TEST_F(StoryScreensTest, SlidesFollowEachOtherAtTheirFinishFrameAndTheGameScreenComesLast) {
    auto cutscene = OpenThreeSlides();
    ASSERT_TRUE(cutscene);
    // After 59 updates the timeline stands one frame short of "finish" at 60, so the first slide
    // is still up. Three more updates carry it past that frame and on to the second slide.
    Frames(cutscene, 59);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 0);
    Frames(cutscene, 3);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
    // The two remaining slides need about 60 updates each, so 130 are enough for both. The screen
    // then ends by itself and the game screen takes its place.
    Frames(cutscene, 130);
    EXPECT_EQ(Stack(), (Names{"ID_MEDVALE_GAME"}));
    // Slides that change by themselves are not reported; forward, rewind and skip events come from
    // buttons.
    EXPECT_TRUE(events.empty());
}

TEST_F(StoryScreensTest, NextWindsTheSlideToItsFinishOrMovesOnWhenTheFinishIsBehind) {
    auto cutscene = OpenThreeSlides();
    ASSERT_TRUE(cutscene);
    Frames(cutscene, 10);
    Click(cutscene, "NextButton");
    std::shared_ptr<Lark::TTimeAnimation> first = TimelineOf(cutscene, 0);
    // The click moves the timeline from frame 10 to its "finish" at 60 but leaves the slide
    // current. The next update finds it finished and brings on the second slide, and no event is
    // sent for this.
    EXPECT_EQ(first->GetCurrentFrame(), 60);
    Frames(cutscene, 1);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
    EXPECT_TRUE(events.empty());

    // A timeline standing past its "finish": the next slide at once.
    TimelineOf(cutscene, 1)->GotoFrame(70);
    // Frame 70 lies behind "finish" at 60, so there is nothing left to wind to. The click itself
    // changes the slide and this time reports "forward".
    Click(cutscene, "NextButton");
    EXPECT_EQ(cutscene->GetCurrentSlide(), 2);
    EXPECT_EQ(events, (Names{"action=forward"}));
}

// Jump steps what the slide's clip holds to the slide's next "next" frame;
// the slide's own timeline keeps its place. With no "next" ahead the next
// slide follows.
TEST_F(StoryScreensTest, JumpFastForwardsTheSlidesChildrenToTheNextStopThenMovesOn) {
    // Slide A holds an animation of its own, running 0 to 60.
    const std::string inner =
        "<Animation name='Inner'><clip name='PIVOT_Dot'><clip name='Dot'/></clip><Timelines>"
        "<Timeline Id='Dot'><KeyFrame><Time value='0'/><Position x='0' y='0'/></KeyFrame>"
        "<KeyFrame><Time value='60'/><Position x='600' y='0'/></KeyFrame></Timeline></Timelines></Animation>";
    std::string a = Slide("A");
    // The position is searched in the slide's text before the insertion, so the inner animation
    // lands beside PIVOT_Pic, ahead of the slide's own Timelines. That makes it a child clip of
    // slide A.
    a.insert(a.find("<Timelines>"), inner);
    auto cutscene = OpenCutscene(
        Scene("<clip name='Slides'>" + a + Slide("B") + Slide("C") + "</clip>" + ButtonClips(), ButtonVars()));
    ASSERT_TRUE(cutscene);
    std::shared_ptr<Lark::TTimeAnimation> own = TimelineOf(cutscene, 0);
    auto held = cutscene->GetScene()->GetClipContentCast<Lark::TTimeAnimation>("_root.Slides.A.Inner");
    ASSERT_TRUE(own && held);
    Frames(cutscene, 5);
    const int ownFrame = own->GetCurrentFrame();
    const int heldFrame = held->GetCurrentFrame();
    // Jump aims for the first "next" ahead of the slide's own timeline. The calculation below
    // holds only while that is the one at frame 20.
    ASSERT_LT(ownFrame, 20);
    Click(cutscene, "JumpButton");
    EXPECT_EQ(own->GetCurrentFrame(), ownFrame);
    // The distance is measured on the slide's timeline and applied to what the slide holds. With
    // both at frame 5, the next stop is 20 - 5 = 15 frames away, so the held animation goes to 20
    // while the slide's own stays at 5.
    EXPECT_EQ(held->GetCurrentFrame(), heldFrame + 20 - ownFrame);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 0);
    EXPECT_TRUE(events.empty());

    // Past the last "next": the next slide.
    Frames(cutscene, 40);
    // The slide now stands behind the last "next" at 40 but has not reached "finish" at 60, so it
    // is still current when Jump is clicked.
    ASSERT_GT(own->GetCurrentFrame(), 40);
    Click(cutscene, "JumpButton");
    EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
    EXPECT_EQ(events, (Names{"action=forward"}));
}

TEST_F(StoryScreensTest, PreviousRestartsTheSlideBeforeAndOnlyLaterSlidesAreWoundToTheirEnd) {
    auto cutscene = OpenThreeSlides();
    ASSERT_TRUE(cutscene);
    std::shared_ptr<Lark::TTimeAnimation> a = TimelineOf(cutscene, 0);
    std::shared_ptr<Lark::TTimeAnimation> b = TimelineOf(cutscene, 1);
    // Ten frames in, the first slide stands neither at its start nor at its "finish", so the
    // checks below can tell a slide that stopped in place from one that was wound on.
    Frames(cutscene, 10);
    // From the first slide: its timeline stops where it stands.
    cutscene->OnKeyDown(32);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
    EXPECT_EQ(a->GetCurrentFrame(), 10);
    EXPECT_FALSE(a->IsPlaying());
    Frames(cutscene, 10);
    // From the second: wound to its "finish" first.
    cutscene->OnKeyDown(32);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 2);
    EXPECT_EQ(b->GetCurrentFrame(), 60);
    EXPECT_FALSE(b->IsPlaying());

    Click(cutscene, "PreviousButton");
    EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
    // Going back puts the slide at frame 0 and lets it play again, although leaving it had wound
    // it to 60 and stopped it.
    EXPECT_EQ(b->GetCurrentFrame(), 0);
    EXPECT_TRUE(b->IsPlaying());
    Click(cutscene, "PreviousButton");
    EXPECT_EQ(cutscene->GetCurrentSlide(), 0);
    EXPECT_EQ(VisibleButtons(cutscene), (Names{"NextButton", "SkipButton"}));
    // Only the two clicks on Previous are reported. Moving on with the space key before them left
    // no event.
    EXPECT_EQ(events, (Names{"action=rewind", "action=rewind"}));
}

TEST_F(StoryScreensTest, SpaceOnTheLastSlideEscapeAnywhereAndPlayOrSkipEndTheCutscene) {
    struct Case {
        const char* what;
        int slide;
        // Used when the case names no button; cases with a button leave it at 0.
        int key;
        const char* button;
        Names events;
    };
    const Case cases[] = {
        {"space on the last slide", 2, 32, nullptr, {}},
        {"escape on the first", 0, 27, nullptr, {}},
        {"play", 2, 0, "PlayButton", {"action=skip"}},
        {"skip", 0, 0, "SkipButton", {"action=skip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's level finishes loading its group first.
        testsupport::LetBackgroundLoadsFinish();
        host->Flush();
        // Puts the main menu at the bottom, so every case starts from the same stack and the check
        // shows exactly what the end of the cutscene leaves on top of it.
        menus->ShowMenu(ID_MAIN);
        host->Flush();
        // Events pile up in the fixture over the cases, so those of the previous case are dropped
        // before this one is compared.
        events.clear();
        auto cutscene = OpenThreeSlides();
        ASSERT_TRUE(cutscene);
        cutscene->ShowSlide(c.slide);
        if (c.button)
            Click(cutscene, c.button);
        else
            cutscene->OnKeyDown(c.key);
        // The game screen has replaced the cutscene and not been put over it. Both buttons report
        // "skip", even Play on the last slide, while the keys report nothing.
        EXPECT_EQ(Stack(), (Names{"ID_MAIN", "ID_MEDVALE_GAME"}));
        EXPECT_EQ(events, c.events);
        // The screen ends once, whatever follows.
        cutscene->OnKeyDown(27);
        EXPECT_EQ(Stack(), (Names{"ID_MAIN", "ID_MEDVALE_GAME"}));
        host->Flush();
    }
}

TEST_F(StoryScreensTest, CreditsFollowOnlyTheClosingCutsceneOfTheLastStage) {
    struct Case {
        int mode;
        int stage;
        Names stack;
    };
    // Mode 2 is the closing cutscene. Stages are counted from 0 through all levels, so with five
    // levels of ten stages the last one is 4 * 10 + 9 = 49. The second case has the wrong stage
    // and the third the wrong mode.
    const Case cases[] = {
        {2, 49, {"ID_MAIN", "ID_MEDVALE_GAME", "ID_CREDITS*"}},
        {2, 48, {"ID_MAIN", "ID_MEDVALE_GAME"}},
        {1, 49, {"ID_MAIN", "ID_MEDVALE_GAME"}},
    };
    menus->ShowMenu(ID_MAIN);
    host->Flush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // The application's level and stage have already moved on.
        host->SetCurrentLevel(4);
        // The host stands at level 4, stage 9 in every case, yet the credits come in the first
        // case only. The choice therefore depends on the mode and stage given to SetCutscene and
        // not on the host's current position.
        host->SetCurrentStage(9);
        auto cutscene = OpenThreeSlides(c.mode, c.stage);
        ASSERT_TRUE(cutscene);
        cutscene->OnKeyDown(27);
        EXPECT_EQ(Stack(), c.stack);
        // Escape does not close the credits.
        if (auto credits = menus->GetTopMenuAs<TMenuCredits>()) credits->KeyDown(27);
        EXPECT_EQ(Stack(), c.stack);
        menus->ShowMenu(ID_MAIN);
        host->Flush();
    }
}

TEST_F(StoryScreensTest, ACutsceneWithoutSlidesOffersOnlyPlayAndItsButtonsEndIt) {
    // The scene has the buttons but no Slides clip. It still loads; the screen counts 0 slides and
    // its current slide stays at -1.
    auto cutscene = OpenCutscene(Scene(ButtonClips(), ButtonVars()));
    ASSERT_TRUE(cutscene);
    EXPECT_EQ(cutscene->GetSlideCount(), 0);
    EXPECT_EQ(VisibleButtons(cutscene), (Names{"PlayButton"}));
    // Next has no slide to wind or to leave, so the cutscene stays open. Jump, lacking a "next"
    // ahead, tries to move on and so ends the cutscene. Both clicks are reported as "forward".
    Click(cutscene, "NextButton");
    EXPECT_EQ(cutscene->GetCurrentSlide(), -1);
    EXPECT_EQ(Stack(), (Names{"ID_CUTSCENE"}));
    Click(cutscene, "JumpButton");
    EXPECT_EQ(Stack(), (Names{"ID_MEDVALE_GAME"}));
    EXPECT_EQ(events, (Names{"action=forward", "action=forward"}));
}

TEST_F(StoryScreensTest, AMissingOrBrokenCutsceneFileIsReportedAndPlaysNothing) {
    // The text breaks off inside an open element. The screen is still created, but without slides,
    // and the last problem reported names the file.
    auto cutscene = OpenCutscene("<scene><root><clip name='Slides'>");
    ASSERT_TRUE(cutscene);
    EXPECT_EQ(cutscene->GetSlideCount(), 0);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.back().find("Test.xml"), std::string::npos);
    // Without slides, space acts as it does on the last slide: it ends the cutscene, so a damaged
    // file does not keep the player from the game.
    cutscene->OnKeyDown(32);
    EXPECT_EQ(Stack(), (Names{"ID_MEDVALE_GAME"}));
}

TEST_F(StoryScreensTest, CutsceneGroupsFollowItsMode) {
    struct Case {
        int mode;
        Names groups;
    };
    const Case cases[] = {
        {0, {"Cutscene"}},
        {1, {"Cutscene", "CutsceneIntro", "CutsceneIntroHQ", "MainMenuBackgroundForCutscene"}},
        {2, {"Cutscene", "CutsceneOutro"}},
    };
    for (const Case& c : cases) {
        auto cutscene = std::make_shared<TMenuCutscene>();
        // The screen is initialised but not shown, since the group list depends only on the mode
        // that SetCutscene stores. The default stage is enough here.
        cutscene->Init(cutscene, host, "");
        cutscene->SetCutscene("x.xml", c.mode);
        Names groups;
        Names atlases;
        // Fills both lists with the same names. They are compared as vectors, so the order of the
        // groups counts as well.
        cutscene->ListResourceGroups(groups, atlases);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(atlases, c.groups);
    }
}

// ---------------------------------------------------------------- intro

class IntroTest : public StoryScreensTest {
protected:
    void SetUp() override {
        StoryScreensTest::SetUp();
        // A real picture file of 8 by 8 pixels, written before any intro opens, for slides that
        // name their picture by path and not by resource id.
        Write("pics/photo.tga", restest::Tga(8, 8, 0xFFFF0000u));
    }
    std::shared_ptr<TMenuIntro> OpenIntro(const std::string& variables) {
        // The Slides clip is empty on purpose: the screen builds one child clip in it for each
        // slide struct that it accepts. The file is written before ShowDialog and Flush, which
        // load it.
        Write("properties/menu/MenuIntro.xml",
              Scene("<Image name='Background' Path='IMG_BTN'/><clip name='Slides'/>"
                    "<Image name='Fader' Path='IMG_BTN'/><clip name='Skip'/>",
                    variables + ButtonVar("Skip")));
        menus->ShowDialog(ID_INTRO);
        host->Flush();
        return menus->GetTopMenuAs<TMenuIntro>();
    }
    int FaderAlpha(const std::shared_ptr<TMenuIntro>& intro) {
        auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(intro->GetScene()->FindClip("_root.Fader"));
        // Gives -1 when the clip or its image is missing, which lies below every range the tests
        // ask for, so a missing fader cannot pass as a clear one.
        return image ? image->GetColor().alpha : -1;
    }
    int BackgroundRed(const std::shared_ptr<TMenuIntro>& intro) {
        auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(intro->GetScene()->FindClip("_root.Background"));
        return image ? image->GetColor().red : -1;
    }
    static void Seconds(const std::shared_ptr<TMenuBase>& screen, float seconds) {
        // Advances in steps of 0.05 seconds. The small margin keeps rounding in the running sum
        // from adding one step too many: 1.0 second is meant to be 20 updates, not 21.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) screen->UpdateElapsed(0.05f);
    }
};

TEST_F(IntroTest, SlidesPlayInTheOrderOfTheirNamesAndAreNamedByPosition) {
    // The structs are listed out of order to show that names decide the sequence. Just three names
    // are accepted, those with "Slide" and exactly two digits; one digit, three digits, letters or
    // a small first letter make the struct be ignored.
    auto intro = OpenIntro(
        "<struct name='Slide02' image='pics/photo.tga' hold='3'/>"
        "<struct name='Slide00' image='IMG_BTN' hold='1'/>"
        "<struct name='Slide01' image='IMG_OVER' hold='2' background='White'/>"
        "<struct name='Slide1' image='IMG_BTN'/><struct name='SlideAB' image='IMG_BTN'/>"
        "<struct name='slide03' image='IMG_BTN'/><struct name='Slide045' image='IMG_BTN'/>");
    ASSERT_TRUE(intro);
    const auto& slides = intro->GetSlides();
    ASSERT_EQ(slides.size(), 3u);
    EXPECT_FLOAT_EQ(slides[0]->hold, 1.0f);
    EXPECT_FLOAT_EQ(slides[1]->hold, 2.0f);
    EXPECT_FLOAT_EQ(slides[2]->hold, 3.0f);
    Lark::ClipPtr clips = intro->GetScene()->FindClip("_root.Slides");
    ASSERT_EQ(clips->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(clips->GetChild(i)->GetName(), "Slide0" + std::to_string(i));
        EXPECT_EQ(clips->GetChild(i)->IsVisible(), i == 0);
        Lark::ClipPtr picture = clips->GetChild(i)->FindChild("Image");
        ASSERT_TRUE(picture);
        // Each picture is placed at the point 512, 384, whatever its own size.
        EXPECT_EQ(picture->GetWorldPosition(), Lark::LarkVector2(512.0f, 384.0f));
    }
    // The picture taken by path.
    ASSERT_TRUE(slides[2]->image);
    EXPECT_EQ(slides[2]->image->GetWidthInt(), 8);
    EXPECT_EQ(slides[1]->background.red, 255);
    // The background colour is applied during an update, not when a slide is loaded or becomes
    // current. That is why a short update comes before each look at the red value.
    intro->UpdateElapsed(0.01f);
    EXPECT_EQ(BackgroundRed(intro), 0);
    // Together with the 0.01 before it this passes the first slide's hold of 1 second, so the
    // second slide is current. Its white background is seen only after one more update.
    Seconds(intro, 1.0f);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    intro->UpdateElapsed(0.01f);
    EXPECT_EQ(BackgroundRed(intro), 255);
    EXPECT_FALSE(clips->GetChild(0)->IsVisible());
    EXPECT_TRUE(clips->GetChild(1)->IsVisible());
}

TEST_F(IntroTest, TheFaderFadesInHoldsAndFadesOutThenTheNextSlideBegins) {
    auto intro = OpenIntro(
        "<struct name='Slide00' image='IMG_BTN' in='0.5' hold='2' out='0.5'/>"
        "<struct name='Slide01' image='IMG_BTN' in='0' hold='0' out='0'/>");
    ASSERT_TRUE(intro);
    struct Step {
        float seconds;
        int low;
        int high;
    };
    // Elapsed time from the start, and the fader's alpha range then.
    const Step steps[] = {{0.25f, 120, 135}, {0.5f, 0, 0}, {2.4f, 0, 0}, {2.75f, 120, 135}, {2.95f, 220, 255}};
    // The slide lasts 0.5 + 2 + 0.5 = 3 seconds. The fader covers the picture, so its alpha falls
    // to 0 while fading in and rises again from 2.5 on: 2.75 is half way, about 127, and 2.95 is
    // nine tenths, about 230.
    float at = 0.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        // The steps give times from the start of the slide, so only the difference from the last
        // one is played.
        Seconds(intro, step.seconds - at);
        at = step.seconds;
        EXPECT_EQ(intro->GetCurrentSlideIndex(), 0);
        EXPECT_GE(FaderAlpha(intro), step.low);
        EXPECT_LE(FaderAlpha(intro), step.high);
    }
    // Brings the total to about 3.05 seconds, just past the end of the first slide.
    Seconds(intro, 0.1f);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    // A slide without any time is passed at the next update; then the menu.
    intro->UpdateElapsed(0.01f);
    // An index equal to the number of slides means that the show is over. The main menu is opened
    // by the update after that, not by the one that passes the last slide.
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 2);
    intro->UpdateElapsed(0.01f);
    EXPECT_EQ(Stack(), (Names{"ID_MAIN"}));
}

TEST_F(IntroTest, SkippingCutsAShortSkippableSlideButWaitsOutAnUnskippableOne) {
    auto intro = OpenIntro(
        "<struct name='Slide00' image='IMG_BTN' hold='5'/>"
        "<struct name='Slide01' image='IMG_BTN' hold='1' skippable='false'/>"
        "<struct name='Slide02' image='IMG_BTN' hold='5'/>");
    ASSERT_TRUE(intro);
    // The first slide may be skipped, so it is cut at once, without an update and without waiting
    // for its 5 seconds.
    intro->OnButtonClick(intro->GetButton("SkipButton"));
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    // The second slide is marked as not skippable: neither the key nor the button moves it on, and
    // it stays for its full second.
    intro->OnKeyDown(32);
    intro->OnButtonClick(intro->GetButton("SkipButton"));
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    // Escape is no skip.
    intro->OnKeyDown(27);
    intro->UpdateElapsed(0.9f);
    intro->OnKeyDown(32);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    // Up to here 0.9 + 0.05 = 0.95 seconds have passed, still short of the hold of 1 second. The
    // next update of 0.1 goes past it and brings on the third slide.
    intro->UpdateElapsed(0.05f);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    intro->UpdateElapsed(0.1f);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 2);
    intro->OnKeyDown(32);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 3);
    // Index 3 is already past the last slide, and a further skip leaves it there.
    intro->OnKeyDown(32);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 3);
}

// The same missing picture asked for twice gives no picture either time.
TEST_F(IntroTest, ASlideWithoutItsPictureIsDroppedUnlessSilent) {
    auto intro = OpenIntro(
        "<struct name='Slide00' image='pics/missing.tga'/>"
        "<struct name='Slide01' image='pics/missing.tga' silent='true' background='white' hold='2'/>"
        "<struct name='Slide02' hold='2' silent='true'/>"
        "<struct name='Slide03' image='IMG_BTN'/>");
    ASSERT_TRUE(intro);
    const auto& slides = intro->GetSlides();
    // Two of the four structs remain: a silent one, kept with an empty clip and its hold of 2
    // seconds, and Slide03, whose picture exists.
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_FALSE(slides[0]->image);
    EXPECT_EQ(slides[0]->clip->GetName(), "Slide00");
    EXPECT_EQ(slides[0]->clip->GetChildCount(), 0);
    EXPECT_FLOAT_EQ(slides[0]->hold, 2.0f);
    EXPECT_TRUE(slides[1]->image);
    // Clips are named by their place among the slides that were kept, so the struct Slide03
    // becomes the clip Slide01.
    EXPECT_EQ(slides[1]->clip->GetName(), "Slide01");
}

TEST_F(IntroTest, AnIntroWithoutSlidesGoesToTheMainMenu) {
    // The letter after the two digits makes the name invalid, so the struct is ignored and the
    // intro has nothing to play.
    auto intro = OpenIntro("<struct name='Slide05x' image='IMG_BTN'/>");
    ASSERT_TRUE(intro);
    EXPECT_TRUE(intro->GetSlides().empty());
    // Opening an empty intro does not change menus by itself; it is the first update that replaces
    // the dialog with the main menu.
    EXPECT_EQ(Stack(), (Names{"ID_INTRO*"}));
    intro->UpdateElapsed(0.01f);
    EXPECT_EQ(Stack(), (Names{"ID_MAIN"}));
    // Later updates before the host lets it go change nothing.
    intro->UpdateElapsed(0.01f);
    EXPECT_EQ(Stack(), (Names{"ID_MAIN"}));
}

// --------------------------------------------------------------- loading

TEST_F(StoryScreensTest, TheLoadingBarsFollowTheShareLoaded) {
    // The screen has two ways to show progress: the clip ProgressBar is scaled in x, and the
    // timeline Bar is set to a frame between its named frames "Begin" and "End".
    Write("properties/menu/MenuLoading.xml",
          Scene("<clip name='ProgressBar'/>"
                "<Animation name='Bar'><clip name='PIVOT_Bar'><clip name='Bar'/></clip><Timelines>"
                "<Timeline Id='Bar'><KeyFrame><Time value='0'/><Position x='0' y='0'/></KeyFrame>"
                "<KeyFrame><Time value='40'/><Position x='40' y='0'/></KeyFrame></Timeline>"
                "<NamedFrames><NamedFrame Name='Begin' Time='10'/><NamedFrame Name='End' Time='30'/>"
                "</NamedFrames></Timelines></Animation>",
                ""));
    menus->ShowDialog(ID_LOADING);
    host->Flush();
    auto loading = menus->GetTopMenuAs<TMenuLoading>();
    ASSERT_TRUE(loading && loading->GetProgressBar());
    auto bar = loading->GetScene()->GetClipContentCast<Lark::TTimeAnimation>("_root.Bar");
    ASSERT_TRUE(bar);
    struct Case {
        int loaded;
        int total;
        float scale;
        int frame;
    };
    // The frame is 10 + 20 * share, rounded down: 10 of 40 gives 10 + 5 = 15, and 99 of 100 gives
    // 29.8, so 29. A total of 0 counts as nothing loaded, and 50 of 40 is held at the full bar,
    // frame 30.
    const Case cases[] = {{0, 0, 0.0f, 10}, {10, 40, 0.25f, 15}, {20, 40, 0.5f, 20},
                          {99, 100, 0.99f, 29}, {50, 40, 1.0f, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        host->SetLoadingCounts(c.loaded, c.total);
        loading->UpdateElapsed(kFrame);
        EXPECT_FLOAT_EQ(loading->GetProgressBar()->GetScale().x, c.scale);
        // Only the width follows the progress; the height keeps its full scale.
        EXPECT_FLOAT_EQ(loading->GetProgressBar()->GetScale().y, 1.0f);
        EXPECT_EQ(bar->GetCurrentFrame(), c.frame);
    }
    // Keys and Escape leave it up.
    loading->KeyDown(27);
    loading->KeyDown(32);
    EXPECT_EQ(Stack(), (Names{"ID_LOADING*"}));
}

TEST_F(StoryScreensTest, ALoadingBarTimelineWithoutBeginOrEndIsLeftAlone) {
    // This scene has no ProgressBar clip, and the timeline has "End" but no "Begin". The screen
    // must load with either part missing.
    Write("properties/menu/MenuLoading.xml",
          Scene("<Animation name='Bar'><clip name='PIVOT_Bar'><clip name='Bar'/></clip><Timelines>"
                "<NamedFrames><NamedFrame Name='End' Time='30'/></NamedFrames></Timelines></Animation>",
                ""));
    menus->ShowDialog(ID_LOADING);
    host->Flush();
    auto loading = menus->GetTopMenuAs<TMenuLoading>();
    ASSERT_TRUE(loading);
    EXPECT_FALSE(loading->GetProgressBar());
    auto bar = loading->GetScene()->GetClipContentCast<Lark::TTimeAnimation>("_root.Bar");
    ASSERT_TRUE(bar);
    // Stopped and put on a known frame, so that its own playing cannot move it. Any change after
    // the update would come from the loading screen.
    bar->Stop();
    bar->GotoFrame(5);
    // Half loaded would move a complete bar away from its start, so the unchanged frame 5 shows
    // that the timeline is left out and not merely set to the same place.
    host->SetLoadingCounts(20, 40);
    loading->UpdateElapsed(kFrame);
    EXPECT_EQ(bar->GetCurrentFrame(), 5);
}

}  // namespace
