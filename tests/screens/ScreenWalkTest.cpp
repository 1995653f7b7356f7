// The screen-layout check over the real screens: the walk (ScreenWalk.h)
// visits every screen and state a player can reach and the layout rules
// (ScreenRules.h) check each. Every finding is written, one a line, to
// "screen-findings.txt" in the build folder. Findings not mended yet are
// listed in tests/screens/allowed-findings.txt (screen | rule | clip [|
// other clip]); the check fails on a finding the list does not hold and on
// a listed finding that no longer occurs, so the list only shrinks: a
// change that mends a screen takes its lines out. A tutorial's Next and
// Skip buttons must stand on a step of their tutorial that shows.
//
// With LARK_SCREEN_GALLERY set to a folder the same walk also draws each
// screen with the OpenGL renderer into a PNG there (see ScreenGallery.h and
// tools/screen-gallery.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ProgramRun.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenWalk.h"

namespace {

using namespace screencheck;

class LayoutCheck : public ScreenVisitor {
public:
    void Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions& options) override
    {
        for (Finding& f : CheckFrame(name, frame, options)) found.push_back(std::move(f));
    }
    std::vector<Finding> found;
};

// A tutorial's Next and Skip buttons are drawn only on a step that shows:
// each stands on a picture of its screen's tutorial drawn before it. A
// button left over from a step or a tutorial that ended, or from a stage
// without one, stands on nothing of the tutorial.
class TutorialButtonCheck : public ScreenVisitor {
public:
    void Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions&) override
    {
        for (const DrawnButton& button : frame.buttons) {
            if (button.name != "TutorialNextButton" && button.name != "TutorialSkipButton") continue;
            if (button.alpha < 0.3f) continue;
            const float x = button.ink.CentreX(), y = button.ink.CentreY();
            bool onStep = false;
            for (int i = 0; i < button.firstPiece && !onStep; ++i) {
                const Piece& piece = frame.pieces[static_cast<size_t>(i)];
                onStep = piece.layer == button.layer && piece.button < 0 && piece.path.rfind("_root.Tutorial.", 0) == 0 &&
                         piece.ink.Contains(x, y);
            }
            if (!onStep)
                strays.push_back(name + " | " + frame.Where(button.layer, button.path) + " " + button.ink.Text());
        }
    }
    std::vector<std::string> strays;
};

// The screens the walk must reach whatever the data holds.
std::vector<std::string> ExpectedScreens()
{
    std::vector<std::string> names = {
        "name-dialog", "difficulty-dialog", "main-menu", "settings-dialog", "settings-dialog-full-screen-only",
        "quit-dialog", "profile-choice", "profile-choice-highest-total",
        "delete-player-question", "name-dialog-name-taken", "profile-choice-all-open",
        "credits", "sequel-offer", "level-select-endless-new-player", "level-select-career-new-player",
        "cutscene-00-00-slide-1", "tutorial-question", "pause-menu", "results-lost", "damaged-profile-report",
        "save-failed-notice", "name-dialog-folder-not-writable", "name-dialog-disk-full", "delete-failed-notice",
        "level-select-career-all-open", "level-select-endless-all-open", "briefing-endless-L1", "shift-endless-L1",
        "results-endless", "upgrade-shop", "upgrade-shop-tooltip", "results-expert", "expert-offer",
        "postcutscene-00-00-slide-1", "clinic", "clinic-item-hint", "clinic-buy-dialog", "clinic-item-hint-too-dear",
        "results-won", "credits-after-the-last-stage", "intro-slide-1", "tutorial-level-step-1",
        "tutorial-upgrade-shop-step-1", "tutorial-upgrade-shop-step-2"};
    char name[64];
    for (int level = 0; level < 5; ++level) {
        std::snprintf(name, sizeof name, "cutscene-%02d-00-slide-1", level);
        names.push_back(name);
        std::snprintf(name, sizeof name, "postcutscene-%02d-09-slide-1", level);
        names.push_back(name);
        for (int stage : {1, 10}) {
            std::snprintf(name, sizeof name, "shift-L%d-S%02d", level + 1, stage);
            names.push_back(name);
        }
        for (const char* state : {"wheelchair", "in-bed"}) {
            std::snprintf(name, sizeof name, "shift-L%d-S10-%s", level + 1, state);
            names.push_back(name);
        }
        for (int stage = 1; stage <= 10; ++stage) {
            std::snprintf(name, sizeof name, "briefing-L%d-S%02d", level + 1, stage);
            names.push_back(name);
        }
    }
    return names;
}

// The allow-list's lines (comments and blank lines left out).
std::vector<std::string> ReadAllowed(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

class ScreenWalkTest : public programrun::ProgramRunFixture {};

TEST_F(ScreenWalkTest, EveryScreenKeepsTheLayoutRules)
{
    LayoutCheck check;
    TutorialButtonCheck tutorialButtons;
    std::vector<ScreenVisitor*> visitors = {&check, &tutorialButtons};
    std::unique_ptr<ScreenGallery> gallery;
    if (const char* folder = std::getenv("LARK_SCREEN_GALLERY"); folder && *folder) {
        gallery = std::make_unique<ScreenGallery>(folder);
        ASSERT_TRUE(gallery->IsOpen()) << "the gallery needs a display and OpenGL";
        visitors.push_back(gallery.get());
    }
    ScreenWalk walk(*this, visitors);
    walk.WalkAll();

    const std::vector<std::string>& visited = walk.Visited();
    for (const std::string& name : ExpectedScreens())
        EXPECT_NE(std::find(visited.begin(), visited.end(), name), visited.end()) << "the walk did not reach " << name;

    // Every finding, for the people who mend the screens.
    const std::filesystem::path report = std::filesystem::path(LARK_TEST_BIN_DIR).parent_path() / "screen-findings.txt";
    {
        std::ofstream out(report);
        out << "# Screen-layout findings of the screen walk, one a line:\n"
               "# screen | rule | file:clip (rectangle) | panel, other clip or cover | note\n";
        for (const Finding& f : check.found) out << f.Line() << "\n";
    }

    const std::filesystem::path listPath = std::filesystem::path(LARK_SOURCE_DIR) / "tests/screens/allowed-findings.txt";
    const std::vector<std::string> allowed = ReadAllowed(listPath);
    const std::set<std::string> allowedSet(allowed.begin(), allowed.end());
    std::set<std::string> keys;
    for (const Finding& f : check.found) {
        keys.insert(f.Key());
        if (!allowedSet.count(f.Key())) ADD_FAILURE() << "a screen breaks a layout rule:\n  " << f.Line();
    }
    for (const std::string& line : allowed)
        if (!keys.count(line))
            ADD_FAILURE() << "mended: take this line out of tests/screens/allowed-findings.txt:\n  " << line;
    for (const std::string& stray : tutorialButtons.strays)
        ADD_FAILURE() << "a tutorial button with no step under it:\n  " << stray;
    std::printf("%zu screens, %zu findings (all of them in %s)\n", visited.size(), check.found.size(),
                report.string().c_str());
}

}  // namespace
