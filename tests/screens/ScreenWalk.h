#pragma once
// The walk over every screen and state a player can reach on the sample
// data, played through the real program (common/ProgramRun.h) on the
// fake clock: the intro's slides, the first start's dialogs, the main menu
// and its dialogs, the player list (a new player, one with a whole career
// and one with the highest total a career holds), the question before a player is deleted, a taken name refused,
// the level selection (new player and everything open,
// career and endless), every slide of every cutscene, every stage's
// briefing, a running shift in each level's first and last stage and in
// endless play (in the last stage also with a patient in the wheelchair
// and with the patients in their beds), the pause menu, the results panel (won, lost, expert,
// endless), the expert offer, the upgrade shop with a tooltip, the clinic
// with an item's hint panel, its buy dialog and the hint of a level the
// hearts do not pay for, the credits, the sequel
// offer, the report of a damaged player file, the notice that a save failed,
// every tutorial step and the settings on a screen too small for a window.
//
// At each of them the walk lets the game settle for a fixed stretch of game
// time, moves the pointer out of the way (unless the state is a hover) and
// records one frame; each visitor gets what that frame drew and what the
// layout rules are to check there. The layout check and the screen gallery
// are two visitors of the one walk.
//
// Where a player would have to play for minutes to get somewhere (a won or
// lost shift, the last stage of a level), the walk sets the state through
// the game's own calls (points added and the shift ended, a profile with
// everything open); the briefings of a level's stages are shown over the
// level opened at its first stage, with the stage number set as a player's
// choice sets it.

#include <string>
#include <vector>

#include "screens/ScreenCapture.h"
#include "screens/ScreenRules.h"

namespace programrun {
class ProgramRunFixture;
class Script;
}  // namespace programrun

namespace screencheck {

// Lets the program draw its next frame and records it (on the script's
// turn); the stacked screens' scenes are named by their registry names and
// files.
DrawnFrame RecordFrame(programrun::Script& s);
// The layers of the frame that scene drew.
std::vector<int> LayersOf(const DrawnFrame& frame, const Lark::Scene* scene);

class ScreenVisitor {
public:
    virtual ~ScreenVisitor() = default;
    // name: the walk's name of the screen ("main-menu", "briefing-L2-S07").
    virtual void Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions& options) = 0;
};

class ScreenWalk {
public:
    ScreenWalk(programrun::ProgramRunFixture& runs, std::vector<ScreenVisitor*> visitors);

    // Every part below, in this order.
    void WalkAll();
    // A new player from the first start: intro, dialogs, menus, the first
    // cutscene, the first shift's tutorial, the pause menu, a lost shift.
    void NewPlayer();
    // A player with every level and stage open, points and hearts: the
    // level selection, endless play, each level's cutscenes, briefings, first
    // and last stage, won and expert results, the expert offer, the shop,
    // the clinic and the credits after the last stage.
    void EverythingOpen();
    // A player file that cannot be read: the report at the start. A user
    // folder that cannot be written: the notice that a save failed, and the
    // name dialog that cannot make the first player. A damaged player whose
    // file cannot be deleted: the notice that says why.
    void DamagedProfile();
    // A player whose career holds the highest total there is: her row in
    // the player list.
    void HighestCareerTotal();
    // A screen too small for the game's window (1024 x 768): the settings
    // of a game that must run full screen.
    void SmallScreen();

    // The names of the screens visited, in order.
    const std::vector<std::string>& Visited() const { return visited; }

    // Called by the walk's steps.
    void Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions& options);

private:
    // Each part starts as on a machine the game never ran on.
    void FreshUserFolder();

    programrun::ProgramRunFixture& runs;
    std::vector<ScreenVisitor*> visitors;
    std::vector<std::string> visited;
};

}  // namespace screencheck
