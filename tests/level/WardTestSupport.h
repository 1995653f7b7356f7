#pragma once
// What the arrival and serving tests stand on: a small ward on a level
// object (two rooms of one department with their overlays, a nurse whose
// cart has three places, an air conditioner, the laundry's bubbles, point
// effects of four lines, the item prices) and the patients put into its
// rooms with a running request. The level counts the times the nurse
// refuses (every queued action cancelled).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/level/PointEffect.h"
#include "game/world/Department.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"
#include "world/BuildingTestSupport.h"

namespace wardtest {

inline std::string PatientClip(const std::string& name) {
    std::string hearts = "<clip name='Health'>";
    for (int i = 1; i <= 5; ++i) hearts += "<clip name='Heart" + std::to_string(i) + "'><clip name='Icon'/></clip>";
    return "<clip name='" + name + "'>" + hearts + "</clip><clip name='AnimIdle'/><clip name='AnimRoom'/></clip>";
}

// A text line and its shadow in the test's font.
inline std::string EffectLine(int number) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "<clip name='Line%02d' transy='%d'><text name='TextShadow' sText='' sFont='FONT_TEST'/>"
                  "<text name='Text' sText='' sFont='FONT_TEST'/></clip>",
                  number, number * 20);
    return text;
}

inline std::string CartClip(int places) {
    std::string slots;
    for (int i = 1; i <= places; ++i) slots += "<clip name='Slot0" + std::to_string(i) + "'/>";
    return "<clip name='Cart'><clip name='Cart01'><clip name='Slots'>" + slots + "</clip></clip></clip>";
}

struct WardParts {
    bool bubbles = true;
    // A tutorial of two steps, the first asking for the chart.
    bool tutorial = false;
    std::string requestPoints =
        "Syringe='100' Chart='100' Medicine='120' Clothes='80' Laundry='40' LaundryOut='40' Bucket='30' "
        "Flowers='25' Pills='60' FirstAidKit='70' IceCream='90'";
};

inline std::string WardScene(const WardParts& parts) {
    std::string library = "<library>" + PatientClip("PatientTemplate") + "<clip name='PointEffect'>";
    for (int i = 0; i < 4; ++i) library += EffectLine(i);
    library += "</clip><clip name='WaterSlpash'/></library>";
    std::string root = buildingtest::RoomClip("Room01", "transx='0' transy='100'") +
                       "<clip name='Room01Overlay' transx='40' transy='110'/>" +
                       buildingtest::RoomClip("Room02", "transx='200' transy='100'") +
                       "<clip name='Room02Overlay' transx='240' transy='110'/>"
                       "<clip name='PointEffects'/><clip name='WaterSplash'/>"
                       "<clip name='Department01'><clip name='Background'><clip name='Normal'/>"
                       "<clip name='Active' visible='0'/></clip><clip name='Slots'><clip name='Slot0'/>"
                       "<clip name='Slot1'/></clip><clip name='Particle'><clip name='Combo'/>"
                       "<clip name='Combo2'/></clip></clip>"
                       "<clip name='AirConditioner'><rotator name='Animation' fRotationSpeed='100'></rotator>"
                       "<clip name='Lightning'/></clip><clip name='HeatOverlay'/>"
                       "<clip name='CartFullSign'><clip name='Trash'/><clip name='Laundry'/></clip>"
                       "<clip name='VisitOverSign'><text name='Text' sText='' sFont='FONT_TEST'/></clip>";
    if (parts.bubbles) root += "<clip name='ParticleBubbles' transx='300' transy='200'/>";
    if (parts.tutorial) {
        root += "<clip name='Tutorial'><clip name='First'><clip name='Action'><clip name='ChartDef'/></clip></clip>"
                "<clip name='Second'><clip name='Action'><clip name='Room01Def'/></clip></clip></clip>"
                "<clip name='NextClip'/><clip name='SkipClip'/>";
    }
    root += "<clip name='Characters'><clip name='Nurse' transx='500' transy='400'>" + CartClip(3) +
            "<clip name='AnimIdle'/><clip name='AnimDeny'/><clip name='AnimClean'/><clip name='AnimGoOut'/></clip>" +
            PatientClip("One") + PatientClip("Two") +
            "</clip><graph name='Walk'><node name='ChartDef' id='ChartDef' transx='100' transy='600'/>"
            "<node name='R1' id='Room01Def' transx='60' transy='160'/>"
            "<node name='R2' id='Room02Def' transx='260' transy='160'/></graph>";
    std::string variables =
        "<struct name='CharacterNurseCfg' Speed='280'/>"
        "<struct name='Level00Cfg' Time='100' GoalPoints='5000' ExpertPoints='9000' Customers='500,PatientA'/>"
        "<struct name='Room01Cfg' Clip='Room01' Width='100' Height='50'/>"
        "<struct name='Room02Cfg' Clip='Room02' Width='100' Height='50'/>"
        "<struct name='Department01Cfg' Rooms='1,2' Points='70'/>"
        "<struct name='AirConditionerDef' min_working_time='50' max_working_time='50' penalty='2'/>"
        "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine'/>"
        "<struct name='PatientBCfg' Template='PatientTemplate' ID='B' Requests='0,Medicine'/>";
    if (parts.tutorial) {
        variables += "<struct name='TutorialNextButton' clip='NextClip'/>"
                     "<struct name='TutorialSkipButton' clip='SkipClip'/>";
    }
    if (!parts.requestPoints.empty()) variables += "<struct name='RequestPoints' " + parts.requestPoints + "/>";
    return "<scene>" + library + "<root>" + root + "</root><variables>" + variables + "</variables></scene>";
}

// A department that notes the patients placed into or taken out of its
// rooms ("+1" or "-1").
class RecordingDepartment : public TMedvaleDepartment {
public:
    using TMedvaleDepartment::SetSlotPatient;
    void SetSlotPatient(int room, const std::shared_ptr<TCharacter>& patient) override {
        placements.push_back((patient ? "+" : "-") + std::to_string(room));
        TMedvaleDepartment::SetSlotPatient(room, patient);
    }
    std::vector<std::string> placements;
};

// The level object with the members these tests read and set, counting
// the nurse's refusals.
class WardLevel : public playingtest::OpenLevel {
public:
    using TMedvaleImpl::airConditioner;
    using TMedvaleImpl::bestCombo;
    using TMedvaleImpl::comboCount;
    using TMedvaleImpl::departments;
    using TMedvaleImpl::healedCount;
    using TMedvaleImpl::heartsEarned;
    using TMedvaleImpl::lastServedItemId;
    using TMedvaleImpl::lostCount;
    using TMedvaleImpl::nurse;
    using TMedvaleImpl::doctors;
    using TMedvaleImpl::paramedics;
    using TMedvaleImpl::playerActions;
    using TMedvaleImpl::UpdateCartFullSign;
    using TMedvaleImpl::UpdateVisitOverSigns;
    void CancelAllActions() override {
        ++refusals;
        TMedvaleImpl::CancelAllActions();
    }
    int refusals = 0;
};

inline std::wstring TextOf(const Lark::ClipPtr& clip, const std::string& path) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip ? clip->FindChild(path) : nullptr);
    return text ? text->GetWideText() : L"<none>";
}

class WardFixture : public playingtest::PlayingFixture {
protected:
    void TearDown() override {
        department.reset();
        ward.reset();
        PlayingFixture::TearDown();
    }
    // The ward on a level object; the air conditioner gets its fan picture
    // and button before the level is made.
    bool StartWard(const WardParts& parts = WardParts()) {
        ward.reset();
        level.reset();
        // A new screen: a scene loaded again keeps the variables it had.
        screen = std::make_shared<playingtest::RecordingScreen>();
        screen->Init(screen, app, "");
        screen->Load();
        screen->GetScene()->SetGroupMask(1);
        LoadScene(screen, WardScene(parts));
        screen->GetScene()
            ->FindClip("_root.AirConditioner.Animation")
            ->CreateChild(std::make_shared<Lark::TImageExRenderable>("IMAGE_FAN"), "Fan");
        screen->CreateButtonNamed("AirConditionerDef");
        screen->CreateButtonsFromScene();
        ward = std::dynamic_pointer_cast<WardLevel>(TMedvaleImpl::Start(std::make_shared<WardLevel>(), screen));
        level = ward;
        if (!ward || !ward->nurse || ward->rooms.size() != 2) return false;
        // The load made the ward's department of both rooms; a recording
        // one of the same panel takes its place.
        if (ward->departments.size() != 1 || !ward->departments[0]->HasRoom(2)) return false;
        department = std::make_shared<RecordingDepartment>();
        if (!department->Load(department, ward, screen->GetScene()->FindClip("_root.Department01"))) return false;
        ward->departments.assign(1, department);
        // The fan's picture is not a real image here.
        problems.clear();
        return true;
    }

    std::shared_ptr<TMedvaleRoom> Room(int number) { return ward->rooms.at(number); }

    // The patient of that row in its room (state 3) with that many hearts.
    std::shared_ptr<TMedvalePatient> InRoom(int roomNumber, int hearts = 3, const std::string& row = "PatientA") {
        auto config = std::dynamic_pointer_cast<TMedvalePatientConfig>(ward->GetConfig()->FindCustomerConfig(row));
        Lark::ClipPtr clip =
            screen->GetScene()->FindClip(roomNumber == 1 ? "_root.Characters.One" : "_root.Characters.Two");
        std::shared_ptr<TMedvalePatient> patient = CreateMedvalePatient(ward, clip, config);
        if (!patient) return nullptr;
        std::shared_ptr<TMedvaleRoom> room = Room(roomNumber);
        patient->AssignRoom(room);
        room->SetOccupant(patient);
        patient->SetState(kPatientInRoom);
        patient->GetPatience()->SetHeartsQuietly(hearts);
        ward->patients.push_back(patient);
        return patient;
    }

    // The patient asks for that item; the request runs.
    std::shared_ptr<TRequest> Ask(const std::shared_ptr<TMedvalePatient>& patient, int itemId) {
        patient->RaiseRequest(itemId, 0.01f);
        std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
        for (int i = 0; request && request->GetState() == kRequestDelayed && i < 10; ++i) request->Update(0.05f);
        return request && request->GetState() == kRequestRunning ? request : nullptr;
    }

    // Puts items on the nurse's cart.
    void Carry(std::initializer_list<int> itemIds) {
        for (int id : itemIds) ASSERT_TRUE(ward->nurse->PickUpItem(id)) << id;
    }

    int NursePoints() const { return ward->nurse->GetPoints(); }

    // The newest point effect's lines.
    std::vector<std::wstring> LastEffectLines() {
        std::vector<std::wstring> lines;
        if (ward->pointEffects.empty()) return lines;
        const std::shared_ptr<TPointEffect>& effect = ward->pointEffects.back();
        for (int i = 0; i < effect->GetLineCount() && i < 4; ++i) {
            char path[32];
            std::snprintf(path, sizeof path, "Line%02d.Text", i);
            lines.push_back(TextOf(effect->GetClip(), path));
        }
        return lines;
    }
    Lark::Color LineColor(int line) {
        char path[32];
        std::snprintf(path, sizeof path, "Line%02d.Text", line);
        auto text =
            Lark::ClipContentAs<Lark::TRenderableString2>(ward->pointEffects.back()->GetClip()->FindChild(path));
        return text ? text->GetColor() : Lark::Color();
    }

    // Makes the department active: a patient of one kind in each slot.
    void ActivateDepartment() {
        auto clip = screen->GetScene()->FindClip("_root.Characters.One");
        for (int room : {1, 2}) department->SetSlotPatient(room, clip, "A");
        ASSERT_TRUE(department->IsActive());
    }

    std::shared_ptr<WardLevel> ward;
    std::shared_ptr<RecordingDepartment> department;
};

} // namespace wardtest
