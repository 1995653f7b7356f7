/*
 * Runs a customer's reception place, patience hearts, one-shot timer and deferred work, and
 * supplies the steps from which journeys are chained. Control passes from step to step through
 * callbacks: a step either calls next itself or hands it to a walk, and a step that fails still
 * calls it so that the chain does not stall. The timer and the release hook each hold a single
 * pending function, which is taken out of its member before it is called. The trace and problem
 * reports used along the way tolerate a character without a clip.
 */
#include "game/characters/Customer.h"

#include <cstdio>

#include "framework/app/OSServices.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"

namespace {

constexpr size_t kLogBufferSize = 2048;

const char* NodeName(const TCharacter::NodePtr& node) { return node ? node->name.c_str() : "<no node>"; }

// A step of a journey could not do its work: reported with the level's name.
void ReportStepProblem(const TCharacter& customer, const char* what, const std::shared_ptr<TCharacter>& character,
                       const TCharacter::NodePtr& node) {
    const std::string level = GetLevelName(customer.GetGame());
    const std::string name = customer.GetClip() ? customer.GetClip()->GetName() : std::string("<unnamed>");
    const std::string who =
        character && character->GetClip() ? character->GetClip()->GetName() : std::string("<unnamed>");
    if (!node) {
        Lark::ReportDataProblem("%s: %s: no node to %s %s; the step is skipped", level.c_str(), name.c_str(), what,
                                who.c_str());
    } else {
        Lark::ReportDataProblem("%s: %s: %s cannot walk to %s; the step is skipped", level.c_str(), name.c_str(),
                                who.c_str(), node->name.c_str());
    }
}

}  // namespace

void LogCharacterMessageV(int channel, const TCharacter* character, const char* format, va_list arguments) {
    char message[kLogBufferSize];
    // vsnprintf cuts the text at the buffer size and still ends it with a zero, so a long message
    // loses its tail but cannot overrun.
    std::vsnprintf(message, sizeof(message), format, arguments);
    const std::string name =
        character && character->GetClip() ? character->GetClip()->GetName() : std::string("<unnamed>");
    const long owners = character ? character->GetOwnerCount() : 0;
    Lark::DebugConsolePrintf(channel, "%s(%2ld): %s", name.c_str(), owners, message);
}

void LogCharacterMessage(int channel, const TCharacter* character, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogCharacterMessageV(channel, character, format, arguments);
    va_end(arguments);
}

// ---------------------------------------------------------------- customer

TCustomer::~TCustomer() { LogCharacterMessage(0, this, "Destroyed"); }

bool TCustomer::InitCustomer(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& game,
                             const ClipPtr& characterClip, const std::shared_ptr<TCharacterConfig>& row) {
    if (!TCharacter::Init(selfLink, game, characterClip, row)) return false;
    // The base initialisation has to succeed first, because GetGame() is used here and was only
    // just given its game.
    patience = CreatePatience(GetGame(), characterClip->FindChild("Health"));
    LogCharacterMessage(0, this, "Created");
    selected = false;
    timer = 0.0f;
    timerFunction = nullptr;
    SetAnimationState(kAnimNone, kAnimNone);
    return true;
}

void TCustomer::Update(float seconds) {
    timer -= seconds;
    // Without a pending function the timer simply rests at 0. With CallLater(0.5) and updates of
    // 0.2 s it goes 0.3, 0.1, -0.1, so the function runs in the third update.
    if (timer <= 0.0f) {
        timer = 0.0f;
        if (timerFunction) {
            // The function is moved out and the member emptied before the call, so fn may itself
            // use CallLater. Clearing afterwards would wipe the newly scheduled work.
            std::function<void()> fn = std::move(timerFunction);
            timerFunction = nullptr;
            fn();
        }
    }
    // The walk comes after the timer, so a walk started by the timed function already advances in
    // this same update.
    TCharacter::Update(seconds);
}

void TCustomer::CallLater(float delay, std::function<void()> fn) {
    timer = delay;
    timerFunction = std::move(fn);
}

void TCustomer::WhenReleased(std::function<void()> fn) {
    if (selected) {
        // The stored wrapper calls WhenReleased again rather than fn directly, so the held state
        // is checked once more at the moment it runs.
        releaseFunction = [this, fn = std::move(fn)] { WhenReleased(fn); };
        return;
    }
    if (fn) fn();
}

void TCustomer::SetSelected(bool value) {
    if (selected && !value && releaseFunction) {
        std::function<void()> fn = std::move(releaseFunction);
        releaseFunction = nullptr;
        // The flag must drop before fn runs: the deferred wrapper re-enters WhenReleased, and with
        // the flag still set it would only store itself again and the work would never happen.
        selected = false;
        fn();
        // Returns without touching the flag again, so a selection made inside fn is kept.
        return;
    }
    selected = value;
}

void TCustomer::SetReceptionSlot(const std::shared_ptr<TReceptionSlot>& slot) { receptionSlot = slot; }

void TCustomer::ReleaseReceptionSlot() {
    if (std::shared_ptr<TReceptionSlot> slot = receptionSlot.lock(); slot && slot->release) {
        // Works on a copy, so the running function survives even if the release operation clears
        // or replaces slot->release. The locked slot likewise stays alive until the call is over.
        std::function<void()> release = slot->release;
        release();
    }
    // Forgetting the place makes a second release do nothing, so LeaveRoom may safely follow
    // PickFromReception.
    receptionSlot.reset();
}

void TCustomer::MoveToRoom() {
    LogCharacterMessage(0, this, "Moving to room");
    std::shared_ptr<TReceptionSlot> slot = receptionSlot.lock();
    PlaceAtNode(slot ? slot->waitNode : nullptr);
    ClearHitMap();
}

void TCustomer::LeaveRoom() {
    if (patience) {
        patience->Detach();
        patience->SetVisible(false);
    }
    ReleaseReceptionSlot();
}

void TCustomer::PickFromReception(std::shared_ptr<TCharacter> /*character*/, std::function<void()> /*next*/) {
    ClearHitMap();
    ReleaseReceptionSlot();
}

void TCustomer::MoveCharacterTo(const std::shared_ptr<TCharacter>& character, const NodePtr& node,
                                std::function<void()> next) {
    LogCharacterMessage(0, this, "Moving to %s", NodeName(node));
    // Nobody to move counts as a finished step, without a problem report.
    if (!character) {
        if (next) next();
        return;
    }
    if (!node) {
        ReportStepProblem(*this, "walk", character, node);
        if (next) next();
        return;
    }
    // WalkTo drops the callback when it fails, so keep a copy to go on with.
    std::function<void()> keep = next;
    if (!character->WalkTo(node, std::move(next))) {
        ReportStepProblem(*this, "walk", character, node);
        // Reached only when the walk was refused. An accepted walk has taken over next, so running
        // the copy there as well would continue the journey twice.
        if (keep) keep();
    }
}

void TCustomer::PlaceCharacterAt(const std::shared_ptr<TCharacter>& character, const NodePtr& node,
                                 std::function<void()> next) {
    LogCharacterMessage(0, this, "Placing at %s", NodeName(node));
    if (character) {
        if (node) {
            character->PlaceAtNode(node);
        } else {
            ReportStepProblem(*this, "place", character, node);
        }
    }
    // Placing takes no time, so next runs before this method returns, whether or not the character
    // could be placed.
    if (next) next();
}

// The second function starts as soon as the first returns; it does not wait for a walk or timer
// that the first has set going.
void TCustomer::RunBoth(const std::function<void()>& first, const std::function<void()>& second) {
    if (first) first();
    if (second) second();
}

void TCustomer::RunAll(const std::function<void()>& first, const std::function<void()>& second,
                       const std::function<void()>& third) {
    if (first) first();
    if (second) second();
    if (third) third();
}

// -------------------------------------------------------- player character

TPlayerCharacter::~TPlayerCharacter() = default;

bool TPlayerCharacter::Init(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& game,
                            const ClipPtr& characterClip, const std::shared_ptr<TCharacterConfig>& row) {
    const bool result = TCharacter::Init(selfLink, game, characterClip, row);
    if (result) points = 0;
    return result;
}
