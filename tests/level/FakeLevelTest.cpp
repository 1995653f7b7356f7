// The headless level: request registration, the frame's request pass and
// the watchdog.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/FakeLevel.h"
#include "framework/app/OSServices.h"
#include "framework/data/DataProblems.h"
#include "framework/data/Random.h"
#include "framework/scene/Command.h"
#include "game/world/Request.h"

using testlevel::FakeLevel;

namespace {

// The duration is set before the request is registered, so the countdown starts from it once the
// level starts the request.
std::shared_ptr<TMedvaleRequest> Timed(const std::shared_ptr<FakeLevel>& level, float duration) {
    auto request = CreateMedvaleRequest(level, nullptr, 0, 0.0f);
    request->SetDuration(duration);
    return request;
}

TEST(FakeLevelTest, ANewRegistrationReplacesTheOldOne) {
    auto level = FakeLevel::Create();
    auto first = Timed(level, 10.0f);
    auto second = Timed(level, 10.0f);
    level->RegisterRequest("Patient01", first);
    // Of the 31 frames one starts the request and 30 count down at 1/60 s each, which takes 0.5 s
    // from 10.
    level->RunFrames(31);  // the first frame starts it
    EXPECT_NEAR(first->GetTimeLeft(), 9.5f, 1e-4f);
    level->RegisterRequest("Patient01", second);
    EXPECT_EQ(level->GetRequestCount(), 1u);
    // The second request needs a starting frame of its own, then loses 60/60 s. The first stays at
    // 9.5 s because a replaced request is no longer updated.
    level->RunFrames(61);
    EXPECT_NEAR(first->GetTimeLeft(), 9.5f, 1e-4f);
    EXPECT_NEAR(second->GetTimeLeft(), 9.0f, 1e-4f);
    EXPECT_EQ(level->FindRequest("Patient01"), second);
}

TEST(FakeLevelTest, FinishedRequestsAreDroppedAfterTheirUpdate) {
    auto level = FakeLevel::Create();
    auto served = Timed(level, 0.0f);
    auto cancelled = Timed(level, 0.0f);
    auto waiting = Timed(level, 0.05f);
    level->RegisterRequest("A", served);
    level->RegisterRequest("B", cancelled);
    level->RegisterRequest("C", waiting);
    // A handler that finishes its request during the pass: it goes at the
    // end of the same frame.
    served->SetOnStarted([](std::shared_ptr<TRequest> r) { r->Complete(); });
    // One frame starts the requests, and A's handler completes it at once.
    level->Frame();
    EXPECT_EQ(level->FindRequest("A"), nullptr);
    cancelled->Cancel();
    // Five more frames are about 0.083 s, past C's 0.05 s, so C expires while the cancelled B is
    // dropped.
    level->RunFrames(5);
    EXPECT_EQ(level->FindRequest("B"), nullptr);
    // Timed out, not finished: it stays.
    EXPECT_EQ(waiting->GetState(), kRequestExpired);
    EXPECT_EQ(level->FindRequest("C"), waiting);
}

TEST(FakeLevelTest, CommandsRunBeforeTheRequests) {
    auto level = FakeLevel::Create();
    auto request = Timed(level, 0.0f);
    std::vector<std::string> order;
    request->SetOnStarted([&](std::shared_ptr<TRequest>) { order.push_back("request"); });
    // Both closures append to the same list, so the order within one frame can be read from it.
    level->GetCommandManager()->AddCommand([&] { order.push_back("command"); }, 0.0f, 0.0f);
    level->RegisterRequest("A", request);
    level->Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"command", "request"}));
}

TEST(FakeLevelTest, WatchdogFailsAStalledScenarioWithTheTrace) {
    auto level = FakeLevel::Create();
    Lark::DebugConsolePrintf(0, "patient %s waits", "Patient03");
    Lark::ReportDataProblem("missing clip %s", "Bed");
    int frames = 0;
    // The condition holds on its fourth call, within the 10 frames allowed, so no failure is
    // raised.
    EXPECT_TRUE(level->RunUntil([&] { return ++frames > 3; }, 10, "quick"));
    // gtest's macro passes when the statement raises exactly one non-fatal failure containing the
    // text, so both lines logged above must come out in order and indented.
    EXPECT_NONFATAL_FAILURE(level->RunUntil([] { return false; }, 20, "stalled"),
                            "scenario \"stalled\" did not finish within 20 frames; trace:\n"
                            "  patient Patient03 waits\n"
                            "  data: missing clip Bed\n");
}

TEST(FakeLevelTest, SeededAndRecording) {
    auto level = FakeLevel::Create(7);
    const int first = LarkRand();
    // Creating a second level with seed 7 seeds the shared generator again, so the first draw
    // repeats.
    auto again = FakeLevel::Create(7);
    EXPECT_EQ(LarkRand(), first);
    again->AwardFlowersPoints(12.0f, 34.0f);
    again->OnPatientMoved(nullptr);
    EXPECT_EQ(again->points, 100);
    EXPECT_EQ(again->lostCount, 1);
    EXPECT_EQ(again->record,
              (std::vector<std::string>{"flowers 100 12 34", "patient-moved", "sound SOUND_M_PATIENT_MOVED"}));
}

}  // namespace
