/*
 * Drives a patient's pet through a level built from an XML string: being created, choosing a room,
 * visiting it and going home. PetWorld loads the scene, settles an owner and a host in separate
 * rooms, puts the pet in the owner's room and opens the host's doors. Tests then change the host's
 * request, state or room and read the result from the pet, or step time with Run until the pet
 * arrives. The pet, the host's request and the visited room are linked, so ending the visit is
 * checked on each side.
 */
#include "game/characters/Pet.h"

#include <gtest/gtest.h>

#include <string>

#include "characters/CharacterTestSupport.h"
#include "framework/data/Random.h"
#include "game/characters/Patient.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Request.h"
#include "world/BuildingTestSupport.h"

namespace {

using chartest::Node;
using Lark::ClipPtr;

// Seconds of pet time per step: 60 steps make one second, so frame counts below divide by 60.
constexpr float kPetStep = 1.0f / 60.0f;

std::string RoomClip(const std::string& name, int x) {
    const std::string door = "<clip name='Image'/><clip name='Open' transx='40'/><clip name='Close'/>";
    return "<clip name='" + name + "' transx='" + std::to_string(x) + "'><clip name='LeftDoor'>" + door +
           "</clip><clip name='RightDoor'>" + door + "</clip><clip name='Request'><clip name='Background'/></clip>"
           "<clip name='Item'/><clip name='Patient'/><clip name='Health'/><clip name='Visitor'/>"
           "<clip name='ProgressBar'><clip name='Progress'><clip name='Bar'/></clip><clip name='Icon'/></clip>"
           "<clip name='AlarmProgressBar'><clip name='Progress'><clip name='Bar'/></clip><clip name='Icon'/></clip>"
           "</clip>";
}

// Two rooms on a corridor: Room01Visitor - Room01Def - Hall - Room02Def -
// Room02Visitor; the owner's patient row names the pet template "Dog".
std::string PetLevel(const std::string& hostRow) {
    // One clip per item kind the requests can show, each with an Item and a Request child.
    std::string items;
    for (const char* kind : {"Medicine", "Visitor", "Pet", "LaundryOut"})
        items += std::string("<clip name='") + kind + "'><clip name='Item'/><clip name='Request'/></clip>";
    // Each link is written at both of its ends, so the pet can walk to Room02 and back. The two
    // Visitor nodes are 300 apart (100 to 400).
    const std::string nodes =
        Node("Floor01Room01Visitor", 100, 300, "Floor01Room01Def", "Room01Visitor") +
        Node("Floor01Room01Def", 150, 300, "Floor01Room01Visitor,Floor01Hall", "Room01Def") +
        Node("Floor01Hall", 250, 300, "Floor01Room01Def,Floor01Room02Def") +
        Node("Floor01Room02Def", 350, 300, "Floor01Hall,Floor01Room02Visitor", "Room02Def") +
        Node("Floor01Room02Visitor", 400, 300, "Floor01Room02Def", "Room02Visitor");
    // The Speed of 100 in CharacterIntruderCfg is the only speed in the scene, and the pet is
    // expected to have it. The host's row is a parameter so that a test can change the host alone.
    return "<scene><library><clip name='PatientTemplate'><clip name='AnimIdle'/><clip name='Health'/></clip>"
           "<clip name='Dog'><clip name='AnimIdle'/><clip name='AnimWalk'/></clip><clip name='Items'>" + items +
           "</clip></library><root><clip name='Floor01'/>" + RoomClip("Room01", 0) + RoomClip("Room02", 200) +
           "<clip name='Room01Over'/><clip name='Room02Over'/>" +
           "<clip name='Characters'><clip name='Owner'><clip name='AnimIdle'/></clip>"
           "<clip name='Host'><clip name='AnimIdle'/></clip></clip><graph name='Walk'>" + nodes +
           "</graph></root><variables>"
           "<struct name='Room01Cfg' Clip='Room01' Width='100' Height='50'/>"
           "<struct name='Room02Cfg' Clip='Room02' Width='100' Height='50'/>"
           "<struct name='CharacterIntruderCfg' Speed='100'/>"
           "<struct name='PatientOwnerCfg' Template='PatientTemplate' ID='Owner' Gender='Male' PetTemplate='Dog'"
           " Requests='0,Medicine'/>" + hostRow + "</variables></scene>";
}

const char kHostRow[] =
    "<struct name='PatientHostCfg' Template='PatientTemplate' ID='Host' Gender='Female' Requests='0,Medicine'/>";

struct PetWorld : chartest::Level {
    // If either patient cannot be made the constructor stops early and pet stays null, which is
    // why tests assert on pet before using it.
    explicit PetWorld(const std::string& hostRow = kHostRow) : chartest::Level(PetLevel(hostRow)) {
        level->LoadLevel();
        // Rows are looked up without the Cfg ending they have in the scene; a row of another type
        // gives null.
        auto row = [&](const char* name) {
            return std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig(name));
        };
        owner = CreateMedvalePatient(level, Clip("Characters.Owner"), row("PatientOwner"));
        host = CreateMedvalePatient(level, Clip("Characters.Host"), row("PatientHost"));
        if (!owner || !host) return;
        pet = owner->GetPet();
        ownRoom = level->FindRoom(1);
        visitedRoom = level->FindRoom(2);
        // Both patients need their rooms before the next steps: the pet is placed in the owner's
        // room, and the host's request counts for a visit only while the host is in its room.
        Settle(owner, ownRoom);
        Settle(host, visitedRoom);
        owner->PlacePetInRoom();
        host->RaiseRequest(ItemId::Medicine, 0.0f);
        for (const char* side : {"Left", "Right"}) visitedRoom->OpenDoor(side, nullptr);
        // Sixty frames let the request become active and the doors finish opening, so every test
        // starts with Room02 open to a visit.
        level->RunFrames(60);
    }
    // Links patient and room in both directions and then sets the state; a visit is refused if the
    // room has no occupant or the occupant is in another state.
    static void Settle(const std::shared_ptr<TMedvalePatient>& patient, const std::shared_ptr<TMedvaleRoom>& room) {
        patient->AssignRoom(room);
        room->SetOccupant(patient);
        patient->SetState(kPatientInRoom);
    }
    // Gives -1 when there is no active request or it has no item, so tests can compare ids without
    // null checks.
    int ActiveItem() const {
        auto request = host->GetActiveRequest();
        return request && request->GetItem() ? request->GetItem()->GetItemId() : -1;
    }
    // Frames (the pet updated with them) until done holds or the cap.
    bool Run(const std::function<bool()>& done, int cap = 60 * 60) {
        // The condition is tested before each step, so one that already holds advances nothing.
        // The default cap of 3600 steps is 60 seconds of pet time.
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            pet->Update(kPetStep);
            level->Frame();
        }
        // Tests once more, since the last step may have fulfilled the condition after the loop's
        // own check.
        return done();
    }

    std::shared_ptr<TMedvalePatient> owner;
    std::shared_ptr<TMedvalePatient> host;
    // A share of its own, so the pet can still be examined after the owner has dismissed it.
    std::shared_ptr<TMedvalePet> pet;
    std::shared_ptr<TMedvaleRoom> ownRoom;
    std::shared_ptr<TMedvaleRoom> visitedRoom;
};

TEST(PetTest, ThePetIsMadeFromTheTemplateAndLivesAtHome) {
    PetWorld world;
    ASSERT_NE(world.pet, nullptr) << world.level->TraceText();
    EXPECT_EQ(world.pet->GetClip()->GetName(), "OwnerPet");
    EXPECT_EQ(world.pet->GetHome(), world.NodeNamed("Floor01Room01Visitor"));
    // At home the pet's clip hangs under the room's visitor place, as it does later in the visited
    // room.
    EXPECT_EQ(world.pet->GetClip()->GetParent(), world.ownRoom->GetVisitorPlace());
    EXPECT_TRUE(world.pet->IsInsideRoom());
    EXPECT_FLOAT_EQ(world.pet->GetSpeed(), 100.0f);
    EXPECT_GE(world.pet->GetWait(), 14.0f);
    // A pet of a missing template fails its patient.
    chartest::Level broken(PetLevel(kHostRow));
    auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(broken.level->GetConfig()->FindCustomerConfig("PatientOwner"));
    // The library has no clip named Cat. The row can still be changed after loading because the
    // pet is made together with its patient, in the call below.
    row->petTemplate = "Cat";
    EXPECT_EQ(CreateMedvalePatient(broken.level, broken.Clip("Characters.Owner"), row), nullptr);
}

TEST(PetTest, WhichRoomsItMayVisit) {
    PetWorld world;
    ASSERT_NE(world.pet, nullptr) << world.level->TraceText();
    const auto door = world.NodeNamed("Floor01Room02Def");
    struct Case {
        const char* what;
        std::function<void()> set;
        bool visit;
    };
    // The cases share one world and run in order, each starting from what the one before left. The
    // completed request, for example, is the Visitor request raised in the case above it.
    const Case cases[] = {
        {"a fetched request", [] {}, true},
        {"a service request", [&] { world.host->CancelAndRaiseRequest(ItemId::Visitor, 0.0f); }, false},
        {"a finished service request", [&] { world.host->GetCurrentRequest()->Complete(); }, true},
        {"a patient not in its room", [&] { world.host->SetState(kPatientCalledToSurgery); }, false},
        {"no patient", [&] { world.visitedRoom->SetOccupant(nullptr); }, false},
        {"doors closed",
         [&] {
             // Undoes the two cases before, so that the closed doors are the only reason left for
             // a refusal.
             world.visitedRoom->SetOccupant(world.host);
             world.host->SetState(kPatientInRoom);
             for (const char* side : {"Left", "Right"}) world.visitedRoom->CloseDoor(side, nullptr);
             world.level->RunFrames(60);
         },
         false},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(world.pet->CanVisitRoom(door), c.visit) << c.what;
    }
    EXPECT_FALSE(world.pet->CanVisitRoom(world.NodeNamed("Floor01Hall")));
    // A null node counts as a room node even with the flag set, while a Visitor node counts only
    // with the flag off.
    EXPECT_TRUE(TMedvalePet::IsRoomNode(nullptr, true));
    EXPECT_TRUE(TMedvalePet::IsRoomNode(world.NodeNamed("Floor01Room02Visitor"), false));
    EXPECT_FALSE(TMedvalePet::IsRoomNode(world.NodeNamed("Floor01Room02Visitor"), true));
}

// The pet settles in the other patient's room, who asks for it (an allergic
// patient sets off the alarm); served, it walks home and stays at least 35 s.
TEST(PetTest, AVisitRaisesAPetRequestAndServingSendsItHome) {
    // Differs from the default host only in Allergic, which is what the alarm check below depends
    // on.
    PetWorld world("<struct name='PatientHostCfg' Template='PatientTemplate' ID='Host' Gender='Female' Allergic='1'"
                   " Requests='0,Medicine'/>");
    ASSERT_NE(world.pet, nullptr) << world.level->TraceText();
    TMedvalePet& pet = *world.pet;
    // Both conditions are needed: the pet must have chosen a room and also have finished walking
    // there. The cap has to cover the first wait of 14 seconds or more plus about 3 seconds of
    // walking (300 at speed 100).
    ASSERT_TRUE(world.Run([&] { return pet.IsVisiting() && !pet.IsWalking(); })) << world.level->TraceText();
    EXPECT_EQ(pet.GetTarget(), world.NodeNamed("Floor01Room02Visitor"));
    EXPECT_EQ(world.visitedRoom->GetPet(), world.pet);
    EXPECT_EQ(pet.GetLink(), world.visitedRoom);
    EXPECT_EQ(pet.GetClip()->GetParent(), world.visitedRoom->GetVisitorPlace());
    // The Pet request is not expected at the moment of arrival; two frames let it become active.
    world.level->RunFrames(2);
    EXPECT_EQ(world.ActiveItem(), ItemId::Pet);
    EXPECT_TRUE(world.visitedRoom->IsAlarmRunning());
    // The room holds a pet now: no other may visit it.
    EXPECT_FALSE(pet.CanVisitRoom(world.NodeNamed("Floor01Room02Def")));

    world.host->GetCurrentRequest()->Complete();
    // Called directly here, whereas cancelling the request in the next test sends the pet off
    // without this call.
    pet.LeaveRoom();
    EXPECT_EQ(world.visitedRoom->GetPet(), nullptr);
    EXPECT_FALSE(pet.IsVisiting());
    EXPECT_EQ(pet.GetTarget(), nullptr);
    // The new wait is drawn on leaving, before the walk home, from 35 to 55 seconds; the extra
    // 0.01 allows for float rounding.
    EXPECT_GE(pet.GetWait(), 35.0f);
    EXPECT_LE(pet.GetWait(), 55.01f);
    ASSERT_TRUE(world.Run([&] { return !pet.IsWalking(); }));
    EXPECT_EQ(pet.GetCurrentNode(), pet.GetHome());
    EXPECT_EQ(pet.GetLink(), nullptr);
    // Standing at home, its next walk starts no sooner than 35 s.
    int standing = 0;
    // Counts the checks during which the pet stands still, and gives up after 3600 of them. That
    // is more than the longest wait, 55 * 60 = 3300 steps.
    world.Run([&] { return pet.IsWalking() || ++standing > 60 * 60; });
    // 35 * 60 - 2 = 2098 steps. The walk home takes about 180, so a short wait that had already
    // run down on the way would fail here.
    EXPECT_GE(standing, 35 * 60 - 2);
}

// A Pet request that ends unserved (here: the patient leaves) sends the pet
// home as serving does; before, the pet stayed and blocked the room.
TEST(PetTest, ACancelledPetRequestSendsThePetHome) {
    PetWorld world;
    ASSERT_NE(world.pet, nullptr) << world.level->TraceText();
    TMedvalePet& pet = *world.pet;
    ASSERT_TRUE(world.Run([&] { return pet.IsVisiting() && !pet.IsWalking(); })) << world.level->TraceText();
    world.level->RunFrames(2);
    ASSERT_EQ(world.ActiveItem(), ItemId::Pet);
    // No frame runs between this and the checks, so the room must be freed and the pet set walking
    // within the call itself.
    world.host->GetCurrentRequest()->Cancel();
    EXPECT_EQ(world.visitedRoom->GetPet(), nullptr);
    EXPECT_FALSE(pet.IsVisiting());
    EXPECT_TRUE(pet.IsWalking());
    EXPECT_EQ(pet.GetTarget(), nullptr);
    EXPECT_GE(pet.GetWait(), 35.0f);

    // Dismissed while visiting, the pet cancels the host's Pet request.
    PetWorld again;
    ASSERT_TRUE(again.Run([&] { return again.pet->IsVisiting() && !again.pet->IsWalking(); }));
    again.level->RunFrames(2);
    ASSERT_EQ(again.ActiveItem(), ItemId::Pet);
    // Kept so that its parent can be read after the dismissal; a null parent shows that the clip
    // has left the scene.
    auto petClip = again.pet->GetClip();
    again.owner->DismissPet();
    EXPECT_EQ(again.owner->GetPet(), nullptr);
    // Any other item, or no request at all, passes; only the Pet request must be gone.
    EXPECT_NE(again.ActiveItem(), ItemId::Pet);
    EXPECT_EQ(again.visitedRoom->GetPet(), nullptr);
    EXPECT_EQ(petClip->GetParent(), nullptr);
}

}  // namespace
