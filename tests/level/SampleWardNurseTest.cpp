// The first sample level played on the level object itself: the nurse
// serves a patient the first stage brings (dropped into Room01 and carried
// up; the nurse's queued actions take medicine at the pharmacy and bring it
// to Room01, and then a syringe; the level serves both requests and the
// patient is cured); a room request left alone times out and costs a
// heart; the stage's man and woman put into the paired rooms become a
// couple. Seeded, 1/60 s frames, under a watchdog.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/scene/Graph.h"
#include "framework/scene/RenderableString2.h"
#include "game/app/ClipHelpers.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/level/PointEffect.h"
#include "game/menus/Button.h"
#include "game/menus/MenuUpgradeDialog.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"
#include "level/ScreenPlayer.h"

namespace {

using screenplayer::Box;

bool Overlap(const Box& a, const Box& b) {
    return !a.Empty() && !b.Empty() && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The box of the pictures a character's clip draws (the nurse's cart left
// out).
Box FigureBox(const Lark::ClipPtr& clip) {
    Box all;
    screenplayer::ForEachDrawn(clip, [&](const Lark::ClipPtr& part) {
        for (Lark::ClipPtr c = part; c && c != clip; c = c->GetParent())
            if (c->GetName() == "Cart") return;
        all.Add(screenplayer::PictureBox(part));
    });
    return all;
}

// The boxes of a point effect's written lines.
std::vector<Box> LineBoxes(const std::shared_ptr<TPointEffect>& effect) {
    std::vector<Box> boxes;
    for (int number = 0; number < effect->GetLineCount(); ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "Line%02d.Text", number);
        Lark::ClipPtr line = effect->GetClip() ? effect->GetClip()->FindChild(name) : nullptr;
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(line);
        if (!text) continue;
        const TextBlockSize size = MeasureTextBlock(text->GetFont(), text->GetWideText());
        boxes.push_back(screenplayer::CentredBox(line, size.width, size.height));
    }
    return boxes;
}

int ItemOf(const std::shared_ptr<TRequest>& request) {
    return request && request->GetItem() ? request->GetItem()->GetItemId() : -1;
}

class SampleWardNurseTest : public playingtest::PlayingFixture {
protected:
    // A stage of a sample level (the first stage of the first level unless
    // told otherwise).
    bool StartSample(int levelNumber = 0, int stage = 0) {
        // The build's sample data beside the test's own folder, with the
        // first level's resources and the level's own.
        const std::string pak = std::string(LARK_TEST_BIN_DIR) + "/Game.pak";
        if (Lark::MountArchive(pak.c_str(), nullptr, true) != 1) return false;
        char levelName[16];
        std::snprintf(levelName, sizeof levelName, "Level_%02d", levelNumber);
        // The level's texts in the tests' fixed font (10 px a character,
        // 20 px a line) when asked for.
        if (withFonts &&
            (!rm->LoadResourceManifest("properties/ResourceManifest_fonts.xml") || !rm->LoadGroup("Init"))) {
            ADD_FAILURE() << rm->GetLastError();
            return false;
        }
        if (!rm->LoadResourceManifest("properties/ResourceManifest.xml") || !rm->LoadGroup("Level_00") ||
            (levelNumber != 0 && !rm->LoadGroup(levelName))) {
            ADD_FAILURE() << rm->GetLastError();
            return false;
        }
        app->SetCurrentLevel(levelNumber);
        app->SetCurrentStage(stage);
        screen->GetScene()->SetGroupMask(1 << stage);
        if (!screen->GetScene()->LoadFromFile("properties/level/" + std::string(levelName) + ".xml")) {
            ADD_FAILURE() << screen->GetScene()->GetLastError();
            return false;
        }
        screen->CreateButtonsFromScene();
        level = std::dynamic_pointer_cast<playingtest::OpenLevel>(
            TMedvaleImpl::Start(std::make_shared<playingtest::OpenLevel>(), screen));
        // A player who has seen the tutorial.
        if (level) level->tutorial.reset();
        return level != nullptr;
    }
    bool withFonts = false;
    // Started and past the briefing; the upgrade shop that follows is
    // closed unbought.
    bool StartPlaying(int levelNumber = 0, int stage = 0) {
        if (!StartSample(levelNumber, stage)) return false;
        if (!RunUntil([&] { return level->GetState() != EMedvaleState::Briefing; }, 1.0f, "the briefing ends"))
            return false;
        if (level->GetState() == EMedvaleState::UpgradeDialog) level->SetState(EMedvaleState::Playing);
        return level->GetState() == EMedvaleState::Playing;
    }
    // The player drags the patient from where it stands onto the room's
    // middle and lets go.
    void DragOnto(const std::shared_ptr<TMedvalePatient>& patient, const std::shared_ptr<TMedvaleRoom>& room) {
        const Lark::LarkVector2 at = patient->GetClip()->GetWorldPosition();
        const Lark::LarkVector2 corner = room->GetClip()->GetWorldPosition();
        const int fromX = static_cast<int>(at.x);
        const int fromY = static_cast<int>(at.y) - 40;
        const int toX = static_cast<int>(corner.x) + 120;
        const int toY = static_cast<int>(corner.y) + 96;
        level->OnMouseMove(fromX, fromY);
        level->OnMouseDown(fromX, fromY, 0);
        for (int i = 1; i <= 8; ++i) level->OnMouseMove(fromX + (toX - fromX) * i / 8, fromY + (toY - fromY) * i / 8);
        level->OnMouseUp(toX, toY, 0);
    }
    // The n-th patient of the stage (from 0), once it waits at the reception.
    std::shared_ptr<TMedvalePatient> WaitingPatient(std::size_t n, float seconds) {
        if (!RunUntil([&] { return level->patients.size() > n; }, seconds, "the patient arrives")) return nullptr;
        std::shared_ptr<TMedvalePatient> patient = level->patients[n];
        if (!RunUntil([&] { return patient->GetReceptionSlot() != nullptr; }, 20.0f, "at the reception"))
            return nullptr;
        return patient;
    }
    // Dropped into the room and carried up.
    void SendToRoom(const std::shared_ptr<TMedvalePatient>& patient, int number) {
        std::shared_ptr<TMedvaleRoom> room = level->FindRoom(number);
        ASSERT_NE(room, nullptr);
        room->SetOccupant(patient);
        patient->AssignRoom(room);
        patient->MoveToRoom();
    }
    // Frames until done; false (with a failure) after the cap. With the
    // screen's own update and drawing, the scene's pictures animate too (the
    // nurse's shake of the head ends).
    bool RunUntil(const std::function<bool()>& done, float seconds, const std::string& what,
                  bool withScreen = false) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            if (done()) return true;
            level->Update(playingtest::kFrame);
            if (withScreen) {
                screen->UpdateElapsed(playingtest::kFrame);
                Lark::Graphics graphics;
                screen->Draw(&graphics);
            }
        }
        if (done()) return true;
        ADD_FAILURE() << "\"" << what << "\" did not happen within " << seconds << " s";
        return false;
    }
};

TEST_F(SampleWardNurseTest, TheNurseFetchesMedicineAndASyringeAndThePatientIsCured) {
    ASSERT_TRUE(StartPlaying());
    auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
    ASSERT_NE(nurse, nullptr);
    std::shared_ptr<TMedvalePatient> patient = WaitingPatient(0, 10.0f);
    ASSERT_NE(patient, nullptr);
    ASSERT_NO_FATAL_FAILURE(SendToRoom(patient, 1));
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 90.0f, "brought to Room01"));

    for (int item : {ItemId::Medicine, ItemId::Syringe}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(RunUntil(
            [&] {
                auto request = patient->GetCurrentRequest();
                return ItemOf(request) == item && request->GetState() == kRequestRunning;
            },
            10.0f, "the request shows"));
        const std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
        level->QueueAction(item == ItemId::Medicine ? "PharmacyDef" : "SyringeDef", {}, nullptr);
        level->QueueAction("Room01Def", {}, nullptr);
        ASSERT_TRUE(RunUntil([&] { return nurse->HasItem(item); }, 30.0f, "the nurse takes the item"));
        const int points = nurse->GetPoints();
        ASSERT_TRUE(RunUntil([&] { return request->GetState() == kRequestCompleted; }, 30.0f, "served"));
        EXPECT_FALSE(nurse->HasItem(item));
        EXPECT_GT(nurse->GetPoints(), points);
    }
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientCured; }, 5.0f, "cured"));
}

TEST_F(SampleWardNurseTest, ARoomRequestLeftAloneTimesOutAndCostsAHeart) {
    ASSERT_TRUE(StartPlaying());
    std::shared_ptr<TMedvalePatient> patient = WaitingPatient(0, 10.0f);
    ASSERT_NE(patient, nullptr);
    ASSERT_NO_FATAL_FAILURE(SendToRoom(patient, 1));
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 90.0f, "brought to Room01"));
    ASSERT_TRUE(RunUntil(
        [&] {
            auto request = patient->GetCurrentRequest();
            return request && request->GetState() == kRequestRunning;
        },
        10.0f, "the request runs"));
    const std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
    ASSERT_NE(patient->GetPatience(), nullptr);
    const int hearts = patient->GetPatience()->GetHearts();
    ASSERT_GE(hearts, 2);
    const float timeLeft = request->GetTimeLeft();
    ASSERT_GT(timeLeft, 0.0f);

    // Running down: time passes off the request, no heart is lost yet.
    for (int i = 0; i < 60; ++i) level->Update(playingtest::kFrame);
    EXPECT_LT(request->GetTimeLeft(), timeLeft);
    EXPECT_EQ(patient->GetPatience()->GetHearts(), hearts);

    ASSERT_TRUE(RunUntil([&] { return request->GetExpireCount() >= 1; }, timeLeft + 1.0f, "the request times out"));
    EXPECT_EQ(patient->GetPatience()->GetHearts(), hearts - 1);
    // The patient stays and asks again, with less patience.
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    EXPECT_EQ(patient->GetCurrentRequest(), request);
    EXPECT_EQ(request->GetState(), kRequestRunning);
    EXPECT_GT(request->GetTimeLeft(), 0.0f);
    EXPECT_LT(request->GetTimeLeft(), timeLeft);
}

TEST_F(SampleWardNurseTest, TheStagesManAndWomanInThePairedRoomsBecomeACouple) {
    ASSERT_TRUE(StartPlaying());
    std::shared_ptr<TMedvaleRoom> room1 = level->FindRoom(1);
    ASSERT_NE(room1, nullptr);
    ASSERT_NE(room1->GetPairedRoom(), nullptr);
    ASSERT_EQ(room1->GetPairedRoom(), level->FindRoom(2));

    // The first stage brings a man and then a woman, neither with a
    // request that keeps a patient from a couple.
    std::shared_ptr<TMedvalePatient> man = WaitingPatient(0, 10.0f);
    ASSERT_NE(man, nullptr);
    std::shared_ptr<TMedvalePatient> woman = WaitingPatient(1, 30.0f);
    ASSERT_NE(woman, nullptr);
    ASSERT_NE(man->GetPatientConfig(), nullptr);
    ASSERT_NE(woman->GetPatientConfig(), nullptr);
    ASSERT_EQ(man->GetPatientConfig()->gender, TMedvalePatientConfig::kGenderMale);
    ASSERT_EQ(woman->GetPatientConfig()->gender, TMedvalePatientConfig::kGenderFemale);
    EXPECT_EQ(man->GetPartner(), nullptr);
    EXPECT_EQ(woman->GetPartner(), nullptr);

    ASSERT_NO_FATAL_FAILURE(SendToRoom(man, 1));
    ASSERT_NO_FATAL_FAILURE(SendToRoom(woman, 2));
    ASSERT_TRUE(RunUntil([&] { return man->GetPartner() != nullptr; }, 90.0f, "the couple forms"));
    EXPECT_EQ(man->GetPartner(), woman);
    EXPECT_EQ(woman->GetPartner(), man);

    // One of them waits in the pair state; the other takes on the requests
    // of the "PatientPair" row.
    ASSERT_NE(man->GetState() == kPatientPartner, woman->GetState() == kPatientPartner);
    const std::shared_ptr<TMedvalePatient> first = man->GetState() == kPatientPartner ? woman : man;
    EXPECT_EQ(first->GetState(), kPatientInRoom);
    std::shared_ptr<TCustomerConfig> pairRow = level->GetConfig()->FindCustomerConfig("PatientPair");
    ASSERT_NE(pairRow, nullptr);
    ASSERT_FALSE(pairRow->requests.empty());
    ASSERT_TRUE(RunUntil(
        [&] {
            auto request = first->GetCurrentRequest();
            return first->GetPendingRequests().size() + 1 == pairRow->requests.size() && request &&
                   request->GetState() == kRequestRunning;
        },
        10.0f, "the pair's first request runs"));
    EXPECT_EQ(ItemOf(first->GetCurrentRequest()), pairRow->requests.front().itemId);
    for (std::size_t i = 1; i < pairRow->requests.size(); ++i)
        EXPECT_EQ(first->GetPendingRequests()[i - 1].itemId, pairRow->requests[i].itemId) << i;

    // Formed once: a later frame leaves the couple as it is.
    for (int i = 0; i < 30; ++i) level->Update(playingtest::kFrame);
    EXPECT_EQ(man->GetPartner(), woman);
    EXPECT_EQ(woman->GetPartner(), man);
}

// Each patient is drawn as it waited at the reception, in the paramedic's
// wheelchair and in its room, and lies in the room's own bed: the stage's
// man and woman carried into rooms 1 and 2. A look is told by the colours
// its reception picture holds and the other's lacks (the gown's, the
// hair's); what is drawn of the patient in the wheelchair and in bed holds
// some of its own look's and none of the other's, and in bed its mood shows
// over its head. In the room the patient is drawn within the room's bed
// (the head on its pillow), no bed of its own above or beside it.
TEST_F(SampleWardNurseTest, EachPatientIsDrawnAsItWaitedAtTheReceptionInTheWheelchairAndInTheRoomsBed) {
    ASSERT_TRUE(StartPlaying());
    std::shared_ptr<TMedvalePatient> man = WaitingPatient(0, 10.0f);
    ASSERT_NE(man, nullptr);
    std::shared_ptr<TMedvalePatient> woman = WaitingPatient(1, 30.0f);
    ASSERT_NE(woman, nullptr);
    ASSERT_EQ(man->GetPatientConfig()->gender, TMedvalePatientConfig::kGenderMale);
    ASSERT_EQ(woman->GetPatientConfig()->gender, TMedvalePatientConfig::kGenderFemale);

    // The opaque colours of the pictures drawn of the patient, with their
    // pixel counts.
    using Colours = std::map<uint32_t, int>;
    auto drawnColours = [&](const std::shared_ptr<TMedvalePatient>& patient) {
        Colours colours;
        screenplayer::ForEachDrawn(patient->GetClip(), [&](const Lark::ClipPtr& part) {
            const std::string id = screenplayer::PictureOf(part);
            auto image = id.empty() ? nullptr : std::dynamic_pointer_cast<Lark::HeadlessImage>(rm->GetImage(id));
            if (!image) return;
            for (int y = 0; y < image->GetHeightInt(); ++y)
                for (int x = 0; x < image->GetWidthInt(); ++x) {
                    const uint32_t pixel = image->PixelAt(x, y);
                    if ((pixel >> 24) == 0xFF) ++colours[pixel & 0xFFFFFFu];
                }
        });
        return colours;
    };
    const Colours manAtReception = drawnColours(man);
    const Colours womanAtReception = drawnColours(woman);
    // The colours of one look: plenty in its own picture, none in the other's.
    auto lookOf = [](const Colours& own, const Colours& other) {
        std::set<uint32_t> look;
        for (const auto& [colour, count] : own)
            if (count >= 20 && other.count(colour) == 0) look.insert(colour);
        return look;
    };
    const std::set<uint32_t> manLook = lookOf(manAtReception, womanAtReception);
    const std::set<uint32_t> womanLook = lookOf(womanAtReception, manAtReception);
    ASSERT_GE(manLook.size(), 2u);
    ASSERT_GE(womanLook.size(), 2u);
    auto countOf = [](const Colours& colours, const std::set<uint32_t>& look) {
        int count = 0;
        for (uint32_t colour : look)
            if (auto found = colours.find(colour); found != colours.end()) count += found->second;
        return count;
    };

    struct Patient {
        const char* who;
        std::shared_ptr<TMedvalePatient> patient;
        int room;
        const std::set<uint32_t>* own;
        const std::set<uint32_t>* other;
        Colours inWheelchair;
    } patients[] = {{"the man", man, 1, &manLook, &womanLook, {}}, {"the woman", woman, 2, &womanLook, &manLook, {}}};
    for (Patient& p : patients) ASSERT_NO_FATAL_FAILURE(SendToRoom(p.patient, p.room));
    ASSERT_TRUE(RunUntil(
        [&] {
            for (Patient& p : patients)
                if (p.inWheelchair.empty() && p.patient->GetAnimationState() == kAnimWheelchair &&
                    screenplayer::Drawn(p.patient->GetClip()))
                    p.inWheelchair = drawnColours(p.patient);
            return man->GetState() == kPatientInRoom && woman->GetState() == kPatientInRoom;
        },
        120.0f, "both carried into their rooms"));
    for (Patient& p : patients) {
        SCOPED_TRACE(p.who);
        ASSERT_FALSE(p.inWheelchair.empty()) << "never seen in the wheelchair";
        EXPECT_GE(countOf(p.inWheelchair, *p.own), 20) << "the wheelchair's patient is not drawn in its own look";
        EXPECT_EQ(countOf(p.inWheelchair, *p.other), 0) << "the wheelchair's patient is drawn in the other look";
        const Colours inBed = drawnColours(p.patient);
        EXPECT_GE(countOf(inBed, *p.own), 20) << "the patient in bed is not drawn in its own look";
        EXPECT_EQ(countOf(inBed, *p.other), 0) << "the patient in bed is drawn in the other look";
        // Its mood shows over its head.
        int faces = 0;
        screenplayer::ForEachDrawn(p.patient->GetClip(), [&](const Lark::ClipPtr& part) {
            if (screenplayer::PictureOf(part).rfind("IMAGE_PATIENT_FACE_", 0) == 0) ++faces;
        });
        EXPECT_EQ(faces, 1) << "the patient in bed shows no mood";
    }
    for (Patient& p : patients) {
        SCOPED_TRACE(p.who);
        // Within the room's bed: 10 above it for the head on the pillow.
        const Lark::ClipPtr roomBed = level->FindRoom(p.room)->GetClip()->FindChild("Bed");
        ASSERT_NE(roomBed, nullptr);
        const Box bed = FigureBox(roomBed);
        const Box figure = FigureBox(p.patient->GetClip());
        ASSERT_FALSE(bed.Empty());
        ASSERT_FALSE(figure.Empty());
        EXPECT_TRUE(figure.x >= bed.x && figure.x + figure.w <= bed.x + bed.w && figure.y >= bed.y - 10.0f &&
                    figure.y + figure.h <= bed.y + bed.h)
            << "the patient (" << figure.x << "," << figure.y << " " << figure.w << "x" << figure.h
            << ") lies outside the room's bed (" << bed.x << "," << bed.y << " " << bed.w << "x" << bed.h << ")";
    }
}

// The fourth level's later stages open the rooftop reception: a patient
// the schedule sends to desk 1 comes by helicopter, waits on the roof, is
// dragged into a room, carried down the stairs and served there.
TEST_F(SampleWardNurseTest, AHelicopterPatientWaitsOnTheRoofAndIsServedInARoom) {
    constexpr int kStage = 6;
    ASSERT_TRUE(StartPlaying(3, kStage));
    auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
    ASSERT_NE(nurse, nullptr);
    ASSERT_EQ(level->receptions.size(), 2u);
    ASSERT_FALSE(level->receptions[1]->GetSlots().empty());
    for (const auto& slot : level->receptions[1]->GetSlots())
        EXPECT_EQ(slot->placeNode->name.compare(0, 7, "Floor02"), 0) << slot->placeNode->name;
    std::size_t ahead = 0;
    for (const auto& entry : level->patientSchedule) {
        if (entry->receptionIndex == 1) break;
        ++ahead;
    }
    ASSERT_LT(ahead, level->patientSchedule.size()) << "no patient of the stage comes by helicopter";

    // It lands, and the patient steps out onto a roof place.
    ASSERT_TRUE(RunUntil([&] { return level->patients.size() > ahead; }, 60.0f, "the helicopter's patient arrives"));
    EXPECT_FALSE(Records("sound SOUND_M_CHOPPER").empty());
    std::shared_ptr<TMedvalePatient> patient = level->patients[ahead];
    std::shared_ptr<TReceptionSlot> slot = patient->GetReceptionSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->reception.lock(), level->receptions[1]);
    ASSERT_TRUE(RunUntil([&] { return !patient->IsWalking(); }, 5.0f, "the patient stands at its place"));
    const Lark::LarkVector2 at = patient->GetClip()->GetWorldPosition();
    EXPECT_FLOAT_EQ(at.x, slot->placeNode->x);
    EXPECT_FLOAT_EQ(at.y, slot->placeNode->y);

    // Dragged by the pointer from the roof into Room01.
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(1);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->GetOccupant(), nullptr);
    const Lark::LarkVector2 corner = room->GetClip()->GetWorldPosition();
    const int toX = static_cast<int>(corner.x) + 120;
    const int toY = static_cast<int>(corner.y) + 96;
    ASSERT_TRUE(room->ContainsScreenPoint(toX, toY));
    const int fromX = static_cast<int>(at.x);
    const int fromY = static_cast<int>(at.y) - 40;
    {
        playingtest::ScopedZoom zoom;
        level->OnMouseMove(fromX, fromY);
        level->OnMouseDown(fromX, fromY, 0);
        for (int i = 1; i <= 8; ++i) level->OnMouseMove(fromX + (toX - fromX) * i / 8, fromY + (toY - fromY) * i / 8);
        level->OnMouseUp(toX, toY, 0);
    }
    ASSERT_EQ(room->GetOccupant(), patient);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 60.0f, "carried down to Room01"));
    EXPECT_TRUE(slot->IsFree());

    // Every request it raises is served: the nurse fetches the item, then
    // goes to the room.
    const std::map<int, std::string> sources = {
        {ItemId::Medicine, "PharmacyDef"}, {ItemId::Syringe, "SyringeDef"},       {ItemId::Clothes, "ClothesDef"},
        {ItemId::Chart, "ChartDef"},       {ItemId::Flowers, "FlowerBasketDef"},  {ItemId::Pills, "PillsDef"},
        {ItemId::FirstAidKit, "FirstAidKitDef"}, {ItemId::Bucket, "MopDef"}};
    for (int served = 0; patient->GetState() != kPatientCured; ++served) {
        ASSERT_LT(served, 4);
        ASSERT_TRUE(RunUntil(
            [&] {
                auto request = patient->GetCurrentRequest();
                return patient->GetState() == kPatientCured || (request && request->GetState() == kRequestRunning);
            },
            30.0f, "a request runs"));
        if (patient->GetState() == kPatientCured) break;
        const std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
        auto source = sources.find(ItemOf(request));
        ASSERT_NE(source, sources.end()) << "item " << ItemOf(request);
        SCOPED_TRACE(source->second);
        level->QueueAction(source->second, {}, nullptr);
        level->QueueAction("Room01Def", {}, nullptr);
        const int points = nurse->GetPoints();
        ASSERT_TRUE(RunUntil([&] { return request->GetState() == kRequestCompleted; }, 60.0f, "served"));
        EXPECT_GT(nurse->GetPoints(), points);
    }
}

// Every click target of the sample levels' first and last stages gets its
// task markers, as drawn, clear of the other click targets as drawn (an
// item source's picture, a room): a marker over or against a neighbouring
// source reads as that source's task and would take the clicks meant for
// it. Four tasks on one target show four markers, each of them clear.
TEST_F(SampleWardNurseTest, EveryTaskMarkerStandsClearOfTheOtherClickTargets) {
    // The least gap between a marker and another target: a quarter of the
    // marker.
    constexpr float kGap = 8.0f;
    const auto areaOf = [](const std::shared_ptr<TButton>& button) {
        const Lark::LarkVector2 centre = button->GetClip()->GetWorldPosition() + button->alignOffset;
        const float w = static_cast<float>(button->GetWidget()->width);
        const float h = static_cast<float>(button->GetWidget()->height);
        Box area{centre.x - w / 2.0f, centre.y - h / 2.0f, w, h};
        if (Lark::ClipPtr picture = button->GetClip()->FindChild("Picture"))
            area.Add(screenplayer::PictureBox(picture));
        return area;
    };
    for (int levelNumber = 0; levelNumber < 5; ++levelNumber)
        for (int stage : {0, 9}) {
            SCOPED_TRACE("level " + std::to_string(levelNumber) + " stage " + std::to_string(stage));
            TearDown();
            SetUp();
            ASSERT_TRUE(StartSample(levelNumber, stage));
            std::vector<std::shared_ptr<TButton>> targets;
            for (const auto& button : screen->GetButtons())
                if (button && button->GetClip() && button->GetWidget() && button->GetWidget()->IsVisible())
                    targets.push_back(button);
            int marked = 0;
            for (const auto& button : targets) {
                for (int task = 0; task < 4; ++task) {
                    button->GetWidget()->MouseDown(1, 1, 0, 1);
                    button->GetWidget()->MouseUp(1, 1, 0, 1);
                }
                if (level->playerActions.empty()) continue;
                ++marked;
                ASSERT_EQ(level->playerActions.size(), 4u) << button->GetName();
                const Box own = areaOf(button);
                for (const PlayerAction& action : level->playerActions) {
                    ASSERT_NE(action.marker, nullptr);
                    Box drawn;
                    screenplayer::ForEachDrawn(action.marker, [&](const Lark::ClipPtr& part) {
                        drawn.Add(screenplayer::PictureBox(part));
                    });
                    ASSERT_FALSE(drawn.Empty()) << button->GetName();
                    const Box near{drawn.x - kGap, drawn.y - kGap, drawn.w + 2.0f * kGap, drawn.h + 2.0f * kGap};
                    for (const auto& other : targets) {
                        // A room behind its own target is no other target.
                        const Box area = areaOf(other);
                        if (other == button || area.Contains(own.x + own.w / 2.0f, own.y + own.h / 2.0f)) continue;
                        EXPECT_FALSE(Overlap(near, area))
                            << button->GetName() << "'s marker at " << drawn.x << "," << drawn.y << " lies within "
                            << kGap << " px of " << other->GetName();
                    }
                }
                level->ClearActions();
            }
            EXPECT_GT(marked, 10);
        }
}

// A patient dropped on a room that still holds its laundry goes back to
// the reception, and the room says why beside its bubble for a few seconds;
// once the nurse has taken the laundry the room takes the patient.
TEST_F(SampleWardNurseTest, ARoomHoldingItsLaundryRefusesADroppedPatientAndSaysWhy) {
    ASSERT_TRUE(StartPlaying());
    std::shared_ptr<TMedvalePatient> first = WaitingPatient(0, 10.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NO_FATAL_FAILURE(SendToRoom(first, 3));
    ASSERT_TRUE(RunUntil([&] { return first->GetState() == kPatientInRoom; }, 90.0f, "brought to Room03"));
    // It gives up: a paramedic wheels it out and its laundry stays.
    first->SetState(kPatientLeaving);
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(3);
    ASSERT_TRUE(RunUntil([&] { return ItemOf(room->GetCurrentRequest()) == ItemId::LaundryOut; }, 30.0f,
                         "the laundry is left in the room"));
    std::shared_ptr<TMedvalePatient> second = WaitingPatient(1, 60.0f);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !second->IsWalking(); }, 10.0f, "the patient stands at its place"));
    const Lark::ClipPtr sign = screen->GetScene()->FindClip("_root.LaundryFirstSign");
    ASSERT_NE(sign, nullptr);
    ASSERT_FALSE(sign->IsVisible());

    playingtest::ScopedZoom zoom;
    const auto drop = [&] { DragOnto(second, room); };
    drop();
    EXPECT_EQ(room->GetOccupant(), first);
    EXPECT_EQ(second->GetState(), kPatientAtReception);
    EXPECT_TRUE(sign->IsVisible());
    const Lark::LarkVector2 bubble = room->GetRequestPlace()->GetWorldPosition();
    EXPECT_EQ(sign->GetWorldPosition().x, bubble.x);
    EXPECT_EQ(sign->GetWorldPosition().y, bubble.y);
    ASSERT_TRUE(RunUntil([&] { return !sign->IsVisible(); }, 4.0f, "the sign goes"));

    // The nurse takes the laundry: the room is free for the patient.
    level->QueueAction("Room03Def", {}, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetOccupant() == nullptr; }, 30.0f, "the room is free"));
    drop();
    EXPECT_EQ(room->GetOccupant(), second);
    EXPECT_FALSE(sign->IsVisible());
}

// The room's laundry signs speak of laundry only: a patient dropped on an
// occupied room whose patient asks for something else is refused without
// "Take the laundry out first", and in overtime a full cart lights the
// trash only while a room's laundry waits for it.
TEST_F(SampleWardNurseTest, OnlyARoomsLaundryLightsTheLaundrySigns) {
    struct Case {
        const char* what;
        // The first patient gives up and leaves its laundry (else it stays
        // and asks for its first item).
        bool leaves;
        bool signs;
    };
    const Case cases[] = {
        {"the laundry of a patient who gave up", true, true},
        {"a patient asking for medicine", false, false},
    };
    playingtest::ScopedZoom zoom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(StartPlaying());
        std::shared_ptr<TMedvalePatient> first = WaitingPatient(0, 10.0f);
        ASSERT_NE(first, nullptr);
        ASSERT_NO_FATAL_FAILURE(SendToRoom(first, 3));
        ASSERT_TRUE(RunUntil([&] { return first->GetState() == kPatientInRoom; }, 90.0f, "brought to Room03"));
        std::shared_ptr<TMedvaleRoom> room = level->FindRoom(3);
        if (c.leaves) first->SetState(kPatientLeaving);
        const int asked = c.leaves ? ItemId::LaundryOut : ItemId::Medicine;
        ASSERT_TRUE(RunUntil([&] { return ItemOf(room->GetCurrentRequest()) == asked; }, 30.0f, "the room's request"));
        std::shared_ptr<TMedvalePatient> second = WaitingPatient(1, 60.0f);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(RunUntil([&] { return !second->IsWalking(); }, 10.0f, "the patient stands at its place"));
        ASSERT_EQ(ItemOf(room->GetCurrentRequest()), asked);

        const Lark::ClipPtr laundryFirst = screen->GetScene()->FindClip("_root.LaundryFirstSign");
        const Lark::ClipPtr cartFull = screen->GetScene()->FindClip("_root.CartFullSign");
        ASSERT_TRUE(laundryFirst && cartFull);
        DragOnto(second, room);
        EXPECT_EQ(second->GetState(), kPatientAtReception);
        EXPECT_EQ(laundryFirst->IsVisible(), c.signs);

        // Overtime with a cart full of fetched items.
        auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
        while (nurse->HasFreeSlot()) ASSERT_TRUE(nurse->PickUpItem(ItemId::Syringe));
        level->timeLeft = -1.0f;
        level->Update(playingtest::kFrame);
        EXPECT_EQ(cartFull->IsVisible() && cartFull->FindChild("Trash")->IsVisible(), c.signs);
        level.reset();
    }
}

// A player who never thinks of the trash, leftovers filling the cart, and a
// patient's laundry left in its room at the shift's end: the shift ends once the
// player does what the screen shows (the room, then the sign's trash, the
// room again, the washing machine).
TEST_F(SampleWardNurseTest, TheShiftEndsWhenThePlayerFollowsTheFullCartsSign) {
    ASSERT_TRUE(StartPlaying());
    std::shared_ptr<TMedvalePatient> patient = WaitingPatient(0, 10.0f);
    ASSERT_NE(patient, nullptr);
    level->patientSchedule.clear();
    ASSERT_NO_FATAL_FAILURE(SendToRoom(patient, 3));
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 90.0f, "brought to Room03"));
    patient->SetState(kPatientLeaving);
    auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
    while (nurse->HasFreeSlot()) ASSERT_TRUE(nurse->PickUpItem(ItemId::Syringe));

    const Lark::ClipPtr sign = screen->GetScene()->FindClip("_root.CartFullSign");
    ASSERT_NE(sign, nullptr);
    const auto signShows = [&](const char* part) { return sign->IsVisible() && sign->FindChild(part)->IsVisible(); };
    std::vector<std::string> clicks;
    const bool ended = RunUntil(
        [&] {
            if (level->shiftEnding) return true;
            if (!level->playerActions.empty() || nurse->IsWalking()) return false;
            std::string click;
            if (signShows("Trash"))
                click = "TrashDef";
            else if (signShows("Laundry") || nurse->HasItem(ItemId::LaundryOut))
                click = "LaundryDef";
            else if (ItemOf(level->FindRoom(3)->GetCurrentRequest()) == ItemId::LaundryOut)
                click = "Room03Def";
            if (!click.empty() && (clicks.empty() || clicks.back() != click)) {
                clicks.push_back(click);
                level->QueueAction(click, {}, nullptr);
            }
            return false;
        },
        120.0f, "the shift ends", true);
    EXPECT_TRUE(ended);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Room03Def", "TrashDef", "Room03Def", "LaundryDef"}));
}

// Endless play: the shop opened from the HUD over a shift in which the
// nurse is on her way to fetch a room's laundry. Looking at every row,
// buying a step and Reset leave the ward as it stood; closed, she goes on.
TEST_F(SampleWardNurseTest, TheEndlessShopLeavesTheWardAsItStood) {
    app->SetEndlessMode(true);
    ASSERT_TRUE(StartPlaying(0, 10));
    std::shared_ptr<TMedvalePatient> patient = WaitingPatient(0, 30.0f);
    ASSERT_NE(patient, nullptr);
    SendToRoom(patient, 2);
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(2);
    ASSERT_TRUE(RunUntil([&] { return patient->GetCurrentRequest() != nullptr; }, 40.0f, "a request"));
    // The patient goes: the laundry it leaves waits in the room.
    patient->RaiseLaundryOutRequest();
    level->QueueAction("Room02Def", {}, nullptr);
    level->QueueAction("LaundryDef", {}, nullptr);
    for (int i = 0; i < 30; ++i) level->Update(playingtest::kFrame);
    ASSERT_EQ(room->GetItemPlace()->GetChildCount(), 1u);
    const std::shared_ptr<TRequest> laundry = patient->GetCurrentRequest();
    ASSERT_EQ(ItemOf(laundry), ItemId::LaundryOut);
    const Lark::LarkVector2 at = level->nurse->GetClip()->GetWorldPosition();
    const bool walking = level->nurse->IsWalking();

    level->AddPoints(1000);
    level->SetState(EMedvaleState::UpgradeDialog);
    auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(menus->GetTopMenu());
    ASSERT_NE(shop, nullptr);
    widgets->AddWidget(shop.get());
    ASSERT_FALSE(shop->GetUpgradeButtons().empty());
    for (const auto& hovered : std::vector<TMenuBase::ButtonPtr>(shop->GetUpgradeButtons())) {
        hovered->GetWidget()->isOver = true;
        shop->UpdateElapsed(playingtest::kFrame);
        hovered->GetWidget()->isOver = false;
    }
    shop->OnButtonClick(shop->GetButton("Room01"));
    shop->OnButtonClick(shop->GetButton("ResetButton"));
    widgets->RemoveWidget(shop.get());
    shop.reset();
    RestartMenus();
    ASSERT_TRUE(RunUntil([&] { return level->GetState() == EMedvaleState::Playing; }, 1.0f, "the shop closes"));

    EXPECT_EQ(room->GetItemPlace()->GetChildCount(), 1u);
    EXPECT_EQ(patient->GetCurrentRequest(), laundry);
    EXPECT_EQ(level->playerActions.size(), 2u);
    EXPECT_EQ(level->nurse->IsWalking(), walking);
    EXPECT_FLOAT_EQ(level->nurse->GetClip()->GetWorldPosition().x, at.x);
    EXPECT_FLOAT_EQ(level->nurse->GetClip()->GetWorldPosition().y, at.y);
    // She fetches the laundry and washes it.
    EXPECT_TRUE(RunUntil([&] { return level->playerActions.empty(); }, 60.0f, "both tasks done"));
    EXPECT_EQ(room->GetItemPlace()->GetChildCount(), 0u);
    EXPECT_EQ(level->nurse->CountItems(ItemId::LaundryOut), 0);
}

// Endless play: the run's end closes the shop. In the frame in which the
// last health heart goes, the HUD's Shop button is disabled, and a click on
// it opens nothing; the results follow 2.5 s later, and a dialog over the
// level (the pause menu) is closed before they show.
TEST_F(SampleWardNurseTest, TheEndOfAnEndlessRunOpensNoShopAndItsResultsWaitForTheDialogAbove) {
    struct Case {
        const char* what;
        bool clickShop;
        bool covered;
    };
    const Case cases[] = {
        {"a click on the Shop button as the run ends", true, false},
        {"the pause menu over the level as the run ends", false, true},
    };
    playingtest::ScopedZoom zoom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        app->SetEndlessMode(true);
        ASSERT_TRUE(StartPlaying(0, 10));
        widgets->AddWidget(screen.get());
        level->AddPoints(1000);
        level->Update(playingtest::kFrame);
        const std::shared_ptr<TButton> shop = screen->GetButton("ShopButton");
        ASSERT_TRUE(shop && shop->IsVisible() && shop->IsEnabled() && shop->GetWidget());
        // The last heart goes during this frame.
        level->health->SetHeartsQuietly(0);
        level->Update(playingtest::kFrame);
        EXPECT_FALSE(shop->IsEnabled());
        if (c.clickShop) {
            const Lark::TPoint<int> at = shop->GetWidget()->GetAbsPos();
            screenplayer::Hand hand(widgets);
            hand.Click(static_cast<float>(at.mX) + shop->GetWidget()->width * 0.5f,
                       static_cast<float>(at.mY) + shop->GetWidget()->height * 0.5f);
        }
        if (c.covered) screen->SetDisabled(true);
        // The screens opened from here on; the state's frames.
        const std::size_t shown = StackIds().size();
        const auto opened = [&] {
            const std::vector<int> stack = StackIds();
            return std::vector<int>(stack.begin() + static_cast<std::ptrdiff_t>(std::min(shown, stack.size())),
                                    stack.end());
        };
        bool shopOpened = false;
        const auto run = [&](float seconds) {
            for (int i = 0; i < static_cast<int>(seconds * 60.0f) && level->GetState() != EMedvaleState::ShiftEnd;
                 ++i) {
                level->Update(playingtest::kFrame);
                shopOpened |= level->GetState() == EMedvaleState::UpgradeDialog;
            }
        };
        run(3.0f);
        if (c.covered) {
            EXPECT_NE(level->GetState(), EMedvaleState::ShiftEnd);
            EXPECT_EQ(opened(), std::vector<int>{});
            screen->SetDisabled(false);
            run(0.1f);
        }
        EXPECT_FALSE(shopOpened);
        EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
        // The results open in the next frame, over the level alone.
        level->Update(playingtest::kFrame);
        EXPECT_EQ(opened(), std::vector<int>{ID_SUMMARY});
        widgets->RemoveWidget(screen.get());
        level.reset();
    }
}

// The words of the drawn texts under a clip, read from left to right.
std::vector<std::wstring> ReadLeftToRight(const Lark::ClipPtr& clip) {
    std::vector<std::pair<float, std::wstring>> seen;
    screenplayer::ForEachDrawn(clip, [&](const Lark::ClipPtr& part) {
        if (const std::wstring words = screenplayer::TextOf(part); !words.empty())
            seen.emplace_back(part->GetWorldPosition().x, words);
    });
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::wstring> words;
    for (const auto& [x, text] : seen) words.push_back(text);
    return words;
}

// Endless play names each of its counters, and each counts what its name
// says: the HUD's points earned in the run, which the run's shop spends
// from without taking them back (its points to spend are what is left),
// the run's health hearts and the hearts won; on the results, the points
// earned and why the run is over.
TEST_F(SampleWardNurseTest, EndlessPlayNamesWhatEachCounterCounts) {
    const std::string texts = std::string(LARK_TEST_BIN_DIR) + "/Game_en.pak";
    ASSERT_EQ(Lark::MountArchive(texts.c_str(), nullptr, true), 1);
    ASSERT_TRUE(app->LoadProperties("properties/localized/Text.xml", true));
    leveltest::PlayerProfiles players;
    ASSERT_NE(players.Open(app, dir / "profiles"), nullptr);
    withFonts = true;
    app->SetEndlessMode(true);
    ASSERT_TRUE(StartPlaying(0, 10));
    const Lark::ClipPtr hud = screen->GetScene()->FindClip("_root.HUD");
    ASSERT_NE(hud, nullptr);
    level->AddPoints(500);
    level->Update(playingtest::kFrame);
    const std::vector<std::wstring> earned = {L"Points earned", L"500", L"Health", L"Hearts won", L"0"};
    EXPECT_EQ(ReadLeftToRight(hud), earned);

    // The run's shop: its points to spend, and a step bought with them.
    level->SetState(EMedvaleState::UpgradeDialog);
    auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(menus->GetTopMenu());
    ASSERT_NE(shop, nullptr);
    widgets->AddWidget(shop.get());
    const Lark::ClipPtr toSpend = shop->GetScene()->FindClip("_root.PointCount");
    EXPECT_EQ(screenplayer::TextOf(toSpend), L"500");
    for (const auto& button : std::vector<TMenuBase::ButtonPtr>(shop->GetUpgradeButtons())) {
        shop->OnButtonClick(button);
        if (screenplayer::TextOf(toSpend) != L"500") break;
    }
    const std::wstring left = screenplayer::TextOf(toSpend);
    EXPECT_LT(std::stoi(left), 500) << "nothing was bought";
    widgets->RemoveWidget(shop.get());
    shop.reset();
    RestartMenus();
    ASSERT_TRUE(RunUntil([&] { return level->GetState() == EMedvaleState::Playing; }, 1.0f, "the shop closes"));
    EXPECT_EQ(ReadLeftToRight(hud), earned);

    // The run ends: its results.
    level->health->SetHeartsQuietly(0);
    ASSERT_TRUE(RunUntil([&] { return level->GetState() == EMedvaleState::ShiftEnd; }, 3.0f, "the run ends"));
    level->Update(playingtest::kFrame);
    std::shared_ptr<TMenuBase> results = menus->GetTopMenu();
    ASSERT_TRUE(results && results->GetScene());
    widgets->AddWidget(results.get());
    const Lark::ClipPtr panel = results->GetScene()->FindClip("_root.Panel");
    EXPECT_EQ(screenplayer::TextOf(panel->FindChild("GoalReachedText")), L"Every health heart is gone: the run is over.");
    EXPECT_EQ(ReadLeftToRight(panel->FindChild("Stats.Score")), (std::vector<std::wstring>{L"Points earned", L"500"}));
    widgets->RemoveWidget(results.get());
    level.reset();
    players.Close();
}

// Characters nearer the viewer, their feet lower on the screen, are drawn
// in front (later); on one floor, where everyone's feet stand at the same
// height, the nurse and a paramedic with the wheelchair are drawn in front
// of the intruder.
TEST_F(SampleWardNurseTest, CharactersAreDrawnInTheOrderOfTheirFeet) {
    ASSERT_TRUE(StartPlaying());
    ASSERT_FALSE(level->intruders.empty());
    ASSERT_FALSE(level->paramedics.empty());
    const Lark::ClipPtr nurse = level->nurse->GetClip();
    const Lark::ClipPtr medic = level->paramedics.front()->GetClip();
    const Lark::ClipPtr intruder = level->intruders.front()->GetClip();
    ASSERT_NE(medic->FindChild("Wheelchair"), nullptr);
    const Lark::ClipPtr characters = screen->GetScene()->GetRoot()->FindChild("Characters");
    ASSERT_EQ(nurse->GetParent(), characters);
    ASSERT_EQ(medic->GetParent(), characters);
    ASSERT_EQ(intruder->GetParent(), characters);

    struct Case {
        const char* what;
        float nurseFeet, medicFeet, intruderFeet;
        std::vector<Lark::ClipPtr> backToFront;
    } const cases[] = {
        {"the ground floor's corridor", 700.0f, 700.0f, 700.0f, {intruder, medic, nurse}},
        {"the intruder nearest", 690.0f, 696.0f, 704.0f, {nurse, medic, intruder}},
        {"the nurse furthest back", 696.0f, 700.0f, 700.0f, {nurse, intruder, medic}},
        {"the nurse at a reception place", 704.0f, 700.0f, 700.0f, {intruder, medic, nurse}},
        {"the intruder upstairs", 700.0f, 700.0f, 320.0f, {intruder, medic, nurse}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nurse->SetWorldPosition(560.0f, c.nurseFeet);
        medic->SetWorldPosition(600.0f, c.medicFeet);
        intruder->SetWorldPosition(640.0f, c.intruderFeet);
        level->SortCharactersByDepth();
        std::vector<std::string> order;
        for (const Lark::ClipPtr& child : characters->GetChildren())
            if (child == nurse || child == medic || child == intruder) order.push_back(child->GetName());
        std::vector<std::string> expected;
        for (const Lark::ClipPtr& clip : c.backToFront) expected.push_back(clip->GetName());
        EXPECT_EQ(order, expected);
    }
}

// A patient who gives up in its bed is said to have left ("Patient left")
// once it is out of the bed, where it then is, not while it still lies
// there waiting for the paramedic.
TEST_F(SampleWardNurseTest, PatientLeftShowsOnceThePatientIsOutOfItsBed) {
    withFonts = true;
    ASSERT_TRUE(StartPlaying());
    std::shared_ptr<TMedvalePatient> patient = WaitingPatient(0, 10.0f);
    ASSERT_NE(patient, nullptr);
    ASSERT_NO_FATAL_FAILURE(SendToRoom(patient, 3));
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 90.0f, "brought to Room03"));
    const Lark::ClipPtr bed = level->FindRoom(3)->GetPatientPlace();
    ASSERT_EQ(patient->GetClip()->GetParent(), bed);
    const auto leftLabels = [&] {
        std::vector<std::shared_ptr<TPointEffect>> found;
        for (const std::shared_ptr<TPointEffect>& effect : level->pointEffects) {
            auto text = Lark::ClipContentAs<Lark::TRenderableString2>(effect->GetClip()->FindChild("Line00.Text"));
            if (text && text->GetWideText() == L"POINT_PATIENT_MOVED") found.push_back(effect);
        }
        return found;
    };
    patient->SetState(kPatientLeaving);
    EXPECT_TRUE(leftLabels().empty());
    ASSERT_TRUE(RunUntil([&] { return patient->GetClip()->GetParent() != bed || !leftLabels().empty(); }, 60.0f,
                         "the patient is out of its bed or said to have left"));
    EXPECT_NE(patient->GetClip()->GetParent(), bed);
    ASSERT_EQ(leftLabels().size(), 1u);
    // Over its room.
    const Lark::LarkVector2 label = leftLabels().front()->GetClip()->GetWorldPosition();
    EXPECT_TRUE(FigureBox(level->FindRoom(3)->GetClip()).Contains(label.x, label.y, 4.0f))
        << label.x << "," << label.y;
    // Said once, all the way out.
    std::set<std::shared_ptr<TPointEffect>> seen;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        for (const std::shared_ptr<TPointEffect>& effect : leftLabels()) seen.insert(effect);
        level->Update(playingtest::kFrame);
    }
    EXPECT_EQ(seen.size(), 1u);
}

// The washing machine's score lines (the label and a line for each place
// of a full cart) rise clear of the nurse who stands at the machine.
TEST_F(SampleWardNurseTest, TheWashingMachinesScoreLinesRiseClearOfTheNurse) {
    withFonts = true;
    ASSERT_TRUE(StartPlaying());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(level->nurse->PickUpItem(ItemId::Laundry));
    level->pointEffects.clear();
    level->QueueAction("LaundryDef", {}, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !level->pointEffects.empty(); }, 30.0f, "the laundry is washed"));
    ASSERT_EQ(level->pointEffects.size(), 4u);
    const std::vector<std::shared_ptr<TPointEffect>> effects(level->pointEffects.begin(), level->pointEffects.end());
    const Box nurse = FigureBox(level->nurse->GetClip());
    ASSERT_FALSE(nurse.Empty());
    while (effects.front()->IsAlive()) {
        for (const std::shared_ptr<TPointEffect>& effect : effects) {
            for (const Box& line : LineBoxes(effect)) {
                EXPECT_FALSE(Overlap(line, nurse))
                    << "line at " << line.x << "," << line.y << " " << line.w << "x" << line.h << ", the nurse at "
                    << nurse.x << "," << nurse.y << " " << nurse.w << "x" << nurse.h;
                if (Overlap(line, nurse)) return;
            }
        }
        level->Update(playingtest::kFrame);
    }
}

}  // namespace

