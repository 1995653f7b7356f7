/*
 * Checks a room from its loading out of a scene clip and a config row to its doors, masks,
 * requests, bars, hit tests and puddles. The fixture writes a small scene to a file, loads it into
 * a fake level, reads the config rows and only then makes the room, which needs its row. Results
 * are read from the clips' visibility and child counts and from the sounds and particles the level
 * records as text lines. Time is moved by hand: the request is updated first and the room after
 * it, so that the room sees the request's new progress.
 */
#include "game/world/MedvaleRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/world/Door.h"
#include "game/world/ProgressBar.h"
#include "game/world/Request.h"
#include "world/BuildingTestSupport.h"

namespace {

using Lark::ClipPtr;
using testlevel::FakeLevel;
using testlevel::SceneFolder;

// Both the progress bar and the alarm bar of a room are built from these parts.
const char* kBar = "<clip name='Progress'><clip name='Bar'/></clip><clip name='Icon'/>";

// The Request clip starts with two children, Background and Marker. Tests count from there: 2
// means no icon is shown and 3 means one icon. The attributes go into the room's opening tag, and
// extra is added after its last child.
std::string RoomClip(const std::string& name, const std::string& extra = "", const std::string& attributes = "") {
    std::string door = "<clip name='Image'/><clip name='Open' transx='40'/><clip name='Close'/>";
    return "<clip name='" + name + "' " + attributes + ">" +
           "<clip name='LeftDoor'>" + door + "</clip><clip name='RightDoor'>" + door + "</clip>" +
           "<clip name='Request'><clip name='Background'/><clip name='Marker'/></clip>"
           "<clip name='RequestParticle'/><clip name='Item'/><clip name='Patient'/><clip name='Health'/>"
           "<clip name='ProgressBar'>" + kBar + "</clip><clip name='AlarmProgressBar'>" + kBar + "</clip>"
           "<clip name='DarkMask'/><clip name='BrightMask'/><clip name='Flowers' visible='0'/>" + extra + "</clip>";
}

// The library has pictures for just the items these tests request: ids 0, 6, 8 and 14. The walk
// graph has nodes for Room01 alone, so Room02 serves as the room without a def node.
std::string RoomLevelXml(const std::string& rooms, const std::string& rows) {
    return "<scene><library><clip name='WaterSlpash'/>"
           "<clip name='Items'><clip name='Medicine'><clip name='Item'/><clip name='Request'/></clip>"
           "<clip name='Visitor'><clip name='Item'/><clip name='Request'/></clip>"
           "<clip name='LaundryOut'><clip name='Item'/><clip name='Request'/></clip>"
           "<clip name='Heal'><clip name='Item'/><clip name='Request'/></clip></clip></library>"
           "<root>" + rooms + "<clip name='Room01Over'/><clip name='WaterSplash'/>"
           "<graph name='walk'><node name='Floor01Room01Def' id='Room01Def' transx='150' transy='60'/>"
           "<node name='Floor01Room01Visitor' id='Room01Visitor'/></graph></root>"
           "<variables>" + rows + "</variables></scene>";
}

// FrontLeft is read back as layout type 1 in the load test. The row is looked up as Room01,
// without the Cfg ending.
const char* kRows =
    "<struct name='Room01Cfg' Clip='Room01' Width='100' Height='50' Type='FrontLeft'/>"
    "<struct name='Room02Cfg' Clip='Room02' Width='100' Height='50'/>";

// Each test makes its own fixture, so the record starts afresh. The folder is declared first and
// is therefore destroyed last, after the level and the room loaded from it.
struct MedvaleRoomFixture {
    MedvaleRoomFixture() {
        // Room02 starts at x 100, exactly where the 100 wide Room01 ends, so the hit tests can
        // check the shared edge.
        folder.Write("level.xml", RoomLevelXml("<clip name='Floor01'/>" + RoomClip("Room01") +
                                               RoomClip("Room02", "", "transx='100'"),
                                           kRows));
        level = FakeLevel::CreateFromFile("level.xml");
        buildingtest::ReadConfigRows(level);
        room = MakeRoom("Room01");
    }
    std::shared_ptr<TMedvaleRoom> MakeRoom(const std::string& name) {
        // A missing row, or one of another type, becomes null in the cast, and CreateMedvaleRoom
        // answers null with null.
        auto row = std::dynamic_pointer_cast<TMedvaleRoomConfig>(level->GetConfig()->FindRoomConfig(name));
        return CreateMedvaleRoom(level, row);
    }
    ClipPtr Find(const std::string& path) { return level->GetScene()->FindClip("_root." + path); }
    // Lines must match as a whole, so a particle line needs the full clip path.
    int Count(const std::string& line) { return static_cast<int>(std::count(level->record.begin(), level->record.end(), line)); }

    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
    std::shared_ptr<TMedvaleRoom> room;
};

TEST(MedvaleRoomTest, LoadFindsPartsDoorsAndNodes) {
    MedvaleRoomFixture f;
    ASSERT_NE(f.room, nullptr) << f.level->TraceText();
    EXPECT_EQ(f.room->GetDoors().size(), 2u);
    EXPECT_TRUE(f.room->FindDoor("Left")->IsClosed());
    EXPECT_EQ(f.room->GetRequestMarkers().size(), 1u);
    EXPECT_FALSE(f.room->GetRequestMarkers()[0]->IsVisible());
    // RoomClip makes no separate stand or visitor place. The room's own clip and the patient place
    // are used instead.
    EXPECT_EQ(f.room->GetStandPlace(), f.room->GetClip());
    EXPECT_EQ(f.room->GetVisitorPlace(), f.room->GetPatientPlace());
    EXPECT_EQ(f.room->GetNumber(), 1);
    EXPECT_EQ(f.room->GetFloorNumber(), 1);
    EXPECT_EQ(f.room->GetLayoutType(), 1);
    ASSERT_NE(f.room->GetVisitorNode(), nullptr);
    EXPECT_FALSE(f.room->GetProgressBar()->IsVisible());
    EXPECT_FALSE(f.Find("Room01Over")->IsVisible());
    // An empty trace means that loading a complete room reported no problem.
    EXPECT_EQ(f.level->TraceText(), "");
}

TEST(MedvaleRoomTest, BrokenRoomsAreReportedAndSkipped) {
    SceneFolder folder;
    // Both halves of a door need Image, Open and Close. Close is left out here on purpose.
    std::string door = "<clip name='Image'/><clip name='Open'/>";
    folder.Write("level.xml",
                 RoomLevelXml("<clip name='Room01'><clip name='Item'/></clip>"
                          "<clip name='RoomXY'><clip name='Request'/><clip name='Item'/>"
                          "<clip name='LeftDoor'>" + door + "</clip></clip>",
                          "<struct name='Room01Cfg' Clip='Room01'/><struct name='Room02Cfg' Clip='Nowhere'/>"
                          "<struct name='Room03Cfg' Clip='RoomXY'/>"));
    auto level = FakeLevel::CreateFromFile("level.xml");
    buildingtest::ReadConfigRows(level);
    auto row = [&](const char* name) {
        return std::dynamic_pointer_cast<TMedvaleRoomConfig>(level->GetConfig()->FindRoomConfig(name));
    };
    // Without its Request clip a room is not made, and neither is one whose clip is not in the
    // scene. Both leave the missing name in the trace, which is checked at the end.
    EXPECT_EQ(CreateMedvaleRoom(level, row("Room01")), nullptr);
    EXPECT_EQ(CreateMedvaleRoom(level, row("Room02")), nullptr);
    EXPECT_EQ(CreateMedvaleRoom(level, nullptr), nullptr);
    auto odd = CreateMedvaleRoom(level, row("Room03"));
    ASSERT_NE(odd, nullptr);
    // The number comes from the clip name and not from the row: the row is Room03, but RoomXY has
    // no digits, so the result is -1.
    EXPECT_EQ(odd->GetNumber(), -1);
    EXPECT_TRUE(odd->GetDoors().empty());  // the door without "Close" is left out
    bool done = false;
    // A room without doors must still call back, or whoever waits for them to close would wait
    // forever. The test accepts a call made at once or in the next Update.
    odd->WhenDoorsClosed([&] { done = true; });
    odd->Update(0.1f);
    EXPECT_TRUE(done);
    const std::string trace = level->TraceText();
    EXPECT_NE(trace.find("\"Request\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("Nowhere"), std::string::npos) << trace;
    EXPECT_NE(trace.find("LeftDoor"), std::string::npos) << trace;
}

TEST(MedvaleRoomTest, MasksFollowOccupantHighlightAndHover) {
    MedvaleRoomFixture f;
    ClipPtr dark = f.room->FindClip("DarkMask");
    ClipPtr bright = f.room->FindClip("BrightMask");
    EXPECT_TRUE(dark->IsVisible());
    EXPECT_FALSE(bright->IsVisible());
    // An empty room shows the dark mask, or the bright one while highlighted. An occupant hides
    // both, even though the highlight stays on.
    f.room->SetHighlighted(true);
    EXPECT_FALSE(dark->IsVisible());
    EXPECT_TRUE(bright->IsVisible());
    // The test needs only a non-null occupant. The deleter casts back so that the memory is freed
    // as the int it was allocated as.
    auto someone = std::shared_ptr<TCharacter>(reinterpret_cast<TCharacter*>(new int(0)),
                                               [](TCharacter* p) { delete reinterpret_cast<int*>(p); });
    f.room->SetOccupant(someone);
    EXPECT_FALSE(dark->IsVisible());
    EXPECT_FALSE(bright->IsVisible());
    // The hover picture is a clip beside the room under the root, named after the room with Over
    // added.
    f.room->SetHovered(true);
    EXPECT_TRUE(f.Find("Room01Over")->IsVisible());
    f.room->SetHovered(false);
    EXPECT_FALSE(f.Find("Room01Over")->IsVisible());
    f.room->SetOccupant(nullptr);
}

TEST(MedvaleRoomTest, ShowingARequestTwiceKeepsOneIcon) {
    MedvaleRoomFixture f;
    auto request = CreateMedvaleRequest(f.level, nullptr, 0, 0.0f);
    request->SetDuration(20.0f);
    request->SetVisible(true);
    f.room->ShowRequest(request, false);
    f.room->ShowRequest(request, false);
    EXPECT_EQ(f.room->GetRequestPlace()->GetChildCount(), 3);  // Background, Marker, the icon
    // The second call for the same request adds no icon and repeats neither the sound nor the
    // particles.
    EXPECT_EQ(f.Count("sound SOUND_M_NEW_REQUEST"), 1);
    EXPECT_EQ(f.Count("particles _root.Room01.RequestParticle.NewRequestParticle"), 1);
    f.room->HideRequest(request);
    EXPECT_EQ(f.room->GetRequestPlace()->GetChildCount(), 2);
    EXPECT_EQ(f.room->GetCurrentRequest(), nullptr);
}

TEST(MedvaleRoomTest, LaundryOutShownQuietlyStillAnnouncesAndShowsItsLaundry) {
    MedvaleRoomFixture f;
    auto request = CreateMedvaleRequest(f.level, nullptr, 8, 0.0f);
    // The quiet flag does not silence this kind. It has particles of its own, and its picture goes
    // to the item place, so the request place keeps its two children.
    f.room->ShowRequest(request, true);
    EXPECT_EQ(f.Count("particles _root.Room01.RequestParticle.NewLaundryParticle"), 1);
    EXPECT_EQ(f.Count("sound SOUND_M_NEW_REQUEST"), 1);
    EXPECT_EQ(f.room->GetItemPlace()->GetChildCount(), 1);
    EXPECT_EQ(f.room->GetRequestPlace()->GetChildCount(), 2);
    f.room->HideRequest(request);
    EXPECT_EQ(f.room->GetItemPlace()->GetChildCount(), 0);
}

TEST(MedvaleRoomTest, QuietVisitorRequestRevealedOnceWhenTheBarIsFull) {
    MedvaleRoomFixture f;
    auto request = CreateMedvaleRequest(f.level, nullptr, 6, 0.0f);
    request->SetDuration(10.0f);
    request->Update(0.0f);
    f.room->ShowRequest(request, true);
    f.room->ShowProgressBar(true);
    EXPECT_EQ(f.Count("sound SOUND_M_NEW_REQUEST"), 0);
    EXPECT_EQ(f.room->GetRequestPlace()->GetChildCount(), 2);
    // Progress is now 9.8 of 10 seconds, or 0.98, and the room stays quiet. The next step brings
    // it to 9.91, or 0.991, which counts as full. The reveal thus comes a little before the
    // duration has run out.
    request->Update(9.8f);
    f.room->Update(0.0f);
    EXPECT_TRUE(f.room->IsQuiet());
    request->Update(0.11f);
    f.room->Update(0.0f);
    EXPECT_FALSE(f.room->IsQuiet());
    EXPECT_FALSE(f.room->IsProgressBarVisible());
    // Shows the bar again with the request at 9.96 seconds, still nearly full. The counts below
    // stay at one, so a request that has been revealed is not announced again.
    f.room->ShowProgressBar(true);
    request->Update(0.05f);
    f.room->Update(0.0f);
    EXPECT_EQ(f.Count("sound SOUND_M_NEW_REQUEST"), 1);
    EXPECT_EQ(f.Count("particles _root.Room01.RequestParticle.NewRequestParticle"), 1);
    EXPECT_EQ(f.room->GetRequestPlace()->GetChildCount(), 3);
}

TEST(MedvaleRoomTest, AlarmBarShowsSpentTimeAndStaysFullAfterExpiry) {
    struct Case {
        int item;
        float afterExpiry;
    };
    // After an expiry the bar stays full for Medicine, id 0, but follows the new run for Heal, id
    // 14, and so drops to zero.
    for (const Case c : {Case{0, 1.0f}, Case{14, 0.0f}}) {
        SCOPED_TRACE(c.item);
        MedvaleRoomFixture f;
        auto request = CreateMedvaleRequest(f.level, nullptr, c.item, 0.0f);
        request->SetDuration(20.0f);
        request->Update(0.0f);
        request->Update(15.0f);
        f.room->ShowRequest(request, false);
        // 15 of 20 seconds are spent, which gives 0.75. ShowRequest sets the value itself, without
        // waiting for an Update of the room.
        EXPECT_FLOAT_EQ(f.room->GetAlarmBar()->GetValue(), 0.75f);
        f.room->StartAlarm();
        EXPECT_TRUE(f.room->IsAlarmRunning());
        EXPECT_EQ(f.Count("sound SOUND_M_SIREN"), 1);
        request->Expire();
        // The restart puts the request's own progress back to zero, so a full bar after this can
        // only come from the expiry being remembered.
        request->Restart();
        request->Update(0.0f);
        f.room->Update(0.0f);
        EXPECT_GE(request->GetExpireCount(), 1);
        EXPECT_NEAR(f.room->GetAlarmBar()->GetValue(), c.afterExpiry, 1e-5f);
        f.room->HideRequest(request);
        EXPECT_FALSE(f.room->IsAlarmRunning());
        // Hiding the request stops the alarm at once; the bar is checked for empty after the next
        // Update.
        f.room->Update(0.0f);
        EXPECT_FLOAT_EQ(f.room->GetAlarmBar()->GetValue(), 0.0f);
    }
}

TEST(MedvaleRoomTest, HitTestsAtTheEdgesAndThroughThePair) {
    MedvaleRoomFixture f;
    auto other = f.MakeRoom("Room02");
    ASSERT_NE(other, nullptr);
    // The room covers x from 0 to 99 and y from 0 to 49: the near edges belong to it, the far ones
    // do not. A point on a shared edge thus falls in one room only.
    EXPECT_TRUE(f.room->ContainsPoint(0, 0));
    EXPECT_TRUE(f.room->ContainsPoint(99, 49));
    EXPECT_FALSE(f.room->ContainsPoint(100, 10));
    EXPECT_FALSE(f.room->ContainsPoint(-1, 10));
    EXPECT_FALSE(f.room->ContainsPointWithPair(150, 10));
    // Pairing works both ways from a single call. The pair then covers x from 0 to 199, so 150 is
    // inside and 200 is out.
    f.room->SetPairedRoom(other);
    EXPECT_EQ(other->GetPairedRoom(), f.room);
    EXPECT_TRUE(f.room->ContainsPointWithPair(150, 10));
    EXPECT_FALSE(f.room->ContainsPointWithPair(200, 10));
    EXPECT_TRUE(f.room->ContainsScreenPointWithPair(199, 49));
    // Pairing with a third room leaves the old partner alone.
    auto third = f.MakeRoom("Room02");
    f.room->SetPairedRoom(third);
    EXPECT_EQ(other->GetPairedRoom(), nullptr);
    EXPECT_EQ(third->GetPairedRoom(), f.room);
}

TEST(MedvaleRoomTest, WaterSplashAtTheDefNodeAndFlowers) {
    MedvaleRoomFixture f;
    f.room->ShowWaterSplash();
    ASSERT_TRUE(f.room->HasWaterSplash());
    // The splash is named after the def node's id, Room01Def, with WaterSplash added, and hangs
    // under the root's WaterSplash clip. That parent has no offset, so the splash stands at the
    // node's 150, 60.
    ClipPtr splash = f.Find("WaterSplash.Room01DefWaterSplash");
    ASSERT_NE(splash, nullptr);
    EXPECT_FLOAT_EQ(splash->GetWorldPosition().x, 150.0f);
    EXPECT_FLOAT_EQ(splash->GetWorldPosition().y, 60.0f);
    // A second puddle on the same room is the same one: none is left on
    // the screen once the room is mopped.
    f.room->ShowWaterSplash();
    EXPECT_EQ(f.Find("WaterSplash")->GetChildCount(), 1);
    f.room->RemoveWaterSplash();
    EXPECT_FALSE(f.room->HasWaterSplash());
    EXPECT_EQ(f.Find("WaterSplash")->GetChildCount(), 0);
    // Room02 has no def node: made and removed at once.
    auto other = f.MakeRoom("Room02");
    other->ShowWaterSplash();
    EXPECT_FALSE(other->HasWaterSplash());
    EXPECT_EQ(f.Find("WaterSplash")->GetChildCount(), 0);

    f.room->SetFlowers(true);
    EXPECT_TRUE(f.room->HasFlowers());
    // The Flowers clip is hidden in the scene itself, so it is SetFlowers that makes it visible.
    EXPECT_TRUE(f.room->FindClip("Flowers")->IsVisible());
    f.room->SetFlowers(false);
    EXPECT_FALSE(f.room->FindClip("Flowers")->IsVisible());
}

}  // namespace
