// Progress bars: the fill's scale and the icon's animation.

#include <gtest/gtest.h>

#include "common/FakeLevel.h"
#include "framework/app/System.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include <vector>
#include "framework/scene/Scene.h"
#include "game/world/ProgressBar.h"

using testlevel::FakeLevel;
using testlevel::SceneFolder;

namespace {

// A bar, a bar without its fill and one without its icon.
std::shared_ptr<FakeLevel> MakeLevel(const SceneFolder& folder) {
    // The same relative name is used to write the file and to load it, so the write has to come
    // first. The fill is the inner 'Bar', reached as "Progress.Bar". 'NoFill' keeps its 'Progress'
    // clip but leaves that child out.
    folder.Write("bars.xml",
                 "<scene><root>"
                 "<clip name='Bar'><clip name='Progress'><clip name='Bar'/></clip><clip name='Icon'/></clip>"
                 "<clip name='NoFill'><clip name='Progress'/><clip name='Icon'/></clip>"
                 "<clip name='NoIcon'><clip name='Progress'><clip name='Bar'/></clip></clip>"
                 "</root></scene>");
    return FakeLevel::CreateFromFile("bars.xml");
}

// One bar takes the inputs in turn, so each value also has to replace the one before it. Inputs
// outside 0 to 1 land on the nearer end: 1.7 reads back as 1 and -0.2 as 0.
TEST(ProgressBarTest, FillScaleIsTheClampedValue) {
    SceneFolder folder;
    auto level = MakeLevel(folder);
    ASSERT_NE(level, nullptr);
    auto root = level->GetScene()->FindClip("_root.Bar");
    auto bar = CreateMedvaleProgressBar(level, root);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        bar->SetValue(c.in);
        EXPECT_EQ(bar->GetValue(), c.out) << c.in;
        // The fill's vertical scale has to stay 1 whatever value is set.
        EXPECT_EQ(root->FindChild("Progress.Bar")->GetScale().y, 1.0f);
    }
    // Hiding goes through to the root clip, so both the bar and its clip report the change.
    bar->SetVisible(false);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_FALSE(root->IsVisible());
}

// The factory gives back null, not a partly working bar, when a required clip is absent or the
// root itself is null.
TEST(ProgressBarTest, NeedsFillAndIcon) {
    SceneFolder folder;
    auto level = MakeLevel(folder);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(CreateMedvaleProgressBar(level, level->GetScene()->FindClip("_root.NoFill")), nullptr);
    EXPECT_EQ(CreateMedvaleProgressBar(level, level->GetScene()->FindClip("_root.NoIcon")), nullptr);
    EXPECT_EQ(CreateMedvaleProgressBar(level, nullptr), nullptr);
}

TEST(ProgressBarTest, IconAnimationPausesAndRestarts) {
    // A looping strip of four cells, 0.1 s each.
    auto previous = Lark::GetSystem()->resourceManager;
    auto resources = std::make_shared<Lark::ResourceManager>();
    // The image is made from a resource name alone, so the manager that defines the name has to be
    // in place before the image is created. The last line of the test puts the previous manager
    // back for later tests.
    Lark::GetSystem()->resourceManager = resources;
    auto strip = std::make_shared<Lark::HeadlessImage>();
    // 64 x 16 pixels in one row of four columns make cells of 16 x 16.
    std::vector<uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
    ASSERT_TRUE(strip->CreateFromPixels(64, 16, pixels.data()));
    Lark::ResourceManager::ImageRes* res = resources->DefineImageFromPath("ICON_STRIP");
    res->rows = 1;
    res->cols = 4;
    res->anim.type = 3;
    res->anim.frameDelay = 10;
    res->anim.Compute(4, 0, 0, 0);
    res->image = strip;
    strip->SetResource(res);

    SceneFolder folder;
    auto level = MakeLevel(folder);
    ASSERT_NE(level, nullptr);
    Lark::ClipPtr root = level->GetScene()->FindClip("_root.Bar");
    auto image = std::make_shared<Lark::TImageExRenderable>("ICON_STRIP");
    image->SetStartCell(0);
    root->FindChild("Icon")->SetContent(image);
    // The animation is moved on and paused first; otherwise a bar that left the icon untouched
    // would pass the checks after creation.
    image->Update(0.25f);
    image->Pause();
    ASSERT_TRUE(image->IsAnimating());
    ASSERT_GT(image->GetTime(), 0.0f);
    // Creation rewinds and resumes it.
    auto bar = CreateMedvaleProgressBar(level, root);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(image->GetTime(), 0.0f);
    EXPECT_FALSE(image->IsPaused());
    image->Update(0.25f);
    bar->PauseIconAnimation();
    EXPECT_TRUE(image->IsPaused());
    // Paused time is not counted: only the 0.25 s since creation shows, not 0.75 s.
    image->Update(0.5f);
    EXPECT_FLOAT_EQ(image->GetTime(), 0.25f);
    // A restart does two things at once: it lifts the pause and sets the time back to 0.
    bar->RestartIconAnimation();
    EXPECT_FALSE(image->IsPaused());
    EXPECT_EQ(image->GetTime(), 0.0f);
    Lark::GetSystem()->resourceManager = previous;
}

}  // namespace
