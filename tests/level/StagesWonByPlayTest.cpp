// Every career stage of the sample levels can be won by play. A greedy
// player plays each stage on the real level object over the built sample
// data, with its hands only: it drags each waiting patient into a free room
// through the level's mouse input, and clicks the click targets of item
// sources and rooms (the pointer moved onto the button first) to queue the
// nurse's walks: the item a running request asks for and then the room, a
// room's laundry and then the washing machine, the mop for a puddle, the air
// conditioner when it breaks down, the trash for items nobody asks for any
// more. Each frame the screen's scene is updated and drawn as the game loop
// does (animation ends are reported on draw), at 1/60 s with the 15-bit
// generator seeded. A stage passes when its shift ends won (the goal
// reached and the ward empty) and the play reported no data problem.
//
// The test command plays a few stages of each level, one test case per
// level so that ctest runs them side by side; every stage of every level, in
// normal and in hard play, runs on demand (the disabled cases, with
// --gtest_also_run_disabled_tests).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/level/MedvaleGame.h"
#include "game/menus/Button.h"
#include "game/world/AirConditioner.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "level/LevelTestSupport.h"
#include "level/PlayingTestSupport.h"
#include "level/PlayerTargets.h"
#include "level/WardTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = playingtest::kFrame;
// The player looks at the ward ten times a second.
constexpr int kFramesPerLook = 6;
// Overtime lasts while patients stay; a shift still running this long
// after its time is stuck.
constexpr float kMostOvertime = 150.0f;

// The level object with the members the player reads off the screen (the
// nurse's cart and queue, the rooms, the air conditioner) in reach.
using PlayedLevel = wardtest::WardLevel;

// What a shift came to.
struct StageResult {
    int level = 0;
    int stage = 0;
    bool hard = false;
    bool started = false;
    bool ended = false;
    int points = 0;
    int goal = 0;
    int expert = 0;
    int arrived = 0;
    int healed = 0;
    int lost = 0;
    float shiftTime = 0.0f;
    float playedTime = 0.0f;
    std::string note;
    // The data problems reported during play.
    std::vector<std::string> problems;

    bool Won() const { return started && ended && points >= goal; }
};

std::ostream& operator<<(std::ostream& out, const StageResult& r) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "Level_%02d stage %d (%s): %s, points %d, goal %d, expert %d, patients %d, healed %d, lost %d, "
                  "played %.0f s of a %.0f s shift",
                  r.level, r.stage, r.hard ? "hard" : "normal",
                  !r.started ? "did not start" : !r.ended ? "shift not over" : r.Won() ? "won" : "lost", r.points,
                  r.goal, r.expert, r.arrived, r.healed, r.lost, r.playedTime, r.shiftTime);
    out << text;
    if (!r.note.empty()) out << " (" << r.note << ")";
    return out;
}

std::string RoomTarget(const std::shared_ptr<TMedvaleRoom>& room) {
    char name[16];
    std::snprintf(name, sizeof name, "Room%02dDef", room->GetNumber());
    return name;
}

int ItemOf(const std::shared_ptr<TRequest>& request) {
    std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
    return item ? item->GetItemId() : -1;
}

// LARK_STAGE_TRACE=1 in the environment shows the ward every 5 s and the
// player's clicks.
bool Tracing() { return std::getenv("LARK_STAGE_TRACE") != nullptr; }

// The greedy player of one shift.
class GreedyPlayer {
public:
    GreedyPlayer(std::shared_ptr<PlayedLevel> level, std::shared_ptr<Lark::IZoomManager> zoom)
        : level(std::move(level)), zoom(std::move(zoom)) {}

    // One look at the ward: patients into rooms, then the nurse's next
    // errand when she has none.
    void Look() {
        PlaceWaitingPatients();
        if (level->playerActions.empty()) PlanErrand();
    }

private:
    // ---- the mouse
    void Point(float x, float y) {
        zoom->SetPointerPosition(x, y);
        level->OnMouseMove(static_cast<int>(x), static_cast<int>(y));
    }

    // A point of the character's picture that its hit test takes, searched
    // upward from its feet; false when none.
    static bool HitPoint(const std::shared_ptr<TCharacter>& character, float& x, float& y) {
        Lark::ClipPtr clip = character->GetClip();
        if (!clip) return false;
        const Lark::LarkVector2 at = clip->GetWorldPosition();
        for (float up : {40.0f, 60.0f, 25.0f, 80.0f, 100.0f, 10.0f})
            for (float side : {0.0f, -8.0f, 8.0f}) {
                if (!character->HitTest(static_cast<int>(at.x + side), static_cast<int>(at.y - up))) continue;
                x = at.x + side;
                y = at.y - up;
                return true;
            }
        return false;
    }

    // Presses on the patient, drags it in steps and lets go over the room.
    bool Drag(const std::shared_ptr<TMedvalePatient>& patient, const std::shared_ptr<TMedvaleRoom>& room) {
        float fromX = 0.0f, fromY = 0.0f, toX = 0.0f, toY = 0.0f;
        if (!HitPoint(patient, fromX, fromY) || !playingtest::RoomDropPoint(room, toX, toY)) return false;
        Point(fromX, fromY);
        level->OnMouseDown(static_cast<int>(fromX), static_cast<int>(fromY), 0);
        for (int i = 1; i <= 8; ++i) Point(fromX + (toX - fromX) * i / 8.0f, fromY + (toY - fromY) * i / 8.0f);
        level->OnMouseUp(static_cast<int>(toX), static_cast<int>(toY), 0);
        return room->GetOccupant() == patient;
    }

    // Clicks the target's button where no queued action's marker covers
    // it; false when the level has no such target or the click queued
    // nothing.
    bool Click(const std::string& target) {
        std::shared_ptr<TButton> button;
        std::shared_ptr<TGameBase> screen = level->GetScreen();
        for (const char* side : {"", "Left", "Right"})
            if (!button && screen) button = screen->GetButton(target + side);
        if (!button) return false;
        const std::shared_ptr<TButtonEx>& widget = button->GetWidget();
        Lark::ClipPtr clip = button->GetClip();
        if (!widget || !widget->onPress || !clip) return false;
        const Lark::LarkVector2 at = clip->GetWorldPosition();
        const float width = static_cast<float>(widget->hitRect.width);
        const float height = static_cast<float>(widget->hitRect.height);
        const std::size_t before = level->playerActions.size();
        for (float fx : {0.5f, 0.15f, 0.85f})
            for (float fy : {0.5f, 0.85f, 0.15f}) {
                const float x = at.x + width * fx;
                const float y = at.y + height * fy;
                if (UnderMarker(x, y)) continue;
                Point(x, y);
                widget->onPress();
                return level->playerActions.size() > before;
            }
        return false;
    }

    bool UnderMarker(float x, float y) const {
        for (const PlayerAction& action : level->playerActions) {
            if (!action.marker) continue;
            Lark::ClipPtr background = action.marker->FindChild("Background");
            auto image = background ? std::dynamic_pointer_cast<Lark::TImageExRenderable>(background->GetContent())
                                    : nullptr;
            if (!image) continue;
            const Lark::LarkVector2 at = action.marker->GetWorldPosition();
            if (x >= at.x - 2 && x <= at.x + image->GetImageWidth() + 2 && y >= at.y - 2 &&
                y <= at.y + image->GetImageHeight() + 2)
                return true;
        }
        return false;
    }

    // ---- patients into rooms
    static bool IsFree(const std::shared_ptr<TMedvaleRoom>& room) {
        return room && !room->GetOccupant() && !room->HasWaterSplash();
    }

    void PlaceWaitingPatients() {
        for (const auto& patient : level->patients) {
            if (!patient || patient->GetState() != kPatientAtReception || patient->GetRoom() || patient->IsWalking() ||
                patient->IsBeingTransported() || !patient->GetReceptionSlot())
                continue;
            for (const auto& [number, room] : level->rooms) {
                if (!IsFree(room)) continue;
                if (Drag(patient, room)) break;
            }
        }
    }

    // ---- the nurse's errands
    struct Errand {
        std::vector<std::string> targets;
        float urgency = std::numeric_limits<float>::max();
    };

    void Consider(Errand& best, std::vector<std::string> targets, float urgency) {
        if (urgency < best.urgency) best = Errand{std::move(targets), urgency};
    }

    void PlanErrand() {
        const std::shared_ptr<TMedvaleNurse>& nurse = level->nurse;
        if (!nurse) return;
        Errand best;
        const bool carriesLaundry = nurse->HasItem(ItemId::Laundry) || nurse->HasItem(ItemId::LaundryOut);
        if (carriesLaundry && !nurse->HasFreeSlot()) Consider(best, {"LaundryDef"}, -100.0f);
        if (level->airConditioner && !level->airConditioner->IsWorking())
            Consider(best, {"AirConditionerDef"}, -50.0f);
        // Items nobody asks for any more fill the cart.
        if (!nurse->HasFreeSlot() && !carriesLaundry) Consider(best, {"TrashDef"}, -90.0f);

        for (const auto& [number, room] : level->rooms) {
            if (!room) continue;
            const std::string roomTarget = RoomTarget(room);
            std::shared_ptr<TCharacter> occupant = room->GetOccupant();
            auto patient = occupant ? occupant->GetSelfAsPatient() : nullptr;
            Lark::ClipPtr clip = occupant ? occupant->GetClip() : nullptr;
            std::shared_ptr<TRequest> request = clip ? level->FindRunningRequest(clip->GetName()) : nullptr;
            std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
            const int itemId = ItemOf(request);
            // A running request's time left; laundry waits without a clock
            // but keeps the room.
            const float left = request && request->GetTimeLeft() > 0.0f ? request->GetTimeLeft() : 20.0f;
            if (item && item->IsLaundry()) {
                if (nurse->HasFreeSlot()) Consider(best, {roomTarget, "LaundryDef"}, left);
                else if (carriesLaundry) Consider(best, {"LaundryDef"}, left);
            } else if (item && item->IsFetchedItem()) {
                const std::string source = playingtest::SourceOf(itemId);
                if (nurse->HasItem(itemId))
                    Consider(best, {roomTarget}, left - 5.0f);
                else if (!source.empty() && nurse->HasFreeSlot())
                    Consider(best, {source, roomTarget}, left);
            } else if (item && patient &&
                       ((itemId == ItemId::Visitor && patient->IsInExtraTime()) || itemId == ItemId::Pet ||
                        itemId == ItemId::Scream ||
                        (itemId == ItemId::Heal && patient->GetState() == kPatientAfterHealing))) {
                Consider(best, {roomTarget}, left);
            } else if (!request && room->HasWaterSplash()) {
                // A puddle keeps the room from the next patient.
                if (nurse->HasItem(ItemId::Bucket))
                    Consider(best, {roomTarget}, 25.0f);
                else if (nurse->HasFreeSlot())
                    Consider(best, {"MopDef", roomTarget}, 30.0f);
            }
        }
        // Nothing else to do: laundry goes to the washing machine.
        if (best.targets.empty() && carriesLaundry) Consider(best, {"LaundryDef"}, 0.0f);
        Queue(best);
    }

    void Queue(const Errand& errand) {
        for (const std::string& target : errand.targets) {
            const bool queued = Click(target);
            if (Tracing()) std::printf("  click %s: %d\n", target.c_str(), queued);
            if (!queued) break;
        }
    }

    std::shared_ptr<PlayedLevel> level;
    std::shared_ptr<Lark::IZoomManager> zoom;
};

class StagesWonByPlayTest : public playingtest::PlayingFixture {
protected:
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
        played.reset();
        level.reset();
        players.Close();
        std::error_code ec;
        fs::remove_all(profileFolder, ec);
        PlayingFixture::TearDown();
    }

    // One frame as the game loop runs it: the screen's scene and the level
    // are updated, then the screen is drawn.
    void Frame() {
        screen->UpdateElapsed(kFrame);
        played->Update(kFrame);
        Lark::Graphics drawing;
        screen->Draw(&drawing);
    }

    StageResult Play(int levelIndex, int stage, bool hard) {
        StageResult result;
        result.level = levelIndex;
        result.stage = stage;
        result.hard = hard;
        played.reset();
        level.reset();
        app->SetCurrentLevel(levelIndex);
        app->SetCurrentStage(stage);
        app->SetEndlessMode(false);
        app->SetExpertMode(hard);
        LarkSrand(1000 + levelIndex * 10 + stage);
        const std::string group = FormatLevelName(levelIndex);
        if (!rm->LoadGroup(group)) {
            result.note = "group " + group + ": " + rm->GetLastError();
            return result;
        }
        screen = std::make_shared<playingtest::RecordingScreen>();
        screen->Init(screen, app, "");
        screen->Load();
        screen->GetScene()->SetGroupMask(TMedvaleGame::StageGroupMask(stage, false));
        if (!screen->GetScene()->LoadFromFile(TMedvaleGame::LevelFilePath(group))) {
            result.note = screen->GetScene()->GetLastError();
            return result;
        }
        screen->CreateButtonsFromScene();
        played = std::dynamic_pointer_cast<PlayedLevel>(TMedvaleImpl::Start(std::make_shared<PlayedLevel>(), screen));
        level = played;
        if (!played) {
            result.note = "the level was not made";
            return result;
        }
        // A player who has seen the tutorial.
        played->tutorial.reset();
        result.goal = static_cast<int>(played->GetGoalPoints());
        result.expert = static_cast<int>(played->GetExpertPoints());
        result.shiftTime = played->GetShiftTime();
        for (int i = 0; i < 600 && played->GetState() != EMedvaleState::Playing; ++i) {
            // The upgrade shop after the briefing is left unbought.
            if (played->GetState() == EMedvaleState::UpgradeDialog) played->SetState(EMedvaleState::Playing);
            Frame();
        }
        if (played->GetState() != EMedvaleState::Playing) {
            result.note = "never playing";
            return result;
        }
        result.started = true;
        // What the data lacks for play shows from here on (the buttons'
        // fonts before were the test's).
        problems.clear();

        GreedyPlayer player(played, zoom.Get());
        const int cap = static_cast<int>((result.shiftTime + kMostOvertime) * 60.0f);
        int frame = 0;
        for (; frame < cap && played->GetState() == EMedvaleState::Playing; ++frame) {
            if (frame % kFramesPerLook == 0) player.Look();
            if (Tracing() && frame % 300 == 0) TraceWard(frame);
            Frame();
        }
        result.playedTime = frame * kFrame;
        result.ended = played->GetState() == EMedvaleState::ShiftEnd;
        result.points = played->GetLevelPoints();
        result.healed = played->healedCount;
        result.lost = played->lostCount;
        result.arrived = played->healedCount + played->lostCount + static_cast<int>(played->patients.size());
        result.problems = problems;
        return result;
    }

    void TraceWard(int frame) {
        std::printf("t=%5.1f left=%6.1f pts=%d actions=%zu |", frame * kFrame, played->GetTimeLeft(),
                    played->GetLevelPoints(), played->playerActions.size());
        for (const auto& patient : played->patients) {
            Lark::ClipPtr clip = patient->GetClip();
            auto request = clip ? played->FindRunningRequest(clip->GetName()) : nullptr;
            auto room = patient->GetRoom();
            std::printf(" %s:s%d r%d i%d h%d w%d", clip ? clip->GetName().c_str() : "?", patient->GetState(),
                        room ? room->GetNumber() : -1, ItemOf(request),
                        patient->GetPatience() ? patient->GetPatience()->GetHearts() : -1, patient->IsWalking());
        }
        std::printf("\n");
    }

    // Plays the stages and expects each to be won.
    void PlayStages(int levelIndex, std::initializer_list<int> stages, bool hard) {
        std::vector<int> chosen(stages);
        // LARK_STAGE=n plays that stage alone.
        if (const char* one = std::getenv("LARK_STAGE")) chosen = {std::atoi(one)};
        for (int stage : chosen) {
            const StageResult result = Play(levelIndex, stage, hard);
            std::cout << "[ stage    ] " << result << std::endl;
            EXPECT_TRUE(result.Won()) << result;
            std::string reported;
            for (const std::string& problem : result.problems) reported += "\n  " + problem;
            EXPECT_TRUE(result.problems.empty()) << result << ": data problems during play:" << reported;
        }
    }

    playingtest::ScopedZoom zoom;
    leveltest::PlayerProfiles players;
    fs::path profileFolder;
    std::shared_ptr<PlayedLevel> played;
};

constexpr std::initializer_list<int> kEveryStage = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// In the test command: each level's last stage, and the stages where the
// player lost most patients (the full sweep below was run to choose them).
TEST_F(StagesWonByPlayTest, Level00) { PlayStages(0, {7, 9}, false); }
TEST_F(StagesWonByPlayTest, Level01) { PlayStages(1, {9}, false); }
TEST_F(StagesWonByPlayTest, Level02) { PlayStages(2, {9}, false); }
TEST_F(StagesWonByPlayTest, Level03) { PlayStages(3, {7, 9}, false); }
TEST_F(StagesWonByPlayTest, Level04) { PlayStages(4, {9}, false); }
TEST_F(StagesWonByPlayTest, HardLevel03) { PlayStages(3, {6, 9}, true); }
TEST_F(StagesWonByPlayTest, HardLevel04) { PlayStages(4, {9}, true); }

// The whole sweep, on demand (--gtest_also_run_disabled_tests).
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel00) { PlayStages(0, kEveryStage, false); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel01) { PlayStages(1, kEveryStage, false); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel02) { PlayStages(2, kEveryStage, false); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel03) { PlayStages(3, kEveryStage, false); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryStageOfLevel04) { PlayStages(4, kEveryStage, false); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel00) { PlayStages(0, kEveryStage, true); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel01) { PlayStages(1, kEveryStage, true); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel02) { PlayStages(2, kEveryStage, true); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel03) { PlayStages(3, kEveryStage, true); }
TEST_F(StagesWonByPlayTest, DISABLED_EveryHardStageOfLevel04) { PlayStages(4, kEveryStage, true); }

}  // namespace
