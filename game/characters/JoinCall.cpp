/*
 * Keeps the running parts as bits of one mask: wrapping sets a part's bit, its callback clears it,
 * and an empty mask releases the final callback.
 */
#include "game/characters/JoinCall.h"

JoinCall::~JoinCall() = default;

std::shared_ptr<JoinCall> JoinCall::Create(Callback finalCallback) {
    auto join = std::make_shared<JoinCall>();
    join->Init(join, std::move(finalCallback));
    return join;
}

void JoinCall::Init(const std::weak_ptr<JoinCall>& selfLink, Callback callback) {
    self = selfLink;
    finalCallback = std::move(callback);
    pending = 0;
}

// Wrap both parts before either callback runs: with only bit 1 set, finishing that part leaves 0
// and the final callback runs at once.
JoinCall::Callback JoinCall::Wrap(int bit, Callback fn) {
    pending |= bit;
    std::shared_ptr<JoinCall> keep = self.lock();
    return [keep, bit, fn = std::move(fn)] {
        if (keep) keep->OnPartDone(bit, fn);
    };
}

JoinCall::Callback JoinCall::WrapFirst(Callback fn) { return Wrap(1, std::move(fn)); }

JoinCall::Callback JoinCall::WrapSecond(Callback fn) { return Wrap(2, std::move(fn)); }

void JoinCall::OnPartDone(int bit, const Callback& fn) {
    pending &= ~bit;
    if (fn) fn();
    if (pending == 0 && finalCallback) finalCallback();
}
