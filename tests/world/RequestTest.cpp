// Requests: the timed state machine, its events and their order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/Request.h"

namespace {

// Builds a request and records its events as text. The handlers capture this object's address, so
// it must stay where it is and outlive the request's calls.
struct Logged {
    std::shared_ptr<TMedvaleRequest> request;
    std::vector<std::string> events;

    explicit Logged(float delay, bool showOnStart = false, bool hideOnFinish = false) {
        request = std::make_shared<TMedvaleRequest>();
        request->SetHideOnFinish(hideOnFinish);
        request->Init(request, nullptr, nullptr, nullptr, delay);
        request->SetShowOnStart(showOnStart);
        // Makes one handler per event name. The state is read when the event fires, so "Started:1"
        // also proves that the state had changed before the handler ran.
        auto log = [this](const char* name) {
            return [this, name](std::shared_ptr<TRequest> r) {
                events.push_back(std::string(name) + ":" + std::to_string(r->GetState()));
            };
        };
        request->SetOnStarted(log("Started"));
        request->SetOnExpired(log("Expired"));
        request->SetOnRestarted(log("Restarted"));
        request->SetOnCompleted(log("Completed"));
        request->SetOnCancelled(log("Cancelled"));
        request->SetOnShown(log("Shown"));
        request->SetOnHidden(log("Hidden"));
        // std::to_string prints six decimals, which is why the expected texts read like
        // "Update:0.500000".
        request->SetOnUpdate([this](std::shared_ptr<TRequest>, float dt) { events.push_back("Update:" + std::to_string(dt)); });
    }
    // Empties the log while returning it, so each check sees only what happened since the last
    // one.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST(RequestTest, WithoutDelayTheFirstUpdateOnlyStarts) {
    // A negative delay counts as none, so both requests are running from the outset.
    for (float delay : {0.0f, -3.0f}) {
        Logged l(delay);
        EXPECT_EQ(l.request->GetState(), kRequestRunning);
        EXPECT_EQ(l.request->GetDelay(), 0.0f);
        EXPECT_EQ(l.request->GetDelayLeft(), 0.0f);
        l.request->SetDuration(1.0f);
        // The whole step goes into starting: no Update event follows and the 5 s are not taken
        // from the limit, which stays at 1.
        l.request->Update(5.0f);
        EXPECT_EQ(l.Take(), Events{"Started:1"});
        EXPECT_EQ(l.request->GetTimeLeft(), 1.0f);
        l.request->Update(0.5f);
        EXPECT_EQ(l.Take(), Events{"Update:0.500000"});
        EXPECT_FLOAT_EQ(l.request->GetTimeLeft(), 0.5f);
    }
}

TEST(RequestTest, DelayedRequestStartsWhenItsDelayRunsOut) {
    Logged l(2.0f);
    EXPECT_EQ(l.request->GetState(), kRequestDelayed);
    EXPECT_EQ(l.request->GetDelay(), 2.0f);
    l.request->Update(1.0f);
    l.request->Update(0.5f);
    // 1.0 + 0.5 of the 2 s delay have passed. Waiting fires no event, not even Update.
    EXPECT_TRUE(l.Take().empty());
    EXPECT_EQ(l.request->GetState(), kRequestDelayed);
    EXPECT_EQ(l.request->GetDelayLeft(), 0.5f);
    // The state is already running when Started fires.
    l.request->Update(0.5f);
    EXPECT_EQ(l.Take(), Events{"Started:1"});
    l.request->Update(0.25f);
    EXPECT_EQ(l.Take(), Events{"Update:0.250000"});
}

TEST(RequestTest, ExpiryCountsWithADurationOnly) {
    Logged l(0.0f);
    l.request->SetDuration(10.0f);
    l.request->Update(1.0f);  // starts
    l.Take();
    // The starting update took nothing off the limit, so nine steps of 1 s leave 1 of the 10 s and
    // the request is still running.
    for (int i = 0; i < 9; ++i) l.request->Update(1.0f);
    EXPECT_EQ(l.request->GetState(), kRequestRunning);
    l.Take();
    // The tenth second reaches the limit. The update is reported first, then the expiry, with the
    // state already 2.
    l.request->Update(1.0f);
    EXPECT_EQ(l.Take(), (Events{"Update:1.000000", "Expired:2"}));
    EXPECT_EQ(l.request->GetExpireCount(), 1);
    EXPECT_EQ(l.request->GetTimeLeft(), 0.0f);
    // An expired request waits: no updates, no second expiry.
    l.request->Update(1.0f);
    EXPECT_TRUE(l.Take().empty());
    l.request->Restart();
    EXPECT_EQ(l.Take(), Events{"Restarted:1"});
    EXPECT_EQ(l.request->GetTimeLeft(), 10.0f);
    // A restarted request needs no starting update: ten steps use up the refilled 10 s. The count
    // reaches 2, so a restart keeps the earlier expiry.
    for (int i = 0; i < 10; ++i) l.request->Update(1.0f);
    EXPECT_EQ(l.request->GetExpireCount(), 2);

    // No duration: it never runs out.
    Logged unlimited(0.0f);
    // A duration of 0 means no limit, not an immediate expiry.
    for (int i = 0; i < 1000; ++i) unlimited.request->Update(10.0f);
    EXPECT_EQ(unlimited.request->GetState(), kRequestRunning);
    EXPECT_EQ(unlimited.request->GetExpireCount(), 0);
}

TEST(RequestTest, SpeedScalesDelayAndLimit) {
    Logged l(2.0f);
    // At double speed one real second covers the 2 s delay. Afterwards each one takes 2 s off the
    // limit of 4, so the second such step expires it. The Update event reports the scaled step,
    // not the real one.
    l.request->SetSpeed(2.0f);
    l.request->SetDuration(4.0f);
    l.request->Update(1.0f);
    EXPECT_EQ(l.Take(), Events{"Started:1"});
    l.request->Update(1.0f);
    EXPECT_EQ(l.Take(), Events{"Update:2.000000"});
    l.request->Update(1.0f);
    EXPECT_EQ(l.Take(), (Events{"Update:2.000000", "Expired:2"}));
}

TEST(RequestTest, DurationAndExtensionTakeNegativeAsZero) {
    Logged l(0.0f);
    l.request->SetDuration(-5.0f);
    EXPECT_EQ(l.request->GetDuration(), 0.0f);
    l.request->SetDuration(3.0f);
    // A negative extension is ignored and cannot shorten the limit. A positive one raises both the
    // duration and the time left, here from 3 to 5, even before the request has started.
    l.request->ExtendDuration(-2.0f);
    EXPECT_EQ(l.request->GetDuration(), 3.0f);
    l.request->ExtendDuration(2.0f);
    EXPECT_EQ(l.request->GetDuration(), 5.0f);
    EXPECT_EQ(l.request->GetTimeLeft(), 5.0f);
}

// Which transitions each state allows.
TEST(RequestTest, TransitionsByState) {
    enum Op { kComplete, kCancel, kRestart, kExpire };
    // The states are 0 delayed, 1 running, 2 expired, 3 cancelled and 4 completed. A null event
    // marks an operation the state ignores. Complete and cancel work from 0, 1 and 2, restart only
    // from 2 and expire only from 1; 3 and 4 are final.
    const struct {
        int state;
        Op op;
        int after;
        const char* event;
    } cases[] = {
        {0, kComplete, 4, "Completed:4"}, {1, kComplete, 4, "Completed:4"}, {2, kComplete, 4, "Completed:4"},
        {0, kCancel, 3, "Cancelled:3"},   {1, kCancel, 3, "Cancelled:3"},   {2, kCancel, 3, "Cancelled:3"},
        {3, kComplete, 3, nullptr},       {4, kCancel, 4, nullptr},         {3, kRestart, 3, nullptr},
        {0, kExpire, 0, nullptr},         {1, kRestart, 1, nullptr},        {4, kExpire, 4, nullptr},
        {2, kRestart, 1, "Restarted:1"},  {1, kExpire, 2, "Expired:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " op " << c.op);
        // Only state 0 needs a delay, which holds the request back from starting.
        Logged l(c.state == 0 ? 5.0f : 0.0f);
        l.request->SetDuration(1.0f);
        // Without a delay, a step of zero is enough to start. States 2, 3 and 4 are then reached
        // from running.
        if (c.state >= 1) l.request->Update(0.0f);
        if (c.state == 2) l.request->Expire();
        if (c.state == 3) l.request->Cancel();
        if (c.state == 4) l.request->Complete();
        ASSERT_EQ(l.request->GetState(), c.state);
        // Drops the events of the setup, so that the check below sees those of the tested
        // operation alone.
        l.Take();
        switch (c.op) {
            case kComplete: l.request->Complete(); break;
            case kCancel: l.request->Cancel(); break;
            case kRestart: l.request->Restart(); break;
            case kExpire: l.request->Expire(); break;
        }
        EXPECT_EQ(l.request->GetState(), c.after);
        EXPECT_EQ(l.Take(), c.event ? Events{c.event} : Events{});
        // A finished request ignores its clock.
        if (l.request->IsFinished()) {
            // Ten seconds would use up both the delay of 5 and the limit of 1 if the clock still
            // ran.
            l.request->Update(10.0f);
            EXPECT_TRUE(l.Take().empty());
        }
    }
    // A delayed request completed before it starts never fires Started.
    Logged early(5.0f);
    early.request->Complete();
    // The 5 s delay would have run out in this step, yet completion already ended the request.
    early.request->Update(10.0f);
    EXPECT_EQ(early.Take(), Events{"Completed:4"});
}

TEST(RequestTest, VisibilityEventsFollowStartAndFinish) {
    // Started, then Shown.
    Logged shown(0.0f, true, true);
    shown.request->Update(0.1f);
    EXPECT_EQ(shown.Take(), (Events{"Started:1", "Shown:1"}));
    EXPECT_TRUE(shown.request->IsVisible());
    // Hidden, then Completed or Cancelled.
    shown.request->Complete();
    // The final state is set before both events, so the Hidden handler already sees 4.
    EXPECT_EQ(shown.Take(), (Events{"Hidden:4", "Completed:4"}));
    Logged cancelled(0.0f, true, true);
    cancelled.request->Update(0.1f);
    cancelled.Take();
    cancelled.request->Cancel();
    EXPECT_EQ(cancelled.Take(), (Events{"Hidden:3", "Cancelled:3"}));

    // A Started handler that completes the request keeps it from showing.
    Logged served(0.0f, true, true);
    // This replaces the logging handler, so no Started text is expected. The request is finished
    // by the time the handler returns, so it is not shown and has nothing to hide.
    served.request->SetOnStarted([](std::shared_ptr<TRequest> r) { r->Complete(); });
    served.request->Update(0.1f);
    EXPECT_EQ(served.Take(), Events{"Completed:4"});
    EXPECT_FALSE(served.request->IsVisible());

    // Invisible requests finish without Hidden; no change, no event.
    Logged quiet(0.0f, false, true);
    quiet.request->Update(0.1f);
    // The request was not shown, so hiding it changes nothing and fires no event.
    quiet.request->SetVisible(false);
    EXPECT_EQ(quiet.Take(), Events{"Started:1"});
    quiet.request->Complete();
    EXPECT_EQ(quiet.Take(), Events{"Completed:4"});
    // Expired and Restarted leave the visibility alone.
    Logged timed(0.0f, true, true);
    timed.request->SetDuration(1.0f);
    timed.request->Update(0.1f);
    // The step overshoots the limit of 1 s. The Update event still carries the full 2 s, not just
    // the part that was left.
    timed.request->Update(2.0f);
    timed.request->Restart();
    EXPECT_EQ(timed.Take(), (Events{"Started:1", "Shown:1", "Update:2.000000", "Expired:2", "Restarted:1"}));
    EXPECT_TRUE(timed.request->IsVisible());
}

}  // namespace
