/*
 * Runs the life of a request from its delay through its time limit to its end, and tells the owner
 * about each change. Update drives the clock; Complete, Cancel, Expire and Restart change the
 * state first and then fire, so handlers already see the new state. Each Fire method runs the
 * protected hook and then the stored callback, and TVisualRequest overrides some of them to show
 * or hide itself. Init must come first, since callbacks receive the pointer it stores.
 */
#include "game/world/Request.h"

#include "game/world/Item.h"

bool TRequest::Init(const std::shared_ptr<TRequest>& selfPtr, const std::shared_ptr<IGame>& gamePtr,
                    const std::shared_ptr<TRequestSource>& sourcePtr, const std::shared_ptr<TItem>& itemPtr,
                    float delay) {
    self = selfPtr;
    game = gamePtr;
    source = sourcePtr;
    item = itemPtr;
    if (delay > 0.0f) {
        startDelay = delayLeft = delay;
        state = kRequestDelayed;
    } else {
        // -1 marks "no delay". The state is running at once, but Started still waits for the first
        // Update.
        startDelay = delayLeft = -1.0f;
        state = kRequestRunning;
    }
    started = false;
    speed = 1.0f;
    timeLeft = 0.0f;
    duration = 0.0f;
    expireCount = 0;
    return true;
}

void TRequest::Update(float dt) {
    dt *= speed;
    if (state != kRequestDelayed && state != kRequestRunning) return;
    if (delayLeft >= 0.0f) delayLeft -= dt;
    // The first case starts a request without delay on its first Update, the second one whose
    // delay is used up: a delay of 2 with steps of 0.5 at speed 1 starts on the fourth call.
    if (!started && ((startDelay < 0.0f && delayLeft < 0.0f) || (startDelay > 0.0f && delayLeft <= 0.0f))) {
        if (state == kRequestDelayed) state = kRequestRunning;
        FireStarted();
        started = true;
        return;
    }
    if (state != kRequestRunning) return;
    // Runs before the time limit is looked at, so a handler can still change the duration. If it
    // completes or cancels the request, Expire finds another state and does nothing.
    FireUpdate(dt);
    if (GetDuration() == 0.0f) return;
    if (timeLeft >= 0.0f) timeLeft -= dt;
    if (timeLeft <= 0.0f) Expire();
}

void TRequest::Restart() {
    if (state != kRequestExpired) return;
    // started stays true, so a restart fires Restarted but not Started again.
    timeLeft = duration;
    state = kRequestRunning;
    FireRestarted();
}

void TRequest::Complete() {
    // Relies on the order of ERequestState: the two finished states stand after kRequestExpired,
    // so a request finishes once only.
    if (state > kRequestExpired) return;
    state = kRequestCompleted;
    FireCompleted();
}

void TRequest::Cancel() {
    if (state > kRequestExpired) return;
    state = kRequestCancelled;
    FireCancelled();
}

void TRequest::Expire() {
    if (state != kRequestRunning) return;
    ++expireCount;
    state = kRequestExpired;
    FireExpired();
}

void TRequest::SetDuration(float t) {
    if (t < 0.0f) t = 0.0f;
    // Also refills the time left, whereas ExtendDuration keeps the time already used: 30 with 10
    // left, extended by 5, becomes 35 with 15 left.
    duration = timeLeft = t;
}

void TRequest::ExtendDuration(float t) {
    if (t < 0.0f) t = 0.0f;
    duration += t;
    timeLeft += t;
}

void TRequest::Run(const Callback& callback) {
    if (!callback) return;
    // A copy: the handler may replace the stored callback.
    Callback call = callback;
    call(self.lock());
}

void TRequest::FireStarted() {
    OnStarted();
    Run(onStarted);
}

void TRequest::FireExpired() {
    OnExpired();
    Run(onExpired);
}

void TRequest::FireRestarted() {
    OnRestarted();
    Run(onRestarted);
}

void TRequest::FireCompleted() {
    OnCompleted();
    Run(onCompleted);
}

void TRequest::FireCancelled() {
    OnCancelled();
    Run(onCancelled);
}

void TRequest::FireUpdate(float dt) {
    OnUpdate(dt);
    if (!onUpdate) return;
    UpdateCallback call = onUpdate;
    call(self.lock(), dt);
}

bool TVisualRequest::Init(const std::shared_ptr<TRequest>& selfPtr, const std::shared_ptr<IGame>& gamePtr,
                          const std::shared_ptr<TRequestSource>& sourcePtr, const std::shared_ptr<TItem>& itemPtr,
                          float delay) {
    bool result = TRequest::Init(selfPtr, gamePtr, sourcePtr, itemPtr, delay);
    visible = false;
    showOnStart = false;
    return result;
}

void TVisualRequest::SetVisible(bool value) {
    if (value == visible) return;
    // Set before the event, so a handler that asks for the same value again returns at once
    // instead of recursing.
    visible = value;
    if (value) {
        FireShown();
    } else {
        FireHidden();
    }
}

void TVisualRequest::FireShown() {
    OnShown();
    Run(onShown);
}

void TVisualRequest::FireHidden() {
    OnHidden();
    Run(onHidden);
}

void TVisualRequest::FireStarted() {
    TRequest::FireStarted();
    // The Started handlers may already have completed or cancelled the request; it must not appear
    // after that.
    if (showOnStart && !IsFinished()) SetVisible(true);
}

void TVisualRequest::FireCompleted() {
    if (hideOnFinish) SetVisible(false);
    TRequest::FireCompleted();
}

void TVisualRequest::FireCancelled() {
    if (hideOnFinish) SetVisible(false);
    TRequest::FireCancelled();
}

bool TMedvaleRequest::Init(const std::shared_ptr<TRequest>& selfPtr, const std::shared_ptr<IGame>& gamePtr,
                           const std::shared_ptr<TRequestSource>& sourcePtr, const std::shared_ptr<TItem>& itemPtr,
                           float delay) {
    return TVisualRequest::Init(selfPtr, gamePtr, sourcePtr, itemPtr, delay);
}

std::shared_ptr<TMedvaleRequest> CreateMedvaleRequest(const std::shared_ptr<IGame>& game,
                                                      const std::shared_ptr<TRequestSource>& source, int itemId,
                                                      float delay) {
    auto request = std::make_shared<TMedvaleRequest>();
    // The item gets the request as its source before Init has run, because Init needs the finished
    // item.
    std::shared_ptr<TItem> item = CreateMedvaleItem(game, request, itemId, nullptr);
    if (!request->Init(request, game, source, item, delay)) return {};
    return request;
}
