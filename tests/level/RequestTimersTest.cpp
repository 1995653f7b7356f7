// The request registry of the playing frame: one live request per key,
// advanced once per frame over a snapshot; finished requests dropped after
// the pass, timed-out ones kept.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"

namespace {

using playingtest::kFrame;

class RequestTimersTest : public playingtest::PlayingFixture {
protected:
    // A request with that time limit, started (without a delay) or waiting
    // out its delay.
    std::shared_ptr<TRequest> Request(float duration, float delay = 0.0f) {
        auto request = CreateMedvaleRequest(level, nullptr, 1, delay);
        request->SetDuration(duration);
        if (delay <= 0.0f) request->Update(0.0f);
        return request;
    }
};

TEST_F(RequestTimersTest, ANewRequestUnderAKeyReplacesTheOneHeldWhichStandsStill) {
    ASSERT_TRUE(Start());
    Play();
    auto first = Request(10.0f);
    auto second = Request(10.0f);
    level->RegisterRequest("Patient00", first);
    Frames(60);
    EXPECT_NEAR(first->GetTimeLeft(), 9.0f, 1e-3f);
    level->RegisterRequest("Patient00", second);
    Frames(60);
    EXPECT_NEAR(first->GetTimeLeft(), 9.0f, 1e-3f);
    EXPECT_NEAR(second->GetTimeLeft(), 9.0f, 1e-3f);
    // Registered again, the first runs on from where it stood.
    level->RegisterRequest("Patient00", first);
    Frames(60);
    EXPECT_NEAR(first->GetTimeLeft(), 8.0f, 1e-3f);
    EXPECT_EQ(level->FindRunningRequest("Patient00"), first);
}

TEST_F(RequestTimersTest, ARequestRegisteredDuringThePassAdvancesFromTheNextFrame) {
    ASSERT_TRUE(Start());
    Play();
    auto first = Request(0.04f);
    auto next = Request(10.0f);
    // The first runs out in the third frame and raises the next under a
    // later key and under its own.
    auto* raw = level.get();
    first->SetOnExpired([raw, next](std::shared_ptr<TRequest>) {
        raw->RegisterRequest("Patient01", next);
    });
    level->RegisterRequest("Patient00", first);
    Frames(3);
    ASSERT_EQ(first->GetState(), kRequestExpired);
    EXPECT_FLOAT_EQ(next->GetTimeLeft(), 10.0f);
    Frames(1);
    EXPECT_NEAR(next->GetTimeLeft(), 10.0f - kFrame, 1e-4f);
}

TEST_F(RequestTimersTest, FinishedRequestsAreDroppedAfterThePassAndTimedOutOnesKept) {
    ASSERT_TRUE(Start());
    Play();
    auto completed = Request(10.0f);
    auto cancelled = Request(10.0f);
    auto timedOut = Request(0.01f);
    auto delayed = Request(10.0f, 1.0f);
    level->RegisterRequest("Patient00", completed);
    level->RegisterRequest("Patient01", cancelled);
    level->RegisterRequest("Patient02", timedOut);
    level->RegisterRequest("Patient03", delayed);
    completed->Complete();
    cancelled->Cancel();
    Frames(2);
    EXPECT_EQ(level->FindRequest("Patient00"), nullptr);
    EXPECT_EQ(level->FindRequest("Patient01"), nullptr);
    EXPECT_EQ(timedOut->GetState(), kRequestExpired);
    EXPECT_EQ(level->FindRequest("Patient02"), timedOut);
    EXPECT_EQ(level->FindRunningRequest("Patient02"), nullptr);
    // The start delay counts down, then the request runs.
    EXPECT_EQ(level->FindRequest("Patient03"), delayed);
    EXPECT_EQ(delayed->GetState(), kRequestDelayed);
    Frames(61);
    EXPECT_EQ(level->FindRunningRequest("Patient03"), delayed);
    // A timed-out request restarted runs again under its key.
    timedOut->SetDuration(10.0f);
    timedOut->Restart();
    Frames(1);
    EXPECT_EQ(level->FindRunningRequest("Patient02"), timedOut);
}

}  // namespace
