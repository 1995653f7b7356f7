#include "game/level/LevelDataChecker.h"

#include <algorithm>
#include <cstdarg>
#include <cwctype>
#include <map>
#include <set>

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Image.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ClipContent.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Graph.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/app/BaseConfig.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/UpgradeConfig.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterNodes.h"
#include "game/characters/Patient.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/ItemKinds.h"

void LevelDataCheck::Add(const std::string& part, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = VFormatToString(format, arguments);
    va_end(arguments);
    if (problems) problems->push_back("level \"" + level + "\": " + part + ": " + text);
}

LevelDataCheck::NodeList LevelDataCheck::Nodes(const std::string& id) const {
    return graph ? graph->FindNodesByValue(id, mask) : NodeList();
}

std::string FloorPrefixOf(const std::string& nodeName) {
    int number = 0;
    if (nodeName.compare(0, 5, "Floor") != 0 || !ParseTwoDigits(nodeName, 5, number)) return {};
    return nodeName.substr(0, 7);
}

namespace {

using ClipPtr = LevelDataCheck::ClipPtr;
using NodeList = LevelDataCheck::NodeList;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string end(suffix);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

ClipPtr Child(const ClipPtr& clip, const std::string& path) { return clip ? clip->FindChild(path) : nullptr; }

// The "struct" variables whose names begin with prefix and end in "Cfg",
// by name.
std::map<std::string, std::shared_ptr<Lark::sVar>> Rows(const LevelDataCheck& check, const char* prefix) {
    std::map<std::string, std::shared_ptr<Lark::sVar>> rows;
    for (const auto& [name, variable] : check.scene->GetVariableMap())
        if (variable && variable->fields && StartsWith(name, prefix) && EndsWith(name, "Cfg")) rows[name] = variable;
    return rows;
}

// The item names of a "Requests" list (every second piece, without a
// probability in parentheses).
std::vector<std::string> RequestNames(const std::string& text) {
    std::vector<std::string> pieces;
    SplitString(text, pieces, ",", true);
    std::vector<std::string> names;
    for (size_t i = 1; i < pieces.size(); i += 2) {
        std::string name = pieces[i];
        const size_t open = name.find('(');
        if (open != std::string::npos) name.erase(open);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        names.push_back(name);
    }
    return names;
}

// The item names every patient row asks for, with the items a patient
// raises by itself: a pet visiting its room (a patient row brings a pet, or
// the characters' layer holds one) and a couple's hearts (a room has a
// pair).
std::set<std::string> RequestedItems(const LevelDataCheck& check) {
    std::set<std::string> items;
    bool pets = false;
    for (const auto& [name, variable] : Rows(check, "Patient")) {
        std::string text;
        variable->GetString("Requests", text, "");
        for (const std::string& item : RequestNames(text)) items.insert(item);
        pets = (variable->GetString("PetTemplate", text, "") && !text.empty()) || pets;
    }
    if (const ClipPtr layer = Child(check.root, "Characters"))
        for (const ClipPtr& child : layer->GetChildren()) pets = (child && StartsWith(child->GetName(), "Pet")) || pets;
    if (!items.empty()) {
        items.insert("Reception");
        items.insert("LaundryOut");
    }
    if (items.count("Surgery")) items.insert("Laundry");
    if (pets) items.insert("Pet");
    for (const auto& [key, base] : check.config->GetRoomConfigs()) {
        auto room = std::dynamic_pointer_cast<TMedvaleRoomConfig>(base);
        if (room && room->pair >= 0) items.insert("Heart");
    }
    return items;
}

// The patient rooms of the configuration within the scene's mask.
std::vector<std::pair<std::string, std::shared_ptr<TMedvaleRoomConfig>>> StageRooms(const LevelDataCheck& check) {
    std::vector<std::pair<std::string, std::shared_ptr<TMedvaleRoomConfig>>> rooms;
    for (const auto& [key, base] : check.config->GetRoomConfigs()) {
        auto row = std::dynamic_pointer_cast<TMedvaleRoomConfig>(base);
        if (row && (row->groupMask & check.mask) != 0) rooms.emplace_back(key, row);
    }
    return rooms;
}

// ------------------------------------------------------------------ rules

void CheckGraph(LevelDataCheck& check) {
    if (!check.graph) check.Add("graph", "the scene has no walking graph");
}

// A parent keeps one child of a name: the load left the later one out.
void CheckLeftOutClips(LevelDataCheck& check) {
    for (const std::string& leftOut : check.scene->GetLeftOutClips()) check.Add("clips", "%s", leftOut.c_str());
}

void CheckRooms(LevelDataCheck& check) {
    // A room clip that the stage leaves out is drawn with the building: it
    // must be able to look closed.
    for (const auto& [key, base] : check.config->GetRoomConfigs()) {
        auto row = std::dynamic_pointer_cast<TMedvaleRoomConfig>(base);
        if (!row || (row->groupMask & check.mask) != 0) continue;
        const ClipPtr clip = Child(check.root, row->clip);
        if (clip && !FindRoomPlace(clip, "Closed"))
            check.Add("room " + key, "the stage leaves it out, but it has no \"Closed\" look");
    }
    for (const auto& [key, row] : StageRooms(check)) {
        const std::string part = "room " + key;
        const ClipPtr clip = Child(check.root, row->clip);
        if (!clip) {
            check.Add(part, "the clip \"%s\" is missing", row->clip.c_str());
        } else {
            int number = -1;
            if (!StartsWith(clip->GetName(), "Room") || !ParseTwoDigits(clip->GetName(), 4, number) ||
                number != row->roomNumber)
                check.Add(part, "its clip \"%s\" names another room", row->clip.c_str());
            for (const char* place : {"Patient", "Stand", "Health", "Visitor", "Request", "Item"})
                if (!FindRoomPlace(clip, place)) check.Add(part, "no \"%s\" place", place);
        }
        if (!check.graph) continue;
        const NodeList defs = check.Nodes(key + "Def");
        if (defs.empty()) check.Add(part, "no \"%sDef\" node", key.c_str());
        if (check.Nodes(key + "Visitor").empty()) check.Add(part, "no \"%sVisitor\" node", key.c_str());
        const ClipPtr floor = clip ? clip->GetParent() : nullptr;
        const std::string floorName = floor && floor != check.root ? floor->GetName() : std::string();
        for (const auto& node : defs) {
            const std::string prefix = FloorPrefixOf(node->name);
            if (prefix.empty())
                check.Add(part, "its Def node \"%s\" does not begin with a floor", node->name.c_str());
            else if (FloorPrefixOf(floorName) == floorName && !floorName.empty() && prefix != floorName)
                check.Add(part, "its clip stands in %s but its Def node \"%s\" is on %s", floorName.c_str(),
                          node->name.c_str(), prefix.c_str());
        }
    }
}

// A reception's waiting place of this stage: a node "ReceptionNNSlotNN".
bool IsReceptionPlace(const LevelDataCheck& check, const Lark::TGraphNode& node) {
    const std::string& id = node.id;
    return (node.group & check.mask) != 0 && id.size() == 17 && StartsWith(id, "Reception") &&
           id.compare(11, 4, "Slot") == 0;
}

// The receptions the level makes within the mask: 00, 01, ... while each
// has a waiting place ("ReceptionNNSlotNN").
int CountReceptions(const Lark::TGraph& graph, int mask) {
    auto hasPlace = [&](int reception) {
        const std::string prefix = FormatToString("Reception%02dSlot", reception);
        for (const auto& node : graph.GetNodes())
            if ((node->group & mask) != 0 && node->id.size() == 17 && StartsWith(node->id, prefix.c_str()))
                return true;
        return false;
    };
    int receptions = 0;
    while (hasPlace(receptions)) ++receptions;
    return receptions;
}

void CheckReception(LevelDataCheck& check) {
    if (!check.graph) return;
    bool any = false;
    for (const auto& node : check.graph->GetNodes()) {
        if (!IsReceptionPlace(check, *node)) continue;
        any = true;
        if (FloorPrefixOf(node->name).empty())
            check.Add("reception", "place node \"%s\" does not begin with a floor", node->name.c_str());
    }
    if (!any) check.Add("reception", "no place node (\"Reception00Slot01\", ...)");

    // Every patient of the stage's schedule waits at one of its receptions.
    const int receptions = CountReceptions(*check.graph, check.mask);
    for (int stage = 0; stage <= 10; ++stage) {
        if ((check.mask & (stage == 10 ? 1024 : 1 << stage)) == 0) continue;
        const std::shared_ptr<TLevelConfig> row = check.config->GetLevelConfig(stage);
        if (!row) continue;
        for (size_t i = 0; i < row->customerNames.size() && i < row->customerReceptionIndices.size(); ++i) {
            const int index = row->customerReceptionIndices[i];
            if (index >= 0 && index < receptions) continue;
            check.Add(FormatToString("stage Level%02dCfg", stage),
                      "customer %d (\"%s\") waits at reception %d, which the level lacks", static_cast<int>(i + 1),
                      row->customerNames[i].c_str(), index);
        }
    }
}

void CheckSurgeryRoom(LevelDataCheck& check) {
    const ClipPtr clip = Child(check.root, "SurgeryRoom");
    if (!clip) {
        if (RequestedItems(check).count("Surgery"))
            check.Add("surgery room", "a patient row asks for Surgery but the scene has no \"SurgeryRoom\" clip");
        return;
    }
    if (!Child(clip, "Interior")) check.Add("surgery room", "no \"SurgeryRoom.Interior\" clip for the doctor");
    if (!Child(clip->GetParent(), "SurgeryRoomHealth.Health"))
        check.Add("surgery room", "no \"SurgeryRoomHealth.Health\" place for the hearts");
    if (!check.graph) return;
    if (check.Nodes("Surgery").empty()) check.Add("surgery room", "no \"Surgery\" node");
    if (check.Nodes("SurgeryVisitor").empty()) check.Add("surgery room", "no \"SurgeryVisitor\" node");
}

// Every floor a journey starts from or passes through needs a "Paramedic"
// node: the rooms' floors, the reception's, the surgery room's and the
// ground floor; and the building needs an "Entrance".
void CheckStaffNodes(LevelDataCheck& check) {
    if (!check.graph) return;
    std::map<std::string, std::string> floors{{"Floor00", "the ground floor"}};
    for (const auto& [key, row] : StageRooms(check))
        for (const auto& node : check.Nodes(key + "Def"))
            if (!FloorPrefixOf(node->name).empty()) floors.emplace(FloorPrefixOf(node->name), "room " + key);
    for (const auto& node : check.graph->GetNodes())
        if ((node->group & check.mask) != 0 && StartsWith(node->id, "Reception") && !FloorPrefixOf(node->name).empty())
            floors.emplace(FloorPrefixOf(node->name), "the reception");
    for (const auto& node : check.Nodes("Surgery"))
        if (!FloorPrefixOf(node->name).empty()) floors.emplace(FloorPrefixOf(node->name), "the surgery room");
    std::set<std::string> staffed;
    for (const auto& node : check.Nodes("Paramedic")) staffed.insert(node->name.substr(0, 7));
    for (const auto& [floor, user] : floors)
        if (!staffed.count(floor))
            check.Add("nodes", "no \"Paramedic\" node on %s (for %s)", floor.c_str(), user.c_str());
    if (check.Nodes("Entrance").empty()) check.Add("nodes", "no \"Entrance\" node");
    if (RequestedItems(check).count("ADHD") && check.Nodes("ADHD").empty())
        check.Add("nodes", "a patient row asks for ADHD but there is no \"ADHD\" node");
}

// The nodes journeys walk to are reachable from every "Paramedic" node.
void CheckJourneyReach(LevelDataCheck& check) {
    if (!check.graph) return;
    NodeList targets;
    auto add = [&](const NodeList& nodes) { targets.insert(targets.end(), nodes.begin(), nodes.end()); };
    add(check.Nodes("Entrance"));
    add(check.Nodes("Surgery"));
    add(check.Nodes("SurgeryVisitor"));
    for (const auto& [key, row] : StageRooms(check)) {
        add(check.Nodes(key + "Def"));
        add(check.Nodes(key + "Visitor"));
    }
    for (const auto& node : check.graph->GetNodes())
        if ((node->group & check.mask) != 0 && StartsWith(node->id, "Reception")) targets.push_back(node);
    for (const auto& from : check.Nodes("Paramedic")) {
        for (const auto& to : targets) {
            if (to == from || !check.graph->GetPath(from, to, check.mask).empty()) continue;
            check.Add("nodes", "\"%s\" cannot be reached from the Paramedic node \"%s\"", to->name.c_str(),
                      from->name.c_str());
        }
    }
}

// The way back from every reception place: a paramedic carries its patient
// from the place's waiting node to each room of the stage, and a patient
// who gives up walks from the place to an entrance.
void CheckReceptionWays(LevelDataCheck& check) {
    if (!check.graph) return;
    NodeList rooms;
    for (const auto& [key, row] : StageRooms(check)) {
        const NodeList defs = check.Nodes(key + "Def");
        rooms.insert(rooms.end(), defs.begin(), defs.end());
    }
    const NodeList entrances = check.Nodes("Entrance");
    using NodePtr = std::shared_ptr<Lark::TGraphNode>;
    auto reaches = [&check](const NodePtr& from, const NodePtr& to) {
        return from == to || !check.graph->GetPath(from, to, check.mask).empty();
    };
    for (const auto& place : check.graph->GetNodes()) {
        if (!IsReceptionPlace(check, *place)) continue;
        const NodeList waits = check.Nodes(place->id + "Wait");
        const auto wait = waits.empty() ? place : waits.front();
        for (const auto& door : rooms)
            if (!reaches(wait, door))
                check.Add("reception", "no way from \"%s\" to the room's \"%s\"", wait->name.c_str(),
                          door->name.c_str());
        if (!entrances.empty() &&
            std::none_of(entrances.begin(), entrances.end(), [&](const auto& door) { return reaches(place, door); }))
            check.Add("reception", "no way from \"%s\" to an \"Entrance\" node", place->name.c_str());
    }
}

void CheckElevators(LevelDataCheck& check) {
    // Elevators are made in the order of their variables' names.
    std::vector<std::string> shafts;
    for (const auto& [name, variable] : check.scene->GetVariableMap())
        if (StartsWith(name, "ElevatorShaft")) shafts.push_back(name);
    std::vector<std::set<int>> floorsOf;
    for (size_t index = 0; index < shafts.size(); ++index) {
        const std::string& name = shafts[index];
        const std::string part = "elevator " + name;
        const std::string expected = FormatToString("ElevatorShaft%02d", static_cast<int>(index));
        if (name != expected)
            check.Add(part, "elevators are numbered 00, 01, ... in order; this one stands where %s belongs",
                      expected.c_str());
        if (!check.config->FindElevatorConfig(static_cast<int>(index)))
            check.Add(part, "no row \"Elevator%02dCfg\"", static_cast<int>(index));
        std::set<int> floors;
        const ClipPtr clip = Child(check.root, name);
        if (!clip) {
            check.Add(part, "the clip \"%s\" is missing", name.c_str());
        } else {
            for (const ClipPtr& child : clip->GetChildren()) {
                int floor = -1;
                if (child && StartsWith(child->GetName(), "Floor") && ParseTwoDigits(child->GetName(), 5, floor))
                    floors.insert(floor);
            }
            if (floors.empty()) check.Add(part, "no floor clips (\"Floor00\", ...)");
            const ClipPtr cabin = Child(clip, "Elevator");
            if (!cabin || cabin->GetChildren().empty()) check.Add(part, "no cabin \"Elevator\" with places");
        }
        floorsOf.push_back(floors);
    }
    if (!check.graph) return;
    for (const auto& node : check.graph->GetNodes()) {
        if (!StartsWith(node->name, "ElevatorShaft")) continue;
        int number = -1;
        int floor = -1;
        if (!ParseTwoDigits(node->name, 13, number) || node->name.compare(15, 5, "Floor") != 0 ||
            !ParseTwoDigits(node->name, 20, floor)) {
            check.Add("nodes", "shaft node \"%s\" is not named ElevatorShaftNNFloorNN", node->name.c_str());
        } else if (number >= static_cast<int>(floorsOf.size())) {
            check.Add("nodes", "shaft node \"%s\" names an elevator the level lacks", node->name.c_str());
        } else if (!floorsOf[static_cast<size_t>(number)].empty() &&
                   !floorsOf[static_cast<size_t>(number)].count(floor)) {
            check.Add("nodes", "shaft node \"%s\" is on a floor its elevator does not serve", node->name.c_str());
        }
    }
}

void CheckAirConditioner(LevelDataCheck& check) {
    const ClipPtr unit = Child(check.root, "AirConditioner");
    if (!unit) return;
    for (const char* part : {"Animation", "Lightning"})
        if (!Child(unit, part)) check.Add("air conditioner", "no \"AirConditioner.%s\" clip", part);
    if (!Child(check.root, "HeatOverlay")) check.Add("air conditioner", "no \"HeatOverlay\" clip");
    if (!check.scene->GetVariableMap().count("AirConditionerDef"))
        check.Add("air conditioner", "no \"AirConditionerDef\" variable");
    if (check.graph && check.Nodes("AirConditionerDef").empty())
        check.Add("air conditioner", "no \"AirConditionerDef\" node");
}

void CheckCharacters(LevelDataCheck& check) {
    const ClipPtr layer = Child(check.root, "Characters");
    if (!layer) {
        check.Add("characters", "no \"Characters\" clip");
        return;
    }
    if (!Child(layer, "Nurse")) check.Add("characters", "no \"Characters.Nurse\" clip");
    for (const ClipPtr& child : layer->GetChildren()) {
        if (!child) continue;
        for (const char* kind : {"Paramedic", "Doctor", "Visitor"}) {
            if (!StartsWith(child->GetName(), kind)) continue;
            if (!check.config->FindCharacterConfig(kind))
                check.Add("character " + child->GetName(), "no row \"Character%sCfg\"", kind);
        }
    }
}

void CheckCharacterRows(LevelDataCheck& check) {
    for (const char* prefix : {"Character", "Patient"}) {
        for (const auto& [name, variable] : Rows(check, prefix)) {
            std::string text;
            float speed = 0.0f;
            if (variable->GetString("Speed", text, "") && (!ParseDecimalFloat(text, speed) || speed <= 0.0f))
                check.Add("row " + name, "\"Speed\" is not a positive number");
        }
    }
}

void CheckItems(LevelDataCheck& check) {
    const ClipPtr items = Child(check.library, "Items");
    if (items) {
        for (const ClipPtr& kind : items->GetChildren()) {
            int id = -1;
            if (!kind) continue;
            if (!FindItemKindId(kind->GetName(), id))
                check.Add("library", "\"Items.%s\" is no item kind", kind->GetName().c_str());
            for (const char* part : {"Item", "Request"})
                if (!Child(kind, part)) check.Add("library", "no \"Items.%s.%s\"", kind->GetName().c_str(), part);
        }
    }
    for (const std::string& item : RequestedItems(check)) {
        int id = -1;
        if (FindItemKindId(item, id) && !Child(items, item + ".Request"))
            check.Add("library", "no \"Items.%s.Request\" for the patients' requests", item.c_str());
    }
}

void CheckPatientRows(LevelDataCheck& check) {
    std::set<std::string> templates;
    for (const auto& [name, variable] : Rows(check, "Patient")) {
        const std::string part = "row " + name;
        std::string text;
        if (!variable->GetString("Template", text, "") || text.empty())
            check.Add(part, "no \"Template\"");
        else if (!Child(check.library, text))
            check.Add(part, "its template \"_library.%s\" is missing", text.c_str());
        else
            templates.insert(text);
        if (!variable->GetString("ID", text, "") || text.empty()) check.Add(part, "no \"ID\"");
        variable->GetString("Requests", text, "");
        for (const std::string& item : RequestNames(text)) {
            int id = -1;
            if (!FindItemKindId(item, id)) check.Add(part, "request \"%s\" is no item kind", item.c_str());
        }
    }
    for (const std::string& name : templates) {
        const std::string part = "template " + name;
        const ClipPtr clip = Child(check.library, name);
        const ClipPtr health = Child(clip, "Health");
        int places = 0;
        if (health) {
            for (const ClipPtr& place : health->GetChildren()) {
                if (!place) continue;
                ++places;
                if (!Child(place, "Icon")) check.Add(part, "heart place \"%s\" has no \"Icon\"", place->GetName().c_str());
            }
        }
        if (places == 0) check.Add(part, "no heart places in \"Health\"");
        const ClipPtr combo = Child(clip, "ComboIcon");
        if (!combo) check.Add(part, "no \"ComboIcon\"");
        // A department's slot shows a copy of the clip, not of a hidden
        // picture in it.
        for (const ClipPtr& icon : {combo, Child(combo, "Picture")})
            if (auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(icon); picture && !picture->IsVisible())
                check.Add(part, "the picture of \"ComboIcon\" is hidden; a department's slot would show nothing (hide "
                                "the clip around it instead)");
        const ClipPtr reception = Child(clip, "AnimReception");
        if (!reception)
            check.Add(part, "no \"AnimReception\"");
        else if (!FindAnimatedClip(reception, false))
            check.Add(part, "no picture in \"AnimReception\"");
    }
}

// The opaque pixels of pictures, counted by colour (0xRRGGBB).
using ColourCounts = std::map<uint32_t, int>;

// Counts the opaque pixels of every picture drawn under the clip, the clip
// itself taken as shown (a hidden clip or picture below it is not drawn);
// false when a drawn picture's pixels cannot be read.
bool CountDrawnColours(const ClipPtr& clip, ColourCounts& colours) {
    if (!clip) return true;
    if (auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(clip); picture && picture->IsVisible()) {
        Lark::Image* image = picture->GetImage();
        int width = 0;
        int height = 0;
        if (!image || !image->GetLoadedSize(width, height) || width <= 0 || height <= 0 ||
            static_cast<long long>(width) * height * 4 > INT32_MAX)
            return false;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        if (!image->ReadPixels(pixels.data(), static_cast<int>(pixels.size() * 4))) return false;
        for (uint32_t pixel : pixels)
            if ((pixel >> 24) == 0xFF) ++colours[pixel & 0xFFFFFFu];
    }
    for (const ClipPtr& child : clip->GetChildren())
        if (child && child->IsVisible() && !CountDrawnColours(child, colours)) return false;
    return true;
}

// The picture ids drawn under the clip, for a problem's words.
std::string DrawnPictureNames(const ClipPtr& clip) {
    std::string names;
    ForEachAnimatedClip(clip, [&names](const ClipPtr& part) {
        auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(part);
        if (!picture || !picture->IsVisible() || picture->GetImageId().empty()) return;
        names += (names.empty() ? "" : ", ") + picture->GetImageId();
    });
    return names;
}

// Each patient is drawn in its own look wherever the ward shows it lying in
// its bed or pushed in the wheelchair: for every patient row's template,
// each of its "AnimRoom" and "AnimWheelchair" clips (with their facings,
// "AnimWheelchairLeft", ...) in every mood a patient shows there (the
// "Normal", "Irritated" or "Angry" child the hearts pick, the clip itself
// without one) draws some of the template's look and none of another
// template's. A template's look is the colours its "AnimReception"
// pictures draw (20 pixels or more of each) that no other template's
// reception draws. Pictures whose pixels cannot be read (not loaded) are
// not looked at.
void CheckPatientLooks(LevelDataCheck& check) {
    constexpr int kLookPixels = 20;
    std::map<std::string, ColourCounts> receptions;
    for (const auto& [name, variable] : Rows(check, "Patient")) {
        std::string clip;
        variable->GetString("Template", clip, "");
        if (clip.empty() || receptions.count(clip) || !Child(check.library, clip)) continue;
        ColourCounts colours;
        const ClipPtr reception = Child(check.library, clip + ".AnimReception");
        if (reception && CountDrawnColours(reception, colours) && !colours.empty()) receptions[clip] = colours;
    }
    std::map<std::string, std::set<uint32_t>> looks;
    for (const auto& [template_, colours] : receptions) {
        const std::string& name = template_;
        std::set<uint32_t>& look = looks[name];
        for (const auto& [drawn, count] : colours) {
            const uint32_t colour = drawn;
            const bool shared = std::any_of(receptions.begin(), receptions.end(), [&](const auto& other) {
                return other.first != name && other.second.count(colour) != 0;
            });
            if (count >= kLookPixels && !shared) look.insert(colour);
        }
    }
    auto pixelsOf = [](const ColourCounts& colours, const std::set<uint32_t>& look) {
        int pixels = 0;
        for (uint32_t colour : look)
            if (const auto found = colours.find(colour); found != colours.end()) pixels += found->second;
        return pixels;
    };
    std::vector<std::string> moods;
    for (int hearts = 5; hearts >= 0; --hearts)
        if (std::find(moods.begin(), moods.end(), MoodName(hearts)) == moods.end()) moods.push_back(MoodName(hearts));
    for (const auto& [name, look] : looks) {
        if (look.empty()) continue;
        const std::string part = "template " + name;
        for (const ClipPtr& state : Child(check.library, name)->GetChildren()) {
            if (!state) continue;
            const std::string& stateName = state->GetName();
            const char* kind = StartsWith(stateName, "AnimRoom") ? "AnimRoom"
                               : StartsWith(stateName, "AnimWheelchair") ? "AnimWheelchair"
                                                                         : nullptr;
            if (!kind) continue;
            const std::string facing = stateName.substr(std::string(kind).size());
            bool isFacing = facing.empty();
            for (int direction = kDirRight; direction <= kDirDownLeft && !isFacing; ++direction)
                isFacing = DirectionName(direction) == facing;
            if (!isFacing) continue;
            std::vector<ClipPtr> shown;
            for (const std::string& mood : moods) {
                const ClipPtr variant = Child(state, mood) ? Child(state, mood) : state;
                if (std::find(shown.begin(), shown.end(), variant) == shown.end()) shown.push_back(variant);
            }
            for (const ClipPtr& variant : shown) {
                const std::string where = variant == state ? stateName : stateName + "." + variant->GetName();
                ColourCounts drawn;
                if (!CountDrawnColours(variant, drawn)) continue;
                if (pixelsOf(drawn, look) < kLookPixels)
                    check.Add(part, "\"%s\" draws %s, with too little of the template's own look (the colours only "
                                    "its \"AnimReception\" draws)",
                              where.c_str(), DrawnPictureNames(variant).c_str());
                for (const auto& [other, otherLook] : looks)
                    if (other != name && pixelsOf(drawn, otherLook) > 0)
                        check.Add(part, "\"%s\" draws %s in the look of template %s", where.c_str(),
                                  DrawnPictureNames(variant).c_str(), other.c_str());
            }
        }
    }
}

// Every entry of the stage's schedule names a patient row; the level does
// not load without it.
void CheckSchedules(LevelDataCheck& check) {
    for (int stage = 0; stage <= 10; ++stage) {
        if ((check.mask & (stage == 10 ? 1024 : 1 << stage)) == 0) continue;
        const std::shared_ptr<TLevelConfig> row = check.config->GetLevelConfig(stage);
        if (!row) continue;
        for (size_t i = 0; i < row->customerNames.size(); ++i) {
            const std::string& name = row->customerNames[i];
            if (check.config->FindCustomerConfig(name)) continue;
            check.Add(FormatToString("stage Level%02dCfg", stage), "customer %d (\"%s\") has no row \"%sCfg\"",
                      static_cast<int>(i + 1), name.c_str(), name.c_str());
        }
    }
}

// A level's goals and expert scores never fall from one career stage to
// the next, in normal and in hard play: a player meets its stages in order,
// the first the gentlest. The endless stage stands apart.
void CheckGoalsRise(LevelDataCheck& check) {
    struct Key {
        const char* name;
        bool expert;
        bool hard;
    };
    const Key keys[] = {{"GoalPoints", false, false},
                        {"HardGoalPoints", false, true},
                        {"ExpertPoints", true, false},
                        {"HardExpertPoints", true, true}};
    auto value = [](const TLevelConfig& row, const Key& key) {
        return key.expert ? row.GetExpertPoints(key.hard) : row.GetGoalPoints(key.hard);
    };
    std::shared_ptr<TLevelConfig> before;
    int beforeStage = -1;
    for (int stage = 0; stage <= 9; ++stage) {
        const std::shared_ptr<TLevelConfig> row = check.config->GetLevelConfig(stage);
        if (!row) continue;
        if (before && (check.mask & (1 << stage)) != 0)
            for (const Key& key : keys)
                if (value(*row, key) < value(*before, key))
                    check.Add(FormatToString("stage Level%02dCfg", stage),
                              "its \"%s\" %g is below the %g of stage Level%02dCfg before it; a level's goals and "
                              "expert scores never fall",
                              key.name, value(*row, key), value(*before, key), beforeStage);
        before = row;
        beforeStage = stage;
    }
}

// ===== Texts: what the stages' briefings and results say. =====

constexpr int kEndlessStage = 10;

std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The numbers written in digits right before a word that begins with word
// ("7 patients" for "patient"), in the order they stand.
std::vector<int> NumbersBefore(const std::wstring& text, const std::wstring& word) {
    std::vector<int> numbers;
    const std::wstring lower = LowerCase(text);
    for (size_t at = lower.find(word); at != std::wstring::npos; at = lower.find(word, at + 1)) {
        size_t end = at;
        while (end > 0 && lower[end - 1] == L' ') --end;
        size_t begin = end;
        while (begin > 0 && IsDigit(lower[begin - 1])) --begin;
        if (begin < end && end < at) numbers.push_back(std::stoi(lower.substr(begin, end - begin)));
    }
    return numbers;
}

// The numbers written in digits right after the word ("shift 3" for
// "shift"), the word standing at the start of a word of the text.
std::vector<int> NumbersAfter(const std::wstring& text, const std::wstring& word) {
    std::vector<int> numbers;
    const std::wstring lower = LowerCase(text);
    if (word.empty()) return numbers;
    for (size_t at = lower.find(word); at != std::wstring::npos; at = lower.find(word, at + 1)) {
        if (at > 0 && std::iswalpha(static_cast<wint_t>(lower[at - 1]))) continue;
        size_t begin = at + word.size();
        while (begin < lower.size() && lower[begin] == L' ') ++begin;
        size_t end = begin;
        while (end < lower.size() && IsDigit(lower[end])) ++end;
        if (begin > at + word.size() && end > begin) numbers.push_back(std::stoi(lower.substr(begin, end - begin)));
    }
    return numbers;
}

// The text of a stage row's key ("L#..."); false without a text table or
// a text.
bool StageText(const LevelDataCheck& check, const std::string& key, std::wstring& text) {
    return check.texts && !key.empty() && check.texts(Lark::StripTextKeyPrefix(key), text);
}

// Words a win or lose text uses to claim how the shift went beyond its
// goal: the results panel shows the patients cured and lost, the hearts,
// the best combo and the expert score beside it, and winning or losing
// tells none of them.
const wchar_t* const kClaimsBeyondTheGoal[] = {
    L"patient", L"heart", L"combo", L"expert", L"every", L"smooth", L"clockwork", L"praise", L"good hands",
    L"perfect", L"nobody", L"no one",
};

void CheckStageTexts(LevelDataCheck& check) {
    if (!check.texts) return;
    int levelNumber = -1;
    const bool numbered = check.level.size() == 8 && ParseTwoDigits(check.level, 6, levelNumber);
    std::wstring titleWord;
    check.texts("COMMON_LEVEL", titleWord);
    while (!titleWord.empty() && titleWord.back() == L' ') titleWord.pop_back();
    titleWord = LowerCase(titleWord);
    for (int stage = 0; stage <= kEndlessStage; ++stage) {
        if ((check.mask & (stage == kEndlessStage ? 1024 : 1 << stage)) == 0) continue;
        const std::shared_ptr<TLevelConfig> row = check.config->GetLevelConfig(stage);
        if (!row) continue;
        const std::string part = FormatToString("stage Level%02dCfg", stage);
        const bool endless = stage == kEndlessStage;
        std::wstring text;
        if (StageText(check, row->briefingText, text)) {
            const int scheduled = static_cast<int>(row->customerNames.size());
            for (int count : NumbersBefore(text, L"patient")) {
                if (endless)
                    check.Add(part, "its briefing counts %d patients, but an endless schedule repeats without end",
                              count);
                else if (count != scheduled)
                    check.Add(part, "its briefing expects %d patients, but its schedule brings %d", count, scheduled);
            }
        }
        // The title numbers the career's shifts 1 to 50; endless play has
        // no shift number.
        const int title = levelNumber * 10 + stage + 1;
        for (const std::string* key : {&row->briefingText, &row->winText, &row->loseText}) {
            if (!StageText(check, *key, text)) continue;
            for (int number : NumbersAfter(text, titleWord)) {
                if (endless || !numbered)
                    check.Add(part, "its text \"%s\" numbers a shift %d, which no title shows", key->c_str(), number);
                else if (number != title)
                    check.Add(part, "its text \"%s\" numbers the shift %d, but its title numbers it %d",
                              key->c_str(), number, title);
            }
        }
        const std::pair<const char*, const std::string*> results[] = {{"win", &row->winText},
                                                                       {"lose", &row->loseText}};
        for (const auto& [outcome, key] : results) {
            if (endless || !StageText(check, *key, text)) continue;
            const std::wstring lower = LowerCase(text);
            for (const wchar_t* claim : kClaimsBeyondTheGoal)
                if (lower.find(claim) != std::wstring::npos)
                    check.Add(part,
                              "its %s text \"%s\" speaks of \"%s\", which the results panel may contradict (the "
                              "shift's outcome tells only whether the goal was reached)",
                              outcome, key->c_str(), ToNarrowString(claim).c_str());
        }
    }
}

// ===== End of the texts. =====

// ===== Ward: what the player's clicks and the nurse's tasks use. =====

constexpr float kScreenWidth = 1024.0f;
constexpr float kScreenHeight = 768.0f;

struct ScreenBox {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    ScreenBox Moved(float x, float y) const { return {left + x, top + y, right + x, bottom + y}; }
    bool Overlaps(const ScreenBox& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool OnScreen() const { return left >= 0.0f && top >= 0.0f && right <= kScreenWidth && bottom <= kScreenHeight; }
    ScreenBox United(const ScreenBox& other) const {
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

// The box the clip's own picture is drawn in, from the given origin (a
// picture's clip stands at the picture's centre); the clip's place alone
// and false when it shows no picture of known size.
bool PictureBox(const ClipPtr& clip, const Lark::LarkVector2& origin, ScreenBox& box) {
    const Lark::LarkVector2 at = clip->GetWorldPosition() - origin;
    box = {at.x, at.y, at.x, at.y};
    auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
    if (!picture || picture->GetImageWidth() <= 1) return false;
    const float halfWidth = static_cast<float>(picture->GetImageWidth()) * clip->GetScale().x / 2.0f;
    const float halfHeight = static_cast<float>(picture->GetImageHeight()) * clip->GetScale().y / 2.0f;
    box = {at.x - halfWidth, at.y - halfHeight, at.x + halfWidth, at.y + halfHeight};
    return true;
}

// The box a filled rectangle or frame clip covers (its clip stands at its
// centre); false when the clip holds none.
bool FillBox(const ClipPtr& clip, ScreenBox& box) {
    auto fill = clip ? std::dynamic_pointer_cast<Lark::TRectRenderable>(clip->GetContent()) : nullptr;
    if (!fill) return false;
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    const float halfWidth = fill->GetWidth() * clip->GetScale().x / 2.0f;
    const float halfHeight = fill->GetHeight() * clip->GetScale().y / 2.0f;
    box = {at.x - halfWidth, at.y - halfHeight, at.x + halfWidth, at.y + halfHeight};
    return true;
}

// A click target of the stage: the node the nurse walks to and the area
// that takes the click (none when its clip or size is missing).
struct ClickTargetArea {
    std::string part;
    std::string node;
    std::string missingClip;  // the "clip" it names when no clip has that path
    bool hasArea = false;
    ScreenBox area;
    ClipPtr clip;  // the clip an item source's pictures hang under
};

// The click targets the loader makes: the "Def" variables with fields in
// this stage ("RoomNN..." targets "RoomNNDef"), each a button of its
// "width" x "height" aligned on its clip, and the stage's rooms, each over
// its row's size from its clip's corner.
std::vector<ClickTargetArea> StageClickTargets(const LevelDataCheck& check) {
    std::vector<ClickTargetArea> targets;
    for (const auto& [name, variable] : check.scene->GetVariableMap()) {
        const bool roomTarget = StartsWith(name, "Room") && name.size() >= 9 && name.compare(6, 3, "Def") == 0;
        if (!variable || !variable->fields || !(EndsWith(name, "Def") || roomTarget)) continue;
        std::string text;
        variable->GetString("group", text, "");
        int mask = -1;
        if (ParseBitMask(text, mask, -1) && (mask & check.mask) == 0) continue;
        ClickTargetArea target;
        target.part = "click target " + name;
        target.node = roomTarget ? name.substr(0, 6) + "Def" : name;
        ClipPtr clip;
        if (variable->GetString("clip", text, "") && !text.empty()) {
            clip = Child(check.root, text);
            if (!clip) clip = check.scene->FindClip(text);
            if (!clip) target.missingClip = text;
        }
        target.clip = clip;
        float width = -1.0f;
        float height = -1.0f;
        variable->GetFloat("width", width, -1.0f);
        variable->GetFloat("height", height, -1.0f);
        if (clip && width > 0.0f && height > 0.0f) {
            std::string align;
            std::string valign;
            variable->GetString("align", align, "");
            variable->GetString("valign", valign, "");
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            const float left = align == "left" ? at.x : align == "right" ? at.x - width : at.x - width / 2.0f;
            const float top = valign == "top" ? at.y : valign == "bottom" ? at.y - height : at.y - height / 2.0f;
            target.hasArea = true;
            target.area = {left, top, left + width, top + height};
        }
        targets.push_back(target);
    }
    for (const auto& [key, row] : StageRooms(check)) {
        ClickTargetArea target;
        target.part = "room " + key;
        target.node = key + "Def";
        if (const ClipPtr clip = Child(check.root, row->clip)) {
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            target.hasArea = true;
            target.area = {at.x, at.y, at.x + static_cast<float>(row->width), at.y + static_cast<float>(row->height)};
        }
        targets.push_back(target);
    }
    return targets;
}

// Each click target has its node, a variable's "clip" is there to be seen,
// and the nurse can walk to every target from "ChartDef", where she starts.
void CheckClickTargets(LevelDataCheck& check) {
    const std::vector<ClickTargetArea> targets = StageClickTargets(check);
    for (const ClickTargetArea& target : targets)
        if (!target.missingClip.empty())
            check.Add(target.part, "its clip \"%s\" is missing", target.missingClip.c_str());
    if (!check.graph) return;
    const NodeList starts = check.Nodes("ChartDef");
    if (starts.empty()) check.Add("nodes", "no \"ChartDef\" node for the nurse to start on");
    for (const ClickTargetArea& target : targets) {
        const NodeList nodes = check.Nodes(target.node);
        if (nodes.empty()) {
            // A room without its Def node is reported with the room.
            if (!StartsWith(target.part, "room "))
                check.Add(target.part, "no \"%s\" node for the nurse to walk to", target.node.c_str());
            continue;
        }
        for (const auto& from : starts) {
            if (from == nodes.front() || !check.graph->GetPath(from, nodes.front(), check.mask).empty()) continue;
            check.Add(target.part, "the nurse cannot walk from \"%s\" to \"%s\"", from->name.c_str(),
                      nodes.front()->name.c_str());
        }
    }
}

// Every item the patients ask for that scores by its request points (a
// fetched item or laundry) has its "RequestPoints" entry, and every entry
// names an item kind and holds a whole number.
void CheckRequestPoints(LevelDataCheck& check) {
    const auto& variables = check.scene->GetVariableMap();
    const auto found = variables.find("RequestPoints");
    const std::shared_ptr<Lark::sVar> points =
        found != variables.end() && found->second && found->second->fields ? found->second : nullptr;
    if (points) {
        for (const auto& [name, value] : *points->fields) {
            if (name == "name") continue;
            int id = -1;
            int number = 0;
            if (!FindItemKindId(name, id))
                check.Add("request points", "\"%s\" is no item kind", name.c_str());
            else if (!ParseDecimalInt(value, number))
                check.Add("request points", "\"%s\" is not a whole number (\"%s\")", name.c_str(), value.c_str());
        }
    }
    bool reported = false;
    for (const std::string& item : RequestedItems(check)) {
        int id = -1;
        const ItemKindEntry* kind = FindItemKindId(item, id) ? FindItemKind(id) : nullptr;
        if (!kind || kind->kind == kItemKindService) continue;
        std::string text;
        if (!points) {
            if (!reported) check.Add("request points", "no \"RequestPoints\" variable for the patients' requests");
            reported = true;
        } else if (!points->GetString(item.c_str(), text, "")) {
            check.Add("request points", "no entry for \"%s\", which the patients ask for", item.c_str());
        }
    }
}

// The nurse's task markers and the dragged patient's layer.
void CheckTaskMarkers(LevelDataCheck& check) {
    if (!Child(check.root, "RequestQueue")) check.Add("task markers", "no \"RequestQueue\" clip under the root");
    const ClipPtr marker = Child(check.library, "RequestQueueTemplate");
    if (!marker) {
        check.Add("task markers", "no \"_library.RequestQueueTemplate\"");
    } else {
        for (const char* part : {"Background", "Checked", "Canceled"})
            if (!Lark::ClipContentAs<Lark::TImageExRenderable>(Child(marker, part)))
                check.Add("task markers", "\"RequestQueueTemplate.%s\" is no picture", part);
    }
    if (!Child(check.root, "DraggedPatient")) check.Add("patients", "no \"DraggedPatient\" clip under the root");
}
// ===== End of the ward's rules. =====

// ===== Cart, departments and vehicles. =====

const char* const kCartDirections[] = {"Left", "Right", "DownLeft", "DownRight", "UpLeft", "UpRight"};

// The nurse's carts, one per "Cart" upgrade step under "Characters.Nurse.Cart":
// each shows a body per direction and carries its items on the places
// "Slots.Slot01", ... (one bad number spoils them all), each place with a
// child per direction. A step of the "Cart" row has a cart of its own
// (without one it changes nothing), with as many places as the step's
// value says.
void CheckCart(LevelDataCheck& check) {
    const ClipPtr nurse = Child(check.root, "Characters.Nurse");
    if (!nurse) return;  // reported with the characters
    const ClipPtr carts = Child(nurse, "Cart");
    if (!carts || carts->GetChildren().empty()) {
        check.Add("cart", carts ? "no cart under \"Characters.Nurse.Cart\"" : "no \"Characters.Nurse.Cart\" clip");
        return;
    }
    const std::shared_ptr<TItemConfig> row = check.config->FindItemConfig("Cart");
    const size_t steps = row ? row->upgrades.size() : 0;
    if (steps > carts->GetChildren().size())
        check.Add("cart", "the \"Cart\" row has %zu steps, \"Characters.Nurse.Cart\" only %zu cart%s: a step "
                  "without its cart changes nothing", steps, carts->GetChildren().size(),
                  carts->GetChildren().size() == 1 ? "" : "s");
    for (size_t index = 0; index < carts->GetChildren().size(); ++index) {
        const ClipPtr& cart = carts->GetChildren()[index];
        if (!cart) continue;
        const std::string part = "cart " + cart->GetName();
        for (const char* direction : kCartDirections)
            if (!Child(cart, direction)) check.Add(part, "no \"%s\" body", direction);
        const ClipPtr slots = Child(cart, "Slots");
        int places = 0;
        bool numbered = true;
        for (const ClipPtr& place : slots ? slots->GetChildren() : std::vector<ClipPtr>()) {
            if (!place || !StartsWith(place->GetName(), "Slot")) continue;
            int number = -1;
            if (place->GetName().size() != 6 || !ParseTwoDigits(place->GetName(), 4, number)) {
                check.Add(part, "place \"%s\" is not numbered SlotNN; the cart leaves it out",
                          place->GetName().c_str());
                numbered = false;
                continue;
            }
            ++places;
            for (const char* direction : kCartDirections)
                if (!Child(place, direction))
                    check.Add(part, "place \"%s\" has no \"%s\" child", place->GetName().c_str(), direction);
        }
        if (places == 0) check.Add(part, "no places (\"Slots.Slot01\", ...)");
        const std::shared_ptr<TUpgrade> step = index < steps ? row->upgrades[index] : nullptr;
        const std::shared_ptr<TValueSet> values = step ? step->GetValueSet() : nullptr;
        if (numbered && values && !values->values.empty() && values->values.front() != static_cast<float>(places))
            check.Add(part, "%d place%s, but step %zu of the \"Cart\" row says %g", places, places == 1 ? "" : "s",
                      index + 1, static_cast<double>(values->values.front()));
    }
}

// The full cart's sign and the shift's end sign: a full cart that refuses
// the room's laundry, or laundry left on the cart, would keep the shift
// from ending with nothing on the screen to say why.
void CheckCartFullSign(LevelDataCheck& check) {
    const ClipPtr sign = Child(check.root, "CartFullSign");
    if (!sign) {
        check.Add("cart", "no \"CartFullSign\" clip under the root: a full cart's refusals show no sign");
        return;
    }
    for (const char* where : {"Trash", "Laundry"})
        if (!Lark::ClipContentAs<Lark::TRenderableString2>(Child(sign, std::string(where) + ".Text")))
            check.Add("cart", "\"CartFullSign.%s\" has no text \"Text\"", where);
    // The laundry still on the cart once the ward is empty: the shift waits
    // for it, and the screen says so.
    if (!Lark::ClipContentAs<Lark::TRenderableString2>(Child(check.root, "ShiftEndSign.Text")))
        check.Add("cart", "no text \"ShiftEndSign.Text\": a shift waiting for the laundry on the cart says nothing");
}

// A visit whose time has run out keeps the visitor in the room until a
// click on the room: a level with visitors has the sign that says so.
void CheckVisitOverSign(LevelDataCheck& check) {
    const ClipPtr layer = Child(check.root, "Characters");
    bool visitors = false;
    for (const ClipPtr& child : layer ? layer->GetChildren() : std::vector<ClipPtr>())
        visitors = visitors || (child && StartsWith(child->GetName(), "Visitor"));
    if (visitors && !Lark::ClipContentAs<Lark::TRenderableString2>(Child(check.root, "VisitOverSign.Text")))
        check.Add("visitors", "no text \"VisitOverSign.Text\": a visit over waits for a click on its room and "
                              "nothing says so");
}

// A department clip under the root for each department row, and a row for
// each "DepartmentNN" clip; the clip shows "Background.Normal" and
// "Background.Active" and has one slot in "Slots" for each of its row's
// rooms that the level has.
void CheckDepartments(LevelDataCheck& check) {
    const auto& rows = check.config->GetDepartmentConfigs();
    for (const ClipPtr& clip : check.root->GetChildren()) {
        int number = -1;
        if (clip && StartsWith(clip->GetName(), "Department") && ParseTwoDigits(clip->GetName(), 10, number) &&
            !rows.count(clip->GetName()))
            check.Add("department " + clip->GetName(), "no row \"%sCfg\"; it is never shown",
                      clip->GetName().c_str());
    }
    // The stage's room rows; a room row whose clip is missing is reported
    // with the room, not again with its department.
    std::set<int> levelRooms;
    for (const auto& [key, row] : StageRooms(check)) levelRooms.insert(row->roomNumber);
    for (const auto& [name, row] : rows) {
        const ClipPtr clip = Child(check.root, name);
        if (!clip || !row) continue;  // a row without its clip is left out
        const std::string part = "department " + name;
        for (const char* background : {"Background.Normal", "Background.Active"})
            if (!Child(clip, background)) check.Add(part, "no \"%s\"", background);
        size_t rooms = 0;
        for (int room : row->rooms) rooms += levelRooms.count(room);
        const ClipPtr slots = Child(clip, "Slots");
        if (!slots)
            check.Add(part, "no \"Slots\"");
        else if (rooms == 0 || static_cast<size_t>(slots->GetChildCount()) != rooms)
            check.Add(part, "%d slots for %d of its rooms in the level; it needs one slot per room",
                      slots->GetChildCount(), static_cast<int>(rooms));
    }
}

// The ambulance drives its "Image" from "Close" to "Open" and off to "End";
// the helicopter slides its "Image" between "Close" and "Open".
void CheckVehicles(LevelDataCheck& check) {
    if (const ClipPtr ambulance = Child(check.root, "Ambulance"))
        for (const char* mark : {"Image", "Open", "Close", "End"})
            if (!Child(ambulance, mark)) check.Add("ambulance", "no \"Ambulance.%s\"", mark);
    if (const ClipPtr helicopter = Child(check.root, "Helicopter"))
        for (const char* mark : {"Image", "Open", "Close"})
            if (!Child(helicopter, mark)) check.Add("helicopter", "no \"Helicopter.%s\"", mark);
}
// ===== End of the cart, department and vehicle rules. =====

// The HUD the level screen draws over the scene: the goal's and the expert
// score's text containers with their two text clips each (required); the
// three bars are pictures when present, on the HUD's strip, the counters
// texts.
void CheckHud(LevelDataCheck& check) {
    auto isText = [](const ClipPtr& clip) { return Lark::ClipContentAs<Lark::TRenderableString2>(clip) != nullptr; };
    for (const char* container : {"HUD.GoalTextContainer", "HUD.ExpertTextContainer"}) {
        const ClipPtr box = Child(check.root, container);
        if (!box) {
            check.Add("HUD", "no \"%s\"", container);
            continue;
        }
        const bool goal = std::string(container) == "HUD.GoalTextContainer";
        for (const char* text : {goal ? "GoalPointsText" : "ExpertPointsText", goal ? "GoalText" : "ExpertText"})
            if (!isText(Child(box, text))) check.Add("HUD", "no text clip \"%s.%s\"", container, text);
    }
    for (const char* bar : {"HUD.TimeProgressBar", "HUD.GoalPointsProgressBar", "HUD.ExpertPointsProgressBar"}) {
        const ClipPtr clip = Child(check.root, bar);
        const auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
        if (clip && !picture)
            check.Add("HUD", "\"%s\" is no picture", bar);
        else if (clip && clip->IsVisible() && picture->IsVisible())
            check.Add("HUD", "\"%s\" is shown by the scene; the level screen draws the bar itself, so it starts hidden",
                      bar);
        // The level screen draws the bar where its picture stands: on the
        // HUD's strip, whole, when the HUD has one.
        ScreenBox strip, box;
        if (FillBox(Child(check.root, "HUD.Back"), strip) && picture && PictureBox(clip, {0.0f, 0.0f}, box) &&
            (box.left < strip.left || box.top < strip.top || box.right > strip.right || box.bottom > strip.bottom))
            check.Add("HUD", "\"%s\" lies outside the HUD's strip \"HUD.Back\"; the level screen draws the bar there",
                      bar);
    }
    // The level screen shows one score container at a time, and endless play
    // none: shown from the start they would print over each other there.
    for (const char* container : {"HUD.GoalTextContainer", "HUD.ExpertTextContainer"})
        if (const ClipPtr box = Child(check.root, container); box && box->IsVisible())
            check.Add("HUD", "\"%s\" is shown from the start; the level screen shows it, so it starts hidden",
                      container);
    for (const char* counter : {"HUD.PointCount", "HUD.TimeLeft", "HUD.HeartCount"}) {
        const ClipPtr clip = Child(check.root, counter);
        if (clip && !isText(clip)) check.Add("HUD", "\"%s\" is no text clip", counter);
    }
}

bool PicturesBox(const ClipPtr& clip, const Lark::LarkVector2& origin, ScreenBox& box);

// The least room between what a tutorial frame rims and the inner edge of
// the frame's bar.
constexpr float kFrameRoom = 4.0f;

// The click target a tutorial step's action names: the action itself
// ("SyringeDef", "Room03Def"), or what follows "Cancel" (its task
// cancelled) or "PatientTo" (a patient dropped on it); empty for the other
// actions.
std::string StepClickTarget(const ClipPtr& step) {
    const ClipPtr action = Child(step, "Action");
    const ClipPtr name = action && !action->GetChildren().empty() ? action->GetChildren().front() : nullptr;
    if (!name) return {};
    std::string target = name->GetName();
    for (const std::string prefix : {"Cancel", "PatientTo"})
        if (target.starts_with(prefix)) target.erase(0, prefix.size());
    return target;
}

// The box a click target is drawn in: its area, and an item source's
// pictures where they reach beyond it.
bool DrawnTargetBox(const ClickTargetArea& target, ScreenBox& box) {
    ScreenBox pictures;
    const bool drawn = target.clip && PicturesBox(target.clip, {0.0f, 0.0f}, pictures);
    if (target.hasArea) box = drawn ? target.area.United(pictures) : target.area;
    else if (drawn) box = pictures;
    return target.hasArea || drawn;
}

// A frame's rectangle (its clip stands at its centre).
ScreenBox FrameBox(const ClipPtr& clip, const Lark::TFrameRenderable& frame) {
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    const float halfWidth = frame.GetWidth() / 2.0f;
    const float halfHeight = frame.GetHeight() / 2.0f;
    return {at.x - halfWidth, at.y - halfHeight, at.x + halfWidth, at.y + halfHeight};
}

// A tutorial step marks what it is about with its "Target..." clips: each is
// a frame, a rim around the thing named, so that it stays readable; a filled
// rectangle would lay a flat tint over it instead. A frame around the click
// target the step's action names leaves room between its bar (and its
// corner studs) and the target as drawn, so that the bar crosses no part
// of it; a step that names a click target has a frame around it.
void CheckTutorialTargets(LevelDataCheck& check) {
    const ClipPtr tutorial = Child(check.root, "Tutorial");
    // A tutorial (or a step) of other stages is not shown in this one.
    if (!tutorial || (tutorial->GetGroup() & check.mask) == 0) return;
    const std::vector<ClickTargetArea> targets = StageClickTargets(check);
    for (const ClipPtr& step : tutorial->GetChildren()) {
        if (!step || (step->GetGroup() & check.mask) == 0) continue;
        const std::string part = "tutorial step " + step->GetName();
        const std::string named = StepClickTarget(step);
        ScreenBox drawn;
        bool known = false;
        for (const ClickTargetArea& target : targets)
            if (!named.empty() && target.node == named && DrawnTargetBox(target, drawn)) {
                known = true;
                break;
            }
        bool framed = false;
        bool anyFrame = false;
        for (const ClipPtr& target : step->GetChildren()) {
            if (!target || !StartsWith(target->GetName(), "Target")) continue;
            auto frame = std::dynamic_pointer_cast<Lark::TFrameRenderable>(target->GetContent());
            if (!frame) {
                if (std::dynamic_pointer_cast<Lark::TRectRenderable>(target->GetContent()))
                    check.Add(part, "\"%s\" is a filled rectangle; a frame rims what the step names and leaves it "
                              "readable", target->GetName().c_str());
                continue;
            }
            anyFrame = true;
            const ScreenBox box = FrameBox(target, *frame);
            if (!known || !box.Overlaps(drawn)) continue;
            const Lark::Image* border = frame->GetBorderImage();
            const Lark::Image* corner = frame->GetCornerImage();
            const float bar = border ? border->GetHeight() / 2.0f : 0.0f;
            const float inset = bar + kFrameRoom;
            bool clear = drawn.left >= box.left + inset && drawn.top >= box.top + inset &&
                         drawn.right <= box.right - inset && drawn.bottom <= box.bottom - inset;
            if (corner) {
                const float halfWidth = corner->GetWidth() / 2.0f;
                const float halfHeight = corner->GetHeight() / 2.0f;
                for (float x : {box.left, box.right})
                    for (float y : {box.top, box.bottom})
                        if (drawn.Overlaps({x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight}))
                            clear = false;
            }
            if (clear) {
                framed = true;
                continue;
            }
            check.Add(part, "\"%s\" (%g, %g, %g x %g) lies on %s as drawn (%g, %g, %g x %g); a frame leaves %g px "
                      "between its bar and its corners and what it rims", target->GetName().c_str(), box.left,
                      box.top, box.right - box.left, box.bottom - box.top, named.c_str(), drawn.left, drawn.top,
                      drawn.right - drawn.left, drawn.bottom - drawn.top, kFrameRoom);
            framed = true;  // reported
        }
        if (known && anyFrame && !framed)
            check.Add(part, "no frame rims %s, which the step names", named.c_str());
    }
}

// ===== Screen: the ward as the player sees it. =====

// The strongest tint a room's outline may lay over the room.
constexpr int kMostOutlineAlpha = 128;

bool IsRoomOutline(const std::string& name) {
    int number = -1;
    return name.size() == 10 && StartsWith(name, "Room") && ParseTwoDigits(name, 4, number) && EndsWith(name, "Over");
}

bool IsRoomOverlay(const std::string& name) {
    int number = -1;
    return name.size() == 13 && StartsWith(name, "Room") && ParseTwoDigits(name, 4, number) &&
           EndsWith(name, "Overlay");
}

// A room's outline "RoomNNOver" shows while a patient is dragged over the
// room: it starts hidden, and a filled rectangle or frame in it only tints
// the room, which stays in view. A room's progress bars (in "RoomNNOverlay",
// under the root or a floor) start hidden too. A room that a stage lacks
// never hides them.
void CheckRoomOutlines(LevelDataCheck& check) {
    std::vector<ClipPtr> overlays;
    for (const ClipPtr& clip : check.root->GetChildren()) {
        if (!clip) continue;
        if (IsRoomOverlay(clip->GetName())) overlays.push_back(clip);
        for (const ClipPtr& inner : clip->GetChildren())
            if (inner && IsRoomOverlay(inner->GetName())) overlays.push_back(inner);
    }
    for (const ClipPtr& overlay : overlays)
        for (const char* bar : {"ProgressBar", "AlarmProgressBar"})
            if (const ClipPtr clip = Child(overlay, bar); clip && clip->IsVisible())
                check.Add("room overlay " + overlay->GetName(), "\"%s\" is shown from the start; it starts hidden",
                          bar);
    for (const ClipPtr& clip : check.root->GetChildren()) {
        if (!clip || !IsRoomOutline(clip->GetName())) continue;
        const std::string part = "room outline " + clip->GetName();
        if (clip->IsVisible())
            check.Add(part, "shown from the start; it starts hidden and shows while a patient is dragged over the room");
        std::vector<ClipPtr> open{clip};
        while (!open.empty()) {
            const ClipPtr at = open.back();
            open.pop_back();
            if (!at) continue;
            if (auto fill = std::dynamic_pointer_cast<Lark::TRectRenderable>(at->GetContent());
                fill && fill->GetColor().alpha > kMostOutlineAlpha)
                check.Add(part, "\"%s\" covers the room (alpha %d); a tint of alpha %d at most leaves it in view",
                          at->GetName().c_str(), fill->GetColor().alpha, kMostOutlineAlpha);
            open.insert(open.end(), at->GetChildren().begin(), at->GetChildren().end());
        }
    }
}

// The pieces the stage draws in the clip's tree (pictures of known size,
// filled rectangles and frames), each by its path from the clip and its
// box; hidden clips and clips of other stages are left out with their
// trees.
void DrawnPieces(const ClipPtr& clip, int mask, const std::string& path,
                 std::vector<std::pair<std::string, ScreenBox>>& pieces) {
    if (!clip || !clip->IsVisible() || (clip->GetGroup() & mask) == 0) return;
    ScreenBox box;
    if (PictureBox(clip, {0.0f, 0.0f}, box) || FillBox(clip, box)) pieces.emplace_back(path, box);
    for (const ClipPtr& child : clip->GetChildren())
        if (child) DrawnPieces(child, mask, path + "." + child->GetName(), pieces);
}

// A department's background is a plate behind its rooms: the department
// clip stands before each of its rooms (or the floor clip holding the room)
// under the root, so that the rooms and their patients are drawn over it.
// Nothing but a backdrop that reaches past the plate on every side is drawn
// before it where it lies: the plate would hide it.
void CheckDepartmentsUnderRooms(LevelDataCheck& check) {
    const std::vector<ClipPtr>& order = check.root->GetChildren();
    auto placeUnderRoot = [&](ClipPtr clip) {
        while (clip && clip->GetParent() && clip->GetParent() != check.root) clip = clip->GetParent();
        return std::find(order.begin(), order.end(), clip) - order.begin();
    };
    std::map<int, std::string> roomClips;
    for (const auto& [key, row] : StageRooms(check)) roomClips[row->roomNumber] = row->clip;
    for (const auto& [name, row] : check.config->GetDepartmentConfigs()) {
        const ClipPtr department = Child(check.root, name);
        if (!department || !row) continue;
        const auto at = placeUnderRoot(department);
        for (int room : row->rooms) {
            const auto found = roomClips.find(room);
            const ClipPtr roomClip = found == roomClips.end() ? nullptr : Child(check.root, found->second);
            if (!roomClip) continue;
            const auto roomAt = placeUnderRoot(roomClip);
            if (roomAt < static_cast<long>(order.size()) && at > roomAt)
                check.Add("department " + name,
                          "drawn after its room's clip \"%s\", over the room; it stands before it, under the room",
                          order[static_cast<size_t>(roomAt)]->GetName().c_str());
        }
        std::vector<std::pair<std::string, ScreenBox>> plates;
        DrawnPieces(department, check.mask, name, plates);
        std::vector<std::pair<std::string, ScreenBox>> before;
        for (long i = 0; i < at && i < static_cast<long>(order.size()); ++i)
            if (const ClipPtr& clip = order[static_cast<size_t>(i)]) DrawnPieces(clip, check.mask, clip->GetName(), before);
        for (const auto& [plate, under] : plates)
            for (const auto& [piece, box] : before)
                if (box.Overlaps(under) && !(box.left <= under.left && box.top <= under.top &&
                                             box.right >= under.right && box.bottom >= under.bottom))
                    check.Add("department " + name, "its plate \"%s\" is drawn over \"%s\", which stands before it",
                              plate.c_str(), piece.c_str());
    }
}

// A picture over the whole screen (the backdrop, the building around the
// rooms) stands before every other piece the stage draws: drawn after one,
// it would hide it (a building merged in after a level's own department
// plate or rooftop deck covers them). A see-through fill over the screen (a
// tint) may stand anywhere.
void CheckWholeScreenPicturesFirst(LevelDataCheck& check) {
    std::vector<std::pair<std::string, ScreenBox>> pieces;
    for (const ClipPtr& clip : check.root->GetChildren())
        if (clip) DrawnPieces(clip, check.mask, clip->GetName(), pieces);
    auto wholeScreen = [](const ScreenBox& box) {
        return box.left <= 0.0f && box.top <= 0.0f && box.right >= kScreenWidth && box.bottom >= kScreenHeight;
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!wholeScreen(pieces[i].second)) continue;
        const ClipPtr clip = Child(check.root, pieces[i].first);
        const auto fill = clip ? std::dynamic_pointer_cast<Lark::TRectRenderable>(clip->GetContent()) : nullptr;
        if (fill && fill->GetColor().alpha < 255) continue;
        for (size_t j = 0; j < i; ++j)
            if (!wholeScreen(pieces[j].second)) {
                check.Add("whole-screen picture \"" + pieces[i].first + "\"",
                          "drawn after \"%s\", which it hides; it stands before every smaller piece",
                          pieces[j].first.c_str());
                break;
            }
    }
}

// The box of a patient template's hearts, from the patient's feet: each
// heart place's "Icon" picture around its place (its size when the picture
// is known, else the place alone). False without heart places.
bool HeartsBox(const ClipPtr& patient, ScreenBox& box) {
    const ClipPtr health = Child(patient, "Health");
    if (!patient || !health) return false;
    const Lark::LarkVector2 feet = patient->GetWorldPosition();
    bool any = false;
    for (const ClipPtr& place : health->GetChildren()) {
        const ClipPtr icon = Child(place, "Icon");
        if (!icon) continue;
        ScreenBox heart;
        PictureBox(icon, feet, heart);
        box = any ? box.United(heart) : heart;
        any = true;
    }
    return any;
}

// Where patients wait: every reception place of the stage stands on the
// screen, and the hearts of a patient of each row's template standing there
// lie on the screen, clear of the stage's rooms and of the hearts over the
// other places, so that each row of hearts stands over its own patient. A
// place's waiting node, where its patient waits for the paramedic once it
// has a room, keeps it on the screen and its hearts clear of the rooms too.
void CheckWaitingPlaces(LevelDataCheck& check) {
    if (!check.graph) return;
    std::map<std::string, ScreenBox> hearts;  // by template
    for (const auto& [name, variable] : Rows(check, "Patient")) {
        std::string text;
        ScreenBox box;
        if (variable->GetString("Template", text, "") && HeartsBox(Child(check.library, text), box)) hearts[text] = box;
    }
    std::vector<std::pair<std::string, ScreenBox>> rooms;
    for (const auto& [key, row] : StageRooms(check)) {
        if (const ClipPtr clip = Child(check.root, row->clip)) {
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            rooms.emplace_back(key, ScreenBox{at.x, at.y, at.x + static_cast<float>(row->width),
                                              at.y + static_cast<float>(row->height)});
        }
    }
    NodeList places;
    for (const auto& node : check.graph->GetNodes())
        if (IsReceptionPlace(check, *node)) places.push_back(node);
    auto checkStand = [&](const Lark::TGraphNode& node) {
        const char* where = node.name.c_str();
        if (!ScreenBox{node.x, node.y, node.x, node.y}.OnScreen())
            check.Add("reception", "waiting place \"%s\" (%g, %g) is off the screen", where, node.x, node.y);
        for (const auto& [name, box] : hearts) {
            const ScreenBox over = box.Moved(node.x, node.y);
            if (!over.OnScreen())
                check.Add("reception", "the hearts of a \"%s\" waiting on \"%s\" reach off the screen", name.c_str(),
                          where);
            for (const auto& [room, area] : rooms)
                if (over.Overlaps(area))
                    check.Add("reception", "the hearts of a \"%s\" waiting on \"%s\" lie over room %s", name.c_str(),
                              where, room.c_str());
        }
    };
    for (size_t i = 0; i < places.size(); ++i) {
        const auto& place = places[i];
        const char* where = place->name.c_str();
        checkStand(*place);
        const NodeList waits = check.Nodes(place->id + "Wait");
        if (!waits.empty() && waits.front() != place) checkStand(*waits.front());
        for (const auto& [name, box] : hearts) {
            const ScreenBox over = box.Moved(place->x, place->y);
            for (size_t j = i + 1; j < places.size(); ++j)
                if (over.Overlaps(box.Moved(places[j]->x, places[j]->y)))
                    check.Add("reception", "the hearts of \"%s\" waiting on \"%s\" and on \"%s\" overlap", name.c_str(),
                              where, places[j]->name.c_str());
        }
    }
}

// The entrances lie out of view: who waits at one stands there until it is
// taken away (a patient gone home until the laundry of its room is
// collected, a visitor between visits, an intruder outside), and a person
// standing on a node reaches half a person's width to each side of it and a
// person's height above it.
constexpr float kPersonHalfWidth = 24.0f;
constexpr float kPersonHeight = 100.0f;

ScreenBox PersonOn(const Lark::TGraphNode& node) {
    return {node.x - kPersonHalfWidth, node.y - kPersonHeight, node.x + kPersonHalfWidth, node.y};
}

void CheckEntrances(LevelDataCheck& check) {
    if (!check.graph) return;
    const ScreenBox screen{0.0f, 0.0f, kScreenWidth, kScreenHeight};
    for (const auto& node : check.Nodes("Entrance"))
        if (PersonOn(*node).Overlaps(screen))
            check.Add("nodes", "entrance \"%s\" (%g, %g) is in view: who waits there stays on the screen",
                      node->name.c_str(), node->x, node->y);
}

// The box of every picture drawn in the clip's tree, from the given origin;
// false without a picture of known size.
bool PicturesBox(const ClipPtr& clip, const Lark::LarkVector2& origin, ScreenBox& box) {
    if (!clip) return false;
    bool any = PictureBox(clip, origin, box);
    for (const ClipPtr& child : clip->GetChildren()) {
        ScreenBox inner;
        if (!PicturesBox(child, origin, inner)) continue;
        box = any ? box.United(inner) : inner;
        any = true;
    }
    return any;
}

// The nurse's cart stays on the screen wherever she works: standing on the
// node of any click target, facing either way (she may come from either
// side), each cart's side body lies on the screen.
void CheckCartOnScreen(LevelDataCheck& check) {
    const ClipPtr nurse = Child(check.root, "Characters.Nurse");
    const ClipPtr carts = Child(nurse, "Cart");
    if (!check.graph || !carts) return;  // reported with the cart
    const Lark::LarkVector2 feet = nurse->GetWorldPosition();
    for (const ClickTargetArea& target : StageClickTargets(check)) {
        const NodeList nodes = check.Nodes(target.node);
        if (nodes.empty()) continue;  // reported with the click targets
        const Lark::TGraphNode& node = *nodes.front();
        for (const ClipPtr& cart : carts->GetChildren()) {
            for (const char* side : {"Left", "Right"}) {
                ScreenBox body;
                if (!cart || !PicturesBox(Child(cart, side), feet, body) || body.Moved(node.x, node.y).OnScreen())
                    continue;
                check.Add(target.part, "the nurse on \"%s\" (%g, %g) facing %s has cart %s's body off the screen",
                          node.name.c_str(), node.x, node.y, side, cart->GetName().c_str());
            }
        }
    }
}

// Who waits on those nodes stands clear of what the player clicks: a
// person there covers no click target's area (an item source's picture, a
// room), which he would hide and whose clicks he might take.
void CheckPeopleClearOfClickTargets(LevelDataCheck& check, const NodeList& nodes, const char* who) {
    if (!check.graph) return;
    const std::vector<ClickTargetArea> targets = StageClickTargets(check);
    for (const auto& node : nodes)
        for (const ClickTargetArea& target : targets)
            if (target.hasArea && PersonOn(*node).Overlaps(target.area))
                check.Add("nodes", "%s on \"%s\" (%g, %g) stands over %s", who, node->name.c_str(), node->x,
                          node->y, target.part.c_str());
}

// The intruder strolls between his "Intruder" spots.
void CheckIntruderSpots(LevelDataCheck& check) {
    CheckPeopleClearOfClickTargets(check, check.Nodes("Intruder"), "the intruder");
}

// Paramedics wait on their "Paramedic" posts between trips, for as long as
// no patient needs them, and with a patient back from the surgery room on
// the way to each room of the stage while its laundry is still there.
void CheckParamedicPosts(LevelDataCheck& check) {
    CheckPeopleClearOfClickTargets(check, check.Nodes("Paramedic"), "a paramedic waiting");
    if (!check.graph) return;
    NodeList waits;
    for (const auto& [key, row] : StageRooms(check))
        for (const auto& door : check.Nodes(key + "Def")) {
            NodeList posts;
            for (const auto& post : check.Nodes("Paramedic"))
                if (FloorPrefixOf(post->name) == FloorPrefixOf(door->name)) posts.push_back(post);
            for (const auto& surgery : check.Nodes("Surgery")) {
                const auto wait = SurgeryReturnWaitNode(*check.graph, surgery, door, check.mask, posts);
                if (wait && std::find(waits.begin(), waits.end(), wait) == waits.end()) waits.push_back(wait);
            }
        }
    CheckPeopleClearOfClickTargets(check, waits, "a paramedic waiting with a patient back from the surgery");
}

// What an upgrade step shows: the step shows and hides its clips, so no
// picture or rectangle in a step's clip is hidden on its own (an "Image"
// element's "visible" hides its picture, not its clip), or the decoration
// would never appear, neither bought nor previewed in the shop.
void CheckUpgradeClips(LevelDataCheck& check) {
    for (const auto& [name, row] : check.config->GetUpgradeConfigs()) {
        if (!row) continue;
        std::set<std::string> seen;
        for (const auto& step : row->upgrades) {
            const std::shared_ptr<TClipSet> clips = step ? step->GetClipSet() : nullptr;
            if (!clips) continue;
            for (const std::string& path : clips->paths) {
                if (!seen.insert(path).second) continue;
                std::vector<ClipPtr> open{Child(check.root, path)};
                while (!open.empty()) {
                    const ClipPtr at = open.back();
                    open.pop_back();
                    if (!at) continue;
                    auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(at);
                    auto fill = std::dynamic_pointer_cast<Lark::TRectRenderable>(at->GetContent());
                    if ((picture && !picture->IsVisible()) || (fill && !fill->IsVisible()))
                        check.Add("upgrade row " + name,
                                  "the picture \"%s\" in its step's clip \"%s\" is hidden on its own; the step shows "
                                  "only the clip, so hide the clip instead",
                                  at->GetName().c_str(), path.c_str());
                    open.insert(open.end(), at->GetChildren().begin(), at->GetChildren().end());
                }
            }
        }
    }
}
// ===== End of the screen rules. =====

// The rules in the order they run. Further rules join this list.
const LevelDataRule kRules[] = {
    CheckLeftOutClips, CheckGraph, CheckRooms,        CheckReception,      CheckSurgeryRoom,
    CheckStaffNodes,  CheckJourneyReach, CheckReceptionWays,  CheckElevators,      CheckAirConditioner,
    CheckCharacters,  CheckCharacterRows, CheckItems,         CheckPatientRows,   CheckPatientLooks,  CheckSchedules,
    CheckGoalsRise,   CheckStageTexts,
    CheckClickTargets, CheckRequestPoints, CheckTaskMarkers,
    CheckHud,         CheckTutorialTargets, CheckCart,         CheckCartFullSign,         CheckVisitOverSign,
    CheckDepartments, CheckVehicles,
    CheckRoomOutlines, CheckDepartmentsUnderRooms, CheckWholeScreenPicturesFirst, CheckWaitingPlaces, CheckEntrances,
    CheckCartOnScreen, CheckIntruderSpots, CheckParamedicPosts, CheckUpgradeClips,
};

}  // namespace

std::vector<std::string> CheckLevelData(const std::string& level, const std::shared_ptr<Lark::Scene>& scene,
                                        const std::shared_ptr<TConfig>& config, const LevelTextLookup& texts) {
    std::vector<std::string> problems;
    LevelDataCheck check;
    check.level = level;
    check.texts = texts;
    check.problems = &problems;
    if (!scene || !config) {
        check.Add("level", "no scene or configuration to check");
        return problems;
    }
    check.scene = scene;
    check.config = config;
    check.root = scene->GetRoot();
    check.library = scene->FindClip("_library");
    check.graph = scene->GetGraphs().empty() ? nullptr : &scene->GetGraphs().front();
    check.mask = scene->GetGroupMask();
    if (!check.root) {
        check.Add("level", "the scene has no root clip");
        return problems;
    }
    for (LevelDataRule rule : kRules) rule(check);
    return problems;
}

size_t ReportLevelDataProblems(const std::string& level, const std::shared_ptr<Lark::Scene>& scene,
                               const std::shared_ptr<TConfig>& config) {
    const std::vector<std::string> problems = CheckLevelData(level, scene, config);
    for (const std::string& problem : problems) Lark::ReportDataProblem("%s", problem.c_str());
    return problems.size();
}

// ===== Pictures shown with words =====
namespace {

// The picture of a picture clip; empty without one.
std::string PictureOf(const ClipPtr& clip) {
    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
    return image ? image->GetImageId() : std::string();
}

}  // namespace

void ListCutscenePictures(const std::string& file, const Lark::Scene& cutscene, std::vector<ShownPicture>& shown) {
    const ClipPtr slides = Child(cutscene.GetRoot(), "Slides");
    if (!slides) return;
    for (const ClipPtr& slide : slides->GetChildren()) {
        const std::string picture = PictureOf(Child(slide, "PIVOT_Picture.Picture"));
        if (!picture.empty())
            shown.push_back({picture, slide->GetName(), "slide \"" + slide->GetName() + "\" of " + file, true});
    }
}

std::string StageWardName(int level, const Lark::Scene& levelScene, int stage) {
    std::string ward = FormatToString("the ward of level %02d", level);
    if (levelScene.GetGraphs().empty() || stage < 0 || stage > 10) return ward;
    const int receptions = CountReceptions(levelScene.GetGraphs().front(), stage == 10 ? 1024 : 1 << stage);
    if (receptions > 1) ward += FormatToString(" with %d receptions", receptions);
    return ward;
}

void ListBriefingPictures(const Lark::Scene& briefing, std::vector<ShownPicture>& shown,
                          const StageWardLookup& wardOf) {
    const ClipPtr stages = Child(briefing.GetRoot(), "Panel.BriefingImages");
    if (!stages) return;
    for (const ClipPtr& clip : stages->GetChildren()) {
        const std::string& name = clip->GetName();
        int level = 0;
        int stage = 0;
        if (!StartsWith(name, "Level") || !ParseTwoDigits(name, 5, level)) continue;
        const std::string picture = PictureOf(Child(clip, "Picture"));
        if (picture.empty()) continue;
        std::string ward;
        if (wardOf && name.compare(7, 5, "Stage") == 0 && ParseTwoDigits(name, 12, stage)) ward = wardOf(level, stage);
        if (ward.empty()) ward = FormatToString("the ward of level %02d", level);
        shown.push_back({picture, ward, "briefing " + name, false});
    }
}

std::vector<std::string> CheckShownPictures(const std::vector<ShownPicture>& shown) {
    std::vector<std::string> problems;
    std::map<std::string, std::vector<const ShownPicture*>> byPicture;
    for (const ShownPicture& use : shown) byPicture[use.picture].push_back(&use);
    for (const auto& [picture, uses] : byPicture) {
        const ShownPicture& first = *uses.front();
        for (const ShownPicture* use : uses)
            if (use->scene != first.scene || use->slide != first.slide) {
                problems.push_back(FormatToString(
                    "picture \"%s\": shown by %s (%s) and by %s (%s), whose texts name different scenes",
                    picture.c_str(), first.where.c_str(), first.scene.c_str(), use->where.c_str(),
                    use->scene.c_str()));
                break;
            }
        const auto slides = std::count_if(uses.begin(), uses.end(), [](const ShownPicture* use) { return use->slide; });
        if (slides > 2)
            problems.push_back(FormatToString("picture \"%s\": shown by %d slides; a scene told over more than two "
                                              "slides shows more than one picture",
                                              picture.c_str(), static_cast<int>(slides)));
    }
    return problems;
}
// ===== End of the pictures shown with words. =====
