/*
 * Builds small levels from XML text and checks how a department turns patient placements into slot
 * contents, a background state and combo callbacks. A fixture writes the scene and its rows, reads
 * the configuration, adds rooms and then lets a test create a department by clip name. Placements
 * go through the fixture, which keeps the department last made and counts its combos. The tests
 * then look at the slots, the clips in the scene and the messages the level has recorded. Rows and
 * rooms have to be in place before a department is made, because creation matches them against the
 * slot clips.
 */
#include "game/world/Department.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FakeLevel.h"
#include "framework/data/Color.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Character.h"
#include "game/world/MedvaleRoom.h"
#include "world/BuildingTestSupport.h"

namespace {

using Lark::ClipPtr;
using testlevel::FakeLevel;
using testlevel::SceneFolder;

// Slot clips are numbered from 0, so slots = 2 gives Slot0 and Slot1, while the rooms in the rows
// of these tests start at 1. Passing false for backgrounds leaves out the Background clip, which
// makes creation fail.
std::string DepartmentClip(const std::string& name, int slots, bool backgrounds = true) {
    std::string text = "<clip name='" + name + "'>";
    if (backgrounds) text += "<clip name='Background'><clip name='Normal'/><clip name='Active'/></clip>";
    text += "<clip name='Slots'>";
    for (int i = 0; i < slots; ++i) text += "<clip name='Slot" + std::to_string(i) + "'/>";
    text += "</clip><clip name='Particle'><clip name='Combo'/><clip name='Combo2'/></clip></clip>";
    return text;
}

// Patients of kinds A and B with their combo icons (a picture to be tinted),
// and one without.
const char* kPatients =
    "<clip name='PatientA'><clip name='ComboIcon' visible='0'><clip name='Mark'/></clip></clip>"
    "<clip name='PatientB'><clip name='ComboIcon'><clip name='Mark'/></clip></clip>"
    "<clip name='PatientPlain'/>";

// The constructor order matters: the scene file must exist before the level loads it, and the rows
// and rooms must be there before Make. Place works on the department last made, so a test has to
// check that Make succeeded before it places a patient.
struct DepartmentFixture {
    DepartmentFixture(const std::string& departments, const std::string& rows, std::vector<int> roomNumbers) {
        folder.Write("level.xml", "<scene><root>" + departments + "<clip name='Characters'>" + kPatients +
                                      "</clip></root><variables>" + rows + "</variables></scene>");
        level = FakeLevel::CreateFromFile("level.xml");
        buildingtest::ReadConfigRows(level);
        for (int room : roomNumbers) level->rooms[room] = std::make_shared<TMedvaleRoom>();
        // The marks get a renderable with a null image, since these tests read back just its
        // colour. PatientPlain is left out because it has no ComboIcon, and Find would have no
        // Mark to return for it.
        for (const char* patient : {"A", "B"}) {
            Find(std::string("Characters.Patient") + patient + ".ComboIcon.Mark")
                ->SetContent(std::make_shared<Lark::TImageExRenderable>(std::shared_ptr<Lark::Image>()));
        }
    }
    ClipPtr Find(const std::string& path) { return level->GetScene()->FindClip("_root." + path); }
    std::shared_ptr<TMedvaleDepartment> Make(const std::string& name) {
        auto department = CreateMedvaleDepartment(level, Find(name));
        // The callback captures the fixture and reads made when it fires, not when it is set. The
        // comparison therefore holds for combos that come after Make has stored the new
        // department.
        if (department) department->SetOnCombo([this](std::shared_ptr<TMedvaleDepartment> d) {
            ++combos;
            EXPECT_EQ(d, made);
        });
        made = department;
        return department;
    }
    // The patient text serves twice: "A" selects the clip PatientA and is also the kind that the
    // slots compare. An empty text passes a null clip and an empty kind, which stands for the
    // patient leaving the room.
    void Place(int room, const std::string& patient) {
        if (patient.empty())
            made->SetSlotPatient(room, nullptr, "");
        else
            made->SetSlotPatient(room, Find("Characters.Patient" + patient), patient);
    }

    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
    std::shared_ptr<TMedvaleDepartment> made;
    int combos = 0;
};

// The row names rooms 1, 2 and 3, but the level has just 1 and 3. Room 2 is passed over without
// using up a slot clip or leaving a message, so the two slot clips go to rooms 1 and 3 and
// creation succeeds.
TEST(DepartmentTest, SlotsStandForTheRowsRoomsThatExist) {
    DepartmentFixture f(DepartmentClip("Department01", 2), "<struct name='Department01Cfg' Rooms='1,2,3' Points='70'/>",
                        {1, 3});
    auto department = f.Make("Department01");
    ASSERT_NE(department, nullptr) << f.level->TraceText();
    ASSERT_EQ(department->GetSlotCount(), 2);
    EXPECT_EQ(department->GetSlots()[0]->room, 1);
    EXPECT_EQ(department->GetSlots()[1]->room, 3);
    // Slot clips follow the position among the existing rooms, not the room number: room 3 is the
    // second one found and gets Slot1.
    EXPECT_EQ(department->GetSlots()[1]->clip, f.Find("Department01.Slots.Slot1"));
    EXPECT_TRUE(department->HasRoom(3));
    EXPECT_FALSE(department->HasRoom(2));
    EXPECT_EQ(department->GetPoints(), 70);
    EXPECT_FALSE(department->IsActive());
    EXPECT_TRUE(f.Find("Department01.Background.Normal")->IsVisible());
    EXPECT_TRUE(f.level->trace.empty()) << f.level->TraceText();
}

// One fault per department: 01 has three slot clips for two rooms, 02 has no Background, 04 has no
// row and 05 has no Slots clip. In 03 both counts are zero, as room 7 does not exist, and a
// department without slots is refused even though the counts agree.
TEST(DepartmentTest, BrokenDepartmentsAreReportedAndNotMade) {
    DepartmentFixture f(DepartmentClip("Department01", 3) + DepartmentClip("Department02", 1, false) +
                            DepartmentClip("Department03", 0) + DepartmentClip("Department04", 2) +
                            "<clip name='Department05'><clip name='Background'><clip name='Normal'/>"
                            "<clip name='Active'/></clip></clip>",
                        "<struct name='Department01Cfg' Rooms='1,2'/><struct name='Department02Cfg' Rooms='1'/>"
                        "<struct name='Department03Cfg' Rooms='7'/><struct name='Department05Cfg' Rooms='1'/>",
                        {1, 2});
    struct Case {
        const char* name;
        const char* why;
    };
    for (const Case& c : {Case{"Department01", "slot"}, Case{"Department02", "Background"},
                          Case{"Department03", "slot"}, Case{"Department04", "no department row"},
                          Case{"Department05", "Slots"}}) {
        // Clearing first ties the single expected message to this department, whatever the fixture
        // or an earlier case has recorded.
        f.level->trace.clear();
        EXPECT_EQ(f.Make(c.name), nullptr) << c.name;
        // This has to be an ASSERT, because the next checks read trace[0].
        ASSERT_EQ(f.level->trace.size(), 1u) << c.name;
        EXPECT_NE(f.level->trace[0].find(c.name), std::string::npos) << f.level->TraceText();
        EXPECT_NE(f.level->trace[0].find(c.why), std::string::npos) << f.level->TraceText();
    }
}

// A full department is not enough: with A, B, A the slots are filled but the kinds differ, so
// nothing fires. Changing the middle slot to A makes the kinds equal and fires the callback once.
TEST(DepartmentTest, OneKindInEverySlotActivatesTheDepartment) {
    DepartmentFixture f(DepartmentClip("Department01", 3), "<struct name='Department01Cfg' Rooms='1,2,3'/>", {1, 2, 3});
    auto department = f.Make("Department01");
    ASSERT_NE(department, nullptr) << f.level->TraceText();
    f.Place(1, "A");
    f.Place(2, "B");
    f.Place(3, "A");
    EXPECT_FALSE(department->IsActive());
    EXPECT_EQ(f.combos, 0);
    f.Place(2, "A");  // replacing B completes the combo
    EXPECT_TRUE(department->IsActive());
    EXPECT_FALSE(f.Find("Department01.Background.Normal")->IsVisible());
    EXPECT_EQ(f.combos, 1);
    // Each slot shows one visible, white copy of its patient's icon.
    for (int i = 0; i < 3; ++i) {
        const ClipPtr slot = f.Find("Department01.Slots.Slot" + std::to_string(i));
        // Slot1 held the icon of B before A came, so a count of one also shows that a new
        // placement removes the old icon.
        ASSERT_EQ(slot->GetChildCount(), 1) << i;
        EXPECT_TRUE(slot->GetChild(0)->IsVisible()) << i;
        auto mark = Lark::ClipContentAs<Lark::TImageExRenderable>(slot->GetChild(0)->FindChild("Mark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->GetColor(), Lark::Color(255, 255, 255, 255)) << i;
    }
    EXPECT_FALSE(f.Find("Characters.PatientA.ComboIcon")->IsVisible());  // a copy is shown, not the patient's own

    // The record is compared as a whole, so this also shows that the combo itself started no
    // particles; they start with this call.
    department->PlayComboParticles();
    EXPECT_EQ(f.level->record, (std::vector<std::string>{"particles _root.Department01.Particle.Combo",
                                                          "particles _root.Department01.Particle.Combo2"}));

    // A placement for a room no slot stands for changes no slot and calls
    // nothing, but the background is recomputed.
    f.Find("Department01.Background.Active")->SetVisible(false);
    f.Place(9, "B");
    EXPECT_TRUE(department->IsActive());
    EXPECT_EQ(f.combos, 1);

    // Reset empties icon and kind alike, unlike a leaving patient, whose slot keeps both.
    department->Reset();
    EXPECT_FALSE(department->IsActive());
    EXPECT_EQ(f.Find("Department01.Slots.Slot0")->GetChildCount(), 0);
    EXPECT_TRUE(department->GetSlots()[0]->patientKind.empty());
}

// Leaving does not undo a combo. The slot ignores the empty kind passed for the departure and
// still counts as A, so the department stays active and the callback count stays at 1.
TEST(DepartmentTest, ALeavingPatientGreysItsSlotAndKeepsItsKind) {
    DepartmentFixture f(DepartmentClip("Department01", 2), "<struct name='Department01Cfg' Rooms='1,2'/>", {1, 2});
    auto department = f.Make("Department01");
    ASSERT_NE(department, nullptr);
    f.Place(1, "A");
    f.Place(2, "A");
    EXPECT_EQ(f.combos, 1);
    f.Place(1, "");
    EXPECT_TRUE(department->IsActive());
    EXPECT_EQ(f.combos, 1);
    EXPECT_EQ(department->GetSlots()[0]->patientKind, "A");
    const ClipPtr icon = f.Find("Department01.Slots.Slot0")->GetChild(0);
    ASSERT_NE(icon, nullptr);
    auto mark = Lark::ClipContentAs<Lark::TImageExRenderable>(icon->FindChild("Mark"));
    EXPECT_EQ(mark->GetColor(), Lark::Color(210, 210, 210, 166));
    // A later placement of the same kind in the other slot completes it again.
    f.Place(2, "A");
    // The callback fires on a placement that finds the kinds equal, even if the department was
    // active already: slot 0 still remembers A, so the count goes from 1 to 2.
    EXPECT_EQ(f.combos, 2);
}

// The kind comes from the ID of the character's row, not from its clip. Both characters share the
// Flu row, so PatientA and PatientB complete a combo although their clips and icons differ.
TEST(DepartmentTest, APatientCharacterIsPlacedWithItsRowsKind) {
    DepartmentFixture f(DepartmentClip("Department01", 2),
                        "<struct name='Department01Cfg' Rooms='1,2'/>"
                        "<struct name='PatientFluCfg' Template='PatientA' ID='Flu' Requests='0,Medicine'/>",
                        {1, 2});
    auto department = f.Make("Department01");
    ASSERT_NE(department, nullptr);
    // The row is looked up by its struct name without the Cfg ending.
    auto row = f.level->GetConfig()->FindCustomerConfig("PatientFlu");
    ASSERT_NE(row, nullptr);
    std::vector<std::shared_ptr<TCharacter>> patients;
    for (const char* clip : {"PatientA", "PatientB"}) {
        auto patient = std::make_shared<TCharacter>();
        ASSERT_TRUE(patient->Init(patient, f.level, f.Find(std::string("Characters.") + clip), row));
        patients.push_back(patient);
    }
    department->SetSlotPatient(1, patients[0]);
    department->SetSlotPatient(2, patients[1]);
    EXPECT_EQ(department->GetSlots()[0]->patientKind, "Flu");
    EXPECT_EQ(f.Find("Department01.Slots.Slot1")->GetChildCount(), 1);
    EXPECT_EQ(f.combos, 1);
    // A null character acts like a departure: the slot keeps Flu and no further combo is counted.
    department->SetSlotPatient(2, std::shared_ptr<TCharacter>());
    EXPECT_EQ(department->GetSlots()[1]->patientKind, "Flu");
    EXPECT_EQ(f.combos, 1);
}

// The placement used the icon unchecked.
TEST(DepartmentTest, APatientWithoutAComboIconShowsNoIcon) {
    // B goes in first so that the slot has an icon to lose. Plain brings none, and the old icon
    // must still go. The combo depends on the kinds alone, so two Plain patients complete it
    // without a single icon.
    DepartmentFixture f(DepartmentClip("Department01", 2), "<struct name='Department01Cfg' Rooms='1,2'/>", {1, 2});
    auto department = f.Make("Department01");
    ASSERT_NE(department, nullptr);
    f.Place(1, "B");
    f.Place(1, "Plain");
    EXPECT_EQ(f.Find("Department01.Slots.Slot0")->GetChildCount(), 0);
    EXPECT_EQ(department->GetSlots()[0]->patientKind, "Plain");
    f.Place(2, "Plain");
    EXPECT_TRUE(department->IsActive());
    EXPECT_EQ(f.combos, 1);
}

}  // namespace
