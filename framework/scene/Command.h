#pragma once

// Delayed and timed callbacks run from an owner's update.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lark {

// One request of a TCommandManager: an action called on every update while
// the command runs, or an update action that also receives the step.
class TCommand {
public:
    using Action = std::function<void()>;
    using UpdateAction = std::function<void(float)>;

    TCommand(Action action, float duration, float delay);
    TCommand(UpdateAction update, float duration, float delay);
    virtual ~TCommand();

    // Counts the delay down, then the duration, calling the callback on
    // every update from the one in which the delay runs out up to and
    // including the one in which the duration runs out. The update action
    // receives the part of each step that fell inside the duration.
    virtual void Update(float dt);
    // True once both the duration and the delay have run out.
    virtual bool IsFinished() const;

    float GetDuration() const { return duration_; }
    float GetDelay() const { return delay_; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

private:
    Action action_;
    UpdateAction updateAction_;
    float duration_;
    std::string name_;
    float delay_;
};

class TCommandManager {
public:
    TCommandManager();
    ~TCommandManager();
    TCommandManager(const TCommandManager&) = delete;
    TCommandManager& operator=(const TCommandManager&) = delete;

    // A duration of 0 with a delay d runs the action once, d seconds later;
    // a duration D with no delay runs it on every update for D seconds.
    std::shared_ptr<TCommand> AddCommand(TCommand::Action action, float duration, float delay);
    std::shared_ptr<TCommand> AddNamedCommand(TCommand::Action action, const std::string& name, float duration,
                                              float delay);
    std::shared_ptr<TCommand> AddUpdateCommand(TCommand::UpdateAction update, float duration, float delay);
    std::shared_ptr<TCommand> Append(std::shared_ptr<TCommand> command);

    // Updates the commands present when it starts (those added by their
    // callbacks wait for the next update), drops the finished ones, then
    // takes out the commands queued by Remove.
    void Update(float dt);
    void UpdateCommands(float dt);
    // Queues the command for removal at the end of the next Update; it still
    // gets that update.
    void Remove(const std::shared_ptr<TCommand>& command);
    void RemoveAll();

    const std::vector<std::shared_ptr<TCommand>>& GetCommands() const { return commands_; }

private:
    std::vector<std::shared_ptr<TCommand>> commands_;
    std::vector<std::shared_ptr<TCommand>> removals_;
    bool updating_ = false;
};

}  // namespace Lark
