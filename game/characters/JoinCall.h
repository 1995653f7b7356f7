#pragma once
// Joins two parallel completions into one: each chain of steps gets a
// wrapped completion callback, and the final callback runs once both wrapped
// callbacks have run (after the later one's own function). Each wrapped
// callback holds the join, so it lives while any of them is kept.

#include <functional>
#include <memory>

class JoinCall {
public:
    using Callback = std::function<void()>;

    JoinCall() = default;
    JoinCall(const JoinCall&) = delete;
    JoinCall& operator=(const JoinCall&) = delete;
    ~JoinCall();

    static std::shared_ptr<JoinCall> Create(Callback finalCallback);
    void Init(const std::weak_ptr<JoinCall>& self, Callback finalCallback);
    // Marks the part as running; the callback returned runs fn and then,
    // when no part is running any more, the final callback.
    Callback WrapFirst(Callback fn);
    Callback WrapSecond(Callback fn);
    void OnPartDone(int bit, const Callback& fn);

    // Bit 1: the first part is running; bit 2: the second.
    int GetPendingMask() const { return pending; }

private:
    Callback Wrap(int bit, Callback fn);

    std::weak_ptr<JoinCall> self;
    int pending = 0;
    Callback finalCallback;
};
