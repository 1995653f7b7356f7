#pragma once
// The level-data checker: reads a level scene and its configuration the way
// the building and the characters will read them, and lists every problem
// it finds before anyone trips over it in play. Each problem is one line
// naming the level and the part:
//
//   level "Level_00": room Room01: no "Room01Visitor" node
//
// Nothing is changed and nothing is made; the check runs on the scene's
// group mask (the stage's rooms and nodes). It looks at:
// - the load: no clip left out because its parent already has one of its
//   name;
// - clips: the rooms of the room rows with their places, the surgery room,
//   the elevators with their floors and cabins, the air conditioner and the
//   characters' layer;
// - the library: every item kind's clips, the items the patient rows ask
//   for, and the patient templates (heart places, "ComboIcon", a picture in
//   "AnimReception", and each template drawn in its own look, never in
//   another's, in bed and in the wheelchair in every mood);
// - the walking graph: "Paramedic" nodes on every floor a journey starts
//   from (the rooms', the reception's, the surgery room's and Floor00),
//   "Entrance", each room's Def and Visitor nodes, the reception places,
//   shaft nodes only on floors their elevator serves, "ADHD" when a row asks
//   for it, every journey node reachable from each "Paramedic" node, and
//   from each reception place the stage's rooms and an "Entrance";
// - rows: a character's "Speed", a patient's "Template", "ID" and request
//   names; a row for every patient of the stage's schedule; a career
//   stage's goals and expert scores (normal and hard) no lower than the
//   stage's before it;
// - the player's side: every click target's node (the "Def" variables and
//   the rooms) reachable from "ChartDef", where the nurse starts, and a
//   variable's "clip" present; a "RequestPoints" entry, a whole number, for
//   every fetched or laundry item the patients ask for; the task markers'
//   "RequestQueue" with its template's pictures, and "DraggedPatient";
// - the HUD: the goal's and the expert score's text containers with their
//   texts, hidden at first; the bars, when present, hidden pictures (the
//   level screen draws them); the counters texts;
// - the nurse's carts: each cart's six direction bodies and its places
//   "Slots.SlotNN", each with a child per direction;
// - departments: a row for each "DepartmentNN" clip; a row's clip with
//   "Background.Normal"/"Background.Active" and as many slots as its rooms
//   the level has;
// - vehicles: the ambulance's "Image", "Open", "Close" and "End", the
//   helicopter's "Image", "Open" and "Close";
// - what the player sees: a room's outline "RoomNNOver" hidden at first and
//   only tinting the room, and its progress bars hidden at first; a
//   department's clip under its rooms' clips;
//   every reception place on the screen, with the hearts of each patient
//   template standing there on the screen, off the rooms and apart from the
//   hearts over the other places; every "Entrance" out of view (who waits
//   there stands there); the nurse's cart on the screen on every click
//   target's node, facing either way; the "Intruder" spots clear of the
//   click targets' areas; with visitors in the level, the text of the
//   sign of a visit over, "VisitOverSign.Text";
// - their agreement: a room row, its clip and its nodes name one number; the
//   floor clip a room stands in is its Def node's floor; elevators are
//   numbered 00, 01, ... each with its row;
// - the stages' texts, when a text table is given: a count of patients in a
//   briefing is the number the stage's schedule brings (an endless schedule
//   repeats, so its briefing gives none); a shift numbered in a stage's
//   texts carries the number of the stage's title (the title word
//   "COMMON_LEVEL" and the stage's place in the career); a win or lose text
//   claims nothing the results panel may contradict (the outcome tells
//   whether the goal was reached, not how the patients or the hearts fared).
//
// Beside the levels it checks the pictures shown with words (see
// CheckShownPictures): each picture of a cutscene's slides and of the
// stages' briefings shows one scene (a briefing's, the ward its stage is
// played in: no two wards share a picture).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lark {
class ClipBase;
class Scene;
class TGraph;
struct TGraphNode;
}  // namespace Lark

class TConfig;

// The text table: the text of a key (without "L#"); false when it has none.
using LevelTextLookup = std::function<bool(const std::string& key, std::wstring& text)>;

// What a rule reads, and where it writes its problems.
struct LevelDataCheck {
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;
    using NodeList = std::vector<std::shared_ptr<Lark::TGraphNode>>;

    std::string level;
    std::shared_ptr<Lark::Scene> scene;
    std::shared_ptr<TConfig> config;
    ClipPtr root;
    ClipPtr library;
    // The scene's first graph; null without one.
    const Lark::TGraph* graph = nullptr;
    int mask = -1;
    // Empty: the texts are not checked.
    LevelTextLookup texts;
    std::vector<std::string>* problems = nullptr;

    // Adds "level \"<level>\": <part>: <text>".
    void Add(const std::string& part, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // The graph's nodes of that id within the mask, in node order.
    NodeList Nodes(const std::string& id) const;
};

// One rule: looks at one part and adds what is wrong with it.
using LevelDataRule = void (*)(LevelDataCheck& check);

// Every problem of the level scene and its configuration, in rule order.
// The level name is the file's ("Level_00"). Empty scene or configuration:
// one problem saying so. With a text table the stages' texts are checked
// too.
std::vector<std::string> CheckLevelData(const std::string& level, const std::shared_ptr<Lark::Scene>& scene,
                                        const std::shared_ptr<TConfig>& config, const LevelTextLookup& texts = {});

// CheckLevelData, each problem reported through the data-problem function;
// the number of problems.
size_t ReportLevelDataProblems(const std::string& level, const std::shared_ptr<Lark::Scene>& scene,
                               const std::shared_ptr<TConfig>& config);

// The floor prefix of a node name ("Floor01" of "Floor01Room01Def"); empty
// when the name does not begin with "Floor" and two digits.
std::string FloorPrefixOf(const std::string& nodeName);

// ===== Pictures shown with words =====
// A picture shown with a text: a cutscene's slide, whose name names the
// scene its text tells (slides of one scene may share a picture), or a
// stage's briefing, whose picture shows the ward the stage is played in.
struct ShownPicture {
    std::string picture;  // the image id
    std::string scene;    // the scene its text names
    std::string where;    // where it is shown, as the problem names it
    bool slide = false;   // a cutscene's slide (else a briefing)
};

// The slides of a cutscene (the children of "Slides" under the root) with
// the picture each shows ("PIVOT_Picture.Picture"); file names them.
void ListCutscenePictures(const std::string& file, const Lark::Scene& cutscene, std::vector<ShownPicture>& shown);

// The ward stage SS of level LL is played in, as its briefing's picture
// shows it; empty: level LL's ward.
using StageWardLookup = std::function<std::string(int level, int stage)>;

// The ward a stage of a level is played in: the level's building with the
// receptions the stage opens ("the ward of level 04", "the ward of level 04
// with 2 receptions" where the stage adds the rooftop reception). An
// endless run (stage 10) is played in the ward its stage opens, as a career
// stage is.
std::string StageWardName(int level, const Lark::Scene& levelScene, int stage);

// The stages' own briefing pictures ("Panel.BriefingImages.LevelLLStageSS"
// under the briefing panel's root), each showing the ward wardOf names for
// the stage (level LL's ward without it).
void ListBriefingPictures(const Lark::Scene& briefing, std::vector<ShownPicture>& shown,
                          const StageWardLookup& wardOf = {});

// Every problem of the pictures shown with words: a picture shown for two
// different scenes (slides of different names, briefings of different
// wards, a slide and a briefing), and a picture shown by more than two
// slides (a scene told over three slides has more than one picture to show).
std::vector<std::string> CheckShownPictures(const std::vector<ShownPicture>& shown);
// ===== End of the pictures shown with words. =====
