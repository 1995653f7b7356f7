// Timed commands: delays, durations, the steps an update action receives,
// and the manager's handling of commands added or removed while it runs.

#include <gtest/gtest.h>

#include <vector>

#include "framework/scene/Command.h"

using Lark::TCommand;
using Lark::TCommandManager;

TEST(CommandTest, DelayAndDurationDecideWhichUpdatesRunTheAction) {
    struct Case {
        float duration, delay, step;
        std::vector<int> runsAfterEachUpdate;
        std::vector<size_t> commandsAfterEachUpdate;
    };
    const Case cases[] = {
        // Called once, 1.2 s later.
        {0.0f, 1.2f, 0.5f, {0, 0, 1, 1}, {1, 1, 0, 0}},
        // Runs on every update until the duration runs out (0.7, 0.4, 0.1, -0.2).
        {1.0f, 0.0f, 0.3f, {1, 2, 3, 4, 4}, {1, 1, 1, 0, 0}},
        // The delay runs out inside the step; the rest counts against the duration.
        {0.5f, 1.0f, 1.25f, {1, 2}, {1, 0}},
        // Nothing to wait for: runs on the next update and leaves in it.
        {0.0f, 0.0f, 0.1f, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        TCommandManager manager;
        int runs = 0;
        manager.AddCommand([&runs] { ++runs; }, c.duration, c.delay);
        for (size_t i = 0; i < c.runsAfterEachUpdate.size(); ++i) {
            manager.Update(c.step);
            EXPECT_EQ(runs, c.runsAfterEachUpdate[i]) << "duration " << c.duration << " delay " << c.delay
                                                      << " update " << i;
            EXPECT_EQ(manager.GetCommands().size(), c.commandsAfterEachUpdate[i]);
        }
    }
}

TEST(CommandTest, UpdateActionStepsAddUpToTheDuration) {
    TCommandManager manager;
    std::vector<float> steps;
    manager.AddUpdateCommand([&steps](float dt) { steps.push_back(dt); }, 1.0f, 0.0f);
    for (int i = 0; i < 5; ++i) manager.Update(0.3f);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FLOAT_EQ(steps[0], 0.3f);
    EXPECT_FLOAT_EQ(steps[1], 0.3f);
    EXPECT_FLOAT_EQ(steps[2], 0.3f);
    EXPECT_NEAR(steps[3], 0.1f, 1e-5f);

    // After a delay the first step is what was left of the update.
    steps.clear();
    manager.AddUpdateCommand([&steps](float dt) { steps.push_back(dt); }, 2.0f, 0.5f);
    manager.Update(0.75f);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0], 0.25f);
}

TEST(CommandTest, CommandsAddedOrRemovedDuringAnUpdate) {
    TCommandManager manager;
    std::vector<std::string> calls;
    std::shared_ptr<TCommand> repeating;
    repeating = manager.AddCommand([&] { calls.push_back("repeat"); }, 10.0f, 0.0f);
    manager.AddNamedCommand(
        [&] {
            calls.push_back("first");
            // Added now, first run on the next update.
            manager.AddCommand([&] { calls.push_back("added"); }, 0.0f, 0.0f);
            // Still gets this update, then leaves.
            manager.Remove(repeating);
        },
        "first", 0.0f, 0.0f);
    manager.Update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"repeat", "first"}));
    EXPECT_EQ(manager.GetCommands().size(), 1u);
    EXPECT_EQ(manager.GetCommands()[0]->GetName(), "");

    calls.clear();
    manager.Update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
    EXPECT_TRUE(manager.GetCommands().empty());

    // RemoveAll queues everything; the commands still get one update.
    int runs = 0;
    manager.AddCommand([&runs] { ++runs; }, 5.0f, 0.0f);
    manager.AddCommand([&runs] { ++runs; }, 5.0f, 0.0f);
    manager.RemoveAll();
    manager.Update(0.1f);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(manager.GetCommands().empty());
}

TEST(CommandTest, EmptyCallbacksAreSkipped) {
    TCommandManager manager;
    auto command = manager.AddCommand(TCommand::Action(), 0.2f, 0.0f);
    manager.Update(0.1f);
    EXPECT_FALSE(command->IsFinished());
    manager.Update(0.1f);
    EXPECT_TRUE(command->IsFinished());
    EXPECT_TRUE(manager.GetCommands().empty());
}
