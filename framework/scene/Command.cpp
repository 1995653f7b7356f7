/*
 * Runs callbacks that start after a delay and last for a time, driven by the owner's calls to
 * TCommandManager::Update. A command counts down its own delay and duration; the manager steps its
 * list of commands, erases the finished ones and then applies the queued removals. Removal is
 * queued so that a callback can ask for it without shifting the list being walked.
 */
#include "framework/scene/Command.h"

#include <algorithm>
#include <utility>

namespace Lark {

TCommand::TCommand(Action action, float duration, float delay)
    : action_(std::move(action)), duration_(duration), delay_(delay)
{
}

TCommand::TCommand(UpdateAction update, float duration, float delay)
    : updateAction_(std::move(update)), duration_(duration), delay_(delay)
{
}

TCommand::~TCommand() = default;

void TCommand::Update(float dt)
{
    // With 0.5 of delay left and a step of 0.7, delay_ becomes -0.2 and the remaining 0.2 counts
    // against the duration in this same update. delay_ then stays at or below 0, so later updates
    // skip this block.
    if (delay_ > 0.0f) {
        delay_ -= dt;
        if (delay_ > 0.0f) return;
        // What is left of the step after the delay ran out.
        dt = -delay_;
    }
    duration_ -= dt;
    // With 0.1 of duration left, a step of 0.25 makes duration_ -0.15, and the update action
    // receives 0.1.
    if (updateAction_) updateAction_(duration_ >= 0.0f ? dt : dt + duration_);
    if (action_) action_();
}

bool TCommand::IsFinished() const
{
    return duration_ <= 0.0f && delay_ <= 0.0f;
}

TCommandManager::TCommandManager() = default;

TCommandManager::~TCommandManager()
{
    if (updating_) RemoveAll();
    commands_.clear();
    removals_.clear();
}

std::shared_ptr<TCommand> TCommandManager::AddCommand(TCommand::Action action, float duration, float delay)
{
    return Append(std::make_shared<TCommand>(std::move(action), duration, delay));
}

std::shared_ptr<TCommand> TCommandManager::AddNamedCommand(TCommand::Action action, const std::string& name,
                                                           float duration, float delay)
{
    auto command = std::make_shared<TCommand>(std::move(action), duration, delay);
    command->SetName(name);
    return Append(std::move(command));
}

std::shared_ptr<TCommand> TCommandManager::AddUpdateCommand(TCommand::UpdateAction update, float duration,
                                                            float delay)
{
    return Append(std::make_shared<TCommand>(std::move(update), duration, delay));
}

std::shared_ptr<TCommand> TCommandManager::Append(std::shared_ptr<TCommand> command)
{
    commands_.push_back(command);
    return command;
}

void TCommandManager::UpdateCommands(float dt)
{
    updating_ = true;
    const std::size_t count = commands_.size();
    for (std::size_t i = 0; i < count && i < commands_.size(); ++i) {
        // A callback may add commands and so move the list: hold this one.
        const std::shared_ptr<TCommand> command = commands_[i];
        if (command) command->Update(dt);
    }
    // Going backward keeps the indices still to visit valid after an erase. Commands added by
    // callbacks lie past count and are left out: one with zero delay and duration already reads as
    // finished and would be dropped before it ran.
    for (std::size_t i = count; i-- > 0;) {
        if (i < commands_.size() && (!commands_[i] || commands_[i]->IsFinished()))
            commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    updating_ = false;
}

void TCommandManager::Update(float dt)
{
    UpdateCommands(dt);
    for (auto it = removals_.rbegin(); it != removals_.rend(); ++it) {
        // A queued command that has already been erased as finished is simply not found.
        auto found = std::find(commands_.begin(), commands_.end(), *it);
        if (found != commands_.end()) commands_.erase(found);
    }
    removals_.clear();
}

void TCommandManager::Remove(const std::shared_ptr<TCommand>& command)
{
    removals_.push_back(command);
}

void TCommandManager::RemoveAll()
{
    for (const auto& command : commands_) Remove(command);
}

}  // namespace Lark
