#pragma once
// A patient's pet: it sits in its owner's room ("Visitor" place), and from
// time to time wanders off to another patient's room; when it settles there
// that patient raises a Pet request, and when the nurse serves it (or the
// request ends otherwise) the pet walks home and stays a while.
//
// Room nodes: "Room" + NN + "Def" (a door node, passed on the way in and
// out) and "Room" + NN + "Visitor" (the visitor spot inside). The pet's clip
// is drawn inside a room's "Visitor" place while it is in that room, and in
// the scene's "Characters" clip otherwise.

#include <memory>
#include <vector>

#include "game/characters/Character.h"

class TMedvaleIntruder;
class TMedvaleRoom;

class TMedvalePet : public TCharacter {
public:
    static constexpr float kSpeed = 100.0f;

    ~TMedvalePet() override;

    // The walk; while it stands and is not visiting its wait runs down, and
    // once it is over (with a home) it wanders to a room and waits 1 to 4 s
    // next.
    void Update(float seconds) override;
    float GetSpeed() const override { return kSpeed; }

    using TCharacter::Init;
    // The "Intruder" row (pets share it; it may be missing), a first wait
    // of 15 to 25 s, Idle, the hit map of the playing clip and the node
    // callback; false without a clip.
    virtual bool Init(const std::shared_ptr<TCharacter>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);

    // Its owner's room spot; the clip moves into that room's "Visitor"
    // place.
    void SetHome(const NodePtr& node);
    NodePtr GetHome() const { return home; }
    // Standing in a visited room: walks home, leaves that room's pet place,
    // and waits 35 to 55 s before its next visit. Nothing while it walks or
    // without a target.
    void LeaveRoom();
    // The walker's node callback: leaving a room's drawing layer at its door,
    // entering the target's room (or turning back when it may not be
    // visited), and settling there.
    bool OnNodeReached(const NodePtr& from, const NodePtr& reached, const NodePtr& next);

    // The room whose clip holds the pet's clip; empty outside rooms.
    std::shared_ptr<TMedvaleRoom> GetLink() const { return room.lock(); }
    NodePtr GetTarget() const { return target; }
    bool IsVisiting() const { return visiting; }
    bool IsInsideRoom() const { return insideRoom; }
    float GetWait() const { return wait; }

    // True for an empty node, a door node ("RoomNNDef") and, unless
    // doorOnly, a visitor spot ("RoomNNVisitor").
    static bool IsRoomNode(const NodePtr& node, bool doorOnly);
    // The level's room numbered by the room node's id; empty otherwise.
    std::shared_ptr<TMedvaleRoom> GetRoomForNode(const NodePtr& node) const;
    // A room node whose room, when there is one, has open doors, no pet,
    // and a patient in its room (state 3) who is not waiting on a service
    // request.
    bool CanVisitRoom(const NodePtr& node) const;
    // A random visitor spot of an existing room, neither the previous one nor
    // home; empty when there is none.
    NodePtr PickTarget(const NodePtr& previous) const;

private:
    // Into that parent clip, keeping the world position.
    void MoveClipTo(const ClipPtr& parent);

    float wait = 0.0f;
    NodePtr home;
    NodePtr target;
    std::weak_ptr<TMedvaleRoom> room;
    bool visiting = false;
    bool insideRoom = false;
};

// The pet visiting the room, if any, walks home (TMedvalePet::LeaveRoom): a
// Pet request that ended unserved frees the room as serving it does.
void SendVisitingPetHome(const std::shared_ptr<TMedvaleRoom>& room);

// Empty when the initialisation fails.
std::shared_ptr<TMedvalePet> CreateMedvalePet(const std::shared_ptr<IGame>& level,
                                              const std::shared_ptr<Lark::ClipBase>& clip);

// The level's own wanderers: an intruder for each child of the characters'
// clip named "Intruder...", a pet for each named "Pet...", in child order
// (appended; those that cannot be made, or whose group bits leave them out
// of the stage, are left out).
void CreateWanderers(const std::shared_ptr<IGame>& level, const std::shared_ptr<Lark::ClipBase>& characters,
                     std::vector<std::shared_ptr<TMedvaleIntruder>>& intruders,
                     std::vector<std::shared_ptr<TMedvalePet>>& pets);
