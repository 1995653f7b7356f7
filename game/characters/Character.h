#pragma once
// The base of everything that walks the medical centre: a clip of the level
// scene with its "Anim..." children, an animation state and a direction, a
// walk along the level's path graph (riding the elevators between floors),
// one-shot actions with a completion callback, a colour and a hit map for
// the mouse.
//
// Animation clips are the clip's direct children named "Anim" + state name
// + direction name (AnimWalkDownLeft) or "Anim" + state name for a clip that
// serves every direction (AnimIdle). Directions are bit sets: 1 right,
// 2 left, 4 up, 8 down (screen y grows downward).
//
// Every character lives in a shared pointer and is initialised with it
// (Init), keeping a weak link to itself. The level updates it once per frame;
// every callback (arrival, node, action, elevator calls) runs synchronously
// inside those updates and is taken out of its field before it runs, so it
// may start a new walk. Main thread only.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/Maths.h"
#include "game/world/Request.h"

namespace Lark {
class ClipBase;
class HitMask;
struct TGraphNode;
}  // namespace Lark

class IGame;
class TCharacterConfig;
class TElevator;
class TMedvalePatient;

// Animation states.
enum EAnimationState : int {
    kAnimNone = 0,
    kAnimIdle = 1,
    kAnimWalk = 2,
    kAnimDeny = 3,
    kAnimClean = 4,
    kAnimHit = 5,
    kAnimReception = 6,
    kAnimPick = 7,
    kAnimJoy = 8,
    kAnimSorrow = 9,
    kAnimWheelchair = 10,
    kAnimRoom = 11,
    kAnimGoOut = 12,
    kAnimSpecial = 13,
    kAnimSpecialEnd = 14,
    kAnimRing = 15,
    kAnimWash = 16,
    kAnimGetOut = 17,
    kAnimBad = 18,
};

// Direction bits and their named combinations.
enum EDirection : int {
    kDirRight = 1,
    kDirLeft = 2,
    kDirUp = 4,
    kDirUpRight = 5,
    kDirUpLeft = 6,
    kDirDown = 8,
    kDirDownRight = 9,
    kDirDownLeft = 10,
};

// The prefix of every animation clip's name.
extern const char* const AnimationClipPrefix;
// "Idle" for 1 and so on; "" for a code without a name.
std::string AnimationStateName(int state);
// "Right", "UpLeft" ...; "" for a code without a name.
std::string DirectionName(int direction);

// One part of a character's hit map: the picture of one clip.
struct THitMap {
    std::shared_ptr<Lark::ClipBase> clip;
    // The part clip's world position minus the character clip's.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int width = 0;
    int height = 0;
    // Empty while only rectangles are tested.
    std::shared_ptr<Lark::HitMask> mask;
};

class TCharacter : public TRequestSource {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;
    using NodePtr = std::shared_ptr<Lark::TGraphNode>;
    // Asked each time a walk reaches a node (to): false ends the walk there.
    // next is the node after it, empty at the end of the path.
    using NodeCallback =
        std::function<bool(std::shared_ptr<TCharacter> character, NodePtr from, NodePtr to, NodePtr next)>;

    TCharacter() = default;
    TCharacter(const TCharacter&) = delete;
    TCharacter& operator=(const TCharacter&) = delete;
    ~TCharacter() override;

    // Empty once the level is gone.
    virtual std::shared_ptr<IGame> GetGame() const;
    virtual ClipPtr GetClip() const;
    // Change the stored state and direction (keeping the previous values),
    // play the animation and run OnAnimationChanged after a change. The
    // animation is played again even when nothing changed.
    virtual void SetAnimation(int state, int direction, int fallbackState);
    virtual void SetAnimationState(int state, int fallbackState);
    virtual void SetDirection(int direction);
    virtual int GetAnimationState() const;
    virtual int GetPreviousAnimationState() const;
    virtual int GetDirection() const;
    virtual int GetPreviousDirection() const;
    // MapAnimationClip of the shown animation clip.
    virtual ClipPtr GetAnimationClip();
    // Plays the current animation clip once, then sets finalState (unless 0)
    // and runs the callback. A pending action is finished first.
    virtual void PlayAction(int finalState, std::function<void()> callback);
    // One frame of walking.
    virtual void Update(float seconds);
    virtual void PlaceAtPoint(const Lark::LarkVector2& point);
    // Ends the walk (its arrival callback runs), leaves an elevator and puts
    // the clip at the screen point without a current node.
    virtual void PlaceAt(float x, float y);
    // The same onto a node, which becomes the current node.
    virtual void PlaceAtNode(const NodePtr& node);
    // While walking: the node being approached; otherwise the node stood on.
    virtual NodePtr GetCurrentNode() const;
    // Ends the walk without its arrival callback and leaves an elevator; the
    // character has no current node afterwards.
    virtual void StopWalking();
    // A held walk makes no progress and shows Idle.
    virtual void Hold();
    virtual void ReleaseHold();
    virtual bool IsHeld() const;
    // Walks to the node and runs the callback on arrival (at once when the
    // character is there already). False when no path leads there: the
    // callback is dropped and a walk in progress goes on without one.
    virtual bool WalkTo(const NodePtr& target, std::function<void()> callback);
    virtual bool IsWalking() const;
    virtual void SetNodeCallback(NodeCallback callback);
    virtual NodeCallback GetNodeCallback() const;
    // Waiting for an elevator it has called.
    virtual bool IsUsingElevator() const;
    // Riding in an elevator's cabin.
    virtual bool IsInElevator() const;
    // Tints every picture of the clip with ColorFromIndex (index).
    virtual void SetColor(int index);
    virtual int GetColor() const;
    virtual int GetKindCode() const;
    // Pixels per second: the configuration row's speed (0 without one).
    virtual float GetSpeed() const;
    // Keeps the links, resets the state and files the clip's "Anim"
    // children; false without a self link or a clip.
    virtual bool Init(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& owner,
                      const ClipPtr& clip, const std::shared_ptr<TCharacterConfig>& configuration);
    // The animation clip for the state and direction (full name, horizontal
    // part, vertical part for a diagonal, bare name); empty when none.
    virtual ClipPtr FindAnimation(int state, int direction);
    // Hides every animation clip and shows the one found; state 0 shows
    // none. False when no clip is found. The stored state is not touched.
    virtual bool PlayAnimation(int state, int direction);
    virtual bool PlayAnimationWithFallback(int state, int direction, int fallbackState);
    virtual bool PlayAnimationState(int state, int fallbackState);
    virtual bool StopAnimation();
    virtual void ShowAnimationClip(const ClipPtr& clip);
    virtual void HideAnimationClip(const ClipPtr& clip);
    virtual ClipPtr MapAnimationClip(const ClipPtr& clip);
    // Right or left, plus up or down when the slope is above 0.1919; the
    // zero vector gives right.
    virtual int DirectionFromVector(const Lark::LarkVector2& vector);
    virtual void OnAnimationChanged();
    // The character's side of an elevator ride (called through the calls it
    // queues): boarding at the pickup, stepping out at the destination.
    virtual void UseElevator(const std::shared_ptr<TElevator>& elevator, int floor, int destinationFloor);
    virtual void LeaveElevator(const std::shared_ptr<TElevator>& elevator, int floor, int cabinPlace);
    virtual void FinishAction(int state);

    // Hit tests: a screen point, or a point relative to the character clip.
    bool HitTest(int x, int y);
    bool HitTestLocal(int x, int y);
    std::shared_ptr<THitMap> FindHitPart(int x, int y);
    bool HasHitMap() const { return !hitMap.empty(); }
    bool CreateHitMap(const ClipPtr& clip);
    // Adds one part per clip that has a picture; true when the map has any.
    bool BuildHitMap(const std::vector<ClipPtr>& clips);
    void ClearHitMap();
    // True: only the parts' rectangles are tested (their masks are dropped).
    void SetRectHitTest(bool rectangles);
    bool IsRectHitTest() const { return rectHitTest; }
    const std::vector<std::shared_ptr<THitMap>>& GetHitMap() const { return hitMap; }
    // The size of the rectangle that holds the parts of the last build.
    float GetHitWidth() const { return hitWidth; }
    float GetHitHeight() const { return hitHeight; }

    // A reserved character is not handed another job.
    void SetReserved(bool value) { reserved = value; }
    bool IsReserved() const { return reserved; }

    std::shared_ptr<TCharacter> GetSelf() const { return self.lock(); }
    // The character as a patient; empty for other characters (defined with
    // the patient).
    std::shared_ptr<TMedvalePatient> GetSelfAsPatient() const;
    std::shared_ptr<TCharacterConfig> GetConfig() const { return configuration.lock(); }
    // The number of shared pointers that hold the character.
    long GetOwnerCount() const { return self.use_count(); }
    const std::map<std::string, ClipPtr>& GetAnimations() const { return animations; }
    const std::deque<NodePtr>& GetPath() const { return path; }

    // Elevator-shaft nodes: names beginning with "ElevatorShaft", the
    // elevator number in characters 13-14 and the floor in 20-21. The
    // numbers are -1 when the name does not carry them.
    static bool IsElevatorShaftNode(const NodePtr& node);
    // Changes whenever a ride is given up (stop, place, a walk ended at a
    // shaft), so that the elevator calls queued before are ignored.
    unsigned GetElevatorTicket() const { return elevatorTicket; }
    static int GetShaftElevator(const NodePtr& node);
    static int GetShaftFloor(const NodePtr& node);

protected:
    // Ends the walk on the node: Idle, the node becomes the current one and
    // the arrival callback runs.
    void EndWalkAt(const NodePtr& node);
    // Queues a pickup call for the elevator of the shaft; false (reported)
    // when the elevator or one of the floors is missing.
    bool CallElevator(int elevatorNumber, int entryFloor, int destinationFloor, const NodePtr& shaftNode);
    void QueuePickup(const std::shared_ptr<TElevator>& lift, int floor, int destinationFloor);
    // Gives up the cabin place of the elevator ridden, if any; earlier
    // calls become stale.
    void LeaveElevatorForced();
    void ReportWalkProblem(const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void RunArrivalCallback();

    std::weak_ptr<TCharacter> self;
    std::weak_ptr<IGame> owner;
    std::weak_ptr<TCharacterConfig> configuration;
    ClipPtr clip;
    std::map<std::string, ClipPtr> animations;
    int animationState = kAnimNone;
    int previousAnimationState = kAnimNone;
    int direction = kDirRight;
    int previousDirection = kDirRight;
    ClipPtr currentAnimationClip;
    int colorIndex = 0;
    NodePtr currentNode;
    bool walking = false;
    bool held = false;
    std::deque<NodePtr> path;
    std::function<void()> arrivalCallback;
    bool usingElevator = false;
    bool inElevator = false;
    bool reserved = false;
    std::weak_ptr<TElevator> elevator;
    int cabinPlace = -1;
    unsigned elevatorTicket = 0;
    std::vector<std::shared_ptr<THitMap>> hitMap;
    float hitWidth = 0.0f;
    float hitHeight = 0.0f;
    bool rectHitTest = false;
    std::function<void()> actionCallback;
    NodeCallback nodeCallback;
};

// Bound into the elevator calls a character queues; they hold the character
// by weak link only and do nothing to it once its ticket has changed. The
// destination call frees the cabin place even when the character is gone.
void ElevatorPickupArrived(const std::weak_ptr<TCharacter>& character, const std::shared_ptr<TElevator>& elevator,
                           int floor, int destinationFloor, unsigned ticket);
void ElevatorDestinationArrived(const std::weak_ptr<TCharacter>& character,
                                const std::weak_ptr<Lark::ClipBase>& riderClip,
                                const std::shared_ptr<TElevator>& elevator, int floor, int cabinPlace, unsigned ticket);
