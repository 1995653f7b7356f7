/*
 * Shows the animation child that fits a character's state and direction, moves its clip along a
 * path of graph nodes and answers mouse hit tests. WalkTo finds the path and Update advances along
 * it; the front entry is the node last left, the second the one approached. Before an elevator
 * shaft Update queues a pickup call and waits, UseElevator boards, LeaveElevator sets the
 * character on the node after the shaft, and Update takes over again. A ticket number copied into
 * queued elevator calls lets calls from an abandoned ride be ignored. Init must run first, because
 * those calls use the weak self link it stores.
 */
#include "game/characters/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonWidgetHitMask.h"
#include "game/app/ClipHelpers.h"
#include "game/app/ConfigRows.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Elevator.h"
#include "game/world/RoomBase.h"

const char* const AnimationClipPrefix = "Anim";

namespace {

// Indexed by the EAnimationState value, so the order must match the enum. The texts are also parts
// of clip names: changing one makes FindAnimation look for a different child clip.
const char* const kStateNames[] = {"None",      "Idle",    "Walk",      "Deny",  "Clean", "Hit",  "Reception",
                                   "Pick",      "Joy",     "Sorrow",    "Wheelchair", "Room", "GoOut", "Special",
                                   "SpecialEnd", "Ring",   "Wash",      "GetOut", "Bad"};

// The limit on |y / x| above which a direction also gets an up or down bit.
constexpr float kSlopeThreshold = 0.1919f;
// A floor for the walking speed. GetSpeed gives 0 without a configuration row, and Update divides
// by the speed.
constexpr float kLeastSpeed = 1.0f;

const char kShaftPrefix[] = "ElevatorShaft";
// The length of the prefix without its terminating zero; it must change together with the text,
// and with the digit positions 13 and 20 used further down.
constexpr size_t kShaftPrefixLength = 13;

Lark::LarkVector2 NodePosition(const TCharacter::NodePtr& node) { return {node->x, node->y}; }

}  // namespace

// The range check keeps an unknown code from reading past the table; FindAnimation takes the empty
// result as "no clip".
std::string AnimationStateName(int state) {
    if (state < 0 || state >= static_cast<int>(std::size(kStateNames))) return {};
    return kStateNames[state];
}

std::string DirectionName(int direction) {
    switch (direction) {
        case kDirRight: return "Right";
        case kDirLeft: return "Left";
        case kDirUp: return "Up";
        case kDirUpRight: return "UpRight";
        case kDirUpLeft: return "UpLeft";
        case kDirDown: return "Down";
        case kDirDownRight: return "DownRight";
        case kDirDownLeft: return "DownLeft";
        default: return {};
    }
}

TCharacter::~TCharacter() = default;

// ------------------------------------------------------------ plain getters

std::shared_ptr<IGame> TCharacter::GetGame() const { return owner.lock(); }
TCharacter::ClipPtr TCharacter::GetClip() const { return clip; }
int TCharacter::GetAnimationState() const { return animationState; }
int TCharacter::GetPreviousAnimationState() const { return previousAnimationState; }
int TCharacter::GetDirection() const { return direction; }
int TCharacter::GetPreviousDirection() const { return previousDirection; }
TCharacter::ClipPtr TCharacter::GetAnimationClip() { return MapAnimationClip(currentAnimationClip); }
bool TCharacter::IsHeld() const { return held; }
bool TCharacter::IsWalking() const { return walking; }
void TCharacter::SetNodeCallback(NodeCallback callback) { nodeCallback = std::move(callback); }
TCharacter::NodeCallback TCharacter::GetNodeCallback() const { return nodeCallback; }
bool TCharacter::IsUsingElevator() const { return usingElevator; }
bool TCharacter::IsInElevator() const { return inElevator; }
int TCharacter::GetColor() const { return colorIndex; }
int TCharacter::GetKindCode() const { return 0; }

float TCharacter::GetSpeed() const {
    std::shared_ptr<TCharacterConfig> row = configuration.lock();
    return row ? row->GetSpeed() : 0.0f;
}

// ---------------------------------------------------------- initialisation

bool TCharacter::Init(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& game,
                      const ClipPtr& characterClip, const std::shared_ptr<TCharacterConfig>& row) {
    // Both links are needed later: the queued callbacks reach the character through self, and the
    // animations are children of the clip. The game link may be empty and is not checked.
    if (!selfLink || !characterClip) return false;
    self = selfLink;
    owner = game;
    clip = characterClip;
    configuration = row;
    animationState = previousAnimationState = kAnimNone;
    direction = previousDirection = kDirRight;
    walking = false;
    held = false;
    arrivalCallback = nullptr;
    usingElevator = false;
    inElevator = false;
    reserved = false;
    hitWidth = hitHeight = 0.0f;
    rectHitTest = false;
    for (const ClipPtr& child : clip->GetChildren()) {
        if (!child) continue;
        const std::string& name = child->GetName();
        // Children are filed under their full name, prefix included, which is the key
        // FindAnimation builds. Of two children with the same name the later one replaces the
        // earlier.
        if (name.compare(0, 4, AnimationClipPrefix) == 0 && name.size() >= 4) animations[name] = child;
    }
    ChainChildAnimationsRandom(clip);
    return true;
}

// --------------------------------------------------------------- animation

TCharacter::ClipPtr TCharacter::FindAnimation(int state, int dir) {
    // Tries the most exact name first. For Walk with direction 9 (down and right) the order is
    // AnimWalkDownRight, AnimWalkRight, AnimWalkDown, AnimWalk. The horizontal part comes before
    // the vertical one, so a character with only left and right clips still faces the right way on
    // a slope.
    const std::string stateName = AnimationStateName(state);
    if (state == kAnimNone || stateName.empty()) return nullptr;
    const std::string base = AnimationClipPrefix + stateName;
    auto lookUp = [this](const std::string& key) -> ClipPtr {
        auto found = animations.find(key);
        return found == animations.end() ? nullptr : found->second;
    };
    if (ClipPtr found = lookUp(base + DirectionName(dir))) return found;
    // Clears the up and down bits: 9 becomes 1. A purely vertical direction leaves 0, and the step
    // is skipped.
    const int horizontal = dir & ~(kDirUp | kDirDown);
    if (horizontal != 0) {
        if (ClipPtr found = lookUp(base + DirectionName(horizontal))) return found;
    }
    // Values above 3 carry an up or down bit. Clearing the right and left bits turns 9 into 8.
    if (dir > 3) {
        if (ClipPtr found = lookUp(base + DirectionName(dir & ~(kDirRight | kDirLeft)))) return found;
    }
    return lookUp(base);
}

bool TCharacter::PlayAnimation(int state, int dir) {
    // Everything is hidden before the search, so at most one animation shows afterwards. When the
    // search fails the character shows none, unless the caller then plays a fallback.
    for (const auto& [name, animation] : animations) HideAnimationClip(animation);
    if (state == kAnimNone) {
        currentAnimationClip.reset();
        return true;
    }
    currentAnimationClip = FindAnimation(state, dir);
    if (!currentAnimationClip) return false;
    ShowAnimationClip(currentAnimationClip);
    return true;
}

bool TCharacter::PlayAnimationWithFallback(int state, int dir, int fallbackState) {
    if (PlayAnimation(state, dir)) return true;
    // State 0 as fallback means that there is none. Without this test PlayAnimation would accept
    // state 0 and report success although the wanted clip is missing.
    if (fallbackState == kAnimNone) return false;
    return PlayAnimation(fallbackState, dir);
}

bool TCharacter::PlayAnimationState(int state, int fallbackState) {
    return PlayAnimationWithFallback(state, GetDirection(), fallbackState);
}

bool TCharacter::StopAnimation() { return PlayAnimationState(kAnimNone, kAnimNone); }

void TCharacter::ShowAnimationClip(const ClipPtr& animation) {
    if (animation) animation->SetVisible(true);
}

void TCharacter::HideAnimationClip(const ClipPtr& animation) {
    if (animation) animation->SetVisible(false);
}

TCharacter::ClipPtr TCharacter::MapAnimationClip(const ClipPtr& animation) { return animation; }

void TCharacter::OnAnimationChanged() {}

void TCharacter::SetAnimation(int state, int dir, int fallbackState) {
    // Both changes are noted before the fields are overwritten, since the hook at the end depends
    // on them. The previous values move only on a real change: after Idle, Walk, Walk the previous
    // state is still Idle. The stored state is the requested one even when the fallback's clip is
    // shown.
    const bool stateChanged = state != animationState;
    const bool directionChanged = dir != direction;
    if (stateChanged) {
        previousAnimationState = animationState;
        animationState = state;
    }
    if (directionChanged) {
        previousDirection = direction;
        direction = dir;
    }
    PlayAnimationWithFallback(state, dir, fallbackState);
    if (stateChanged || directionChanged) OnAnimationChanged();
}

void TCharacter::SetAnimationState(int state, int fallbackState) {
    const bool changed = state != animationState;
    if (changed) {
        previousAnimationState = animationState;
        animationState = state;
    }
    PlayAnimationState(state, fallbackState);
    // The hook runs last, so an override already sees the new state and the new animation clip.
    if (changed) OnAnimationChanged();
}

void TCharacter::SetDirection(int dir) {
    const bool changed = dir != direction;
    if (changed) {
        previousDirection = direction;
        direction = dir;
    }
    PlayAnimationWithFallback(GetAnimationState(), dir, kAnimNone);
    if (changed) OnAnimationChanged();
}

int TCharacter::DirectionFromVector(const Lark::LarkVector2& vector) {
    Lark::LarkVector2 unit = vector;
    unit.Normalize();
    // After Normalize a vector with a direction has a length of about 1, so 0.5 separates it from
    // one without a direction.
    if (unit.Length() < 0.5f) return kDirRight;
    // The horizontal bit is set even for a vertical vector, so the result is never plain up or
    // down: (0, -5) gives 1 | 4 = 5, up and right. (100, 19) has a slope of 0.19 and stays right,
    // while (100, 20) with 0.2 becomes 9, down and right.
    int result = unit.x < 0.0f ? kDirLeft : kDirRight;
    // A vertical vector divides by zero: an infinite slope.
    if (unit.y != 0.0f && std::fabs(unit.y / unit.x) > kSlopeThreshold) result |= unit.y < 0.0f ? kDirUp : kDirDown;
    return result;
}

void TCharacter::SetColor(int index) {
    colorIndex = index;
    SetClipTreeTint(clip, ColorFromIndex(index));
}

// ------------------------------------------------------------------ actions

void TCharacter::PlayAction(int finalState, std::function<void()> callback) {
    // A callback still pending is run before the new one is stored, so the code waiting for the
    // earlier action can go on. The earlier action's final state is not set here.
    if (actionCallback) {
        std::function<void()> earlier = std::move(actionCallback);
        actionCallback = nullptr;
        earlier();
    }
    actionCallback = std::move(callback);
    // The completion holds the character by weak link: a running animation does not keep it alive,
    // and one that ends after the character is gone does nothing.
    std::weak_ptr<TCharacter> weak = self;
    PlayClipAnimationOnce(GetAnimationClip(), [weak, finalState] {
        if (std::shared_ptr<TCharacter> character = weak.lock()) character->FinishAction(finalState);
    });
}

void TCharacter::FinishAction(int state) {
    // The final state is set before the callback runs, so a state chosen by the callback is not
    // overwritten.
    if (state != kAnimNone) SetAnimationState(state, kAnimNone);
    if (actionCallback) {
        // The field is emptied before the call because the callback may start another action,
        // whose own callback must survive. The explicit nullptr is needed, since a moved-from
        // std::function has no guaranteed content.
        std::function<void()> callback = std::move(actionCallback);
        actionCallback = nullptr;
        callback();
    }
}

// ------------------------------------------------------------------ hit map

bool TCharacter::CreateHitMap(const ClipPtr& part) { return BuildHitMap({part}); }

bool TCharacter::BuildHitMap(const std::vector<ClipPtr>& clips) {
    // Offsets are taken against the character clip's present position, so the map stays valid when
    // the character moves as a whole, but not when a part shifts within it.
    const Lark::LarkVector2 origin = clip ? clip->GetWorldPosition() : Lark::LarkVector2{};
    bool added = false;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    for (const ClipPtr& part : clips) {
        auto entry = std::make_shared<THitMap>();
        entry->clip = part;
        entry->mask = CreateClipHitMask(part);
        // A clip without a mask adds no part, yet the others are still taken.
        if (!entry->mask) continue;
        const Lark::LarkVector2 at = part->GetWorldPosition();
        entry->offsetX = at.x - origin.x;
        entry->offsetY = at.y - origin.y;
        entry->width = static_cast<int>(entry->mask->GetDisplayWidth());
        entry->height = static_cast<int>(entry->mask->GetDisplayHeight());
        // The mask is built even for rectangle tests, because the part's size is read from it;
        // only then can it be dropped.
        if (rectHitTest) entry->mask.reset();
        const float partRight = entry->offsetX + static_cast<float>(entry->width);
        const float partBottom = entry->offsetY + static_cast<float>(entry->height);
        if (!added) {
            left = entry->offsetX;
            top = entry->offsetY;
            right = partRight;
            bottom = partBottom;
        } else {
            left = std::min(left, entry->offsetX);
            top = std::min(top, entry->offsetY);
            right = std::max(right, partRight);
            bottom = std::max(bottom, partBottom);
        }
        added = true;
        hitMap.push_back(std::move(entry));
    }
    // The size covers the parts added by this call alone, while the parts themselves are appended
    // to those already present. The return value likewise counts earlier parts, so call
    // ClearHitMap first for a fresh map.
    if (added) {
        hitWidth = right - left;
        hitHeight = bottom - top;
    }
    return !hitMap.empty();
}

void TCharacter::ClearHitMap() {
    hitMap.clear();
    hitWidth = hitHeight = 0.0f;
}

void TCharacter::SetRectHitTest(bool rectangles) {
    if (rectangles == rectHitTest) return;
    if (rectangles) {
        for (const auto& part : hitMap) part->mask.reset();
    } else {
        // The masks were dropped when rectangle mode began, so the parts are built again from
        // their clips. The clips are gathered before the map is cleared, and the flag goes down
        // before BuildHitMap, which would otherwise drop the new masks at once.
        std::vector<ClipPtr> clips;
        for (const auto& part : hitMap) clips.push_back(part->clip);
        ClearHitMap();
        rectHitTest = false;
        BuildHitMap(clips);
    }
    rectHitTest = rectangles;
}

std::shared_ptr<THitMap> TCharacter::FindHitPart(int x, int y) {
    for (const auto& part : hitMap) {
        // A part's position is the middle of its bottom edge, so half the width and the full
        // height are added to get picture coordinates. For a part 40 wide and 100 high at offset
        // (0, 0), the point (0, -1) becomes (20, 99) and lies inside; (0, 0) becomes (20, 100),
        // just below the rectangle.
        const float u = (static_cast<float>(x) - part->offsetX) + static_cast<float>(part->width / 2);
        const float v = (static_cast<float>(y) - part->offsetY) + static_cast<float>(part->height);
        bool hit = false;
        if (rectHitTest) {
            hit = u >= 0.0f && u < static_cast<float>(part->width) && v >= 0.0f && v < static_cast<float>(part->height);
        } else {
            hit = part->mask && part->mask->HitTest(u, v);
        }
        // The first part in build order wins where parts overlap.
        if (hit) return part;
    }
    return nullptr;
}

bool TCharacter::HitTestLocal(int x, int y) { return FindHitPart(x, y) != nullptr; }

bool TCharacter::HitTest(int x, int y) {
    if (!clip) return false;
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    return HitTestLocal(x - static_cast<int>(at.x), y - static_cast<int>(at.y));
}

// ------------------------------------------------------------- shaft nodes

bool TCharacter::IsElevatorShaftNode(const NodePtr& node) {
    return node && node->name.compare(0, kShaftPrefixLength, kShaftPrefix) == 0;
}

int TCharacter::GetShaftElevator(const NodePtr& node) {
    int number = -1;
    // The numbers sit at fixed places: in a name like ElevatorShaft02Floor03 the digits at 13 give
    // elevator 2 and those at 20 give floor 3. The five characters between them are not checked.
    if (!node || !ParseTwoDigits(node->name, 13, number)) return -1;
    return number;
}

int TCharacter::GetShaftFloor(const NodePtr& node) {
    int number = -1;
    if (!node || !ParseTwoDigits(node->name, 20, number)) return -1;
    return number;
}

// ----------------------------------------------------------------- walking

void TCharacter::ReportWalkProblem(const char* format, ...) const {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts a longer text to the buffer and still ends it with a zero.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    const std::string level = GetLevelName(owner.lock());
    const std::string name = clip ? clip->GetName() : std::string("<unnamed>");
    Lark::ReportDataProblem("%s: character %s: %s", level.c_str(), name.c_str(), message);
}

void TCharacter::RunArrivalCallback() {
    if (!arrivalCallback) return;
    // Moved out and cleared first, so that a callback which calls WalkTo can store a new arrival
    // callback without losing it when this one returns.
    std::function<void()> callback = std::move(arrivalCallback);
    arrivalCallback = nullptr;
    callback();
}

TCharacter::NodePtr TCharacter::GetCurrentNode() const {
    // The second path entry is the node ahead; currentNode is not updated as nodes are passed and
    // still names an earlier one during a walk.
    if (walking && path.size() >= 2) return path[1];
    return currentNode;
}

bool TCharacter::WalkTo(const NodePtr& target, std::function<void()> callback) {
    if (walking) {
        // The path search below starts at currentNode, so it is first brought up to the node being
        // approached.
        currentNode = GetCurrentNode();
        arrivalCallback = nullptr;
    }
    if (target == currentNode) {
        if (callback) callback();
        return true;
    }
    Lark::TGraphNodeList found;
    std::shared_ptr<Lark::Scene> scene = clip ? clip->GetScene() : nullptr;
    std::shared_ptr<Lark::Scene> gameScene = GetGameScene(owner.lock());
    if (scene && gameScene && !scene->GetGraphs().empty()) {
        found = scene->GetGraphs().front().GetPath(currentNode, target, gameScene->GetGroupMask());
    }
    if (found.empty()) return false;
    path.assign(found.begin(), found.end());
    arrivalCallback = std::move(callback);
    walking = true;
    held = false;
    // The walk is accepted all the same; the problem is only reported, because Update does not
    // move a clip on from a shaft node.
    if (IsElevatorShaftNode(path.front()) && !usingElevator && !inElevator) {
        ReportWalkProblem("walk to %s starts on the elevator shaft node %s and cannot go on", target->name.c_str(),
                          path.front()->name.c_str());
    }
    return true;
}

void TCharacter::EndWalkAt(const NodePtr& node) {
    // Only Walk and an unset state turn into Idle; another animation, such as Hit, goes on
    // showing.
    if (animationState == kAnimWalk || animationState == kAnimNone) SetAnimationState(kAnimIdle, kAnimNone);
    currentNode = node;
    // The walk is fully closed before the callback runs. If the callback starts a new walk,
    // clearing the path or the flag afterwards would destroy it.
    path.clear();
    walking = false;
    RunArrivalCallback();
}

void TCharacter::Update(float seconds) {
    // Without a current node the character stays where PlaceAt has put it.
    if (animationState == kAnimNone || !currentNode) return;
    if (!walking) {
        // A standing character is put back on its node on each update, so moving its clip directly
        // does not last; use the Place methods instead.
        if (clip) clip->SetWorldPosition(currentNode->x, currentNode->y);
        return;
    }
    // During the wait and the ride the elevator's callbacks carry the walk on; the path must stay
    // untouched until LeaveElevator clears the flag.
    if (usingElevator || inElevator) return;
    // No time means that the loop is not entered, so a held walk does not even end when its path
    // is used up.
    float time = held ? 0.0f : seconds;
    const float speed = std::max(GetSpeed(), kLeastSpeed);
    while (time > 0.0f) {
        if (path.size() < 2) {
            SetAnimationState(kAnimIdle, kAnimNone);
            currentNode = path.empty() ? nullptr : path.front();
            path.clear();
            walking = false;
            RunArrivalCallback();
            return;
        }
        const NodePtr a = path[0];
        const NodePtr b = path[1];
        const bool aShaft = IsElevatorShaftNode(a);
        const bool bShaft = IsElevatorShaftNode(b);
        const Lark::LarkVector2 from = NodePosition(a);
        const Lark::LarkVector2 to = NodePosition(b);
        const Lark::LarkVector2 at = clip ? clip->GetWorldPosition() : from;
        // Progress is not stored but measured from the clip's distance to a. With speed 100, 0.1 s
        // and nodes 50 apart, a clip 30 from a moves to 40; one at 45 would come to 55, counts as
        // arrived and is cut to 50, exactly on b.
        float walked = (at - from).Length() + speed * time;
        const float length = (to - from).Length();
        Lark::LarkVector2 unit = to - from;
        unit.Normalize();
        const bool reached = walked >= length;
        if (reached) {
            time = (length - walked) / speed;
            walked = length;
        } else {
            time = 0.0f;
        }
        // Asked before the path moves on, so GetCurrentNode still gives b during the call. On a
        // refusal the clip is first set on b, then the walk ends there and its arrival callback
        // runs.
        if (reached && nodeCallback) {
            const NodePtr next = path.size() >= 3 ? path[2] : nullptr;
            if (!nodeCallback(self.lock(), a, b, next)) {
                if (clip) {
                    const Lark::LarkVector2 end = from + unit * walked;
                    clip->SetWorldPosition(end.x, end.y);
                }
                EndWalkAt(b);
                return;
            }
        }
        if (!aShaft && !bShaft) {
            // A held character does not enter this loop, so held can be set here only by the node
            // callback just run; its Idle animation is then kept while the clip still reaches b.
            if (!held) SetAnimation(kAnimWalk, DirectionFromVector(unit), kAnimNone);
            if (clip) {
                const Lark::LarkVector2 end = from + unit * walked;
                clip->SetWorldPosition(end.x, end.y);
            }
            if (reached) path.pop_front();
        } else if (!aShaft && bShaft) {
            if (!usingElevator) {
                const int number = GetShaftElevator(b);
                const int entryFloor = GetShaftFloor(b);
                while (path.size() >= 2 && IsElevatorShaftNode(path[1])) path.pop_front();
                // The loop drops a and the shaft nodes except the last: a, s1, s2, s3, c becomes
                // s3, c. The ride therefore goes straight to the floor of s3, and floors between
                // are no stops of their own.
                const NodePtr exitShaft = path.front();
                const int destinationFloor = GetShaftFloor(exitShaft);
                // Set before the call is queued, because UseElevator ignores a pickup for a
                // character that is not waiting.
                usingElevator = true;
                SetAnimationState(kAnimIdle, kAnimNone);
                if (!CallElevator(number, entryFloor, destinationFloor, b)) {
                    usingElevator = false;
                    ++elevatorTicket;
                    // The path no longer holds a, but the local pointer does, so the walk can end
                    // on the node in front of the shaft.
                    EndWalkAt(a);
                    return;
                }
            }
            return;
        } else {
            // Not reached in a normal ride: UseElevator removes the last shaft node from the path
            // before Update resumes.
            return;
        }
    }
}

bool TCharacter::CallElevator(int number, int entryFloor, int destinationFloor, const NodePtr& shaftNode) {
    const std::string nodeName = shaftNode ? shaftNode->name : std::string();
    // A number of -1 comes from a shaft name without the expected digits. All checks come before
    // QueuePickup, so a false result means that nothing was queued.
    if (number < 0 || entryFloor < 0 || destinationFloor < 0) {
        ReportWalkProblem("elevator shaft node %s does not name an elevator and a floor in two digits each; the "
                          "walk ends",
                          nodeName.c_str());
        return false;
    }
    std::shared_ptr<IGame> game = owner.lock();
    std::shared_ptr<TElevator> lift = game ? game->GetElevator(number) : nullptr;
    if (!lift) {
        ReportWalkProblem("elevator shaft node %s names elevator %d, which the level does not have; the walk ends",
                          nodeName.c_str(), number);
        return false;
    }
    // Both floors are tested now, so that nobody boards an elevator that cannot take them to their
    // exit.
    for (int floor : {entryFloor, destinationFloor}) {
        if (lift->FindFloorIndex(floor) < 0) {
            ReportWalkProblem("elevator %s does not serve floor %d on the way through %s; the walk ends",
                              lift->GetName().c_str(), floor, nodeName.c_str());
            return false;
        }
    }
    QueuePickup(lift, entryFloor, destinationFloor);
    return true;
}

void TCharacter::UseElevator(const std::shared_ptr<TElevator>& lift, int floor, int destinationFloor) {
    // A pickup may come after the walk has ended or changed; only a character still waiting may
    // board.
    if (!walking || !usingElevator || !lift) return;
    const int place = lift->HasFreeSlots(1) && clip ? lift->Board(clip, 1) : -1;
    if (place < 0) {
        // The cabin is full or there is no clip to board: the same call is queued again, and
        // usingElevator stays set so that Update keeps waiting.
        QueuePickup(lift, floor, destinationFloor);
        return;
    }
    elevator = lift;
    usingElevator = false;
    // Drops the exit shaft node, which leaves the first node outside the elevator at the front for
    // LeaveElevator.
    if (!path.empty()) path.pop_front();
    cabinPlace = place;
    inElevator = true;
    SetAnimationState(kAnimIdle, kAnimNone);
    std::weak_ptr<TCharacter> weak = self;
    std::weak_ptr<Lark::ClipBase> rider = clip;
    const unsigned ticket = elevatorTicket;
    lift->AddDestination(destinationFloor, [weak, rider, place, ticket](std::shared_ptr<TElevator> arrived, int at) {
        ElevatorDestinationArrived(weak, rider, arrived, at, place, ticket);
    });
}

void TCharacter::QueuePickup(const std::shared_ptr<TElevator>& lift, int floor, int destinationFloor) {
    std::weak_ptr<TCharacter> weak = self;
    // The ticket is copied when the call is queued. If the character gives up the ride, its own
    // number moves on and the two no longer match.
    const unsigned ticket = elevatorTicket;
    lift->AddPickupCall(floor, [weak, destinationFloor, ticket](std::shared_ptr<TElevator> arrived, int at) {
        ElevatorPickupArrived(weak, arrived, at, destinationFloor, ticket);
    });
}

void TCharacter::LeaveElevator(const std::shared_ptr<TElevator>& /*lift*/, int /*floor*/, int /*place*/) {
    if (!walking || !inElevator) return;
    // The cabin place was freed by ElevatorDestinationArrived before this call. Forgetting the
    // elevator here keeps a later LeaveElevatorForced from giving up the same place again.
    elevator.reset();
    inElevator = false;
    cabinPlace = -1;
    if (path.empty()) return;
    if (clip) clip->SetWorldPosition(path[0]->x, path[0]->y);
    // Turns the character towards the next node at once, before Update moves it. A path that ends
    // here has no next node and keeps the old direction.
    if (path.size() >= 2) SetDirection(DirectionFromVector(NodePosition(path[1]) - NodePosition(path[0])));
}

void TCharacter::LeaveElevatorForced() {
    // Calls queued so far are stale from now on.
    ++elevatorTicket;
    // The elevator link is set only between boarding and leaving, so a character that is merely
    // waiting has no place to give up; the new ticket alone cancels its call.
    if (std::shared_ptr<TElevator> lift = elevator.lock()) {
        lift->Leave(cabinPlace, true);
        inElevator = false;
    }
    elevator.reset();
    cabinPlace = -1;
}

void TCharacter::StopWalking() {
    path.clear();
    walking = false;
    // Dropped and not run, unlike in the Place methods: code waiting for this arrival will not
    // hear of it.
    arrivalCallback = nullptr;
    currentNode.reset();
    LeaveElevatorForced();
    inElevator = false;
    usingElevator = false;
}

void TCharacter::PlaceAtPoint(const Lark::LarkVector2& point) { PlaceAt(point.x, point.y); }

void TCharacter::PlaceAt(float x, float y) {
    path.clear();
    walking = false;
    RunArrivalCallback();
    // With no current node, Update leaves the clip at this free point instead of pulling it back
    // to a node.
    currentNode.reset();
    LeaveElevatorForced();
    inElevator = false;
    usingElevator = false;
    if (clip) clip->SetWorldPosition(x, y);
}

void TCharacter::PlaceAtNode(const NodePtr& node) {
    // Set before the arrival callback runs, so a walk started there begins at the new node.
    currentNode = node;
    path.clear();
    walking = false;
    RunArrivalCallback();
    LeaveElevatorForced();
    inElevator = false;
    usingElevator = false;
    if (node && clip) clip->SetWorldPosition(node->x, node->y);
}

void TCharacter::Hold() {
    // The path and the arrival callback are kept. After ReleaseHold the next walking step sets the
    // Walk animation again; a new WalkTo also ends the hold.
    held = true;
    SetAnimationState(kAnimIdle, kAnimNone);
}

void TCharacter::ReleaseHold() { held = false; }

// ------------------------------------------------------- elevator callbacks

void ElevatorPickupArrived(const std::weak_ptr<TCharacter>& character, const std::shared_ptr<TElevator>& elevator,
                           int floor, int destinationFloor, unsigned ticket) {
    std::shared_ptr<TCharacter> rider = character.lock();
    // A changed ticket means that the walk behind this call was given up, perhaps in favour of a
    // new one that has queued its own call.
    if (!rider || rider->GetElevatorTicket() != ticket) return;
    rider->UseElevator(elevator, floor, destinationFloor);
}

void ElevatorDestinationArrived(const std::weak_ptr<TCharacter>& character,
                                const std::weak_ptr<Lark::ClipBase>& riderClip,
                                const std::shared_ptr<TElevator>& elevator, int floor, int cabinPlace, unsigned ticket) {
    // A rider forced out before has given its place up already (perhaps to
    // someone else); a rider that is gone still frees it.
    std::shared_ptr<TCharacter> rider = character.lock();
    if (rider && rider->GetElevatorTicket() != ticket) return;
    TElevator::TSlot* slot = nullptr;
    if (std::shared_ptr<Lark::ClipBase> ridden = riderClip.lock(); ridden && elevator) slot = elevator->FindSlotOf(ridden);
    // The place is freed only if this rider's clip still sits in the slot noted at boarding, so
    // another rider's place is not given away. It comes before the test for a missing character,
    // whose clip may still occupy the cabin.
    if (slot && slot->index == cabinPlace) elevator->Leave(cabinPlace, false);
    if (!rider) return;
    rider->LeaveElevator(elevator, floor, cabinPlace);
}
