// Patience hearts: counts, the lost-heart effects, moving the row.

#include <gtest/gtest.h>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/world/Patience.h"

using testlevel::FakeLevel;
using testlevel::SceneFolder;

namespace {

// Five heart places under _root.Patient.Health; the last has no half icon.
const char* kScene =
    "<scene><root>"
    "<clip name='Patient' transx='100' transy='200'><clip name='Health' transx='10' transy='-30'>"
    "<clip name='H0'><clip name='Icon'/><clip name='HalfIcon'/><clip name='Particle'/></clip>"
    "<clip name='H1'><clip name='Icon'/><clip name='HalfIcon'/><clip name='Particle'/></clip>"
    "<clip name='H2'><clip name='Icon'/><clip name='HalfIcon'/><clip name='Particle'/></clip>"
    "<clip name='H3'><clip name='Icon'/><clip name='HalfIcon'/><clip name='Particle'/></clip>"
    "<clip name='H4'><clip name='Icon'/><clip name='Particle'/></clip>"
    "</clip></clip>"
    "<clip name='Room' transx='400' transy='50'/><clip name='Surgery' transx='-20' transy='300'/>"
    "</root></scene>";

class PatienceTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use level and health
    // without checking them again.
    void SetUp() override {
        folder.Write("level.xml", kScene);
        level = FakeLevel::CreateFromFile("level.xml");
        ASSERT_NE(level, nullptr);
        health = level->GetScene()->FindClip("_root.Patient.Health");
        ASSERT_NE(health, nullptr);
        patience = CreatePatience(level, health);
    }
    // One digit for each heart place, from H0 to H4, where 1 is a visible icon: three hearts of
    // five read 11100. The scene must keep five places, each with an Icon.
    std::string Shown() const {
        std::string out;
        for (int i = 0; i < 5; ++i) out += health->GetChild(i)->FindChild("Icon")->IsVisible() ? '1' : '0';
        return out;
    }

    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
    Lark::ClipPtr health;
    std::shared_ptr<TPatience> patience;
};

TEST_F(PatienceTest, LosingHeartsPlaysTheirEffectsInOrder) {
    EXPECT_EQ(patience->GetMaxHearts(), 5);
    EXPECT_EQ(patience->GetHearts(), 5);
    // Half icons are hidden as soon as the patience is created, though the scene leaves them
    // visible.
    EXPECT_FALSE(health->FindChild("H0.HalfIcon")->IsVisible());
    // Hearts go out from the end of the row, so 5 to 3 loses H3 and H4. Their effects are recorded
    // in rising order, and H4 takes part although it has no half icon.
    patience->SetHearts(3);
    EXPECT_EQ(Shown(), "11100");
    EXPECT_EQ(level->record, (std::vector<std::string>{"particles _root.Patient.Health.H3.Particle",
                                                        "particles _root.Patient.Health.H4.Particle"}));
    level->record.clear();
    // Winning hearts plays nothing.
    patience->SetHearts(5);
    EXPECT_EQ(Shown(), "11111");
    EXPECT_EQ(patience->GetHearts(), 5);
    // Setting the count it already has must not replay an effect.
    patience->SetHearts(5);
    EXPECT_TRUE(level->record.empty());
    // Out of range: nothing changes.
    patience->SetHearts(6);
    // Values outside 0 to 5 are ignored and not clamped: 6 does not become 5 by accident, nor does
    // -1 empty the row.
    patience->SetHearts(-1);
    patience->SetHeartsQuietly(6);
    EXPECT_EQ(patience->GetHearts(), 5);
    EXPECT_EQ(Shown(), "11111");
    // Quietly: no effect, and a half icon shown meanwhile is hidden again.
    health->FindChild("H1.HalfIcon")->SetVisible(true);
    patience->SetHeartsQuietly(0);
    EXPECT_EQ(Shown(), "00000");
    EXPECT_FALSE(health->FindChild("H1.HalfIcon")->IsVisible());
    EXPECT_TRUE(level->record.empty());
}

TEST_F(PatienceTest, AttachingTwiceThenDetachingKeepsTheScreenPosition) {
    const Lark::LarkVector2 start = health->GetWorldPosition();
    // The patient stands at 100, 200 and the row at 10, -30 inside it, which gives 110, 170 on the
    // screen.
    EXPECT_FLOAT_EQ(start.x, 110.0f);
    EXPECT_FLOAT_EQ(start.y, 170.0f);
    auto patient = level->GetScene()->FindClip("_root.Patient");
    auto room = level->GetScene()->FindClip("_root.Room");
    auto surgery = level->GetScene()->FindClip("_root.Surgery");
    auto expectAt = [&](const Lark::ClipPtr& parent) {
        EXPECT_EQ(health->GetParent(), parent);
        EXPECT_FLOAT_EQ(health->GetWorldPosition().x, start.x);
        EXPECT_FLOAT_EQ(health->GetWorldPosition().y, start.y);
    };
    // The row needs a new local position to stay in place. Under Room at 400, 50 that is -290,
    // 120, and under Surgery at -20, 300 it is 130, -130.
    patience->AttachTo(room);
    expectAt(room);
    patience->AttachTo(surgery);
    expectAt(surgery);
    EXPECT_EQ(room->GetChildCount(), 0);
    // The row goes back to the patient and not to Room, so the second AttachTo must keep the first
    // parent as the one to return to.
    patience->Detach();
    expectAt(patient);
    // Detaching again only takes the row out.
    patience->Detach();
    EXPECT_EQ(health->GetParent(), nullptr);
}

TEST(PatienceEdgeTest, EmptyClipsAndPlacesWithoutIcon) {
    auto level = FakeLevel::Create();
    // A null clip still gives an object, one with no hearts, and the calls below must all cope
    // with having no row to move.
    auto none = CreatePatience(level, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetMaxHearts(), 0);
    none->SetHearts(0);
    none->AttachTo(nullptr);
    none->Detach();
    EXPECT_EQ(none->GetHearts(), 0);

    SceneFolder folder;
    folder.Write("h.xml",
                 "<scene><root><clip name='Health'><clip name='A'><clip name='Icon'/></clip>"
                 "<clip name='Decoration'/><clip name='B'><clip name='Icon'/></clip></clip></root></scene>");
    auto loaded = FakeLevel::CreateFromFile("h.xml");
    ASSERT_NE(loaded, nullptr);
    auto patience = CreatePatience(loaded, loaded->GetScene()->FindClip("_root.Health"));
    // Decoration has no Icon and is not counted as a heart, so the hearts are A and B.
    EXPECT_EQ(patience->GetMaxHearts(), 2);
    patience->SetHearts(1);
    // The lost heart is B, the second heart but the third child, so hearts are numbered apart from
    // child positions. The effect's path is the heart's path with Particle added, and it is asked
    // for even though B has no such clip.
    EXPECT_EQ(loaded->record, std::vector<std::string>{"particles _root.Health.B.Particle"});
}

}  // namespace
