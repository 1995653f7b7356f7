#pragma once
// Requests: one wish of a patient. A small timed state machine around an
// item, with a start delay, a time limit and events that tell its owner what
// happened; TVisualRequest adds a visible flag with its own two events.

#include <functional>
#include <memory>

class IGame;
class TItem;

// What an item belongs to (every request is one).
class TItemSource {
public:
    virtual ~TItemSource() = default;
};

// What raises a request (every character is one).
class TRequestSource {
public:
    virtual ~TRequestSource() = default;
};

enum ERequestState : int {
    kRequestDelayed = 0,
    kRequestRunning = 1,
    kRequestExpired = 2,
    kRequestCancelled = 3,
    kRequestCompleted = 4,
};

class TRequest : public TItemSource {
public:
    using Callback = std::function<void(std::shared_ptr<TRequest>)>;
    using UpdateCallback = std::function<void(std::shared_ptr<TRequest>, float)>;

    TRequest() = default;
    ~TRequest() override = default;
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;

    virtual int GetState() const { return state; }
    virtual std::shared_ptr<TItem> GetItem() const { return item; }
    // Advances the clock by dt times the speed: starts a request whose delay
    // ran out (that call does nothing else), then runs the Update event and
    // the time limit of a running one.
    virtual void Update(float dt);
    virtual void SetSpeed(float value) { speed = value; }
    virtual float GetSpeed() const { return speed; }
    // Expired -> running with the whole duration again.
    virtual void Restart();
    // Delayed, running or expired -> completed (served).
    virtual void Complete();
    // Delayed, running or expired -> cancelled.
    virtual void Cancel();
    // Running -> expired, counted.
    virtual void Expire();
    virtual bool IsFinished() const { return state == kRequestCancelled || state == kRequestCompleted; }
    virtual float GetDelay() const { return startDelay > 0.0f ? startDelay : 0.0f; }
    virtual float GetDelayLeft() const { return delayLeft > 0.0f ? delayLeft : 0.0f; }
    // Negative times count as 0; a duration of 0 is no limit.
    virtual void SetDuration(float t);
    virtual void ExtendDuration(float t);
    virtual float GetDuration() const { return duration; }
    virtual float GetTimeLeft() const { return state == kRequestExpired ? 0.0f : timeLeft; }
    virtual int GetExpireCount() const { return expireCount; }

    virtual void SetOnStarted(const Callback& callback) { onStarted = callback; }
    virtual Callback GetOnStarted() const { return onStarted; }
    virtual void SetOnExpired(const Callback& callback) { onExpired = callback; }
    virtual Callback GetOnExpired() const { return onExpired; }
    virtual void SetOnRestarted(const Callback& callback) { onRestarted = callback; }
    virtual Callback GetOnRestarted() const { return onRestarted; }
    virtual void SetOnCompleted(const Callback& callback) { onCompleted = callback; }
    virtual Callback GetOnCompleted() const { return onCompleted; }
    virtual void SetOnCancelled(const Callback& callback) { onCancelled = callback; }
    virtual Callback GetOnCancelled() const { return onCancelled; }
    virtual void SetOnUpdate(const UpdateCallback& callback) { onUpdate = callback; }
    virtual UpdateCallback GetOnUpdate() const { return onUpdate; }

    // A delay above 0 starts the request delayed, else running. Always true.
    virtual bool Init(const std::shared_ptr<TRequest>& self, const std::shared_ptr<IGame>& game,
                      const std::shared_ptr<TRequestSource>& source, const std::shared_ptr<TItem>& item,
                      float delay);

    std::shared_ptr<IGame> GetGame() const { return game.lock(); }
    std::shared_ptr<TRequestSource> GetSource() const { return source.lock(); }

protected:
    // Hooks run before the matching callback.
    virtual void OnStarted() {}
    virtual void OnExpired() {}
    virtual void OnRestarted() {}
    virtual void OnCompleted() {}
    virtual void OnCancelled() {}
    virtual void OnUpdate(float /*dt*/) {}

    virtual void FireStarted();
    virtual void FireExpired();
    virtual void FireRestarted();
    virtual void FireCompleted();
    virtual void FireCancelled();
    virtual void FireUpdate(float dt);

    // Runs the callback, when set, with the request's own pointer.
    void Run(const Callback& callback);

    std::weak_ptr<TRequest> self;
    std::weak_ptr<IGame> game;
    std::weak_ptr<TRequestSource> source;
    int state = kRequestDelayed;
    std::shared_ptr<TItem> item;
    float speed = 1.0f;
    float startDelay = -1.0f;
    float delayLeft = -1.0f;
    bool started = false;
    float duration = 0.0f;
    float timeLeft = 0.0f;
    int expireCount = 0;
    Callback onStarted;
    Callback onExpired;
    Callback onRestarted;
    Callback onCompleted;
    Callback onCancelled;
    UpdateCallback onUpdate;
};

class TVisualRequest : public TRequest {
public:
    // Fires Shown or Hidden on a change only.
    virtual void SetVisible(bool value);
    virtual bool IsVisible() const { return visible; }
    virtual void SetShowOnStart(bool value) { showOnStart = value; }
    virtual bool GetShowOnStart() const { return showOnStart; }
    virtual void SetHideOnFinish(bool value) { hideOnFinish = value; }
    virtual bool GetHideOnFinish() const { return hideOnFinish; }
    virtual void SetOnShown(const Callback& callback) { onShown = callback; }
    virtual Callback GetOnShown() const { return onShown; }
    virtual void SetOnHidden(const Callback& callback) { onHidden = callback; }
    virtual Callback GetOnHidden() const { return onHidden; }

    // The base initialisation, then not visible and not shown on start (hide
    // on finish keeps its value).
    bool Init(const std::shared_ptr<TRequest>& self, const std::shared_ptr<IGame>& game,
              const std::shared_ptr<TRequestSource>& source, const std::shared_ptr<TItem>& item,
              float delay) override;

protected:
    virtual void OnShown() {}
    virtual void OnHidden() {}
    virtual void FireShown();
    virtual void FireHidden();

    // Started runs before Shown; Hidden runs before Completed or Cancelled.
    void FireStarted() override;
    void FireCompleted() override;
    void FireCancelled() override;

    bool visible = false;
    bool showOnStart = false;
    bool hideOnFinish = false;
    Callback onShown;
    Callback onHidden;
};

// The game's request.
class TMedvaleRequest : public TVisualRequest {
public:
    bool Init(const std::shared_ptr<TRequest>& self, const std::shared_ptr<IGame>& game,
              const std::shared_ptr<TRequestSource>& source, const std::shared_ptr<TItem>& item,
              float delay) override;
};

// A request for the item of that id (an id without a kind gives the request
// an empty item). Empty only when the initialisation fails.
std::shared_ptr<TMedvaleRequest> CreateMedvaleRequest(const std::shared_ptr<IGame>& game,
                                                      const std::shared_ptr<TRequestSource>& source, int itemId,
                                                      float delay);
