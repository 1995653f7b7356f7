// Every career stage of the sample levels can be won by play, and the
// stages' goals are calibrated from it. A greedy player plays each stage on
// the real level object over the built sample data, with its hands only:
// the pointer moved, the left button pressed and released at logical
// positions, through the application's widget manager as the window's
// input reaches it (on the level screen a press on a button's widget
// reaches the button, any other press the level). It drags each waiting
// patient into a free room, and clicks the click targets of item sources
// and rooms to queue the nurse's walks: the item a running request asks for
// and then the room, a room's laundry and then the washing machine, the mop
// for a puddle, the air conditioner when it breaks down, the trash for
// items nobody asks for any more. Each frame the level screen is updated
// and drawn as the game loop does (animation ends are reported on draw), at
// 1/60 s with the 15-bit generator seeded.
//
// One strategy, two paces. The instant player acts ten times a second on
// everything at once: whatever it sees it handles in the same instant. The
// human-paced player has a person's limits, in game time: at most one click
// or drag every 0.6 s, 0.5 s of reaction before it acts on anything new (a
// patient waiting at the reception, a running request, laundry, a puddle,
// the broken air conditioner), and 0.4 s from press to release of a drag.
//
// A shift passes when it ends won (the goal reached and the ward empty) and
// the play reported no data problem. The stages' goals follow the
// calibration rule written at the stage rows of the level files, and these
// tests hold the data to it: in normal play the human-paced player wins
// every stage, with at least 1.4 times the goal on the first level's first
// three stages, and the instant player reaches the expert score; in hard
// play the instant player wins. (On this data the human-paced player
// scores about as much as the instant one: what a shift brings depends on
// the order of the requests and their combos far more than on the pace,
// so nothing here holds it below the expert score.)
//
// The test command plays the stages with the smallest margins for each
// player; every stage of every level, for both players in normal and in
// hard play, runs on demand (the disabled cases, with
// --gtest_also_run_disabled_tests). LARK_STAGE=n plays that stage alone;
// LARK_STAGE_SEED=n plays with the n-th set of seeds (0 is the test
// command's) and LARK_STAGE_SEEDS=k with k sets from there, telling each
// stage's lowest and highest score; LARK_STAGE_TRACE=1 shows the ward every
// 5 s and the player's hands.
//
// On the same real level, two things a player meets in a running shift: a
// room the stage leaves out looks closed, and a patient dropped while the
// paramedic is busy books its room.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/characters/Doctor.h"
#include "game/characters/Nurse.h"
#include "game/characters/Paramedic.h"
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

constexpr float kWonFrame = playingtest::kFrame;
// The players look at the ward ten times a second.
constexpr int kFramesPerLook = 6;
// Overtime lasts while patients stay; a shift still running this long
// after its time is stuck.
constexpr float kMostOvertime = 150.0f;
// A person's limits: the least time from one click or drag to the next,
// the time from seeing something new to acting on it, and the time a drag
// takes from press to release.
constexpr float kGesturePace = 0.6f;
constexpr float kReactionTime = 0.5f;
constexpr float kDragTime = 0.4f;
// The moves of the instant player's drags.
constexpr int kInstantDragMoves = 8;
// A drag that did not take the patient into the room is not tried again
// for this long.
constexpr float kFailedDragPause = 3.0f;
// The first level's first stages are won by a person with this margin.
constexpr float kFirstStagesMargin = 1.4f;
constexpr int kFirstStages = 3;

enum class Pacing { Instant, HumanPaced };

const char* PacingName(Pacing pacing) { return pacing == Pacing::Instant ? "instant" : "human-paced"; }

// The level object with the members the player reads off the screen (the
// nurse's cart and queue, the rooms, the air conditioner) in reach.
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
    float shiftTime = 0.0f;
    float playedTime = 0.0f;
    std::string note;
    // The data problems reported during play.
    std::vector<std::string> problems;

    bool Won() const { return started && ended && points >= goal; }
};

std::ostream& operator<<(std::ostream& out, const StageResult& r) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "Level_%02d stage %d (%s, %s): %s, points %d (%.2f x goal, %.2f x expert), goal %d, expert %d, "
                  "patients %d, healed %d, lost %d, %d clicks and drags, played %.0f s of a %.0f s shift",
                  r.level, r.stage, r.hard ? "hard" : "normal", PacingName(r.pacing),
                  !r.started ? "did not start" : !r.ended ? "shift not over" : r.Won() ? "won" : "lost", r.points,
                  r.goal > 0 ? static_cast<double>(r.points) / r.goal : 0.0,
                  r.expert > 0 ? static_cast<double>(r.points) / r.expert : 0.0, r.goal, r.expert, r.arrived,
                  r.healed, r.lost, r.gestures, r.playedTime, r.shiftTime);
    out << text;
    if (!r.note.empty()) out << " (" << r.note << ")";
    return out;
}

std::string RoomTarget(const std::shared_ptr<TMedvaleRoom>& room) {
    char name[16];
    std::snprintf(name, sizeof name, "Room%02dDef", room->GetNumber());
    return name;
}

int WonItemOf(const std::shared_ptr<TRequest>& request) {
    std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
    return item ? item->GetItemId() : -1;
}

std::string ClipName(const std::shared_ptr<TCharacter>& character) {
    Lark::ClipPtr clip = character ? character->GetClip() : nullptr;
    return clip ? clip->GetName() : std::string();
}

bool Tracing() { return std::getenv("LARK_STAGE_TRACE") != nullptr; }

// ------------------------------------------------------------ the eyes

// What the player has in sight and since when, by a name for each thing it
// may act on. A thing out of sight at one look is new when it comes back.
class Sight {
public:
    explicit Sight(float reaction) : reaction(reaction) {}

    void BeginLook(float time) {
        now = time;
        seen.clear();
    }
    void See(const std::string& thing) {
        seen.insert(thing);
        since.try_emplace(thing, now);
    }
    void EndLook() {
        for (auto it = since.begin(); it != since.end();)
            it = seen.count(it->first) ? std::next(it) : since.erase(it);
    }
    bool InSight(const std::string& thing) const { return seen.count(thing) != 0; }
    // In sight for the reaction time (a small tolerance for the frames'
    // rounding).
    bool Noticed(const std::string& thing) const {
        auto it = since.find(thing);
        return it != since.end() && now - it->second >= reaction - 0.25f * kWonFrame;
    }
    float Now() const { return now; }

private:
    float reaction;
    float now = 0.0f;
    std::set<std::string> seen;
    std::map<std::string, float> since;
};

// ------------------------------------------------------------ the strategy

// The clicks of one errand of the nurse, most urgent first, and the thing
// on the ward it answers (empty when it answers the player's own cart).
struct Errand {
    std::vector<std::string> targets;
    std::string answers;
    float urgency = std::numeric_limits<float>::max();
};

// What the greedy player does, whatever its pace: waiting patients go into
// free rooms; when the nurse has nothing queued, her most urgent errand.
// It acts only on what it has noticed.
class GreedyStrategy {
public:
    GreedyStrategy(std::shared_ptr<PlayedLevel> level, Sight& sight) : level(std::move(level)), sight(sight) {}

    // One look at the ward: everything the player may act on.
    void Look(float now) {
        sight.BeginLook(now);
        for (const auto& patient : level->patients)
            if (IsWaiting(patient)) sight.See(WaitingName(patient));
        for (const auto& [number, room] : level->rooms) {
            if (!room) continue;
            std::shared_ptr<TRequest> request = RunningRequest(room);
            if (request) sight.See(RequestName(room, request));
            else if (room->HasWaterSplash())
                sight.See(PuddleName(room));
        }
        if (level->airConditioner && !level->airConditioner->IsWorking()) sight.See("air conditioner");
        sight.EndLook();
    }

    // The waiting patients the player has noticed.
    std::vector<std::shared_ptr<TMedvalePatient>> WaitingPatients() const {
        std::vector<std::shared_ptr<TMedvalePatient>> found;
        for (const auto& patient : level->patients)
            if (IsWaiting(patient) && sight.Noticed(WaitingName(patient))) found.push_back(patient);
        return found;
    }

    std::vector<std::shared_ptr<TMedvaleRoom>> FreeRooms() const {
        std::vector<std::shared_ptr<TMedvaleRoom>> found;
        for (const auto& [number, room] : level->rooms)
            if (room && !room->GetOccupant() && !room->HasWaterSplash()) found.push_back(room);
        return found;
    }

    bool NurseIsFree() const { return level->playerActions.empty(); }

    // The nurse's most urgent errand; no targets when there is none.
    Errand NextErrand() const {
        Errand best;
        const std::shared_ptr<TMedvaleNurse>& nurse = level->nurse;
        if (!nurse) return best;
        const bool carriesLaundry = nurse->HasItem(ItemId::Laundry) || nurse->HasItem(ItemId::LaundryOut);
        if (carriesLaundry && !nurse->HasFreeSlot()) Consider(best, {"LaundryDef"}, "", -100.0f);
        if (sight.Noticed("air conditioner")) Consider(best, {"AirConditionerDef"}, "air conditioner", -50.0f);
        // Items nobody asks for any more fill the cart.
        if (!nurse->HasFreeSlot() && !carriesLaundry) Consider(best, {"TrashDef"}, "", -90.0f);

        for (const auto& [number, room] : level->rooms) {
            if (!room) continue;
            const std::string roomTarget = RoomTarget(room);
            std::shared_ptr<TRequest> request = RunningRequest(room);
            if (!request) {
                // A puddle keeps the room from the next patient.
                const std::string puddle = PuddleName(room);
                if (!room->HasWaterSplash() || !sight.Noticed(puddle)) continue;
                if (nurse->HasItem(ItemId::Bucket))
                    Consider(best, {roomTarget}, puddle, 25.0f);
                else if (nurse->HasFreeSlot())
                    Consider(best, {"MopDef", roomTarget}, puddle, 30.0f);
                continue;
            }
            const std::string asked = RequestName(room, request);
            if (!sight.Noticed(asked)) continue;
            auto patient = room->GetOccupant() ? room->GetOccupant()->GetSelfAsPatient() : nullptr;
            std::shared_ptr<TItem> item = request->GetItem();
            const int itemId = WonItemOf(request);
            // A running request's time left; laundry waits without a clock
            // but keeps the room.
            const float left = request->GetTimeLeft() > 0.0f ? request->GetTimeLeft() : 20.0f;
            if (item->IsLaundry()) {
                if (nurse->HasFreeSlot()) Consider(best, {roomTarget, "LaundryDef"}, asked, left);
                else if (carriesLaundry) Consider(best, {"LaundryDef"}, asked, left);
            } else if (item->IsFetchedItem()) {
                const std::string source = playingtest::SourceOf(itemId);
                if (nurse->HasItem(itemId))
                    Consider(best, {roomTarget}, asked, left - 5.0f);
                else if (!source.empty() && nurse->HasFreeSlot())
                    Consider(best, {source, roomTarget}, asked, left);
            } else if (patient &&
                       ((itemId == ItemId::Visitor && patient->IsInExtraTime()) || itemId == ItemId::Pet ||
                        itemId == ItemId::Scream ||
                        (itemId == ItemId::Heal && patient->GetState() == kPatientAfterHealing))) {
                Consider(best, {roomTarget}, asked, left);
            }
        }
        // Nothing else to do: laundry goes to the washing machine.
        if (best.targets.empty() && carriesLaundry) Consider(best, {"LaundryDef"}, "", 0.0f);
        return best;
    }

    static std::string WaitingName(const std::shared_ptr<TMedvalePatient>& patient) {
        return "waiting " + ClipName(patient);
    }

private:
    static bool IsWaiting(const std::shared_ptr<TMedvalePatient>& patient) {
        return patient && patient->GetState() == kPatientAtReception && !patient->GetRoom() &&
               !patient->IsWalking() && !patient->IsBeingTransported() && patient->GetReceptionSlot();
    }
    std::shared_ptr<TRequest> RunningRequest(const std::shared_ptr<TMedvaleRoom>& room) const {
        const std::string name = ClipName(room->GetOccupant());
        std::shared_ptr<TRequest> request = name.empty() ? nullptr : level->FindRunningRequest(name);
        return request && request->GetItem() ? request : nullptr;
    }
    static std::string RequestName(const std::shared_ptr<TMedvaleRoom>& room,
                                   const std::shared_ptr<TRequest>& request) {
        return "request " + std::to_string(room->GetNumber()) + " " + ClipName(room->GetOccupant()) + " " +
               std::to_string(WonItemOf(request));
    }
    static std::string PuddleName(const std::shared_ptr<TMedvaleRoom>& room) {
        return "puddle " + std::to_string(room->GetNumber());
    }
    static void Consider(Errand& best, std::vector<std::string> targets, std::string answers, float urgency) {
        if (urgency < best.urgency) best = Errand{std::move(targets), std::move(answers), urgency};
    }

    std::shared_ptr<PlayedLevel> level;
    Sight& sight;
};

// ------------------------------------------------------------ the hands

// The left button and the pointer at logical positions, through the
// application's widget manager as the window's input reaches it.
class Hand {
public:
    Hand(const std::shared_ptr<Lark::WidgetManager>& widgets, Lark::Widget* screen)
        : widgets(widgets), input(widgets), screen(screen) {}

    void Move(float x, float y) { input.MouseMove(x, y); }
    void Press(float x, float y) {
        input.MouseMove(x, y);
        input.MouseDown(x, y, kLeftButton);
    }
    void Release(float x, float y) { input.MouseUp(x, y, kLeftButton); }
    // Whether a press there reaches that widget (the level screen for
    // anything but its buttons).
    bool Reaches(float x, float y, const Lark::Widget* widget) const {
        return widgets->GetWidgetAt(static_cast<int>(x), static_cast<int>(y)) == widget;
    }
    bool ReachesLevel(float x, float y) const { return Reaches(x, y, screen); }

private:
    static constexpr int kLeftButton = 1;
    std::shared_ptr<Lark::WidgetManager> widgets;
    Lark::WidgManInputListener input;
    Lark::Widget* screen;
};

// ------------------------------------------------------------ the player

// The greedy strategy played at a pace: the instant player does at each
// look everything the strategy asks; the human-paced one makes one click
// or drag at a time, no sooner than its pace allows, and drags over the
// drag's time while the shift runs on.
class StagePlayer {
public:
    StagePlayer(std::shared_ptr<PlayedLevel> level, Hand& hand, Pacing pacing)
        : level(level), hand(hand), pacing(pacing), sight(pacing == Pacing::Instant ? 0.0f : kReactionTime),
          strategy(level, sight) {}

    // Before the game's frame of that number.
    void Frame(int frame) {
        now = frame * kWonFrame;
        if (drag.active) {
            ContinueDrag();
            return;
        }
        if (frame % kFramesPerLook != 0) return;
        strategy.Look(now);
        if (pacing == Pacing::Instant) {
            ActAtOnce();
        } else if (now >= nextGesture - 0.25f * kWonFrame && ActOnce()) {
            nextGesture = now + kGesturePace;
        }
    }

    int Gestures() const { return gestures; }

private:
    struct Drag {
        bool active = false;
        std::shared_ptr<TMedvalePatient> patient;
        std::shared_ptr<TMedvaleRoom> room;
        float fromX = 0.0f, fromY = 0.0f, toX = 0.0f, toY = 0.0f;
        int moves = 0;
        int done = 0;
    };

    // Everything at once: each noticed waiting patient into a free room,
    // then the nurse's errand when she has none.
    void ActAtOnce() {
        for (const auto& patient : strategy.WaitingPatients())
            for (const auto& room : strategy.FreeRooms())
                if (StartDrag(patient, room)) break;
        if (!strategy.NurseIsFree()) return;
        const Errand errand = strategy.NextErrand();
        for (const std::string& target : errand.targets)
            if (!Click(target)) break;
    }

    // One click or drag: the next click of the errand under way, else a
    // waiting patient into a free room, else the first click of the
    // nurse's next errand. False when there is nothing to do.
    bool ActOnce() {
        if (!plan.empty() && !plan.front().answers.empty() && !sight.InSight(plan.front().answers)) plan.clear();
        if (!plan.empty()) {
            const std::string target = plan.front().target;
            plan.erase(plan.begin());
            if (!Click(target)) plan.clear();
            return true;
        }
        for (const auto& patient : strategy.WaitingPatients())
            for (const auto& room : strategy.FreeRooms())
                if (!TriedLately(patient, room) && StartDrag(patient, room)) return true;
        if (!strategy.NurseIsFree()) return false;
        const Errand errand = strategy.NextErrand();
        for (const std::string& target : errand.targets) plan.push_back({target, errand.answers});
        return !plan.empty() && ActOnce();
    }

    // ---- drags

    // A point of the patient's picture that takes a press (the level's hit
    // test, no button over it), searched upward from its feet.
    bool PressPoint(const std::shared_ptr<TMedvalePatient>& patient, float& x, float& y) const {
        Lark::ClipPtr clip = patient->GetClip();
        if (!clip) return false;
        const Lark::LarkVector2 at = clip->GetWorldPosition();
        for (float up : {40.0f, 60.0f, 25.0f, 80.0f, 100.0f, 10.0f})
            for (float side : {0.0f, -8.0f, 8.0f}) {
                const float px = at.x + side;
                const float py = at.y - up;
                if (!patient->HitTest(static_cast<int>(px), static_cast<int>(py)) || !hand.ReachesLevel(px, py))
                    continue;
                x = px;
                y = py;
                return true;
            }
        return false;
    }

    bool DropPoint(const std::shared_ptr<TMedvaleRoom>& room, float& x, float& y) {
        auto known = dropPoints.find(room->GetNumber());
        if (known == dropPoints.end()) {
            std::pair<float, float> point{-1.0f, -1.0f};
            if (!playingtest::RoomDropPoint(room, point.first, point.second)) point = {-1.0f, -1.0f};
            known = dropPoints.emplace(room->GetNumber(), point).first;
        }
        x = known->second.first;
        y = known->second.second;
        return x >= 0.0f;
    }

    bool TriedLately(const std::shared_ptr<TMedvalePatient>& patient, const std::shared_ptr<TMedvaleRoom>& room) const {
        auto it = failedDrags.find({GreedyStrategy::WaitingName(patient), room->GetNumber()});
        return it != failedDrags.end() && now - it->second < kFailedDragPause;
    }

    // Presses on the patient; the instant player moves it to the room and
    // lets go at once (true when the room took it), the human-paced one
    // over the next frames (true when the press was made).
    bool StartDrag(const std::shared_ptr<TMedvalePatient>& patient, const std::shared_ptr<TMedvaleRoom>& room) {
        Drag started;
        if (!PressPoint(patient, started.fromX, started.fromY) || !DropPoint(room, started.toX, started.toY))
            return false;
        started.active = true;
        started.patient = patient;
        started.room = room;
        started.moves = pacing == Pacing::Instant ? kInstantDragMoves
                                                  : static_cast<int>(kDragTime / kWonFrame + 0.5f);
        drag = started;
        ++gestures;
        if (Tracing())
            std::printf("  %6.2f drag %s to room %d\n", now, ClipName(patient).c_str(), room->GetNumber());
        hand.Press(drag.fromX, drag.fromY);
        if (pacing == Pacing::HumanPaced) return true;
        while (drag.active) ContinueDrag();
        return room->GetOccupant() == patient;
    }

    // The next move of the drag; the release over the room at its end.
    void ContinueDrag() {
        ++drag.done;
        const float share = static_cast<float>(drag.done) / static_cast<float>(drag.moves);
        const float x = drag.fromX + (drag.toX - drag.fromX) * share;
        const float y = drag.fromY + (drag.toY - drag.fromY) * share;
        hand.Move(x, y);
        if (drag.done < drag.moves) return;
        hand.Release(drag.toX, drag.toY);
        drag.active = false;
        if (drag.room->GetOccupant() != drag.patient)
            failedDrags[{GreedyStrategy::WaitingName(drag.patient), drag.room->GetNumber()}] = now;
        if (Tracing()) std::printf("  %6.2f dropped: %d\n", now, drag.room->GetOccupant() == drag.patient);
        drag = Drag();
    }

    // ---- clicks

    // Clicks the target's button where no queued action's marker covers
    // it; false when the level has no such button or the click queued
    // nothing.
    bool Click(const std::string& target) {
        std::shared_ptr<TButton> button;
        std::shared_ptr<TGameBase> screen = level->GetScreen();
        for (const char* side : {"", "Left", "Right"})
            if (!button && screen) button = screen->GetButton(target + side);
        const std::shared_ptr<TButtonEx> widget = button ? button->GetWidget() : nullptr;
        if (!widget || widget->width <= 0 || widget->height <= 0) return false;
        const Lark::TPoint<int> at = widget->GetAbsPos();
        const std::size_t before = level->playerActions.size();
        for (float fx : {0.5f, 0.15f, 0.85f})
            for (float fy : {0.5f, 0.85f, 0.15f}) {
                const float x = static_cast<float>(at.mX) + static_cast<float>(widget->width) * fx;
                const float y = static_cast<float>(at.mY) + static_cast<float>(widget->height) * fy;
                if (UnderMarker(x, y) || !hand.Reaches(x, y, widget.get())) continue;
                ++gestures;
                hand.Press(x, y);
                hand.Release(x, y);
                const bool queued = level->playerActions.size() > before;
                if (Tracing()) std::printf("  %6.2f click %s: %d\n", now, target.c_str(), queued);
                return queued;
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

    struct PlannedClick {
        std::string target;
        std::string answers;
    };

    std::shared_ptr<PlayedLevel> level;
    Hand& hand;
    Pacing pacing;
    Sight sight;
    GreedyStrategy strategy;
    float now = 0.0f;
    float nextGesture = 0.0f;
    int gestures = 0;
    Drag drag;
    std::vector<PlannedClick> plan;
    std::map<int, std::pair<float, float>> dropPoints;
    std::map<std::pair<std::string, int>, float> failedDrags;
};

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
    // are updated, then the screen is drawn.
    void Frame() {
        levelScreen->UpdateElapsed(kWonFrame);
        Lark::Graphics drawing;
        levelScreen->Draw(&drawing);
    }

    // Opens the stage on the level screen and runs its briefing into play;
    // false with a note when it does not get there.
    bool OpenStage(int levelIndex, int stage, bool hard, int seedSet, std::string& note) {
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
        // A player who has seen the tutorial.
        played->tutorial.reset();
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
        if (!OpenStage(levelIndex, stage, hard, seedSet, result.note)) return result;
        result.goal = static_cast<int>(played->GetGoalPoints());
        result.expert = static_cast<int>(played->GetExpertPoints());
        result.shiftTime = played->GetShiftTime();
        result.started = true;
        // What the data lacks for play shows from here on (the buttons'
        // fonts before were the test's).
        problems.clear();

        Hand hand(app->GetWidgetManager(), levelScreen.get());
        StagePlayer player(played, hand, pacing);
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
    // player wins (on the first level's first stages with a margin) and the
    // instant player reaches the expert score; in hard play the instant
    // player wins. The human-paced player's hard play is only played.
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
        } else if (!r.hard) {
            EXPECT_TRUE(r.Won()) << r;
            if (r.level == 0 && r.stage < kFirstStages) {
                EXPECT_GE(r.points, kFirstStagesMargin * r.goal) << r << ": too close to the goal for a beginner";
            }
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
// score over the goal (over 1.4 times the goal on the first level's first
// stages), for the instant player its score over the expert score in
// normal play and over the goal in hard play.
TEST_F(StagesWonByPlayTest, HumanPacedLevel00) { PlayStages(0, {0, 2}, false, Pacing::HumanPaced); }
TEST_F(StagesWonByPlayTest, HumanPacedLevel04) { PlayStages(4, {4}, false, Pacing::HumanPaced); }
TEST_F(StagesWonByPlayTest, Level01) { PlayStages(1, {0, 1}, false, Pacing::Instant); }
TEST_F(StagesWonByPlayTest, Level03) { PlayStages(3, {1}, false, Pacing::Instant); }
TEST_F(StagesWonByPlayTest, HardLevel02) { PlayStages(2, {9}, true, Pacing::Instant); }
TEST_F(StagesWonByPlayTest, HardLevel03) { PlayStages(3, {9}, true, Pacing::Instant); }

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
    Hand hand(app->GetWidgetManager(), levelScreen.get());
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
