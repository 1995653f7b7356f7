// The level-data checker over a small two-floor level that has everything
// the building and the journeys read: it finds nothing there, and each
// broken copy of it gives the one problem that names what was broken.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/level/LevelDataChecker.h"
#include "level/LevelTestSupport.h"

namespace {

// Two floors joined by an elevator: the entrance, reception and surgery
// room on the ground floor, one patient room above; the nurse with her
// cart, a department, the ambulance and the helicopter.
const char* kLevel = R"x(<scene>
  <library>
    <clip name="Items">
      <clip name="Medicine"><clip name="Item"/><clip name="Request"/></clip>
      <clip name="ADHD"><clip name="Item"/><clip name="Request"/></clip>
      <clip name="Reception"><clip name="Item"/><clip name="Request"/></clip>
      <clip name="LaundryOut"><clip name="Item"/><clip name="Request"/></clip>
    </clip>
    <clip name="Patient">
      <clip name="Health" transy="-100">
        <clip name="Heart01"><Image name="Icon" Path="IMAGE_TEST_GOAL_BAR" ScaleX="0.1"/><clip name="HalfIcon"/></clip>
        <clip name="Heart02" transx="10"><Image name="Icon" Path="IMAGE_TEST_GOAL_BAR" ScaleX="0.1"/><clip name="HalfIcon"/></clip>
      </clip>
      <clip name="ComboIcon"/>
      <clip name="AnimReception"><Image name="Picture" Path="IMAGE_TEST_TIME_BAR"/></clip>
    </clip>
    <clip name="RequestQueueTemplate">
      <Image name="Background" Path="IMAGE_TEST_TIME_BAR"/><Image name="Checked" Path="IMAGE_TEST_TIME_BAR"/>
      <Image name="Canceled" Path="IMAGE_TEST_TIME_BAR" visible="0"/>
    </clip>
  </library>
  <root>
    <clip name="Department01">
      <clip name="Background"><clip name="Normal"/><clip name="Active"/></clip>
      <clip name="Slots"><clip name="Slot01"/></clip>
    </clip>
    <clip name="Floor01" transy="100">
      <clip name="Room01">
        <clip name="Patient"/><clip name="Stand"/><clip name="Health"/><clip name="Visitor"/>
        <clip name="Request"/><clip name="Item"/>
      </clip>
      <clip name="Room01Overlay"><clip name="ProgressBar" visible="0"/><clip name="AlarmProgressBar" visible="0"/></clip>
    </clip>
    <clip name="SurgeryRoom"><clip name="Interior"/></clip>
    <clip name="SurgeryRoomHealth"><clip name="Health"/></clip>
    <clip name="ElevatorShaft00">
      <clip name="Floor00"/><clip name="Floor01"/>
      <clip name="Elevator"><clip name="Slot01"/></clip>
    </clip>
    <clip name="Characters">
      <clip name="Nurse"><clip name="Cart"><clip name="Cart01">
        <clip name="Left"/><clip name="Right"/><clip name="DownLeft"/><clip name="DownRight"/><clip name="UpLeft"/><clip name="UpRight"/>
        <clip name="Slots">
          <clip name="LeftMiddle"/>
          <clip name="Slot01"><clip name="Left"/><clip name="Right"/><clip name="DownLeft"/><clip name="DownRight"/><clip name="UpLeft"/><clip name="UpRight"/></clip>
          <clip name="Slot02"><clip name="Left"/><clip name="Right"/><clip name="DownLeft"/><clip name="DownRight"/><clip name="UpLeft" /><clip name="UpRight"/></clip>
        </clip>
      </clip></clip></clip>
      <clip name="Paramedic01"/>
    </clip>
    <clip name="Room01Over" visible="0"><FilledRect name="Tint" width="240" height="192" color="0x30FFE060"/></clip>
    <clip name="Ambulance"><clip name="Image"/><clip name="Open"/><clip name="Close"/><clip name="End"/></clip>
    <clip name="Helicopter"><clip name="Image"/><clip name="Open"/><clip name="Close"/></clip>
    <clip name="DraggedPatient"/>
    <clip name="RequestQueue"/>
    <clip name="CartFullSign" visible="0">
      <clip name="Trash"><text name="Text" sText="" sFont="FONT_TEST"/></clip>
      <clip name="Laundry"><text name="Text" sText="" sFont="FONT_TEST"/></clip>
    </clip>
    <clip name="ShiftEndSign" visible="0"><text name="Text" sText="" sFont="FONT_TEST"/></clip>
    <clip name="Cabinet"><Image name="Picture" Path="IMAGE_TEST_GOAL_BAR"/></clip>
    <clip name="Tutorial">
      <clip name="Pills">
        <Frame name="Target1" width="120" height="60" borderIm="IMAGE_TEST_GOAL_BAR"/>
        <clip name="Action"><clip name="PillsDef"/></clip>
      </clip>
    </clip>
    <clip name="HUD">
      <text name="PointCount" sText="0" sFont="FONT_TEST"/>
      <Image name="TimeProgressBar" Path="IMAGE_TEST_GOAL_BAR" visible="0"/>
      <clip name="GoalTextContainer" visible="0"><text name="GoalText" sText="" sFont="FONT_TEST"/><text name="GoalPointsText" sText="" sFont="FONT_TEST"/></clip>
      <clip name="ExpertTextContainer" visible="0"><text name="ExpertText" sText="" sFont="FONT_TEST"/><text name="ExpertPointsText" sText="" sFont="FONT_TEST"/></clip>
    </clip>
    <graph name="Walk">
      <node name="Floor00Entrance" id="Entrance" transx="-40" transy="700"><neighbour name="Floor00Paramedic" weight="1"/></node>
      <node name="Floor00Paramedic" id="Paramedic" transx="50" transy="700"><neighbour name="Floor00Entrance" weight="1"/><neighbour name="Floor00Reception00Slot01" weight="1"/></node>
      <node name="Floor00Reception00Slot01" id="Reception00Slot01" transx="100" transy="700"><neighbour name="Floor00Paramedic" weight="1"/><neighbour name="Floor00Surgery" weight="1"/></node>
      <node name="Floor00Surgery" id="Surgery" transx="150" transy="700"><neighbour name="Floor00Reception00Slot01" weight="1"/><neighbour name="Floor00SurgeryVisitor" weight="1"/><neighbour name="Floor00ChartDef" weight="1"/></node>
      <node name="Floor00ChartDef" id="ChartDef" transx="150" transy="650"><neighbour name="Floor00Surgery" weight="1"/><neighbour name="Floor00PillsDef" weight="1"/></node>
      <node name="Floor00PillsDef" id="PillsDef" transx="180" transy="650"><neighbour name="Floor00ChartDef" weight="1"/></node>
      <node name="Floor00SurgeryVisitor" id="SurgeryVisitor" transx="200" transy="700"><neighbour name="Floor00Surgery" weight="1"/><neighbour name="ElevatorShaft00Floor00" weight="1"/></node>
      <node name="ElevatorShaft00Floor00" id="ElevatorShaft00Floor00" transx="250" transy="700"><neighbour name="Floor00SurgeryVisitor" weight="1"/><neighbour name="ElevatorShaft00Floor01" weight="1"/></node>
      <node name="ElevatorShaft00Floor01" id="ElevatorShaft00Floor01" transx="250" transy="400"><neighbour name="ElevatorShaft00Floor00" weight="1"/><neighbour name="Floor01Paramedic" weight="1"/></node>
      <node name="Floor01Paramedic" id="Paramedic" transx="200" transy="400"><neighbour name="ElevatorShaft00Floor01" weight="1"/><neighbour name="Floor01Room01Def" weight="1"/></node>
      <node name="Floor01Room01Def" id="Room01Def" transx="150" transy="400"><neighbour name="Floor01Paramedic" weight="1"/><neighbour name="Floor01Room01Visitor" weight="1"/></node>
      <node name="Floor01Room01Visitor" id="Room01Visitor" transx="100" transy="400"><neighbour name="Floor01Room01Def" weight="1"/></node>
    </graph>
  </root>
  <variables>
    <struct name="Room01Cfg" Clip="Floor01.Room01" Width="240" Height="192"/>
    <struct name="SurgeryRoomCfg"/>
    <struct name="ElevatorShaft00" Width="96" Height="496"/>
    <struct name="Elevator00Cfg" LiftSpeed="300"/>
    <struct name="Department01Cfg" Rooms="1,5" Points="100"/>
    <struct name="CharacterParamedicCfg" Speed="240"/>
    <struct name="PatientSimpleCfg" Template="Patient" ID="Simple" Requests="0,Medicine"/>
    <struct name="PillsDef" clip="Cabinet" width="40" height="40"/>
    <struct name="RequestPoints" Medicine="100" Pills="120" LaundryOut="80"/>
    <struct name="ItemCartCfg" Upgrades="-1,(value=2)"/>
  </variables>
</scene>)x";

// Replaces each occurrence of from, so one edit can rename a thing wherever it is named: changing
// ElevatorShaft00Floor01 reaches the node's name, its id and the neighbour entries that point to
// it, and the graph stays joined. An empty to deletes the text. from must not be empty, since an
// empty string is found at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // A from that no longer stands in the level fails here with its text, which tells a stale edit
    // apart from a problem the checker did not find. EXPECT is used because gtest's ASSERT macros
    // need a function returning void; the text then goes back unchanged.
    EXPECT_NE(text.find(from), std::string::npos) << from;
    // The search goes on behind the inserted text, so a to that contains from is not replaced
    // again. Several edits rely on this: they put new rows before PatientSimpleCfg by replacing
    // the start of that row with the new rows followed by the same start.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The level's pictures come from the fixture's resources.
class LevelDataCheckerTest : public leveltest::LevelFixture {
protected:
    // And a frame's corner stud of 30 x 30.
    void SetUp() override {
        // The base set-up runs first because the lines below use what the fixture provides, rm
        // among it.
        leveltest::LevelFixture::SetUp();
        // A stud centred on a corner of the 120 x 60 frame around the cabinet reaches 15 px
        // inwards, from (-60, -30) to (-45, -15). That crosses the corner of the cabinet as drawn,
        // at (-50, -20), which is what the corner stud case needs. A much smaller stud would leave
        // it free.
        Write("studs/stud.tga", restest::Tga(30, 30, 0xFFFFD060u));
        // The manifest has to be read before its group can be loaded, and both steps are asserted:
        // without the picture the stud case would fail for a reason that has nothing to do with
        // the frame.
        ASSERT_TRUE(Load("studs.xml", "<ResourceManifest><Resources id='Studs'>"
                                      "<Image id='IMAGE_TEST_STUD' path='studs/stud.tga'/></Resources></ResourceManifest>"))
            << rm->GetLastError();
        ASSERT_TRUE(rm->LoadGroup("Studs"));
    }
    // The level's problems; with texts, the stages' texts are checked too
    // (each stage's group in turn).
    std::vector<std::string> Check(const std::string& text,
                                   const std::map<std::string, std::wstring>* texts = nullptr) {
        // Each call overwrites the same file, so a check sees just the text it was given. The path
        // matters too: the expected messages name the level Level_07, and those about doubled
        // clips repeat this path in lower case.
        Write("properties/level/Level_07.xml", text);
        // Stays empty when no texts are given, and the checker then leaves the stages' texts
        // alone.
        LevelTextLookup lookup;
        if (texts)
            lookup = [texts](const std::string& key, std::wstring& out) {
                // The lookup reports an unknown key by returning false and leaves out as it was.
                // It holds a pointer to the caller's map, which must live until Check returns.
                const auto found = texts->find(key);
                if (found == texts->end()) return false;
                out = found->second;
                return true;
            };
        // The problems of all passes go into one list, so something wrong in the building itself
        // would appear once for each pass. The text test expects exactly one line and so relies on
        // a text problem turning up in the pass of its own stage alone.
        std::vector<std::string> problems;
        // A mask has one bit for each stage: 1 is bit 0 for Level00Cfg, 2 is bit 1 for Level01Cfg
        // and 1024 is bit 10 for Level10Cfg, the three stages of the text test. Another stage
        // there needs its bit here. Without texts the single entry -1 means that no mask is set at
        // all.
        for (int mask : texts ? std::vector<int>{1, 2, 1024} : std::vector<int>{-1}) {
            // Each pass reads the file into a fresh scene, since the mask is given before loading
            // and differs from pass to pass.
            auto scene = Lark::Scene::Create();
            if (mask != -1) scene->SetGroupMask(mask);
            // A level text that is not well-formed shows up here with the scene's own error. This
            // is why some edits come in pairs: the graph opened as a clip also has to be closed as
            // one.
            EXPECT_TRUE(scene->LoadFromFile("properties/level/Level_07.xml")) << scene->GetLastError();
            auto config = std::make_shared<TMedvaleConfig>();
            // The configuration is filled from the variables of the scene just loaded, so it has
            // to follow the load, and it sees the rows that a case's edit added or removed.
            config->ReadRows(scene->GetVariableMap());
            for (const std::string& problem : CheckLevelData("Level_07", scene, config, lookup))
                problems.push_back(problem);
        }
        return problems;
    }
};

// Puts the problems one to a line for the failure messages, so that a wrong count also shows what
// was reported.
std::string Lines(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& line : problems) text += "  " + line + "\n";
    return text;
}

// The broken copies below count on this test: as the complete level gives no line, each line a
// copy gives must come from its edit. The level's numbers have to agree for that. The cart's two
// numbered places match value=2 in the cart's row, and the department lists rooms 1 and 5 but has
// one slot, because the level has room 1 alone.
TEST_F(LevelDataCheckerTest, TheCompleteLevelHasNoProblem) {
    // The tutorial's frame passes narrowly. It spans -60 to 60 across and -30 to 30 down, its bar
    // reaches 5 px inwards, and the cabinet as drawn covers -50 to 50 and -20 to 20. That leaves 5
    // px on each side where 4 px are asked for.
    const std::vector<std::string> problems = Check(kLevel);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

// Each case makes one or two text edits to the complete level, loads the result and compares the
// number of problems and their wording. The exact count matters as much as the wording: it shows
// that the checker adds no follow-on problems to the one the edit was meant to cause.
TEST_F(LevelDataCheckerTest, EachBrokenPartGivesTheProblemNamingIt) {
    struct Case {
        const char* what;
        // Has to match the level's text letter for letter, including line breaks and indentation
        // where it spans lines, as in the edit of the cart's Left body. It must also be distinct
        // enough: the second cart place writes its UpLeft child with a space before the slash,
        // which lets an edit remove that one and leave the other UpLeft clips standing.
        const char* from;
        const char* to;
        // A piece of the expected message, looked for in each reported line. It may stop early
        // where the rest is of no interest, and it leaves out the level's prefix, which is tested
        // on its own.
        const char* problem;
        // Two where one edit is reported twice, as for a reception place with no way back; both
        // lines must then contain the same piece. The cases fill the members by position, so the
        // order of the members must stay as it is, and a case that sets the last one has to pass
        // something for the second edit, null if there is none.
        size_t count = 1;
        // A second edit, when the first alone would not be well-formed.
        const char* from2 = nullptr;
        // Read when from2 is set. The second edit works on the result of the first, so from2 would
        // also match text that the first edit put in.
        const char* to2 = nullptr;
        // A third, when the item source moves: its tutorial frame with it.
        bool frameFollows = false;
    };
    // A HUD strip 800 x 40 from (100, 680), and the time bar's picture.
    const char* const kHudStrip =
        R"(<clip name="HUD"><FilledRect name="Back" transx="500" transy="700" width="800" height="40"/>)";
    // Shared by the cases that push the bar over one side of the strip. The strip spans 100 to 900
    // across and 680 to 720 down, and the bar reaches 50 px to each side and 5 px up and down. At
    // x 140 it begins at 90, at x 860 it ends at 910, at y 684 it begins at 679 and at y 716 it
    // ends at 721, so each place breaks one side and keeps the other three.
    const char* const kOffHudStrip = "HUD: \"HUD.TimeProgressBar\" lies outside the HUD's strip \"HUD.Back\"";
    // In the complete level this text stands in the time bar's element alone, so replacing it
    // moves that bar and no other picture. The heart icons and the cabinet use the same image, but
    // without the visible attribute right behind it.
    const char* const kHudBar = R"(Path="IMAGE_TEST_GOAL_BAR" visible="0")";
    // Positions are chosen so that one rule fails and its neighbours hold. Hearts stand 100 above
    // a waiting place: a place at y 90 puts them at -10, above the screen, and one at y 350 puts
    // them at 250, over room Room01. An icon is 100 px wide at scale 0.1, so 10 px, and the two
    // hearts of a place at x 100 span 95 to 115. Those of a place at x 115 begin at 110 and
    // overlap them.
    const Case cases[] = {
        {"no graph", R"(<graph name="Walk">)", R"(<clip name="NoGraph">)", "graph: the scene has no walking graph", 1,
         "</graph>", "</clip>"},
        {"room clip missing", R"(Clip="Floor01.Room01")", R"(Clip="Floor01.Room09")",
         "room Room01: the clip \"Floor01.Room09\" is missing"},
        {"room clip of another number", R"(<clip name="Room01">)", R"(<clip name="Room02">)",
         "room Room01: its clip \"Floor01.Room02\" names another room", 1, R"(Clip="Floor01.Room01")",
         R"(Clip="Floor01.Room02")"},
        {"room without its patient place", R"(<clip name="Patient"/><clip name="Stand"/>)", R"(<clip name="Stand"/>)",
         "room Room01: no \"Patient\" place"},
        {"room the stage leaves out without a closed look", R"(<struct name="Room01Cfg")",
         R"(<struct name="Room02Cfg" Clip="Floor01.Room01" Group="0" Width="240" Height="192"/><struct name="Room01Cfg")",
         "room Room02: the stage leaves it out, but it has no \"Closed\" look"},
        {"room without visitor node", R"(id="Room01Visitor")", R"(id="Corner")",
         "room Room01: no \"Room01Visitor\" node"},
        {"Def node on another floor", "Floor01Room01Def", "Floor00Room01Def",
         "room Room01: its clip stands in Floor01 but its Def node \"Floor00Room01Def\" is on Floor00"},
        {"no paramedic on the room's floor", R"(name="Floor01Paramedic" id="Paramedic")",
         R"(name="Floor01Paramedic" id="Corridor")", "nodes: no \"Paramedic\" node on Floor01 (for room Room01)"},
        {"no entrance", R"(id="Entrance")", R"(id="Door")", "nodes: no \"Entrance\" node"},
        {"no reception place", R"(id="Reception00Slot01")", R"(id="Bench")", "reception: no place node"},
        {"visitor node unreachable",
         R"(<neighbour name="Floor01Paramedic" weight="1"/><neighbour name="Floor01Room01Visitor" weight="1"/>)",
         R"(<neighbour name="Floor01Paramedic" weight="1"/>)",
         "\"Floor01Room01Visitor\" cannot be reached from the Paramedic node", 2},
        {"reception place with no way back", R"(<neighbour name="Floor00Reception00Slot01" weight="1"/></node>)",
         R"(<neighbour name="Floor00Reception00Slot01" weight="1"/><neighbour name="Floor00Reception00Slot02" weight="1"/></node>
      <node name="Floor00Reception00Slot02" id="Reception00Slot02" transx="120" transy="700"></node>)",
         "reception: no way from \"Floor00Reception00Slot02\" to", 2},
        {"surgery room without interior", R"(<clip name="SurgeryRoom"><clip name="Interior"/></clip>)",
         R"(<clip name="SurgeryRoom"/>)", "surgery room: no \"SurgeryRoom.Interior\" clip"},
        {"no surgery visitor node", R"(id="SurgeryVisitor")", R"(id="Hall")",
         "surgery room: no \"SurgeryVisitor\" node"},
        {"shaft node on an unserved floor", "ElevatorShaft00Floor01", "ElevatorShaft00Floor02",
         "nodes: shaft node \"ElevatorShaft00Floor02\" is on a floor its elevator does not serve"},
        {"elevator without row", R"(<struct name="Elevator00Cfg" LiftSpeed="300"/>)", "",
         "elevator ElevatorShaft00: no row \"Elevator00Cfg\""},
        {"elevator numbered out of order", R"(name="ElevatorShaft00")", R"(name="ElevatorShaft01")",
         "elevator ElevatorShaft01: elevators are numbered 00, 01, ... in order"},
        {"staff without row", R"(<struct name="CharacterParamedicCfg" Speed="240"/>)", "",
         "character Paramedic01: no row \"CharacterParamedicCfg\""},
        {"speed not positive", R"(Speed="240")", R"(Speed="0")",
         "row CharacterParamedicCfg: \"Speed\" is not a positive number"},
        {"patient without template", R"(Template="Patient" )", "", "row PatientSimpleCfg: no \"Template\""},
        {"template missing", R"(Template="Patient")", R"(Template="Nobody")",
         "row PatientSimpleCfg: its template \"_library.Nobody\" is missing"},
        {"patient without ID", R"(ID="Simple" )", "", "row PatientSimpleCfg: no \"ID\""},
        {"unknown request", "0,Medicine", "0,Medicine,2,Lollipop",
         "row PatientSimpleCfg: request \"Lollipop\" is no item kind"},
        {"ADHD without nodes", "0,Medicine", "0,Medicine,3,ADHD",
         "nodes: a patient row asks for ADHD but there is no \"ADHD\" node"},
        {"requested item without its bubble", R"(<clip name="Medicine"><clip name="Item"/><clip name="Request"/></clip>)",
         "", "library: no \"Items.Medicine.Request\""},
        {"a patient's pet, whose visits ask without a bubble", R"(ID="Simple" )", R"(ID="Simple" PetTemplate="Dog" )",
         "library: no \"Items.Pet.Request\""},
        {"a pet of the characters' layer, whose visits ask without a bubble", R"(<clip name="Paramedic01"/>)",
         R"(<clip name="Paramedic01"/><clip name="PetCat"/>)", "library: no \"Items.Pet.Request\""},
        {"a pair of rooms, whose couples ask for hearts without a bubble", R"(Clip="Floor01.Room01" )",
         R"(Clip="Floor01.Room01" Pair="2" )", "library: no \"Items.Heart.Request\""},
        {"library item of no kind", R"(<clip name="ADHD">)", R"(<clip name="Lollipop">)",
         "library: \"Items.Lollipop\" is no item kind"},
        {"template without combo icon", R"(<clip name="ComboIcon"/>)", "", "template Patient: no \"ComboIcon\""},
        {"combo icon whose picture is hidden", R"(<clip name="ComboIcon"/>)",
         R"(<clip name="ComboIcon" visible="0"><Image name="Picture" Path="IMAGE_TEST_GOAL_BAR" visible="0"/></clip>)",
         "template Patient: the picture of \"ComboIcon\" is hidden"},
        {"heart place without icon", R"(<clip name="Heart02" transx="10"><Image name="Icon" Path="IMAGE_TEST_GOAL_BAR" ScaleX="0.1"/>)",
         R"(<clip name="Heart02" transx="10">)",
         "template Patient: heart place \"Heart02\" has no \"Icon\""},
        {"reception animation without a picture", R"(<Image name="Picture" Path="IMAGE_TEST_TIME_BAR"/>)", "",
         "template Patient: no picture in \"AnimReception\""},
        {"click target without its node", R"(id="PillsDef")", R"(id="Shelf")",
         "click target PillsDef: no \"PillsDef\" node for the nurse to walk to"},
        {"click target's clip missing", R"(clip="Cabinet")", R"(clip="Cupboard")",
         "click target PillsDef: its clip \"Cupboard\" is missing"},
        {"paramedics waiting in front of an item source", R"(<clip name="Cabinet">)",
         R"(<clip name="Cabinet" transx="30" transy="660">)",
         "nodes: a paramedic waiting on \"Floor00Paramedic\" (50, 700) stands over click target PillsDef", 1,
         nullptr, nullptr, true},
        {"paramedic back from the surgery waiting in front of an item source",
         R"(<neighbour name="Floor01Paramedic" weight="1"/></node>
      <node name="Floor01Paramedic" id="Paramedic" transx="200" transy="400"><neighbour name="ElevatorShaft00Floor01" weight="1"/>)",
         R"(<neighbour name="Floor01Wait" weight="1"/></node>
      <node name="Floor01Wait" id="Wait" transx="300" transy="400"><neighbour name="ElevatorShaft00Floor01" weight="1"/><neighbour name="Floor01Paramedic" weight="1"/></node>
      <node name="Floor01Paramedic" id="Paramedic" transx="200" transy="400"><neighbour name="Floor01Wait" weight="1"/>)",
         "nodes: a paramedic waiting with a patient back from the surgery on \"Floor01Wait\" (300, 400) stands over "
         "click target PillsDef",
         1, R"(<clip name="Cabinet">)", R"(<clip name="Cabinet" transx="300" transy="360">)", true},
        {"click target out of the nurse's reach", R"(<neighbour name="Floor00PillsDef" weight="1"/>)", "",
         "click target PillsDef: the nurse cannot walk from \"Floor00ChartDef\" to \"Floor00PillsDef\""},
        {"room out of the nurse's reach",
         R"(<neighbour name="Floor00Surgery" weight="1"/><neighbour name="Floor00PillsDef" weight="1"/>)",
         R"(<neighbour name="Floor00PillsDef" weight="1"/>)",
         "room Room01: the nurse cannot walk from \"Floor00ChartDef\" to \"Floor01Room01Def\""},
        {"no start node for the nurse", R"(id="ChartDef")", R"(id="Desk")",
         "nodes: no \"ChartDef\" node for the nurse to start on"},
        {"requested item without request points", R"(Medicine="100" )", "",
         "request points: no entry for \"Medicine\", which the patients ask for"},
        {"request points not a number", R"(Pills="120")", R"(Pills="lots")",
         "request points: \"Pills\" is not a whole number (\"lots\")"},
        {"request points of no item kind", R"(Pills="120")", R"(Pils="120")", "request points: \"Pils\" is no item kind"},
        {"no request points", R"(<struct name="RequestPoints" Medicine="100" Pills="120" LaundryOut="80"/>)", "",
         "request points: no \"RequestPoints\" variable"},
        {"no task marker layer", R"(<clip name="RequestQueue"/>)", "",
         "task markers: no \"RequestQueue\" clip under the root"},
        {"task marker without its cancelled picture", R"(<Image name="Canceled" Path="IMAGE_TEST_TIME_BAR" visible="0"/>)",
         R"(<clip name="Canceled"/>)", "task markers: \"RequestQueueTemplate.Canceled\" is no picture"},
        {"no dragged patient layer", R"(<clip name="DraggedPatient"/>)", "",
         "patients: no \"DraggedPatient\" clip under the root"},
        {"schedule naming a reception the level lacks", R"(<struct name="PatientSimpleCfg")",
         R"x(<struct name="Level00Cfg" Customers="5,PatientSimple,5,PatientSimple(1)"/><struct name="PatientSimpleCfg")x",
         "stage Level00Cfg: customer 2 (\"PatientSimple\") waits at reception 1, which the level lacks"},
        {"schedule naming a patient row the level lacks", R"(<struct name="PatientSimpleCfg")",
         R"x(<struct name="Level00Cfg" Customers="5,PatientSimple,5,PatientBroken"/><struct name="PatientSimpleCfg")x",
         "stage Level00Cfg: customer 2 (\"PatientBroken\") has no row \"PatientBrokenCfg\""},
        {"a goal below the stage's before it", R"(<struct name="PatientSimpleCfg")",
         R"x(<struct name="Level00Cfg" GoalPoints="1200" HardGoalPoints="1400" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="Level02Cfg" GoalPoints="1000" HardGoalPoints="1400" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="Level10Cfg" GoalPoints="0" HardGoalPoints="0" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="PatientSimpleCfg")x",
         "stage Level02Cfg: its \"GoalPoints\" 1000 is below the 1200 of stage Level00Cfg before it"},
        {"a hard goal below the stage's before it", R"(<struct name="PatientSimpleCfg")",
         R"x(<struct name="Level00Cfg" GoalPoints="1000" HardGoalPoints="1400" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="Level01Cfg" GoalPoints="1000" HardGoalPoints="1150" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="Level02Cfg" GoalPoints="1050" HardGoalPoints="1200" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="PatientSimpleCfg")x",
         "stage Level01Cfg: its \"HardGoalPoints\" 1150 is below the 1400 of stage Level00Cfg before it"},
        {"an expert score below the stage's before it", R"(<struct name="PatientSimpleCfg")",
         R"x(<struct name="Level00Cfg" ExpertPoints="2350" HardExpertPoints="2550" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="Level01Cfg" ExpertPoints="2250" HardExpertPoints="2600" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="PatientSimpleCfg")x",
         "stage Level01Cfg: its \"ExpertPoints\" 2250 is below the 2350 of stage Level00Cfg before it"},
        {"a hard expert score below the stage's before it", R"(<struct name="PatientSimpleCfg")",
         R"x(<struct name="Level00Cfg" ExpertPoints="2250" HardExpertPoints="2550" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="Level02Cfg" ExpertPoints="2300" HardExpertPoints="2500" Customers="5,PatientSimple"/>)x"
         R"x(<struct name="PatientSimpleCfg")x",
         "stage Level02Cfg: its \"HardExpertPoints\" 2500 is below the 2550 of stage Level00Cfg before it"},
        {"HUD without a text container", R"(<clip name="ExpertTextContainer" visible="0">)",
         R"(<clip name="ExpertBox" visible="0">)",
         "HUD: no \"HUD.ExpertTextContainer\""},
        {"HUD container without its text", R"(<text name="GoalPointsText")", R"(<text name="GoalPoints")",
         "HUD: no text clip \"HUD.GoalTextContainer.GoalPointsText\""},
        {"HUD text whose font is unknown", R"(<text name="ExpertText" sText="" sFont="FONT_TEST"/>)",
         R"(<text name="ExpertText" sText="" sFont="FONT_NONE"/>)",
         "HUD: no text clip \"HUD.ExpertTextContainer.ExpertText\""},
        {"HUD bar that is no picture", R"(<Image name="TimeProgressBar" Path="IMAGE_TEST_GOAL_BAR" visible="0"/>)",
         R"(<clip name="TimeProgressBar"/>)", "HUD: \"HUD.TimeProgressBar\" is no picture"},
        {"HUD bar shown by the scene", R"(Path="IMAGE_TEST_GOAL_BAR" visible="0")", R"(Path="IMAGE_TEST_GOAL_BAR")",
         "HUD: \"HUD.TimeProgressBar\" is shown by the scene; the level screen draws the bar itself"},
        {"HUD bar off the HUD's strip", R"(<clip name="HUD">)",
         R"(<clip name="HUD"><FilledRect name="Back" transy="720" width="1024" height="48" align="left" valign="top"/>)",
         "HUD: \"HUD.TimeProgressBar\" lies outside the HUD's strip \"HUD.Back\""},
        // The bar, 100 x 10 around its place, crossing one side of the strip
        // only.
        {"HUD bar past the strip's left side", R"(<clip name="HUD">)", kHudStrip, kOffHudStrip, 1, kHudBar,
         R"(Path="IMAGE_TEST_GOAL_BAR" visible="0" transx="140" transy="700")"},
        {"HUD bar past the strip's right side", R"(<clip name="HUD">)", kHudStrip, kOffHudStrip, 1, kHudBar,
         R"(Path="IMAGE_TEST_GOAL_BAR" visible="0" transx="860" transy="700")"},
        {"HUD bar past the strip's top side", R"(<clip name="HUD">)", kHudStrip, kOffHudStrip, 1, kHudBar,
         R"(Path="IMAGE_TEST_GOAL_BAR" visible="0" transx="500" transy="684")"},
        {"HUD bar past the strip's bottom side", R"(<clip name="HUD">)", kHudStrip, kOffHudStrip, 1, kHudBar,
         R"(Path="IMAGE_TEST_GOAL_BAR" visible="0" transx="500" transy="716")"},
        {"tutorial target that is a filled rectangle", R"(<clip name="Tutorial">)",
         R"(<clip name="Tutorial"><clip name="Points">)"
         R"(<Frame name="Target1" width="100" height="40" borderIm="IMAGE_TEST_GOAL_BAR"/>)"
         R"(<FilledRect name="Target2" width="100" height="40" color="0x38FFE060"/></clip>)",
         "tutorial step Points: \"Target2\" is a filled rectangle"},
        // The pills' click area is 40 x 40, their picture 100 x 10 over it;
        // the frame's bar reaches 5 px into the frame.
        {"tutorial frame around the click area but across the picture", R"(width="120" height="60")",
         R"(width="60" height="60")", "tutorial step Pills: \"Target1\" (-30, -30, 60 x 60) lies on PillsDef as drawn "
         "(-50, -20, 100 x 40); a frame leaves 4 px"},
        {"tutorial frame whose bar touches the picture", R"(width="120" height="60")", R"(width="110" height="60")",
         "tutorial step Pills: \"Target1\" (-55, -30, 110 x 60) lies on PillsDef"},
        {"tutorial frame whose corner studs lie on the picture",
         R"(borderIm="IMAGE_TEST_GOAL_BAR"/>)", R"(borderIm="IMAGE_TEST_GOAL_BAR" cornerIm="IMAGE_TEST_STUD"/>)",
         "tutorial step Pills: \"Target1\" (-60, -30, 120 x 60) lies on PillsDef"},
        {"tutorial step whose frames rim nothing of its target", R"(width="120" height="60")",
         R"(transx="400" width="120" height="60")", "tutorial step Pills: no frame rims PillsDef, which the step names"},
        {"HUD score container shown from the start", R"(<clip name="ExpertTextContainer" visible="0">)",
         R"(<clip name="ExpertTextContainer">)",
         "HUD: \"HUD.ExpertTextContainer\" is shown from the start; the level screen shows it"},
        {"HUD counter that is no text", R"(<text name="PointCount" sText="0" sFont="FONT_TEST"/>)",
         R"(<clip name="PointCount"/>)", "HUD: \"HUD.PointCount\" is no text clip"},
        {"cart without its cart clip", R"(<clip name="Cart"><clip name="Cart01">)", R"(<clip name="Wagon"><clip name="Cart01">)",
         "cart: no \"Characters.Nurse.Cart\" clip"},
        {"cart without a direction body", R"(<clip name="Cart01">
        <clip name="Left"/>)", R"(<clip name="Cart01">
        )", "cart Cart01: no \"Left\" body"},
        {"cart place without a direction child", R"(<clip name="UpLeft" />)", "",
         "cart Cart01: place \"Slot02\" has no \"UpLeft\" child"},
        {"cart place not numbered", R"(<clip name="Slot02">)", R"(<clip name="SlotAB">)",
         "cart Cart01: place \"SlotAB\" is not numbered SlotNN; the cart leaves it out"},
        {"no full cart's sign", R"(<clip name="CartFullSign" visible="0">)", R"(<clip name="CartSign" visible="0">)",
         "cart: no \"CartFullSign\" clip under the root"},
        {"full cart's sign without its laundry text", R"(<clip name="Laundry"><text name="Text")",
         R"(<clip name="Laundry"><text name="Words")", "cart: \"CartFullSign.Laundry\" has no text \"Text\""},
        {"no sign for the laundry the shift's end waits for",
         R"(<clip name="ShiftEndSign" visible="0"><text name="Text")", R"(<clip name="ShiftEndSign" visible="0"><text name="Words")",
         "cart: no text \"ShiftEndSign.Text\""},
        {"visitor without the sign of a visit over", R"(<clip name="Paramedic01"/>)",
         R"(<clip name="Paramedic01"/><clip name="Visitor01"/>)", "visitors: no text \"VisitOverSign.Text\"", 1,
         R"(<struct name="CharacterParamedicCfg" Speed="240"/>)",
         R"(<struct name="CharacterParamedicCfg" Speed="240"/><struct name="CharacterVisitorCfg" Speed="180"/>)"},
        {"cart step without its cart", "-1,(value=2)", "-1,(value=2),300,(value=3)",
         "cart: the \"Cart\" row has 2 steps, \"Characters.Nurse.Cart\" only 1 cart: a step without its cart "
         "changes nothing"},
        {"cart whose places differ from its step", "-1,(value=2)", "-1,(value=3)",
         "cart Cart01: 2 places, but step 1 of the \"Cart\" row says 3"},
        {"cart with more places than its step says", "-1,(value=2)", "-1,(value=1)",
         "cart Cart01: 2 places, but step 1 of the \"Cart\" row says 1"},
        {"department clip without row", R"(<struct name="Department01Cfg" Rooms="1,5" Points="100"/>)", "",
         "department Department01: no row \"Department01Cfg\""},
        {"department without its active background", R"(<clip name="Active"/>)", "",
         "department Department01: no \"Background.Active\""},
        {"department with a slot for a room the level lacks", R"(<clip name="Slots"><clip name="Slot01"/></clip>)",
         R"(<clip name="Slots"><clip name="Slot01"/><clip name="Slot02"/></clip>)",
         "department Department01: 2 slots for 1 of its rooms in the level"},
        {"room outline shown from the start", R"(<clip name="Room01Over" visible="0">)", R"(<clip name="Room01Over">)",
         "room outline Room01Over: shown from the start"},
        {"room progress bar shown from the start", R"(<clip name="AlarmProgressBar" visible="0"/>)",
         R"(<clip name="AlarmProgressBar"/>)",
         "room overlay Room01Overlay: \"AlarmProgressBar\" is shown from the start; it starts hidden"},
        {"room outline that covers the room", "0x30FFE060", "0xFFFFE060",
         "room outline Room01Over: \"Tint\" covers the room (alpha 255)"},
        {"department drawn over its room", R"(<clip name="Department01">
      <clip name="Background"><clip name="Normal"/><clip name="Active"/></clip>
      <clip name="Slots"><clip name="Slot01"/></clip>
    </clip>
    <clip name="Floor01")", R"(<clip name="Floor01")",
         "department Department01: drawn after its room's clip \"Floor01\"", 1,
         R"(<clip name="Room01Over")", R"(<clip name="Department01"><clip name="Background"><clip name="Normal"/>)"
         R"(<clip name="Active"/></clip><clip name="Slots"><clip name="Slot01"/></clip></clip><clip name="Room01Over")"},
        {"piece drawn before a department's plate, under it", R"(<clip name="Department01">)",
         R"(<FilledRect name="Backdrop" width="1024" height="768" align="left" valign="top"/>)"
         R"(<clip name="Deck"><FilledRect name="Floor" transx="20" transy="90" width="200" height="8" align="left" valign="top"/></clip>)"
         R"(<clip name="Department01" transx="100" transy="80">)",
         "department Department01: its plate \"Department01.Background.Normal\" is drawn over \"Deck.Floor\"", 1,
         R"(<clip name="Normal"/>)", R"(<FilledRect name="Normal" width="240" height="192" align="left" valign="top"/>)"},
        {"whole-screen picture drawn after a smaller piece", R"(<clip name="Floor01" transy="100">)",
         R"(<FilledRect name="Plate" width="240" height="192" align="left" valign="top"/>)"
         R"(<FilledRect name="Building" width="1024" height="768" align="left" valign="top"/>)"
         R"(<clip name="Floor01" transy="100">)",
         "whole-screen picture \"Building\": drawn after \"Plate\", which it hides"},
        {"waiting place off the screen", R"(id="Reception00Slot01" transx="100" transy="700")",
         R"(id="Reception00Slot01" transx="100" transy="780")",
         "reception: waiting place \"Floor00Reception00Slot01\" (100, 780) is off the screen"},
        {"hearts of a waiting patient off the screen", R"(id="Reception00Slot01" transx="100" transy="700")",
         R"(id="Reception00Slot01" transx="100" transy="90")",
         "reception: the hearts of a \"Patient\" waiting on \"Floor00Reception00Slot01\" reach off the screen"},
        {"hearts of a waiting patient over a room", R"(id="Reception00Slot01" transx="100" transy="700")",
         R"(id="Reception00Slot01" transx="100" transy="350")",
         "reception: the hearts of a \"Patient\" waiting on \"Floor00Reception00Slot01\" lie over room Room01"},
        {"hearts of a patient waiting for the paramedic over a room",
         R"(transy="700"><neighbour name="Floor00Paramedic" weight="1"/><neighbour name="Floor00Surgery" weight="1"/>)",
         R"(transy="700"><neighbour name="Floor00Paramedic" weight="1"/><neighbour name="Floor00Surgery" weight="1"/>)"
         R"(<neighbour name="Floor00Reception00Slot01Wait" weight="1"/>)",
         "reception: the hearts of a \"Patient\" waiting on \"Floor00Reception00Slot01Wait\" lie over room Room01",
         1, "</graph>",
         R"(<node name="Floor00Reception00Slot01Wait" id="Reception00Slot01Wait" transx="100" transy="350">)"
         R"(<neighbour name="Floor00Reception00Slot01" weight="1"/></node></graph>)"},
        {"hearts over two waiting places overlapping",
         R"(transy="700"><neighbour name="Floor00Paramedic" weight="1"/><neighbour name="Floor00Surgery" weight="1"/>)",
         R"(transy="700"><neighbour name="Floor00Paramedic" weight="1"/><neighbour name="Floor00Surgery" weight="1"/>)"
         R"(<neighbour name="Floor00Reception00Slot02" weight="1"/>)",
         "reception: the hearts of \"Patient\" waiting on \"Floor00Reception00Slot01\" and on "
         "\"Floor00Reception00Slot02\" overlap",
         1, "</graph>",
         R"(<node name="Floor00Reception00Slot02" id="Reception00Slot02" transx="115" transy="700">)"
         R"(<neighbour name="Floor00Reception00Slot01" weight="1"/></node></graph>)"},
        {"entrance in view", R"(id="Entrance" transx="-40")", R"(id="Entrance" transx="10")",
         "nodes: entrance \"Floor00Entrance\" (10, 700) is in view"},
        {"cart body off the screen where the nurse works", R"(<clip name="Cart01">
        <clip name="Left"/>)", R"(<clip name="Cart01">
        <clip name="Left" transx="-200"><Image name="Picture" Path="IMAGE_TEST_TIME_BAR"/></clip>)",
         "facing Left has cart Cart01's body off the screen", 2},
        {"intruder spot over a click target", "</graph>",
         R"(<node name="Floor00Intruder01" id="Intruder" transx="10" transy="100"><neighbour name="Floor00Paramedic" weight="1"/></node></graph>)",
         "nodes: the intruder on \"Floor00Intruder01\" (10, 100) stands over click target PillsDef"},
        {"upgrade decoration whose picture is hidden on its own",
         R"(<struct name="Room01Cfg" Clip="Floor01.Room01" Width="240" Height="192"/>)",
         R"(<struct name="Room01Cfg" Clip="Floor01.Room01" Width="240" Height="192")"
         R"x( Upgrades="150,(value=0.9,clip=Floor01.Room01.Plant,title=PLANT,hint=PLANT_HINT)"/>)x",
         "the picture \"Plant\" in its step's clip \"Floor01.Room01.Plant\" is hidden on its own", 1,
         R"(<clip name="Patient"/><clip name="Stand"/>)",
         R"(<Image name="Plant" Path="IMAGE_TEST_TIME_BAR" visible="0"/><clip name="Patient"/><clip name="Stand"/>)"},
        {"two clips of one name under one parent", R"(<clip name="DraggedPatient"/>)",
         R"(<clip name="DraggedPatient"/><clip name="DraggedPatient" transx="5"/>)",
         "clips: properties/level/level_07.xml: a second clip named \"DraggedPatient\" under \"_root\" is left out"},
        {"two clips of one name under one parent in a merged scene", R"(<clip name="RequestQueue"/>)",
         R"(<clip name="RequestQueue"/><merge scene="properties/level/Signs.xml"/>)",
         "clips: properties/level/signs.xml: a second clip named \"Arrow\" under \"_root\" is left out"},
        {"ambulance without its end mark", R"(<clip name="Close"/><clip name="End"/>)", R"(<clip name="Close"/>)",
         "ambulance: no \"Ambulance.End\""},
        {"helicopter without its open mark", R"(<clip name="Helicopter"><clip name="Image"/><clip name="Open"/>)",
         R"(<clip name="Helicopter"><clip name="Image"/>)", "helicopter: no \"Helicopter.Open\""},
    };
    // One case merges this scene into the level. It holds both Arrow clips itself, so the problem
    // must name this file and not the level's. Writing it once is enough, as Check overwrites the
    // level's file and leaves this one.
    Write("properties/level/Signs.xml",
          R"(<scene><root><clip name="Arrow"/><clip name="Arrow" transx="5"/></root></scene>)");
    // The rows with goals show how stages are compared. In the first goal case stage 02 follows
    // stage 00, as there is no stage 01, and stage 10 with its goal of 0 is not reported. In the
    // hard goal case the values 1400, 1150 and 1200 give one problem: 1200 is measured against the
    // 1150 before it, not against the highest so far.
    for (const Case& c : cases) {
        // The checks below run for all the cases from the same lines, so without the trace a
        // failure would not tell which case it belongs to.
        SCOPED_TRACE(c.what);
        // Every case starts again from the complete level, so edits do not pile up from one case
        // to the next.
        std::string text = Replace(kLevel, c.from, c.to);
        // In the plate case the second edit gives the department a plate of 240 x 192 from (100,
        // 80). It covers x 100 to 220 of the deck's floor at y 90 to 98 and is reported for that,
        // while the whole-screen backdrop drawn before it is not.
        if (c.from2) text = Replace(text, c.from2, c.to2);
        // Finds the cabinet where an edit gave it a place. In the complete level the clip has no
        // transx, and the search then finds nothing.
        const size_t moved = text.find(R"(<clip name="Cabinet" transx=")");
        // The tutorial's frame has to rim the cabinet. If the cabinet moved without it, the step
        // would have no frame around its target, which is a problem of its own and would spoil the
        // count of one.
        if (c.frameFollows && moved != std::string::npos) {
            const size_t end = text.find('>', moved);
            // 20 is the length of the element's beginning up to the closing quote of its name, so
            // the copied text starts with the space before transx and stops before the closing
            // bracket. In the case of the waiting paramedics that is transx 30 and transy 660.
            // Another clip name would need another number here.
            const std::string at = text.substr(moved + 20, end - moved - 20);  // transx="..." transy="..."
            // Neither the clips around the frame nor the root above the cabinet has an offset, so
            // the same transx and transy put both on the same spot.
            text = Replace(text, R"(<Frame name="Target1" )", "<Frame name=\"Target1\" " + at + " ");
        }
        // No texts are passed, so the level is checked in one pass and a problem is not counted
        // again for other stages.
        const std::vector<std::string> problems = Check(text);
        // A wrong count ends the whole test, so the cases after it do not run. The printed list
        // shows what came instead.
        ASSERT_EQ(problems.size(), c.count) << Lines(problems);
        for (const std::string& problem : problems) {
            // rfind with position 0 tests whether the line starts with the prefix and does not
            // search further on.
            EXPECT_EQ(problem.rfind("level \"Level_07\": ", 0), 0u) << problem;
            // All lines of a case must contain the piece, so with a count of 2 an unrelated second
            // problem fails here even though the number is right.
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

// The stages' texts against what the stages and the results panel show: two
// career stages (the eighth level's shifts 71 and 72) and the endless one.
TEST_F(LevelDataCheckerTest, StageTextsSayNothingTheirStageOrTheResultsContradict) {
    // Each customer takes two entries of the list, so the schedules bring 3, 2 and 1 patients, and
    // the briefings are measured against these numbers. Stages 01 and 10 name no lose text, which
    // must not count as a problem. W0 serves stages 00 and 10 alike; no case changes it, so each
    // edit touches the text of one stage.
    const std::string stages =
        R"x(<struct name="Level00Cfg" Customers="5,PatientSimple,5,PatientSimple,5,PatientSimple" BriefingText="L#B0")x"
        R"x( WinText="L#W0" LoseText="L#L0"/>)x"
        R"x(<struct name="Level01Cfg" Customers="5,PatientSimple,5,PatientSimple" BriefingText="L#B1")x"
        R"x( WinText="L#W1"/>)x"
        R"x(<struct name="Level10Cfg" Customers="5,PatientSimple" BriefingText="L#B10" WinText="L#W0"/>)x";
    // The stages go in front of the patient row, whose start the replacement repeats at its end,
    // so the level keeps its other rows.
    const std::string level =
        Replace(kLevel, R"(<struct name="PatientSimpleCfg")", stages + R"(<struct name="PatientSimpleCfg")");
    // The keys are those of the rows without their L# prefix. The texts must be sound together, as
    // each case changes a single one. Stage 00 of level 07 is shift 7 * 10 + 0 + 1 = 71, which B0
    // states, and its 3 patients match the schedule. COMMON_LEVEL holds the word that stands
    // before such a number.
    const std::map<std::string, std::wstring> sound = {
        {"COMMON_LEVEL", L"Shift "},
        {"B0", L"Shift 71 of the career: 3 patients are expected."},
        {"W0", L"Well done: the goal is met."},
        {"L0", L"The goal was missed."},
        {"B1", L"2 patients today."},
        {"W1", L"Goal reached!"},
        {"B10", L"Endless play: keep going."},
    };
    struct Case {
        const char* what;
        // Names the entry to overwrite. A misspelt key would add an entry that no stage reads, and
        // the case would then find no problem.
        const char* key;
        const wchar_t* text;
        const char* problem;  // empty: none
    };
    // Each text is wrong in one point. "Shift 2 of the level" comes with the right count of 2
    // patients, so just the 2 against the title's 72 is reported. Counts are tried on both sides
    // of the schedule's 3. "Endless shift 1" has its shift in small letters, unlike COMMON_LEVEL,
    // and still has to be recognised.
    const Case cases[] = {
        {"texts that hold", "W1", L"Goal reached!", ""},
        {"a count above the schedule's", "B0", L"Shift 71: 4 patients are expected.",
         "stage Level00Cfg: its briefing expects 4 patients, but its schedule brings 3"},
        {"a count below the schedule's", "B0", L"Shift 71: 2 patients are expected.",
         "stage Level00Cfg: its briefing expects 2 patients, but its schedule brings 3"},
        {"a count in an endless briefing", "B10", L"Endless play: 6 patients, again and again.",
         "stage Level10Cfg: its briefing counts 6 patients, but an endless schedule repeats without end"},
        {"a shift numbered within its level", "B1", L"Shift 2 of the level: 2 patients today.",
         "stage Level01Cfg: its text \"B1\" numbers the shift 2, but its title numbers it 72"},
        {"a shift numbered in endless play", "B10", L"Endless shift 1.",
         "stage Level10Cfg: its text \"B10\" numbers a shift 1, which no title shows"},
        {"a win text that praises the ward", "W1", L"Excellent! The ward runs like clockwork.",
         "stage Level01Cfg: its win text \"W1\" speaks of \"clockwork\""},
        {"a win text that counts on the patients", "W1", L"Goal reached, and the patients are happy.",
         "stage Level01Cfg: its win text \"W1\" speaks of \"patient\""},
        {"a lose text that blames the patients' wait", "L0", L"The patients waited too long.",
         "stage Level00Cfg: its lose text \"L0\" speaks of \"patient\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a copy, so the sound texts are there again for the next one.
        std::map<std::string, std::wstring> texts = sound;
        texts[c.key] = c.text;
        std::vector<std::string> problems = Check(level, &texts);
        // problem is a C string, so it is wrapped to compare its contents and not the pointer.
        if (std::string(c.problem).empty()) {
            EXPECT_TRUE(problems.empty()) << Lines(problems);
            continue;
        }
        // One line for three passes: the stage whose text was changed reports it and the two
        // others stay silent. The assertion also guards the index below.
        ASSERT_EQ(problems.size(), 1u) << Lines(problems);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // Without a text table the texts are not looked at.
    std::map<std::string, std::wstring> texts = sound;
    // The praising text is checked twice, with the table and without it. The first result proves
    // that the text is a problem, so the empty second one comes from the absent table and not from
    // a harmless text.
    texts["W1"] = L"Excellent! The ward runs like clockwork.";
    EXPECT_EQ(Check(level, &texts).size(), 1u);
    EXPECT_TRUE(Check(level).empty());
}

// A cutscene's slides, "name:picture" each, as the cutscene files hold them.
std::string Cutscene(const std::vector<std::string>& slides) {
    // Builds one Animation for each slide under the Slides clip. An empty list gives an empty
    // Slides clip, which is how most cases leave the next level's cutscene without pictures.
    std::string text = R"(<scene><root><clip name="Slides">)";
    for (const std::string& slide : slides) {
        // The first colon divides name and picture: Night:IMAGE_NIGHT gives the slide Night with
        // IMAGE_NIGHT. Without a colon find returns npos, npos + 1 wraps to 0, and the whole entry
        // would serve as both.
        const size_t colon = slide.find(':');
        // The name goes to the Animation, because the slide's name says which scene is shown. The
        // pictures inside are all called Picture and could not tell the scenes apart.
        text += R"(<Animation name=")" + slide.substr(0, colon) + R"("><clip name="PIVOT_Picture"><Image name="Picture" Path=")" +
                slide.substr(colon + 1) + R"("/></clip><clip name="PIVOT_Caption"/></Animation>)";
    }
    return text + "</clip></root></scene>";
}

// The briefing panel's stage pictures, "LevelLLStageSS:picture" each.
std::string Briefing(const std::vector<std::string>& stages) {
    // The panel has a picture of its own outside BriefingImages. It belongs to no stage and must
    // not be listed; if it were, the number of shown pictures in the test would be one too high.
    std::string text = R"(<scene><root><clip name="Panel"><Image name="Picture" Path="IMAGE_TEST_TIME_BAR"/>)"
                       R"(<clip name="BriefingImages">)";
    for (const std::string& stage : stages) {
        const size_t colon = stage.find(':');
        // The stage clips start hidden, and their pictures have to be listed all the same. The
        // clip's name carries level and stage: Level07Stage05 is stage 5 of level 7.
        text += R"(<clip name=")" + stage.substr(0, colon) + R"(" visible="0"><Image name="Picture" Path=")" +
                stage.substr(colon + 1) + R"("/></clip>)";
    }
    return text + "</clip></clip></root></scene>";
}

// Pictures shown with words: slides of one scene may share a picture, two
// at most; a level's briefings share the picture of the ward their stages
// are played in (level 07's stages 5 to 9 open a second reception, its
// endless run does not); anything else shown for two scenes is named. The
// opening and closing cutscenes of a level, the level and the briefing
// panel are read from their files.
TEST_F(LevelDataCheckerTest, APictureShowsTheOneSceneItsWordsName) {
    struct Case {
        const char* what;
        // Written as Cutscene_07_00.xml, PostCutscene_07_09.xml and MenuBriefing.xml. The last
        // member, empty unless a case sets it, becomes Cutscene_08_00.xml.
        std::vector<std::string> opening, closing, briefings;
        // They stand in the order in which the checker reports them, as they are compared index by
        // index. An empty list means that the pictures hold.
        std::vector<std::string> problems;     // the start of each
        std::vector<std::string> nextOpening = {};  // the next level's opening cutscene
    };
    // Two stages of level 07 share their ward's picture and level 08 has its own, so these
    // briefings add no problem to the cases about slides.
    const std::vector<std::string> sound = {"Level07Stage00:IMAGE_WARD_07", "Level07Stage01:IMAGE_WARD_07",
                                            "Level08Stage00:IMAGE_WARD_08"};
    // The evening case gives two problems for one picture: it stands for differently named scenes,
    // and it is on 3 slides where 2 are allowed. The case with three Shift slides separates these
    // rules: the names agree, so the count alone is reported. The rooftop cases put one picture on
    // stages 5 and 10 or 4 and 5, on either side of the change between one reception and two.
    const Case cases[] = {
        {"each scene its picture, one scene over two slides",
         {"Night:IMAGE_NIGHT", "Shift:IMAGE_SHIFT"}, {"Shift:IMAGE_SHIFT", "Dawn:IMAGE_DAWN"}, sound, {}},
        {"the evening for night, dawn and thanks",
         {"Night:IMAGE_EVENING", "Shift:IMAGE_SHIFT"}, {"Dawn:IMAGE_EVENING", "Thanks:IMAGE_EVENING"}, sound,
         {R"(picture "IMAGE_EVENING": shown by slide "Night" of Cutscene_07_00.xml (Night) and by slide "Dawn" of )"
          R"(PostCutscene_07_09.xml (Dawn), whose texts name different scenes)",
          R"(picture "IMAGE_EVENING": shown by 3 slides)"}},
        {"one scene told over three slides", {"Shift:IMAGE_SHIFT"}, {"Shift:IMAGE_SHIFT"}, sound,
         {R"(picture "IMAGE_SHIFT": shown by 3 slides)"}, {"Shift:IMAGE_SHIFT"}},
        {"one ward's picture for two levels", {"Night:IMAGE_NIGHT"}, {"Dawn:IMAGE_DAWN"},
         {"Level07Stage00:IMAGE_WARD_07", "Level08Stage00:IMAGE_WARD_07"},
         {R"(picture "IMAGE_WARD_07": shown by briefing Level07Stage00 (the ward of level 07) and by briefing )"
          R"(Level08Stage00 (the ward of level 08))"}},
        {"a slide's picture in a briefing", {"Night:IMAGE_NIGHT"}, {"Dawn:IMAGE_DAWN"},
         {"Level07Stage00:IMAGE_NIGHT"},
         {R"(picture "IMAGE_NIGHT": shown by slide "Night" of Cutscene_07_00.xml (Night) and by briefing )"
          R"(Level07Stage00)"}},
        {"the endless run and the first stages in the ward without the rooftop", {"Night:IMAGE_NIGHT"},
         {"Dawn:IMAGE_DAWN"},
         {"Level07Stage00:IMAGE_WARD_07", "Level07Stage05:IMAGE_ROOFTOP_07", "Level07Stage09:IMAGE_ROOFTOP_07",
          "Level07Stage10:IMAGE_WARD_07"},
         {}},
        {"the endless run shown the rooftop stages' ward", {"Night:IMAGE_NIGHT"}, {"Dawn:IMAGE_DAWN"},
         {"Level07Stage00:IMAGE_WARD_07", "Level07Stage05:IMAGE_ROOFTOP_07", "Level07Stage10:IMAGE_ROOFTOP_07"},
         {R"(picture "IMAGE_ROOFTOP_07": shown by briefing Level07Stage05 (the ward of level 07 with 2 receptions) )"
          R"(and by briefing Level07Stage10 (the ward of level 07))"}},
        {"a first stage shown the rooftop stages' ward", {"Night:IMAGE_NIGHT"}, {"Dawn:IMAGE_DAWN"},
         {"Level07Stage04:IMAGE_ROOFTOP_07", "Level07Stage05:IMAGE_ROOFTOP_07", "Level07Stage10:IMAGE_WARD_07"},
         {R"(picture "IMAGE_ROOFTOP_07": shown by briefing Level07Stage04 (the ward of level 07) and by briefing )"
          R"(Level07Stage05 (the ward of level 07 with 2 receptions))"}},
    };
    // All the ids point to the same image file. That does not disturb the cases, because pictures
    // are told apart by their id: scenes with different ids pass although they would show the same
    // pixels.
    std::string manifest = "<ResourceManifest><Resources id='Pictures'>";
    for (const char* id : {"NIGHT", "SHIFT", "DAWN", "EVENING", "WARD_07", "WARD_08", "ROOFTOP_07"})
        manifest += std::string("<Image id='IMAGE_") + id + "' path='bars/time.tga'/>";
    // The pictures are read and loaded before any scene that names them.
    ASSERT_TRUE(Load("pictures.xml", manifest + "</Resources></ResourceManifest>")) << rm->GetLastError();
    ASSERT_TRUE(rm->LoadGroup("Pictures"));
    // Level 07: its first reception in every stage, a second one on the
    // roof in stages 5 to 9.
    Write("properties/level/Level_07.xml",
          R"(<scene><root><graph name="Walk">)"
          R"(<node name="Floor00Reception00Slot01" id="Reception00Slot01"></node>)"
          R"(<node name="Floor02Reception01Slot01" id="Reception01Slot01" group="01111100000"></node>)"
          R"(</graph></root></scene>)");
    // Loaded once without a group mask and shared by the cases, none of which writes this file. In
    // the second reception's group, 01111100000, the last digit belongs to stage 0: the five zeros
    // at the end close stages 0 to 4, the ones open 5 to 9 and the leading zero closes stage 10.
    auto level07 = Lark::Scene::Create();
    ASSERT_TRUE(level07->LoadFromFile("properties/level/Level_07.xml")) << level07->GetLastError();
    // Names the ward a stage is played in. Stages 5 to 9 of level 07 get a ward with 2 receptions,
    // its other stages the plain one. For other levels the empty string leaves the name to the
    // level's number, as the expected message for Level08Stage00 shows. The closure refers to
    // level07, which outlives the loop.
    const StageWardLookup wardOf = [&level07](int level, int stage) {
        return level == 7 ? StageWardName(level, *level07, stage) : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four files are written for each case, even from an empty list, so that no slides of
        // the case before stay on disk. Otherwise the Shift slide in Cutscene_08_00.xml would
        // still be counted in the cases after it.
        Write("properties/cutscene/Cutscene_07_00.xml", Cutscene(c.opening));
        Write("properties/cutscene/PostCutscene_07_09.xml", Cutscene(c.closing));
        Write("properties/cutscene/Cutscene_08_00.xml", Cutscene(c.nextOpening));
        Write("properties/menu/MenuBriefing.xml", Briefing(c.briefings));
        std::vector<ShownPicture> shown;
        // The order of the files decides the order of the entries, and the expected messages name
        // the earlier place first: Cutscene_07_00.xml before PostCutscene_07_09.xml. Another order
        // here would need other expected texts.
        for (const char* file : {"Cutscene_07_00.xml", "PostCutscene_07_09.xml", "Cutscene_08_00.xml"}) {
            auto scene = Lark::Scene::Create();
            ASSERT_TRUE(scene->LoadFromFile(std::string("properties/cutscene/") + file)) << scene->GetLastError();
            // Appends to shown, which starts empty for each case. The file name serves as the
            // label in the messages.
            ListCutscenePictures(file, *scene, shown);
        }
        auto briefing = Lark::Scene::Create();
        ASSERT_TRUE(briefing->LoadFromFile("properties/menu/MenuBriefing.xml")) << briefing->GetLastError();
        // Follows the cutscenes, so a message names a slide before a briefing. The lookup is what
        // lets stages 4 and 5 of the same level count as two different wards.
        ListBriefingPictures(*briefing, shown, wardOf);
        // Tests the listing before the rules, as a picture missed or listed twice would otherwise
        // show up as a puzzling number of problems. The first case gives 2 + 2 + 0 + 3 = 7.
        EXPECT_EQ(shown.size(), c.opening.size() + c.closing.size() + c.nextOpening.size() + c.briefings.size());
        const std::vector<std::string> problems = CheckShownPictures(shown);
        // Equal sizes are asserted because the loop below uses one index for both lists. The
        // expected texts are beginnings, so a message may go on after them.
        ASSERT_EQ(problems.size(), c.problems.size()) << Lines(problems);
        for (size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(problems[i].rfind(c.problems[i], 0), 0u) << problems[i];
    }
}

// A null scene and a null configuration must end in one line that says so, before anything is read
// from either. The text lookup is left at its default.
TEST_F(LevelDataCheckerTest, WithoutSceneOrConfigurationItSaysSo) {
    const std::vector<std::string> problems = CheckLevelData("Level_07", nullptr, nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no scene or configuration"), std::string::npos);
}

}  // namespace
