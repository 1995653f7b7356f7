// Every career stage of the sample levels can be won by play, and the
// stages' goals are calibrated from it. Scripted players (ScreenPlayer.h)
// play each stage on the real level over the built sample data: they see
// only what the level screen draws and act with the mouse only, through
// the application's widget manager as the window's input reaches it. Each
// frame the level screen is updated and drawn as the game loop does
// (animation ends are reported on draw), at 1/60 s with the 15-bit
// generator seeded. The first stage's tutorial is played through as a new
// player meets it.
//
// Three paces of one strategy: the instant player (the expert score's
// reach), the human-paced player (a person's click pace and reaction) and
// the novice (slower, a wrong source now and then, the bubbles in the order
// first seen, the trash only when the screen asks for it).
//
// A shift passes when it ends (the ward empty) and the play reported no
// data problem. The stages' goals follow the calibration rule written at
// the stage rows of the level files, and these tests hold the data to it:
// in normal play the human-paced player wins every stage, with at least
// 1.4 times the goal on the first level's first three stages, the novice
// wins those three with at least 1.2 times the goal, and the instant
// player reaches the expert score; in hard play the instant player wins.
//
// The test command plays the stages with the smallest margins for each
// player; every stage of every level, for every player, runs on demand (the
// disabled cases, with --gtest_also_run_disabled_tests). LARK_STAGE=n plays
// that stage alone; LARK_STAGE_SEED=n plays with the n-th set of seeds (0
// is the test command's) and LARK_STAGE_SEEDS=k with k sets from there,
// telling each stage's lowest and highest score; LARK_STAGE_TRACE=1 shows
// the ward every 5 s and the player's hands.
//
// On the same real level, two things a player meets in a running shift: a
// room the stage leaves out looks closed, and a patient dropped while the
// paramedic is busy books its room.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/data/FileSystem.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/characters/Doctor.h"
#include "game/characters/Nurse.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/level/MedvaleGame.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "platform/Platform.h"
#include "level/LevelTestSupport.h"
#include "level/PlayingTestSupport.h"
#include "level/PlayerTargets.h"
#include "level/ScreenPlayer.h"
#include "level/WardTestSupport.h"

namespace {

namespace fs = std::filesystem;

using screenplayer::Pacing;
using screenplayer::Tracing;

constexpr float kWonFrame = playingtest::kFrame;
// Overtime lasts while patients stay; a shift still running this long
// after its time is stuck.
constexpr float kMostOvertime = 150.0f;
// The first level's first stages are won by a person with this margin,
// and by a novice with the smaller one.
constexpr float kFirstStagesMargin = 1.4f;
constexpr float kNoviceMargin = 1.2f;
constexpr int kFirstStages = 3;
// A stage of the first level played on a shorter clock (seconds), which
// runs out while the stage's patients still come and stay: overtime.
constexpr int kKeptLaundryStage = 2;
constexpr float kKeptLaundryClock = 90.0f;

const char* PacingName(Pacing pacing) { return screenplayer::PaceOf(pacing).name; }

// The level object; the player reads none of it (the fixture counts the
// shift's end, its points and its patients from it).
using PlayedLevel = wardtest::WardLevel;

// What a shift came to.
struct StageResult {
    int level = 0;
    int stage = 0;
    bool hard = false;
    Pacing pacing = Pacing::Instant;
    bool started = false;
    bool ended = false;
    int points = 0;
    int goal = 0;
    int expert = 0;
    int arrived = 0;
    int healed = 0;
    int lost = 0;
    int gestures = 0;
    int sourceClicks = 0;
    int wrongClicks = 0;
    int trashClicks = 0;
    float shiftTime = 0.0f;
    float playedTime = 0.0f;
    std::string note;
    // The data problems reported during play.
    std::vector<std::string> problems;

    bool Won() const { return started && ended && points >= goal; }
};

std::ostream& operator<<(std::ostream& out, const StageResult& r) {
    char text[500];
    std::snprintf(text, sizeof text,
                  "Level_%02d stage %d (%s, %s): %s, points %d (%.2f x goal, %.2f x expert), goal %d, expert %d, "
                  "patients %d, healed %d, lost %d, %d clicks and drags (%d of %d item fetches on a wrong source, %d on the trash), "
                  "played %.0f s of a %.0f s shift",
                  r.level, r.stage, r.hard ? "hard" : "normal", PacingName(r.pacing),
                  !r.started ? "did not start" : !r.ended ? "shift not over" : r.Won() ? "won" : "lost", r.points,
                  r.goal > 0 ? static_cast<double>(r.points) / r.goal : 0.0,
                  r.expert > 0 ? static_cast<double>(r.points) / r.expert : 0.0, r.goal, r.expert, r.arrived,
                  r.healed, r.lost, r.gestures, r.wrongClicks, r.sourceClicks, r.trashClicks, r.playedTime, r.shiftTime);
    out << text;
    if (!r.note.empty()) out << " (" << r.note << ")";
    return out;
}

int WonItemOf(const std::shared_ptr<TRequest>& request) {
    std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
    return item ? item->GetItemId() : -1;
}

// ------------------------------------------------------------ the screen

// The level screen of the game, on the level object the player reads; it
// plays no sound and spawns no particles.
class SweepScreen : public TMedvaleGame {
public:
    bool StartLevel() override {
        TGameBase::Load();
        std::shared_ptr<Lark::Scene> levelScene = GetScene();
        std::shared_ptr<TApplication> app = GetApplication();
        levelScene->SetGroupMask(StageGroupMask(app->GetCurrentStage(), false));
        if (!levelScene->LoadFromFile(LevelFilePath(GetModeName()))) {
            note = levelScene->GetLastError();
            return false;
        }
        CreateButtonsFromScene();
        level = TMedvaleImpl::Start(std::make_shared<PlayedLevel>(), LockSelf<TGameBase>());
        if (!level) note = "the level was not made";
        return level != nullptr;
    }
    void PlaySound(const std::string& /*id*/) override {}
    using TGameBase::SpawnParticles;
    void SpawnParticles(std::shared_ptr<Lark::Scene> /*scene*/, const std::string& /*name*/, float /*x*/,
                        float /*y*/) override {}
    void SpawnParticles(const std::string& /*name*/, float /*x*/, float /*y*/) override {}

    std::shared_ptr<PlayedLevel> Played() const { return std::dynamic_pointer_cast<PlayedLevel>(level); }
    std::string note;
};

// ------------------------------------------------------------ the sweep

// A whole number from the environment, or the fallback.
int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

class StagesWonByPlayTest : public playingtest::PlayingFixture {
protected:
    // A scripted player before the open stage's screen: its view of the
    // ward's layout, its eyes, its hand on the mouse.
    struct SeatedPlayer {
        SeatedPlayer(StagesWonByPlayTest& test, Pacing pacing, unsigned seed)
            : layout(test.levelScreen->GetScene(), test.played->rooms),
              eyes(layout, test.levelScreen, Patients(test.played),
                   test.levelScreen->GetScene()->GetRoot()->FindChild("Characters.Nurse")),
              hand(test.app->GetWidgetManager()), player(layout, eyes, hand, pacing, seed) {}

        // Where the eyes find the patients' figures.
        static std::function<std::vector<std::shared_ptr<TMedvalePatient>>()> Patients(
            const std::shared_ptr<PlayedLevel>& level) {
            std::weak_ptr<PlayedLevel> weak = level;
            return [weak] {
                std::shared_ptr<PlayedLevel> shown = weak.lock();
                return shown ? shown->patients : std::vector<std::shared_ptr<TMedvalePatient>>();
            };
        }

        screenplayer::WardLayout layout;
        screenplayer::Eyes eyes;
        screenplayer::Hand hand;
        screenplayer::ScreenPlayer player;
    };

    void SetUp() override {
        PlayingFixture::SetUp();
        const std::string pak = std::string(LARK_TEST_BIN_DIR) + "/Game.pak";
        ASSERT_EQ(Lark::MountArchive(pak.c_str(), nullptr, true), 1);
        ASSERT_TRUE(rm->LoadResourceManifest("properties/ResourceManifest.xml")) << rm->GetLastError();
        // The game's common pictures, the level screen's buttons among them,
        // loaded as the game has them before a level opens (a picture that
        // is missing is looked for again at every draw). The groups' fonts
        // and sounds play no part here.
        rm->SetAtlasImageFolder(app->GetAtlasTextureFolder());
        rm->SetAtlasFolder(app->GetAtlasFolder());
        ASSERT_TRUE(rm->LoadAtlasDescriptions("Init"));
        for (const char* group : {"Init", "CommonGame"}) rm->LoadGroup(group);
        ASSERT_NE(rm->GetImage("IMAGE_BUTTON_NORMAL"), nullptr);
        profileFolder = fs::temp_directory_path() / ("lark_stages_" + std::to_string(::getpid()));
        fs::remove_all(profileFolder);
        fs::create_directories(profileFolder);
        ASSERT_NE(players.Open(app, profileFolder), nullptr);
    }
    void TearDown() override {
        CloseStage();
        players.Close();
        std::error_code ec;
        fs::remove_all(profileFolder, ec);
        PlayingFixture::TearDown();
    }

    void CloseStage() {
        played.reset();
        level.reset();
        if (levelScreen) app->GetWidgetManager()->RemoveWidget(levelScreen.get());
        levelScreen.reset();
    }

    // One frame as the game loop runs it: the level screen and its level
    // are updated, then the screen is drawn, and the clock moves on by the
    // frame (17, 17, 16 ms), so that the player's clicks come at the times
    // they are made.
    void Frame() {
        levelScreen->UpdateElapsed(kWonFrame);
        Lark::Graphics drawing;
        levelScreen->Draw(&drawing);
        ++frames;
        Platform::Headless::AdvanceClock(static_cast<uint32_t>(frames * 1000 / 60 - (frames - 1) * 1000 / 60));
    }
    int64_t frames = 0;

    // Opens the stage on the level screen and runs its briefing into play;
    // false with a note when it does not get there.
    bool OpenStage(int levelIndex, int stage, bool hard, int seedSet, std::string& note, bool tutorial = false) {
        CloseStage();
        app->SetCurrentLevel(levelIndex);
        app->SetCurrentStage(stage);
        app->SetEndlessMode(false);
        app->SetExpertMode(hard);
        LarkSrand(1000 * (1 + seedSet) + levelIndex * 10 + stage);
        const std::string group = FormatLevelName(levelIndex);
        if (!rm->LoadGroup(group)) {
            note = "group " + group + ": " + rm->GetLastError();
            return false;
        }
        // A new player who answered the tutorial's question with yes.
        if (std::shared_ptr<TGameProfile> profile = app->GetCurrentGameProfile())
            profile->SetAllTutorialsFlags(!tutorial, true);
        // The level screen opens over the whole window, as the game shows it.
        levelScreen = std::make_shared<SweepScreen>();
        levelScreen->Init(levelScreen, app, "");
        levelScreen->Resize(0.0f, 0.0f, 1024, 768);
        app->GetWidgetManager()->AddWidget(levelScreen.get());
        played = levelScreen->Played();
        level = played;
        if (!played) {
            note = levelScreen->note;
            return false;
        }
        // Without the tutorial: a player who has seen it. With it, the
        // first stage's tutorial runs as a new player meets it.
        if (!tutorial) played->tutorial.reset();
        for (int i = 0; i < 600 && played->GetState() != EMedvaleState::Playing; ++i) {
            // The upgrade shop after the briefing is left unbought.
            if (played->GetState() == EMedvaleState::UpgradeDialog) played->SetState(EMedvaleState::Playing);
            Frame();
        }
        if (played->GetState() != EMedvaleState::Playing) {
            note = "never playing";
            return false;
        }
        return true;
    }

    // One shift; the generator's seed is the stage's own in that set of
    // seeds.
    StageResult Play(int levelIndex, int stage, bool hard, Pacing pacing, int seedSet) {
        StageResult result;
        result.level = levelIndex;
        result.stage = stage;
        result.hard = hard;
        result.pacing = pacing;
        if (!OpenStage(levelIndex, stage, hard, seedSet, result.note, true)) return result;
        result.goal = static_cast<int>(played->GetGoalPoints());
        result.expert = static_cast<int>(played->GetExpertPoints());
        result.shiftTime = played->GetShiftTime();
        result.started = true;
        // What the data lacks for play shows from here on (the buttons'
        // fonts before were the test's).
        problems.clear();

        SeatedPlayer seated(*this, pacing, static_cast<unsigned>(7919 * (1 + seedSet) + levelIndex * 10 + stage));
        screenplayer::ScreenPlayer& player = seated.player;
        const int cap = static_cast<int>((result.shiftTime + kMostOvertime) * 60.0f);
        int frame = 0;
        for (; frame < cap && played->GetState() == EMedvaleState::Playing; ++frame) {
            player.Frame(frame);
            if (Tracing() && frame % 300 == 0) TraceWard(frame);
            if (everyFrame) everyFrame();
            Frame();
        }
        result.playedTime = frame * kWonFrame;
        result.ended = played->GetState() == EMedvaleState::ShiftEnd;
        result.points = played->GetLevelPoints();
        result.healed = played->healedCount;
        result.lost = played->lostCount;
        result.arrived = played->healedCount + played->lostCount + static_cast<int>(played->patients.size());
        result.gestures = player.Gestures();
        result.sourceClicks = player.SourceClicks();
        result.wrongClicks = player.WrongClicks();
        result.trashClicks = player.TrashClicks();
        result.problems = problems;
        return result;
    }

    void TraceWard(int frame) {
        std::printf("t=%5.1f left=%6.1f pts=%d actions=%zu |", frame * kWonFrame, played->GetTimeLeft(),
                    played->GetLevelPoints(), played->playerActions.size());
        for (const auto& patient : played->patients) {
            Lark::ClipPtr clip = patient->GetClip();
            auto request = clip ? played->FindRunningRequest(clip->GetName()) : nullptr;
            auto room = patient->GetRoom();
            std::printf(" %s:s%d r%d i%d h%d w%d", clip ? clip->GetName().c_str() : "?", patient->GetState(),
                        room ? room->GetNumber() : -1, WonItemOf(request),
                        patient->GetPatience() ? patient->GetPatience()->GetHearts() : -1, patient->IsWalking());
        }
        std::printf("\n");
    }

    // Plays the stages and holds each to what the goals promise: every
    // shift ends without a data problem; in normal play the human-paced
    // player wins (on the first level's first stages with a margin), the
    // novice wins the first level's first stages with a smaller one and the
    // instant player reaches the expert score; in hard play the instant
    // player wins. The human-paced player's hard play and the novice's
    // later stages are only played to their end.
    void PlayStages(int levelIndex, std::initializer_list<int> stages, bool hard, Pacing pacing) {
        std::vector<int> chosen(stages);
        if (const char* one = std::getenv("LARK_STAGE")) chosen = {std::atoi(one)};
        const int firstSeedSet = FromEnvironment("LARK_STAGE_SEED", 0);
        const int seedSets = std::max(1, FromEnvironment("LARK_STAGE_SEEDS", 1));
        for (int stage : chosen) {
            int lowest = std::numeric_limits<int>::max();
            int highest = 0;
            for (int seedSet = firstSeedSet; seedSet < firstSeedSet + seedSets; ++seedSet) {
                const StageResult r = Play(levelIndex, stage, hard, pacing, seedSet);
                std::cout << "[ stage    ] " << r << std::endl;
                Check(r);
                lowest = std::min(lowest, r.points);
                highest = std::max(highest, r.points);
            }
            if (seedSets > 1)
                std::printf("[ scores   ] Level_%02d stage %d (%s, %s): lowest %d, highest %d over %d sets of seeds\n",
                            levelIndex, stage, hard ? "hard" : "normal", PacingName(pacing), lowest, highest,
                            seedSets);
        }
    }

    void Check(const StageResult& r) {
        EXPECT_TRUE(r.started && r.ended) << r;
        std::string reported;
        for (const std::string& problem : r.problems) reported += "\n  " + problem;
        EXPECT_TRUE(r.problems.empty()) << r << ": data problems during play:" << reported;
        if (r.pacing == Pacing::Instant) {
            EXPECT_TRUE(r.Won()) << r;
            if (!r.hard) {
                EXPECT_GE(r.points, r.expert) << r << ": the expert score is out of reach";
            }
        } else if (r.pacing == Pacing::HumanPaced && !r.hard) {
            EXPECT_TRUE(r.Won()) << r;
            if (r.level == 0 && r.stage < kFirstStages) {
                EXPECT_GE(r.points, kFirstStagesMargin * r.goal) << r << ": too close to the goal for a beginner";
            }
        } else if (r.pacing == Pacing::Novice && !r.hard && r.level == 0 && r.stage < kFirstStages) {
            EXPECT_TRUE(r.Won()) << r;
            EXPECT_GE(r.points, kNoviceMargin * r.goal) << r << ": too close to the goal for a novice";
        }
        // One in ten of the novice's fetches goes to a wrong source: its
        // fetches over ten, rounded, in every shift.
        if (r.pacing == Pacing::Novice) {
            const int every = screenplayer::PaceOf(Pacing::Novice).wrongSourceEvery;
            EXPECT_LE(std::abs(every * r.wrongClicks - r.sourceClicks), every / 2) << r;
        }
    }

    // Looks at the ward before each frame of a shift that Play plays.
    std::function<void()> everyFrame;
    playingtest::ScopedZoom zoom;
    leveltest::PlayerProfiles players;
    fs::path profileFolder;
    std::shared_ptr<SweepScreen> levelScreen;
    std::shared_ptr<PlayedLevel> played;
};

constexpr std::initializer_list<int> kEveryStage = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// In the test command: for each player the stages it wins by the smallest
// margin with the test command's seeds (the full sweep below, over four
// sets of seeds, was run to choose them): for the human-paced player its
// score over the goal, with the first level's stages 0 and 2 for its margin
// of 1.4 times the goal there, for the instant player its score over the
// expert score in normal play and over the goal in hard play.
TEST_F(StagesWonByPlayTest, HumanPacedLevel00) { PlayStages(0, {0, 2}, false, Pacing::HumanPaced); }
TEST_F(StagesWonByPlayTest, HumanPacedLevel03) { PlayStages(3, {1}, false, Pacing::HumanPaced); }
TEST_F(StagesWonByPlayTest, HumanPacedLevel04) { PlayStages(4, {7}, false, Pacing::HumanPaced); }
// A new player's first three shifts, the first with its tutorial.
TEST_F(StagesWonByPlayTest, NoviceLevel00) { PlayStages(0, {0, 1, 2}, false, Pacing::Novice); }
TEST_F(StagesWonByPlayTest, Level00) { PlayStages(0, {1}, false, Pacing::Instant); }
TEST_F(StagesWonByPlayTest, Level03) { PlayStages(3, {8, 9}, false, Pacing::Instant); }
TEST_F(StagesWonByPlayTest, HardLevel03) { PlayStages(3, {5}, true, Pacing::Instant); }
TEST_F(StagesWonByPlayTest, HardLevel04) { PlayStages(4, {8}, true, Pacing::Instant); }

// Room 4 of the first level opens from the second stage; in the first it
// is drawn closed, not as a free room that refuses every patient.
TEST_F(StagesWonByPlayTest, ARoomTheStageLeavesOutLooksClosed) {
    struct Case {
        int stage;
        bool isRoom;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        std::string note;
        ASSERT_TRUE(OpenStage(0, c.stage, false, 0, note)) << note;
        Lark::ClipPtr overlay = levelScreen->GetScene()->FindClip("_root.Floor00.Room04Overlay");
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(played->rooms.count(4) == 1, c.isRoom) << "stage " << c.stage;
        EXPECT_EQ(overlay->FindChild("Closed")->IsVisible(), !c.isRoom) << "stage " << c.stage;
        EXPECT_EQ(overlay->FindChild("DarkMask")->IsVisible(), c.isRoom) << "stage " << c.stage;
    }
}

// The doctor waits for his operations by the surgery room: he never walks
// out to the paramedics' post of the ground floor, at the reception.
TEST_F(StagesWonByPlayTest, TheDoctorKeepsToTheSurgeryRoom) {
    float leftmost = std::numeric_limits<float>::max();
    int operations = 0;
    bool working = false;
    everyFrame = [&] {
        for (const auto& doctor : played->doctors) {
            if (doctor->IsReserved() && !working) ++operations;
            working = doctor->IsReserved();
            leftmost = std::min(leftmost, doctor->GetClip()->GetWorldPosition().x);
        }
    };
    const StageResult result = Play(0, 1, false, Pacing::Instant, 0);
    ASSERT_TRUE(result.ended) << result;
    const float surgeryLeft = levelScreen->GetScene()->FindClip("_root.SurgeryRoom")->GetWorldPosition().x;
    EXPECT_GE(operations, 1) << result;
    EXPECT_GE(leftmost, surgeryLeft) << result;
}

// A patient dropped on a free room while the only paramedic is busy books
// the room at once (it lights up and shows the patient's bell) and is
// fetched as soon as he is free.
TEST_F(StagesWonByPlayTest, APatientDroppedWhileTheParamedicIsBusyBooksTheRoom) {
    std::string note;
    ASSERT_TRUE(OpenStage(0, 0, false, 0, note)) << note;
    std::shared_ptr<TMedvalePatient> patient;
    for (float t = 0.0f; t < 30.0f && !patient; t += kWonFrame) {
        Frame();
        for (const auto& waiting : played->patients)
            if (waiting->GetState() == kPatientAtReception && !waiting->GetRoom() && !waiting->IsWalking() &&
                !waiting->IsBeingTransported() && waiting->GetReceptionSlot())
                patient = waiting;
    }
    ASSERT_NE(patient, nullptr);
    ASSERT_EQ(played->paramedics.size(), 1u);
    const std::shared_ptr<TMedvaleParamedic> paramedic = played->paramedics.front();
    paramedic->SetReserved(true);

    const std::shared_ptr<TMedvaleRoom> room = played->rooms.at(1);
    screenplayer::Hand hand(app->GetWidgetManager());
    const Lark::LarkVector2 feet = patient->GetClip()->GetWorldPosition();
    float toX = 0.0f;
    float toY = 0.0f;
    ASSERT_TRUE(playingtest::RoomDropPoint(room, toX, toY));
    hand.Press(feet.x, feet.y - 40.0f);
    for (int i = 1; i <= 8; ++i)
        hand.Move(feet.x + (toX - feet.x) * i / 8.0f, feet.y - 40.0f + (toY - feet.y + 40.0f) * i / 8.0f);
    hand.Release(toX, toY);
    ASSERT_EQ(room->GetOccupant(), patient);
    Frame();
    bool bell = false;
    for (const auto& child : room->GetRequestPlace()->GetChildren())
        bell |= child->GetName() != "Background" && child->IsVisible();
    EXPECT_TRUE(bell);
    EXPECT_FALSE(levelScreen->GetScene()->FindClip("_root.Floor01.Room01Overlay.DarkMask")->IsVisible());

    for (float t = 0.0f; t < 10.0f; t += kWonFrame) Frame();
    EXPECT_EQ(patient->GetState(), kPatientAtReception);
    paramedic->SetReserved(false);
    for (float t = 0.0f; t < 30.0f && patient->GetState() != kPatientInRoom; t += kWonFrame) Frame();
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
}

// The players see only what is drawn: a request whose bubble is not shown
// (a kind without a picture) is not served, and the same request is served
// once its bubble shows. The waiting patients are placed all along.
TEST_F(StagesWonByPlayTest, ARequestWithoutABubbleIsNotServed) {
    for (Pacing pacing : {Pacing::Instant, Pacing::HumanPaced, Pacing::Novice}) {
        SCOPED_TRACE(PacingName(pacing));
        std::string note;
        ASSERT_TRUE(OpenStage(0, 1, false, 0, note)) << note;
        SeatedPlayer seated(*this, pacing, 1);
        bool hidden = true;
        auto bubblesShown = [&] {
            for (const auto& [number, room] : played->rooms)
                for (const Lark::ClipPtr& child : room->GetRequestPlace()->GetChildren())
                    if (child->GetName() != "Background") child->SetVisible(!hidden);
        };
        // The stage's first requests run unseen.
        float unseen = 0.0f;
        int frame = 0;
        for (; frame < 40 * 60 && unseen < 10.0f; ++frame) {
            bubblesShown();
            seated.player.Frame(frame);
            Frame();
            for (const auto& [number, room] : played->rooms) {
                std::shared_ptr<TCharacter> occupant = room->GetOccupant();
                std::shared_ptr<TRequest> request =
                    occupant && occupant->GetClip() ? played->FindRunningRequest(occupant->GetClip()->GetName())
                                                    : nullptr;
                if (WonItemOf(request) >= 0 && occupant->GetSelfAsPatient()->GetState() == kPatientInRoom) {
                    unseen += kWonFrame;
                    break;
                }
            }
        }
        ASSERT_GE(unseen, 10.0f) << "no request ran";
        EXPECT_EQ(seated.player.Clicks(), 0);
        EXPECT_GE(seated.player.Gestures(), 1) << "no patient was placed";
        // Shown, it is served.
        hidden = false;
        bubblesShown();
        for (const int until = frame + 10 * 60; frame < until && seated.player.Clicks() == 0; ++frame) {
            seated.player.Frame(frame);
            Frame();
        }
        EXPECT_GE(seated.player.Clicks(), 1);
    }
}

// A novice who left two items nobody asks for on the cart fetches anyway;
// the nurse refuses, the screen's cart-full sign lights up, and only then
// does the novice take the trash. The shift goes on to its end.
TEST_F(StagesWonByPlayTest, TheNoviceTakesTheTrashWhenTheScreenAsks) {
    std::string note;
    ASSERT_TRUE(OpenStage(0, 1, false, 0, note)) << note;
    for (int item : {ItemId::Flowers, ItemId::Chart}) ASSERT_TRUE(played->nurse->PickUpItem(item));
    const Lark::ClipPtr sign = levelScreen->GetScene()->FindClip("_root.CartFullSign.Trash");
    ASSERT_NE(sign, nullptr);
    float signShown = -1.0f;
    float trashed = -1.0f;
    int frame = 0;
    SeatedPlayer seated(*this, Pacing::Novice, 1);
    const int cap = static_cast<int>((played->GetShiftTime() + kMostOvertime) * 60.0f);
    for (; frame < cap && played->GetState() == EMedvaleState::Playing; ++frame) {
        seated.player.Frame(frame);
        if (signShown < 0.0f && screenplayer::Drawn(sign)) signShown = frame * kWonFrame;
        if (trashed < 0.0f && seated.player.TrashClicks() > 0) trashed = frame * kWonFrame;
        Frame();
    }
    EXPECT_EQ(played->GetState(), EMedvaleState::ShiftEnd);
    ASSERT_GE(signShown, 0.0f);
    ASSERT_GE(trashed, 0.0f);
    EXPECT_GE(trashed, signShown + screenplayer::PaceOf(Pacing::Novice).reaction - kWonFrame);
}

// A novice who keeps the laundry on the cart for a bigger wash, into
// overtime: the banner says what ends the shift, and once the ward is empty
// with laundry still on the cart the washing machine says that washing it
// ends the shift. The player reads the sign, washes, and the shift ends.
TEST_F(StagesWonByPlayTest, APlayerKeepingLaundryIsToldWhatEndsTheShiftAndEndsIt) {
    // The words on the screen: the texts' fonts and the English text table.
    const std::string texts = std::string(LARK_TEST_BIN_DIR) + "/Game_en.pak";
    ASSERT_EQ(Lark::MountArchive(texts.c_str(), nullptr, true), 1);
    ASSERT_TRUE(app->LoadProperties("properties/localized/Text.xml", true));
    ASSERT_TRUE(rm->LoadResourceManifest("properties/ResourceManifest_fonts.xml")) << rm->GetLastError();
    // (As in the set-up, the start-up group's atlas pictures are not all
    // there: its fonts are.)
    rm->LoadGroup("Init");
    std::string note;
    ASSERT_TRUE(OpenStage(0, kKeptLaundryStage, false, 0, note)) << note;
    // The clock runs out while the stage's patients still come and stay.
    played->timeLeft = kKeptLaundryClock;
    SeatedPlayer seated(*this, Pacing::Novice, 1);
    seated.player.KeepLaundry();
    const Lark::ClipPtr banner = levelScreen->GetScene()->FindClip("_root.EndOfShift");
    ASSERT_NE(banner, nullptr);
    std::wstring bannerRead;
    float signRead = -1.0f;
    float washed = -1.0f;
    int washesBefore = 0;
    const int cap = static_cast<int>((played->GetShiftTime() + kMostOvertime) * 60.0f);
    int frame = 0;
    for (; frame < cap && played->GetState() == EMedvaleState::Playing; ++frame) {
        seated.player.Frame(frame);
        const float now = frame * kWonFrame;
        if (bannerRead.empty()) bannerRead = screenplayer::TextsOf(banner);
        if (signRead < 0.0f && !seated.player.ShiftEndSignRead().empty()) {
            signRead = now;
            washesBefore = seated.player.WashClicks();
        }
        if (signRead >= 0.0f && washed < 0.0f && seated.player.WashClicks() > washesBefore) washed = now;
        Frame();
    }
    const float ended = frame * kWonFrame;
    EXPECT_EQ(played->GetState(), EMedvaleState::ShiftEnd) << "the shift still ran after " << ended << " s";
    EXPECT_LT(played->GetTimeLeft(), 0.0f) << "the shift ended before overtime";
    EXPECT_EQ(bannerRead, L"Overtime! The shift ends once the ward is empty and no laundry is on the cart");
    EXPECT_EQ(seated.player.ShiftEndSignRead(), L"Wash the laundry to end the shift");
    ASSERT_GE(signRead, 0.0f) << "the ward emptied without laundry on the cart";
    ASSERT_GE(washed, signRead);
    // Washed at the reader's pace; the end follows 2.5 s after the wash.
    EXPECT_LT(ended - washed, 20.0f);
}

// Two tasks on characters far apart, queued by a player who sees only the
// screen and uses the mouse: a click on the intruder standing on his spot
// and a click on a patient waiting at the reception (her first aid), each
// making a new marker appear. The player sees each marker over the
// character whose click made it, clicks the marker standing over the
// patient, and the patient's task is the one cancelled: its marker shows
// the cross, the intruder's the tick.
TEST_F(StagesWonByPlayTest, EachCharactersTaskMarkerStandsOverItAndAClickCancelsThatTask) {
    using screenplayer::Box;
    std::string note;
    ASSERT_TRUE(OpenStage(0, 1, false, 0, note)) << note;
    SeatedPlayer seated(*this, Pacing::Instant, 1);
    const Lark::ClipPtr queue = levelScreen->GetScene()->GetRoot()->FindChild("RequestQueue");
    ASSERT_NE(queue, nullptr);
    // The box of the pictures a figure draws.
    const auto figureBox = [](const Lark::ClipPtr& clip) {
        Box all;
        screenplayer::ForEachDrawn(clip, [&](const Lark::ClipPtr& part) { all.Add(screenplayer::PictureBox(part)); });
        return all;
    };
    // How far a point lies from a box (0 inside it).
    const auto distance = [](const Box& box, float x, float y) {
        const float dx = std::max({box.x - x, 0.0f, x - box.x - box.w});
        const float dy = std::max({box.y - y, 0.0f, y - box.y - box.h});
        return std::hypot(dx, dy);
    };
    // The markers drawn.
    const auto drawnMarkers = [&] {
        std::vector<Lark::ClipPtr> shown;
        for (const Lark::ClipPtr& marker : queue->GetChildren())
            if (screenplayer::Drawn(marker)) shown.push_back(marker);
        return shown;
    };
    // A click on a figure where it is drawn; the marker that appears with it.
    const auto clickOn = [&](const Lark::LarkVector2& feet, const std::function<bool(float, float)>& onFigure) {
        const std::vector<Lark::ClipPtr> before = drawnMarkers();
        for (float up : {40.0f, 60.0f, 25.0f, 80.0f}) {
            if (!onFigure(feet.x, feet.y - up)) continue;
            seated.hand.Click(feet.x, feet.y - up);
            Frame();
            for (const Lark::ClipPtr& marker : drawnMarkers())
                if (std::find(before.begin(), before.end(), marker) == before.end()) return marker;
            return Lark::ClipPtr();
        }
        return Lark::ClipPtr();
    };

    // The intruder standing still on the ward and a patient waiting, far
    // apart.
    screenplayer::Figure intruder;
    screenplayer::WaitingPatient patient;
    int frame = 0;
    for (; frame < 120 * 60 && patient.name.empty(); ++frame) {
        const screenplayer::WardView view = seated.eyes.Look();
        for (const screenplayer::Figure& standing : view.intruders)
            for (const screenplayer::WaitingPatient& waiting : view.waiting)
                if (standing.feet.x > 0.0f && standing.feet.x < 1024.0f &&
                    std::abs(standing.feet.x - waiting.feet.x) >= 100.0f) {
                    intruder = standing;
                    patient = waiting;
                }
        if (patient.name.empty()) Frame();
    }
    ASSERT_FALSE(patient.name.empty()) << "no intruder and waiting patient far apart within " << frame / 60 << " s";
    const Box figures[] = {figureBox(intruder.clip), figureBox(patient.patient->GetClip())};
    const Lark::ClipPtr markers[] = {
        clickOn(intruder.feet, [&](float x, float y) { return intruder.clip->FindClipAt(x, y) != nullptr; }),
        clickOn(patient.feet, [&](float x, float y) {
            return patient.patient->HitTest(static_cast<int>(x), static_cast<int>(y));
        }),
    };
    ASSERT_TRUE(markers[0] && markers[1]);

    // Each marker stands over its own character, the other far off.
    for (int own = 0; own < 2; ++own) {
        SCOPED_TRACE(own == 0 ? "the intruder's task" : "the patient's task");
        const Box disc = screenplayer::PictureBox(markers[own]->FindChild("Background"));
        const float x = disc.x + 0.5f * disc.w;
        const float y = disc.y + 0.5f * disc.h;
        EXPECT_LE(distance(figures[own], x, y), disc.w) << "the marker at " << x << "," << y;
        EXPECT_GT(distance(figures[1 - own], x, y), 2.0f * disc.w) << "the marker at " << x << "," << y;
    }

    // The player clicks the marker standing over the patient, to cancel the
    // patient's task.
    Lark::ClipPtr overPatient;
    float nearest = std::numeric_limits<float>::max();
    for (const Lark::ClipPtr& marker : drawnMarkers()) {
        const Box disc = screenplayer::PictureBox(marker->FindChild("Background"));
        const float away = distance(figures[1], disc.x + 0.5f * disc.w, disc.y + 0.5f * disc.h);
        if (away < nearest) {
            nearest = away;
            overPatient = marker;
        }
    }
    ASSERT_NE(overPatient, nullptr);
    const Box clicked = screenplayer::PictureBox(overPatient->FindChild("Background"));
    seated.hand.Click(clicked.x + 0.5f * clicked.w, clicked.y + 0.5f * clicked.h);
    Frame();
    const auto showsCross = [](const Lark::ClipPtr& marker) {
        return !screenplayer::PictureOf(marker->FindChild("Canceled")).empty() &&
               screenplayer::PictureOf(marker->FindChild("Checked")).empty();
    };
    EXPECT_FALSE(showsCross(markers[0]));
    EXPECT_TRUE(showsCross(markers[1]));
    ASSERT_EQ(played->playerActions.size(), 2u);
    EXPECT_EQ(played->playerActions[0].targetName.rfind("IntruderAt", 0), 0u);
    EXPECT_FALSE(played->playerActions[0].cancelled);
    EXPECT_EQ(played->playerActions[1].targetName.rfind("PatientAt", 0), 0u);
    EXPECT_TRUE(played->playerActions[1].cancelled);
}

// The whole sweep, on demand (--gtest_also_run_disabled_tests): every stage of
// every level for both players, in normal and in hard play.
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel00) {
    PlayStages(0, kEveryStage, false, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel01) {
    PlayStages(1, kEveryStage, false, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel02) {
    PlayStages(2, kEveryStage, false, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel03) {
    PlayStages(3, kEveryStage, false, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel04) {
    PlayStages(4, kEveryStage, false, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel00HumanPaced) {
    PlayStages(0, kEveryStage, false, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel01HumanPaced) {
    PlayStages(1, kEveryStage, false, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel02HumanPaced) {
    PlayStages(2, kEveryStage, false, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel03HumanPaced) {
    PlayStages(3, kEveryStage, false, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel04HumanPaced) {
    PlayStages(4, kEveryStage, false, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel00Novice) {
    PlayStages(0, kEveryStage, false, Pacing::Novice);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel01Novice) {
    PlayStages(1, kEveryStage, false, Pacing::Novice);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel02Novice) {
    PlayStages(2, kEveryStage, false, Pacing::Novice);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel03Novice) {
    PlayStages(3, kEveryStage, false, Pacing::Novice);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel04Novice) {
    PlayStages(4, kEveryStage, false, Pacing::Novice);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel00) {
    PlayStages(0, kEveryStage, true, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel01) {
    PlayStages(1, kEveryStage, true, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel02) {
    PlayStages(2, kEveryStage, true, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel03) {
    PlayStages(3, kEveryStage, true, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel04) {
    PlayStages(4, kEveryStage, true, Pacing::Instant);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel00HumanPaced) {
    PlayStages(0, kEveryStage, true, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel01HumanPaced) {
    PlayStages(1, kEveryStage, true, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel02HumanPaced) {
    PlayStages(2, kEveryStage, true, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel03HumanPaced) {
    PlayStages(3, kEveryStage, true, Pacing::HumanPaced);
}
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel04HumanPaced) {
    PlayStages(4, kEveryStage, true, Pacing::HumanPaced);
}

}  // namespace
