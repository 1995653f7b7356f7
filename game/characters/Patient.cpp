/*
 * Runs one patient's visit as a queue of requests. Init copies the row's list into
 * pendingRequests, RaiseNextRequest takes entries from its front, and the callbacks bound in
 * CreateRequest bring each request event back to the patient, which then changes state, replays
 * its pose or raises the next entry. What an event does depends on state, so state changes and
 * request calls must keep the order written. Hearts link the parts: they shorten the next time
 * limit, select the mood clip and decide whether the visit ends cured or leaving. Timers and
 * request callbacks hold weak pointers, so one that fires after the patient is gone does nothing.
 */
#include "game/characters/Patient.h"

#include <algorithm>
#include <cstdio>

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/TApplication.h"
#include "game/app/Tutorial.h"
#include "game/characters/CharacterNodes.h"
#include "game/characters/Pet.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"

namespace {

// Defaults of a patient row, used once the row is gone.
constexpr float kDefaultPatience = 30.0f;
// With both defaults a single missing heart gives 30 - 1 * 30 = 0, which ReducedPatience replaces
// by 1 second before it applies halving and the factor.
constexpr float kDefaultPatiencePenalty = 30.0f;
// The visit ends this long after the last request.
constexpr float kEndOfVisitDelay = 2.5f;
// Pause before RaiseNextRequest looks for a visitor again; the entry waits at the front of the
// queue meanwhile.
constexpr float kVisitorRetryDelay = 2.5f;
// How long a Heal request runs before its first expiry, which moves the patient from
// kPatientHealing to kPatientAfterHealing.
constexpr float kHealDuration = 2.0f;

// A null request and a request without an item both give -1, so callers can compare or switch on
// the result without null checks of their own.
int ItemIdOf(const std::shared_ptr<TRequest>& request) {
    std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
    return item ? item->GetItemId() : -1;
}

// Gives null for an empty request as well as for one that is not visual. The raw pointer owns
// nothing, so use it only while the shared pointer passed in is held.
TVisualRequest* AsVisual(const std::shared_ptr<TRequest>& request) {
    return dynamic_cast<TVisualRequest*>(request.get());
}

// Does nothing for a null or non-visual request, which lets callers pass currentRequest unchecked.
void SetRequestVisible(const std::shared_ptr<TRequest>& request, bool visible) {
    if (TVisualRequest* visual = AsVisual(request)) visual->SetVisible(visible);
}

// A tutorial step is shown: requests start at once and expiries cost no
// heart.
bool TutorialStepShown(const std::shared_ptr<TTutorial>& tutorial) {
    // A current step that is hidden gives false here; OnRequestExpired also asks for
    // HasCurrentStep alone, which is the wider test.
    return tutorial && tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden();
}

void PlayScreenSound(const std::shared_ptr<IGame>& game, const std::string& sound) {
    std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
    if (screen) screen->PlaySound(sound);
}

}  // namespace

// ------------------------------------------------------------- creation

std::shared_ptr<TMedvalePatient> CreateMedvalePatient(const std::shared_ptr<IGame>& game,
                                                      const std::shared_ptr<Lark::ClipBase>& clip,
                                                      const std::shared_ptr<TMedvalePatientConfig>& config) {
    // The shared pointer must exist before Init runs, because Init hands it on as the self link
    // from which GetSelfAsPatient later makes its result. When Init fails the caller gets null,
    // not a half-built patient.
    auto patient = std::make_shared<TMedvalePatient>();
    if (!patient->Init(patient, game, clip, config)) return nullptr;
    return patient;
}

// Null when the character is no patient, which ChangeFloorHearts uses to skip other occupants, and
// also once the last shared pointer is gone, as during destruction.
std::shared_ptr<TMedvalePatient> TCharacter::GetSelfAsPatient() const {
    return std::dynamic_pointer_cast<TMedvalePatient>(self.lock());
}

bool TMedvalePatient::Init(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& game,
                           const ClipPtr& characterClip, const std::shared_ptr<TMedvalePatientConfig>& config) {
    if (!InitCustomer(selfLink, game, characterClip, config)) return false;
    LogPatientMessage(0, this, "Created");

    state = kPatientAtReception;
    pendingRequests.clear();
    // The list is copied because RaiseNextRequest removes entries and may put one back; the row
    // itself must stay unchanged.
    if (config) pendingRequests.assign(config->requests.begin(), config->requests.end());
    transported = false;
    laundryWait = false;
    requeueGuard = false;
    extraHeart = false;
    currentRequest.reset();
    // A fraction of 0.5 gives 0.5 * 2 + 1 = 2, and a fraction of 0 gives the shortest wait, 1.
    adhdWaitTimer = RandomFraction() * 2.0f + 1.0f;
    heldByPointer = false;
    const std::shared_ptr<TPatience>& hearts = GetPatience();
    if (hearts && hearts->GetClip()) {
        // The home place has to be read before the SetAnimationState call at the end of Init,
        // since showing a pose moves the hearts clip.
        const Lark::LarkVector2 home = hearts->GetClip()->GetPosition();
        heartsHomeX = home.x;
        heartsHomeY = home.y;
    }
    extraTime = false;
    pendingCompletion = nullptr;
    pickable = false;
    // Also has to precede the first animation: the heart count picks the mood variant, and 3
    // hearts mean "Irritated".
    if (hearts) hearts->SetHeartsQuietly(3);

    // A row that names a pet must get one: a missing screen, scene, template or "Characters" clip
    // makes the whole initialisation fail. A row with an empty name skips this block.
    if (config && !config->petTemplate.empty()) {
        std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
        std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
        ClipPtr petTemplate = scene ? scene->FindClip("_library." + config->petTemplate) : nullptr;
        // A found template implies that scene is not null, so the scene is not tested again here.
        ClipPtr characters = petTemplate && scene->GetRoot() ? scene->GetRoot()->FindChild("Characters") : nullptr;
        if (!characters) return false;
        ClipPtr petClip = characters->AddChildCopy(petTemplate);
        if (!petClip) return false;
        petClip->SetName(characterClip->GetName() + "Pet");
        if (!MakePet(petClip)) {
            // The copy already hangs under "Characters", so it has to be taken out again or it
            // would stay on screen without a pet behind it.
            characters->RemoveChild(petClip);
            return false;
        }
    }

    SetAnimationState(kAnimIdle, kAnimNone);
    ChainChildAnimationsRandom(characterClip);
    return true;
}

TMedvalePatient::~TMedvalePatient() {
    // The self link has already expired here, so GetSelfAsPatient gives null to whatever runs from
    // the destructor.
    DismissPet();
    LogPatientMessage(0, this, "Destroyed");
}

// ------------------------------------------------------------ accessors

TMedvalePatient::RequestPtr TMedvalePatient::GetActiveRequest() const {
    // Reads the partner's currentRequest directly and returns it even when it is null; there is no
    // fall back to the patient's own request while the partner lives.
    if (state != kPatientPartner) {
        if (PatientPtr other = partner.lock()) return other->currentRequest;
    }
    return currentRequest;
}

std::shared_ptr<TMedvale> TMedvalePatient::GetLevel() const {
    return std::dynamic_pointer_cast<TMedvale>(GetGame());
}

std::shared_ptr<TMedvalePatientConfig> TMedvalePatient::GetPatientConfig() const {
    return std::dynamic_pointer_cast<TMedvalePatientConfig>(GetConfig());
}

void TMedvalePatient::SetPickable(bool value) {
    // Without this return a caller that repeats the same value would run the state animation again
    // each time.
    if (value == pickable) return;
    pickable = value;
    PlayStateAnimation(state);
}

bool TMedvalePatient::HasLeft() const {
    if (state != kPatientLeaving && state != kPatientCured) return false;
    if (state == kPatientCured && !cureDone) return false;
    if (state == kPatientLeaving && leavingJourney) return false;
    // A patient that never raised a LaundryOut request has nothing to wait for, so null counts as
    // ended.
    return !laundryOutRequest || laundryOutRequest->IsFinished();
}

// ------------------------------------------------------- room and floor

void TMedvalePatient::AssignRoom(const RoomPtr& newRoom) {
    const ClipPtr roomClip = newRoom ? newRoom->GetClip() : nullptr;
    LogPatientMessage(0, this, "Room \"%s\" assigned", roomClip ? roomClip->GetName().c_str() : "");
    if (newRoom) SetPetHome(newRoom);
    // The old room must be fetched before the link is overwritten, as it still displays the
    // current request. Assigning the same room again skips the hiding.
    RoomPtr oldRoom = room.lock();
    if (currentRequest && oldRoom && oldRoom != newRoom) oldRoom->HideRequest(currentRequest);
    room = newRoom;
    TVisualRequest* visual = AsVisual(currentRequest);
    // A request that is hidden at this moment is not moved; when it is shown later, OnRequestShown
    // looks up the room that is assigned by then.
    if (newRoom && visual && visual->IsVisible()) newRoom->ShowRequest(currentRequest, false);
}

void TMedvalePatient::ChangeFloorHearts(int n) {
    RoomPtr own = room.lock();
    std::shared_ptr<TMedvale> level = GetLevel();
    // The floor is found through the patient's own room, so callers must run this while the room
    // link is still set.
    if (!own || !level) return;
    for (const RoomPtr& other : level->GetRoomsOnFloor(own->GetFloorNumber())) {
        std::shared_ptr<TCharacter> occupant = other ? other->GetOccupant() : nullptr;
        PatientPtr neighbour = occupant ? occupant->GetSelfAsPatient() : nullptr;
        if (!neighbour || neighbour.get() == this || !neighbour->GetPatience()) continue;
        const std::shared_ptr<TPatience>& hearts = neighbour->GetPatience();
        // The lower bound is applied last and wins, so this change alone never takes a neighbour
        // to 0 hearts. With n = -2 a count of 2 becomes 0 and is raised to 1; with n = 5 and a
        // maximum of 5, a count of 3 becomes 8 and is cut to 5.
        const int count = std::max(std::min(hearts->GetHearts() + n, hearts->GetMaxHearts()), 1);
        if (count == hearts->GetHearts()) continue;
        if (n > 0) {
            level->AddMovableEffectToTarget(1.5f, GetSelf(), neighbour, "HealingParticle");
        } else {
            PlayScreenSound(level, "SOUND_M_BRUNHILDA_SINGS");
            level->AddMovableEffectToTarget(1.5f, GetSelf(), neighbour, "BrunhildaParticle");
        }
        hearts->SetHearts(count);
    }
}

void TMedvalePatient::HideAfterCure() {
    if (const std::shared_ptr<TPatience>& hearts = GetPatience()) {
        hearts->Detach();
        hearts->SetVisible(false);
    }
    SetAnimationState(kAnimNone, kAnimNone);
}

void TMedvalePatient::PlayStateAnimation(int patientState) {
    switch (patientState) {
    case kPatientAtReception:
        if (pickable) {
            // Must be read before SetAnimationState changes the answer. The clips are started once
            // on entering the pick pose and are left alone when the pose is already active.
            const bool newlyPicked = GetAnimationState() != kAnimPick;
            SetAnimationState(kAnimPick, kAnimIdle);
            if (newlyPicked) {
                ForEachAnimatedClip(GetAnimationClip(),
                                    [](const Lark::ClipPtr& animated) { PlayClipAnimationOnce(animated, nullptr); });
            }
        } else {
            SetAnimationState(kAnimReception, kAnimIdle);
        }
        break;
    case kPatientCalledToSurgery:
        // laundryWait must therefore be set before the state animation is played, or the patient
        // is shown without the wheelchair.
        SetAnimationState(laundryWait ? kAnimWheelchair : kAnimRoom, kAnimIdle);
        break;
    case kPatientVisitorCalled:
    case kPatientInRoom:
    case kPatientWandering:
    case kPatientPartner:
        SetAnimationState(kAnimRoom, kAnimIdle);
        break;
    // Leaving sets no pose of its own, so the last one stays.
    case kPatientLeaving:
        break;
    case kPatientCured:
        SetAnimationState(kAnimJoy, kAnimIdle);
        break;
    case kPatientHealing:
    case kPatientScreaming:
        SetAnimationState(kAnimSpecial, kAnimIdle);
        break;
    case kPatientAfterHealing:
        SetAnimationState(kAnimSpecialEnd, kAnimIdle);
        break;
    default:
        SetAnimationState(kAnimNone, kAnimNone);
        break;
    }
}

std::string MoodName(int hearts) {
    switch (hearts) {
    case 0:
    case 1:
    case 2:
        return "Angry";
    case 3:
        return "Irritated";
    case 4:
    case 5:
        return "Normal";
    default:
        return "";
    }
}

TMedvalePatient::ClipPtr TMedvalePatient::FindMoodClip(const ClipPtr& animationClip, int hearts) const {
    // A negative count asks for the current hearts; without a patience object that becomes 0 and
    // so "Angry". Counts above 5 have no mood name and give the clip itself.
    if (hearts < 0) hearts = GetPatience() ? GetPatience()->GetHearts() : 0;
    const std::string mood = MoodName(hearts);
    if (!animationClip || mood.empty()) return animationClip;
    ClipPtr variant = animationClip->FindChild(mood);
    return variant ? variant : animationClip;
}

TMedvalePatient::ClipPtr TMedvalePatient::FindPlaceClip(const ClipPtr& animationClip) const {
    RoomPtr own = room.lock();
    if (!own || !animationClip) return animationClip;
    static const char* const kLayoutNames[] = {"Front",
                                               "FrontLeft",
                                               "FrontRight",
                                               "SkewLeft",
                                               "SkewRight",
                                               "SkewLeftPairLeft",
                                               "SkewLeftPairRight",
                                               "SkewRightPairLeft",
                                               "SkewRightPairRight"};
    const int layout = own->GetLayoutType();
    // Layout 2 gives "FrontRight", while 0 and values outside 1 to 8 give "Front". The bound 8 is
    // the last index of the table and must change with it.
    const char* name = layout >= 1 && layout <= 8 ? kLayoutNames[layout] : kLayoutNames[0];
    ClipPtr variant = animationClip->FindChild(name);
    return variant ? variant : animationClip;
}

void LogPatientMessage(int channel, const TCharacter* character, const char* format, ...) {
    // The owners counted are the patient's holders, as for any character.
    va_list arguments;
    // Variable arguments can't be handed on to another variadic function directly, hence the
    // started list and the V form of the logger.
    va_start(arguments, format);
    LogCharacterMessageV(channel, character, format, arguments);
    va_end(arguments);
}

// A null node counts as different, so NodesOnFloor drops it. A name shorter than the prefix
// differs too, and an empty prefix matches every node that is not null.
bool NameDiffersFromPrefix(const std::shared_ptr<Lark::TGraphNode>& node, const std::string& prefix) {
    if (!node) return true;
    return node->name.size() < prefix.size() || node->name.compare(0, prefix.size(), prefix) != 0;
}

// ------------------------------------------------------------ graph nodes

std::vector<TMedvalePatient::NodePtr> TMedvalePatient::FindLevelNodes(const std::string& id) const {
    std::shared_ptr<IGame> game = GetGame();
    std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
    std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
    // A missing scene or graph looks the same to the caller as an id without nodes; PickRandomNode
    // turns both into null.
    if (!scene || scene->GetGraphs().empty()) return {};
    return scene->GetGraphs().front().FindNodesByValue(id, scene->GetGroupMask());
}

TMedvalePatient::NodePtr TMedvalePatient::PickRandomNode(const std::vector<NodePtr>& nodes) {
    if (nodes.empty()) return nullptr;
    // The empty check above also prevents a remainder by zero. With 5 nodes a draw of 17 picks
    // index 2.
    return nodes[static_cast<size_t>(LarkRand()) % nodes.size()];
}

// A null node gives an empty prefix, with which NodesOnFloor filters by no floor at all. A name
// under 7 characters is returned whole.
std::string TMedvalePatient::FloorPrefix(const NodePtr& node) { return node ? node->name.substr(0, 7) : ""; }

std::vector<TMedvalePatient::NodePtr> TMedvalePatient::NodesOnFloor(const std::vector<NodePtr>& nodes,
                                                                    const std::string& prefix) {
    std::vector<NodePtr> result;
    for (const NodePtr& node : nodes) {
        if (!NameDiffersFromPrefix(node, prefix)) result.push_back(node);
    }
    return result;
}

// ------------------------------------------------------------- requests

float TMedvalePatient::PatienceFactorFor(const TLevelConfig* stage, bool expert) {
    // A modifier of -20 gives 1 - 0.2 = 0.8, so patience runs out a fifth sooner.
    return 1.0f + (stage ? stage->GetPatienceModifier(expert) : 0.0f) / 100.0f;
}

float TMedvalePatient::GetPatienceFactor() const {
    std::shared_ptr<IGame> game = GetGame();
    std::shared_ptr<TMedvaleConfig> config = game ? game->GetConfig() : nullptr;
    std::shared_ptr<TLevelConfig> stage = config ? config->GetCurrentLevelConfig() : nullptr;
    std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
    std::shared_ptr<TApplication> application = screen ? screen->GetApplication() : nullptr;
    return PatienceFactorFor(stage.get(), application && application->IsExpertMode());
}

float TMedvalePatient::GetBasePatience() const {
    std::shared_ptr<TMedvalePatientConfig> row = GetPatientConfig();
    return row ? row->patience : kDefaultPatience;
}

float TMedvalePatient::GetPatiencePenalty() const {
    std::shared_ptr<TMedvalePatientConfig> row = GetPatientConfig();
    return row ? row->patiencePenalty : kDefaultPatiencePenalty;
}

float TMedvalePatient::GetInitialDuration(int itemId) const {
    // The two special durations are not scaled by the patience factor.
    if (itemId == ItemId::Heal) return kHealDuration;
    if (itemId == ItemId::Visitor) return 0.0f;
    return GetBasePatience() * GetPatienceFactor();
}

// For base 60, penalty 10, 3 of 5 hearts, halved and factor 1.2: 60 - 2 * 10 = 40, halved 20,
// times 1.2 = 24 seconds. The 1 second minimum is set before halving and the factor, so the result
// can be shorter than a second.
float TMedvalePatient::ReducedPatience(float base, float penalty, int maxHearts, int hearts, bool halved,
                                       float factor, bool* tooLow) {
    float t = base - static_cast<float>(maxHearts - hearts) * penalty;
    if (tooLow) *tooLow = t <= 0.0f;
    if (t <= 0.0f) t = 1.0f;
    if (halved) t *= 0.5f;
    return t * factor;
}

float TMedvalePatient::ComputeReducedPatience(const RequestPtr& request) {
    const std::shared_ptr<TPatience>& hearts = GetPatience();
    const int maxHearts = hearts ? hearts->GetMaxHearts() : 0;
    const int count = hearts ? hearts->GetHearts() : 0;
    RoomPtr own = room.lock();
    // Either cause halves the time, and both together still halve it only once.
    const bool halved = (own && own->IsAlarmRunning()) ||
                        (state == kPatientVisitorCalled && request && request->GetExpireCount() >= 1);
    bool tooLow = false;
    const float t = ReducedPatience(GetBasePatience(), GetPatiencePenalty(), maxHearts, count, halved,
                                    GetPatienceFactor(), &tooLow);
    if (tooLow) {
        LogPatientMessage(3, this,
                          "Base patient patience is too low or patience penalty is to high. Resulting patience is "
                          "%.2f, setting to one second.",
                          GetBasePatience() - static_cast<float>(maxHearts - count) * GetPatiencePenalty());
    }
    return t;
}

TMedvalePatient::RequestPtr TMedvalePatient::CreateRequest(int itemId, float delay) {
    std::shared_ptr<IGame> game = GetGame();
    if (game && TutorialStepShown(game->GetTutorial())) delay = 0.0f;
    std::shared_ptr<TMedvaleRequest> request = CreateMedvaleRequest(game, GetSelf(), itemId, delay);
    if (!request) return nullptr;

    // The patient owns the request and the request owns its callbacks, so a shared pointer
    // captured here would form a cycle that keeps both alive.
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    auto bind = [weak](void (TMedvalePatient::*handler)(const RequestPtr&)) {
        return [weak, handler](std::shared_ptr<TRequest> fired) {
            // The locked pointer keeps the patient alive until the handler returns, even if the
            // handler causes its other owners to let go.
            if (PatientPtr patient = weak.lock()) ((*patient).*handler)(fired);
        };
    };
    request->SetOnStarted(bind(&TMedvalePatient::OnRequestStarted));
    request->SetOnShown(bind(&TMedvalePatient::OnRequestShown));
    request->SetOnHidden(bind(&TMedvalePatient::OnRequestHidden));
    request->SetOnCompleted(bind(&TMedvalePatient::OnRequestCompleted));
    request->SetOnCancelled(bind(&TMedvalePatient::OnRequestCancelled));
    request->SetOnExpired(bind(&TMedvalePatient::OnRequestExpired));
    request->SetShowOnStart(itemId != ItemId::Reception);
    request->SetHideOnFinish(true);
    request->SetDuration(GetInitialDuration(itemId));
    // Overwrites the former request without cancelling it. A caller that still needs that one must
    // save it first, as RaiseLaundryRequest does, and a following SetCurrentRequest with the new
    // request finds nothing to cancel.
    currentRequest = request;
    return request;
}

void TMedvalePatient::SetCurrentRequest(const RequestPtr& request) {
    // Cancelling leads to OnRequestCancelled, which raises the next pending request while the
    // patient is in its room unless requeueGuard is set.
    if (currentRequest && currentRequest != request && !currentRequest->IsFinished()) currentRequest->Cancel();
    currentRequest = request;
    std::shared_ptr<IGame> game = GetGame();
    if (game && request && GetClip()) game->RegisterRequest(GetClip()->GetName(), request);
}

void TMedvalePatient::RaiseNextRequest() {
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    for (;;) {
        if (requeueGuard) return;
        if (pendingRequests.empty()) {
            // Hearts are read when the timer fires, so a change during the delay still decides
            // between cured and leaving.
            CallLater(kEndOfVisitDelay, [weak] {
                PatientPtr patient = weak.lock();
                if (!patient) return;
                const std::shared_ptr<TPatience>& hearts = patient->GetPatience();
                patient->SetState(hearts && hearts->GetHearts() >= 1 ? kPatientCured : kPatientLeaving);
            });
            return;
        }
        // A copy, because pop_front destroys the entry that a reference would point to.
        const TRequestConfig record = pendingRequests.front();
        pendingRequests.pop_front();
        const float draw = RandomFraction();
        // An entry with probability 0.4 is dropped on a draw of 0.7 and the loop tries the next
        // one. Dropped entries do not come back, so the queue may run empty here and end the visit
        // on the next pass.
        if (record.probability < draw) continue;

        float delay = record.startDelay;
        if (record.itemId == ItemId::Surgery) {
            // The call starts before the request exists; the empty arguments make it find its own
            // staff.
            CallToSurgery(nullptr, nullptr);
            delay = 0.0f;
        } else if (record.itemId == ItemId::Visitor) {
            if (!CallVisitor(nullptr)) {
                // Back to the front, so the requests behind it keep their order and wait as well.
                pendingRequests.push_front(record);
                CallLater(kVisitorRetryDelay, [weak] {
                    if (PatientPtr patient = weak.lock()) patient->RaiseNextRequest();
                });
                return;
            }
            delay = 0.0f;
        }
        RaiseRequest(record.itemId, delay);
        return;
    }
}

void TMedvalePatient::OnRequestStarted(const RequestPtr& request) {
    RoomPtr own = room.lock();
    // The special requests take the patient out of its room place onto one
    // of the room's door nodes.
    auto leavePlace = [this](int newState, int animation) {
        // The pose is set after SetState so that it has the last word: wandering would otherwise
        // use the room pose from PlayStateAnimation, not Idle. The room link must outlast
        // ExitRoom, since PickRoomPlaceNode needs it.
        SetState(newState);
        ExitRoom(GetSelf(), nullptr);
        SetAnimationState(animation, kAnimIdle);
        if (NodePtr node = PickRoomPlaceNode()) PlaceAtPoint(Lark::LarkVector2{node->x, node->y});
    };
    switch (ItemIdOf(request)) {
    case ItemId::Bucket:
        if (own) own->ShowWaterSplash();
        break;
    case ItemId::Adhd:
        // Only a patient in its room place can leave it; one held by the pointer stays under the
        // player's control.
        if (state == kPatientInRoom && !heldByPointer) leavePlace(kPatientWandering, kAnimIdle);
        break;
    case ItemId::Heal:
        if (state == kPatientInRoom) leavePlace(kPatientHealing, kAnimSpecial);
        break;
    case ItemId::Scream:
        if (state == kPatientInRoom) {
            leavePlace(kPatientScreaming, kAnimSpecial);
            if (own) own->StartAlarm();
        }
        break;
    case ItemId::IceCream:
        // A running alarm halves the time limits that ComputeReducedPatience sets after later
        // expiries.
        if (own) own->StartAlarm();
        break;
    case ItemId::Pet: {
        std::shared_ptr<TMedvalePatientConfig> row = GetPatientConfig();
        if (own && row && row->allergic) own->StartAlarm();
        break;
    }
    default:
        break;
    }
}

void TMedvalePatient::ReenterRoomAndGoOn() {
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    EnterRoom(nullptr, [weak] {
        PatientPtr patient = weak.lock();
        if (!patient) return;
        // The state must be kPatientInRoom before the next request starts, because
        // OnRequestStarted takes the patient out of its place only from that state.
        RunBoth([patient] { patient->SetState(kPatientInRoom); }, [patient] { patient->RaiseNextRequest(); });
    });
}

void TMedvalePatient::OnRequestExpired(const RequestPtr& request) {
    if (!request) return;
    RoomPtr own = room.lock();
    const std::shared_ptr<TPatience>& hearts = GetPatience();
    // The first expiry of a visitor's request costs no heart. It buys one full base period,
    // without the patience factor, and extraTime lets later expiries count.
    if (state == kPatientVisitorCalled && request->GetExpireCount() == 1) {
        extraTime = true;
        request->Restart();
        request->SetDuration(GetBasePatience());
        return;
    }
    if (state == kPatientHealing) {
        // The healing time is over without the request being served, so the same request runs on
        // with a normal time limit and now has to be served by the player.
        if (own) own->ShowProgressBar(false);
        request->Restart();
        request->SetDuration(GetBasePatience());
        SetRequestVisible(request, true);
        if (own) {
            own->StartAlarm();
            // Needed because OnRequestShown leaves Heal requests off the room's display.
            own->ShowRequest(request, false);
        }
        SetState(kPatientAfterHealing);
        SetAnimationState(kAnimSpecialEnd, kAnimIdle);
        return;
    }
    if (state == kPatientAfterHealing || state == kPatientScreaming) {
        // Comes before the return to the room, while state still tells a scream from an unserved
        // healing.
        if (state == kPatientScreaming) ChangeFloorHearts(-2);
        request->Restart();
        // The state is not kPatientInRoom here, so the Cancelled handler raises nothing;
        // ReenterRoomAndGoOn does that once the patient is back.
        request->Cancel();
        // An unserved healing leaves exactly one heart, whatever the count was.
        if (state == kPatientAfterHealing && hearts) hearts->SetHearts(1);
        ReenterRoomAndGoOn();
        return;
    }

    // The patience rule.
    request->Restart();
    std::shared_ptr<IGame> game = GetGame();
    std::shared_ptr<TTutorial> tutorial = game ? game->GetTutorial() : nullptr;
    // Lists when waiting is held against the patient: not during transport, not in a surgery call
    // beyond the laundry wait, and not while wandering, unless a tutorial step is shown. When none
    // applies the request has merely been restarted.
    const bool counts = state == kPatientInRoom || (state == kPatientAtReception && !transported) ||
                        (state == kPatientCalledToSurgery && laundryWait) ||
                        (state == kPatientVisitorCalled && request->GetExpireCount() > 1 && extraTime) ||
                        TutorialStepShown(tutorial);
    if (!counts) return;
    // A current tutorial step spares the heart even while it is hidden.
    if (hearts && !(tutorial && tutorial->HasCurrentStep())) hearts->SetHearts(hearts->GetHearts() - 1);
    if (!hearts || hearts->GetHearts() <= 0) {
        SetState(kPatientLeaving);
        return;
    }
    // Computed after the heart is lost, so the new limit reflects it: with base 60, penalty 10 and
    // a drop from 5 to 4 of 5 hearts it is 50 seconds before halving and the factor.
    request->SetDuration(ComputeReducedPatience(request));
    // Replayed because the lower count may select another mood variant.
    PlayStateAnimation(state);
}

void TMedvalePatient::OnRequestCompleted(const RequestPtr& request) {
    const int itemId = ItemIdOf(request);
    if (itemId == ItemId::Heal) {
        PlayScreenSound(GetGame(), "SOUND_M_UFO_HEALS");
        // Enough to fill a neighbour up from any count when the maximum is 5, as ChangeFloorHearts
        // cuts at the maximum.
        ChangeFloorHearts(5);
        ReenterRoomAndGoOn();
        return;
    }
    if (itemId == ItemId::Scream) {
        ReenterRoomAndGoOn();
        return;
    }
    // Heal and Scream returned above without a heart for the patient itself, and a request
    // finished at the reception or while leaving earns none either.
    if (state != kPatientLeaving && state != kPatientAtReception) {
        if (const std::shared_ptr<TPatience>& hearts = GetPatience()) hearts->SetHearts(hearts->GetHearts() + 1);
        PlayStateAnimation(state);
    }
    // In the other states the journey under way or the return from wandering decides when to go
    // on, so raising here would start a second request too early.
    if (state == kPatientInRoom) RaiseNextRequest();
}

void TMedvalePatient::OnRequestCancelled(const RequestPtr& request) {
    // A Pet request that ends unserved sends the visiting pet home, as
    // serving it does.
    if (ItemIdOf(request) == ItemId::Pet) SendVisitingPetHome(room.lock());
    // RaiseNextRequest itself checks requeueGuard, so a request cancelled in order to be replaced
    // brings up nothing extra.
    if (state == kPatientInRoom) RaiseNextRequest();
}

void TMedvalePatient::OnRequestShown(const RequestPtr& request) {
    RoomPtr own = room.lock();
    const int itemId = ItemIdOf(request);
    // A Heal request stays off the display while the healing runs; OnRequestExpired puts it there
    // afterwards.
    if (own && itemId != ItemId::Heal) own->ShowRequest(request, itemId == ItemId::Visitor);
}

void TMedvalePatient::OnRequestHidden(const RequestPtr& request) {
    if (RoomPtr own = room.lock()) own->HideRequest(request);
}

// The completion handlers run before next. Next runs even without a request, since otherwise the
// journey's chain of steps would stop here.
void TMedvalePatient::CompleteRequest(Step next) {
    if (currentRequest) currentRequest->Complete();
    if (next) next();
}

void TMedvalePatient::CompleteRequestOfItem(int itemId, Step next) {
    // A different current request is left untouched, and the chain still goes on.
    if (currentRequest && ItemIdOf(currentRequest) == itemId) currentRequest->Complete();
    if (next) next();
}

void TMedvalePatient::FinishRequestEffects() {
    if (pendingCompletion) {
        // Taken out and cleared before the call, so a completion that sets a new one or comes back
        // here is not run twice or overwritten. The explicit null is needed because a moved-from
        // function has no guaranteed value.
        Step completion = std::move(pendingCompletion);
        pendingCompletion = nullptr;
        completion();
    }
    if (ItemIdOf(currentRequest) == ItemId::Visitor) SetRequestVisible(currentRequest, false);
    extraTime = false;
    PlayScreenSound(GetGame(), "SOUND_M_REQUEST_DONE");
}

void TMedvalePatient::StartVisitTimer(float duration, Step next) {
    // A Visitor request is created with duration 0, and this is where it gets its limit.
    if (currentRequest) currentRequest->SetDuration(duration);
    if (RoomPtr own = room.lock()) own->ShowProgressBar(true);
    if (next) next();
}

void TMedvalePatient::RaiseLaundryRequest() {
    // Has to come before CreateRequest, which overwrites currentRequest.
    heldRequest = currentRequest;
    SetRequestVisible(heldRequest, false);
    RequestPtr laundry = CreateRequest(ItemId::Laundry, -1.0f);
    if (!laundry) return;
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    RequestPtr held = heldRequest;
    // Replaces the handler bound by CreateRequest, so collecting the laundry gives no heart and
    // raises no pending request. The held request is captured so that only this one is restored.
    laundry->SetOnCompleted([weak, held](std::shared_ptr<TRequest>) {
        if (PatientPtr patient = weak.lock()) patient->RestoreHeldRequest(held);
    });
    SetCurrentRequest(laundry);
}

void TMedvalePatient::RestoreHeldRequest(const RequestPtr& request) {
    laundryWait = false;
    // The wait ends in any case, but a request that is no longer the held one must not replace the
    // current one.
    if (!request || heldRequest != request) return;
    SetRequestVisible(request, true);
    // The parameter is a reference, so callers pass a pointer of their own, as the Laundry
    // callback does; heldRequest itself would be emptied by this line.
    heldRequest.reset();
    // Registered again: the level had dropped it for the Laundry request
    // under the same key, so it stood still meanwhile and now runs on.
    SetCurrentRequest(request);
}

void TMedvalePatient::WaitForLaundry(Step next) {
    if (ItemIdOf(currentRequest) != ItemId::Laundry) {
        if (next) next();
        return;
    }
    laundryWait = true;
    // The handler set by RaiseLaundryRequest must be kept and called along with next, or the held
    // request would never be restored.
    TRequest::Callback previous = currentRequest->GetOnCompleted();
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    currentRequest->SetOnCompleted([previous, next, weak](std::shared_ptr<TRequest> completed) {
        RunAll([&] { if (previous) previous(completed); }, next,
               [weak] {
                   if (PatientPtr patient = weak.lock()) patient->ClearLaundryWait();
               });
    });
}

void TMedvalePatient::RaiseLaundryOutRequest() {
    RequestPtr request = CreateRequest(ItemId::LaundryOut, -1.0f);
    if (!request) return;
    request->SetDuration(0.0f);
    std::weak_ptr<TMedvalePatient> weak = GetSelfAsPatient();
    // Takes the place of OnRequestCompleted, so this last request neither adds a heart nor raises
    // another.
    request->SetOnCompleted([weak](std::shared_ptr<TRequest>) {
        if (PatientPtr patient = weak.lock()) patient->LeaveRoom();
    });
    RoomPtr own = room.lock();
    if (own && own->HasWaterSplash()) own->RemoveWaterSplash();
    // Kept apart from currentRequest, which LeaveRoom forgets, so that HasLeft can still see
    // whether this request has ended.
    laundryOutRequest = request;
    SetCurrentRequest(request);
}
