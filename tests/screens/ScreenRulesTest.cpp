// The screen-layout rules on small screens of their own (tests/fixtures/
// screens): each broken fixture fails exactly the rule it is broken for,
// and a fixture laid out well fails none. The fixtures are shown by the real
// program over its main menu, on the built archives' pictures and fonts,
// and recorded as the walk records a screen.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/ProgramRun.h"
#include "framework/data/FileSystem.h"
#include "screens/ScreenWalk.h"

namespace {

using namespace screencheck;

struct FixtureCase {
    const char* file;
    // The rules that must fail, every one of them and no other.
    std::set<std::string> rules;
    // For rule (d): the clip that must be seen, and what it is.
    const char* mustShow;
    const char* what = "room";
    // For rule (f): the backdrop "_root.Background" must not show inside the
    // outline of "_root.Room" reaching down to y 700.
    bool building = false;
    // For rule (g): the texts below "_root.Badges" stand in their sibling
    // "Background", clear of their sibling "Tick".
    bool badges = false;
    // For rule (h): what must stay whole, and what must not cover it.
    std::vector<KeepWhole> whole = {};
    // For rule (i): whose hearts must stand over her head.
    std::vector<OverHead> overHead = {};
};

const FixtureCase kCases[] = {
    {"good.xml", {}, nullptr},
    {"text_outside_panel.xml", {"(a) text outside its panel"}, nullptr},
    {"text_at_edge.xml", {"(a) text at the screen's edge"}, nullptr},
    {"buttons_overlap.xml", {"(b) buttons overlap", "(b) button outside its panel"}, nullptr},
    {"texts_overlap.xml", {"(c) texts overlap"}, nullptr},
    {"room_hidden.xml", {"(d) room hidden"}, "_root.Room"},
    {"character_hidden.xml", {"(d) waiting character hidden"}, "_root.Patient", "waiting character"},
    {"low_contrast.xml", {"(e) text of low contrast"}, nullptr},
    {"backdrop_in_building.xml", {"(f) backdrop inside the building"}, nullptr, "room", true},
    {"building.xml", {}, nullptr, "room", true},
    {"number_off_centre.xml", {"(g) number off its badge's middle"}, nullptr, "room", false, true},
    {"number_on_tick.xml", {"(g) number runs into its tick"}, nullptr, "room", false, true},
    // A waiting patient's hearts behind her own head, and drawn over it.
    {"hearts_behind_figure.xml", {"(h) waiting character's hearts covered"}, nullptr, "room", false, false,
     {{"waiting character's hearts", "_root.Patient.Health", {"_root.Patient"}}}},
    {"hearts_behind_figure.xml", {}, nullptr, "room", false, false,
     {{"waiting character's hearts", "_root.Reordered.Health", {"_root.Reordered"}}}},
    // A frame over a marker, signs over a title and a floor's edge; the
    // floor below the edge is clear, and the marker is not the signs'.
    {"signs_over_targets.xml",
     {"(h) task marker covered", "(h) banner's title covered", "(h) floor covered"},
     nullptr,
     "room",
     false,
     false,
     {{"task marker", "_root.Marker", {"_root.Tutorial"}},
      {"banner's title", "_root.Banner.Title", {"_root.Sign"}},
      {"floor", "_root.Building", {"_root.Sign"}, Rect{0.0f, 500.0f, 1024.0f, 512.0f}}}},
    {"signs_over_targets.xml", {}, nullptr, "room", false, false,
     {{"floor", "_root.Building", {"_root.Sign"}, Rect{0.0f, 530.0f, 1024.0f, 600.0f}},
      {"task marker", "_root.Marker", {"_root.Sign"}}}},
    // Hearts where a standing patient's head would be, over a patient in
    // the wheelchair; hearts in a room's corner, far from a lying head.
    {"hearts_over_head.xml", {"(i) patient's hearts not over the head"}, nullptr, "room", false, false, {},
     {{"patient's hearts", "_root.Seated", "_root.Seated.Health"}}},
    {"hearts_over_head.xml", {"(i) patient's hearts not over the head"}, nullptr, "room", false, false, {},
     {{"patient's hearts", "_root.LyingFar", "_root.Room.Corner"}}},
    {"hearts_over_head.xml", {}, nullptr, "room", false, false, {},
     {{"patient's hearts", "_root.Standing", "_root.Standing.Health"},
      {"patient's hearts", "_root.SeatedWell", "_root.SeatedWell.Health"},
      {"patient's hearts", "_root.Lying", "_root.Room.Health"}}},
};

class ScreenRulesTest : public programrun::ProgramRunFixture {};

TEST_F(ScreenRulesTest, EachRuleFailsOnItsFixtureAndNoneOnAGoodScreen)
{
    WriteProfiles({{L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }}});
    std::vector<std::vector<Finding>> found(std::size(kCases));
    Run([&](programrun::Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;
        ASSERT_NE(Lark::MountArchive(LARK_TEST_FIXTURES "/screens", "screenfixtures"), 0);
        for (size_t i = 0; i < std::size(kCases); ++i) {
            std::shared_ptr<TMenuBase> screen =
                CreateMenuBase(s.App(), std::string("screenfixtures/") + kCases[i].file);
            ASSERT_TRUE(screen);
            s.App()->AddScreen(screen->LockSelf<Lark::Widget>(), false);
            if (!s.WaitFor(kCases[i].file, [&] { return screen->IsLoaded() && screen->GetScene(); }, 120)) continue;
            s.MoveTo(1020.0f, 764.0f);
            s.Frames(30);
            const DrawnFrame frame = RecordFrame(s);
            CheckOptions options;
            options.layers = LayersOf(frame, screen->GetScene().get());
            ASSERT_FALSE(options.layers.empty()) << kCases[i].file;
            if (kCases[i].mustShow) options.mustShow.push_back(MustShow{kCases[i].what, kCases[i].mustShow, {}});
            if (kCases[i].building) options.building = Building{"_root.Background", {"_root.Room"}, 700.0f};
            if (kCases[i].badges)
                options.centred.push_back(CentredIn{"number", "_root.Badges", "Background", "Tick", "tick"});
            options.whole = kCases[i].whole;
            options.overHead = kCases[i].overHead;
            found[i] = CheckFrame(kCases[i].file, frame, options);
            s.App()->RemoveScreen(screen.get());
            s.Frames(2);
        }
    });
    for (size_t i = 0; i < std::size(kCases); ++i) {
        std::set<std::string> rules;
        std::string lines;
        for (const Finding& f : found[i]) {
            rules.insert(f.rule);
            lines += "\n  " + f.Line();
        }
        EXPECT_EQ(rules, kCases[i].rules) << kCases[i].file << lines;
    }
}

}  // namespace
