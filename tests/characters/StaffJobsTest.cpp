/*
 * Checks how work is given to a group of characters, either from a queue of jobs or by claiming
 * one member directly. Staff sets up three porters at one end of a two-node path, so a test can
 * make a member busy by reserving it or sending it walking. The queue tests step time through
 * UpdateStaffAndHandOutJobs, which also moves the walkers until they are free again.
 */
#include "game/characters/StaffJobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"

namespace {

using chartest::CharacterClip;
using chartest::LevelScene;
using chartest::Node;
using Job = std::function<void(std::shared_ptr<TCharacter>)>;

struct Staff {
    Staff()
        : world(LevelScene(CharacterClip("Porter01", "<clip name='AnimIdle'/>") +
                               CharacterClip("Porter02", "<clip name='AnimIdle'/>") +
                               CharacterClip("Porter03", "<clip name='AnimIdle'/>"),
                           Node("A", 0, 0, "B") + Node("B", 100, 0, "A"),
                           "<struct name='CharacterPorterCfg' Speed='100'/>")) {
        for (const char* name : {"Porter01", "Porter02", "Porter03"}) {
            auto member = world.MakeCharacter(name, "Porter");
            // A walk needs a starting node; all three start at A, 100 away from B.
            member->PlaceAtNode(world.NodeNamed("A"));
            member->SetAnimationState(kAnimIdle, kAnimNone);
            members.push_back(member);
        }
    }
    std::string Name(const std::shared_ptr<TCharacter>& member) const { return member->GetClip()->GetName(); }
    // Declared before members, so it is destroyed after this list has released its characters.
    chartest::Level world;
    std::vector<std::shared_ptr<TCharacter>> members;
};

TEST(StaffJobsTest, JobsGoOnlyToFreeMembersAfterTheirUpdate) {
    Staff s;
    std::vector<std::string> log;
    std::deque<Job> jobs;
    // Porter01 stays reserved to the end of the test, so its name must never appear in the log.
    s.members[0]->SetReserved(true);
    jobs.push_back([&](std::shared_ptr<TCharacter> who) {
        log.push_back("walk " + s.Name(who));
        who->WalkTo(s.world.NodeNamed("B"), {});
    });
    jobs.push_back(nullptr);  // only dropped
    jobs.push_back([&](std::shared_ptr<TCharacter> who) {
        log.push_back("queue " + s.Name(who));
        // A job may queue another: it waits for the next free member.
        jobs.push_back([&](std::shared_ptr<TCharacter> next) { log.push_back("later " + s.Name(next)); });
    });
    // One job per free member and frame: Porter02 walks, Porter03 drops
    // the empty job.
    UpdateStaffAndHandOutJobs(s.members, jobs, 0.1f);
    // Three jobs less the walk and the dropped one leave one in the queue.
    EXPECT_EQ(log, (std::vector<std::string>{"walk Porter02"}));
    EXPECT_EQ(jobs.size(), 1u);
    // With Porter03 sent walking too, no one is free until one arrives.
    s.members[2]->WalkTo(s.world.NodeNamed("B"), {});
    // The walk takes about ten steps of 0.1 (100 at speed 100), so both are still on their way.
    UpdateStaffAndHandOutJobs(s.members, jobs, 0.1f);
    EXPECT_EQ(jobs.size(), 1u);
    // Both porters arrive in the same step. Porter02 comes first in the list and takes the waiting
    // job; the job it queues goes to Porter03 in that same call, as Porter02 has had its one.
    for (int i = 0; i < 30 && log.size() < 3; ++i) UpdateStaffAndHandOutJobs(s.members, jobs, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"walk Porter02", "queue Porter02", "later Porter03"}));
    EXPECT_TRUE(jobs.empty());
}

TEST(StaffJobsTest, ClaimFreeStaffReservesOneOrCallsNothing) {
    Staff s;
    int calls = 0;
    std::shared_ptr<TCharacter> claimed;
    auto claim = [&](std::shared_ptr<TCharacter> who) {
        ++calls;
        claimed = who;
        return false;  // the result is not used
    };
    // An empty callback must not reserve anyone either: the three claims that follow still find
    // all three members free.
    EXPECT_FALSE(ClaimFreeStaff<TCharacter>(s.members, {}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ClaimFreeStaff<TCharacter>(s.members, claim));
    EXPECT_EQ(calls, 3);
    for (const auto& member : s.members) EXPECT_TRUE(member->IsReserved());
    // Every one busy: false and nothing called.
    EXPECT_FALSE(ClaimFreeStaff<TCharacter>(s.members, claim));
    EXPECT_EQ(calls, 3);
    // A walking member is not free either.
    s.members[1]->SetReserved(false);
    s.members[1]->WalkTo(s.world.NodeNamed("B"), {});
    // The reservation was lifted above, so only the walk can make this claim fail.
    EXPECT_FALSE(ClaimFreeStaff<TCharacter>(s.members, claim));
    // Stopping partway is enough to be free again; the member need not reach B.
    s.members[1]->StopWalking();
    EXPECT_TRUE(ClaimFreeStaff<TCharacter>(s.members, claim));
    // The other two are still reserved, so the claim can only have picked this member.
    EXPECT_EQ(claimed, s.members[1]);
}

}  // namespace
