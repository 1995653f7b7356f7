/*
 * Fills the typed rows from the fields of one scene variable. A Read that answers false means the
 * row cannot be used; the object may be partly filled by then, and TConfig does not file it.
 * Derived rows leave the common fields to their base class's Read, which some call first and
 * others last. List fields are cut up by SplitList, and entries such as "Tea(2)" by SplitEntry. A
 * long list can end a Read with TConfigReadAbandoned, which also stops the reading of the
 * remaining rows.
 */
#include "game/app/ConfigRows.h"

#include <array>

#include "framework/app/LarkAppBase.h"
#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/SceneVar.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/world/ItemKinds.h"

namespace {

// "Name(number)": the name before the first "(", and the text from after it
// up to, not including, the last character (the closing one). Without "("
// the whole entry is the name and the number text is empty.
void SplitEntry(const std::string& entry, std::string& name, std::string& number, bool& hasNumber)
{
    const size_t open = entry.find('(');
    hasNumber = open != std::string::npos;
    if (!hasNumber) {
        name = entry;
        number.clear();
        return;
    }
    name = entry.substr(0, open);
    const size_t last = entry.size() - 1;
    // "Bed(2)" has its "(" at 3 and its last character at 5, so one character is taken from 4:
    // "2". For "Bed(" both positions are 3 and the number is empty, but hasNumber stays true, so
    // callers still try to parse it.
    number = last > open ? entry.substr(open + 1, last - open - 1) : std::string();
}

// Lists of megabytes take long to read: every few thousand entries their
// reading asks whether the program is to end, and gives up then.
bool ProgramIsToEnd() { return Lark::IsQuitPending(); }

void GiveUpListAt(size_t entry)
{
    // The low twelve bits are all set at entries 4095, 8191 and so on, so a shorter list does not
    // ask here. The exception passes through the row's Read and is caught in TConfig::ReadRows.
    if ((entry & 4095u) == 4095u && ProgramIsToEnd()) throw TConfigReadAbandoned();
}

// A configuration list: the field's pieces split at "," and trimmed (the
// field is read in place, not copied).
void SplitList(const std::shared_ptr<Lark::sVar>& variable, const char* field, std::vector<std::string>& pieces)
{
    pieces.clear();
    const std::string* text = variable->FindField(field);
    // A missing field gives an empty list without an error, and the caller decides whether that is
    // acceptable. A false answer from SplitString is taken as a stop asked for by the callback.
    if (text && !SplitString(*text, pieces, ",", true, ProgramIsToEnd)) throw TConfigReadAbandoned();
}

// The same; false when there is no piece or an odd number of them.
bool SplitPairs(const std::shared_ptr<Lark::sVar>& variable, const char* field, std::vector<std::string>& pieces)
{
    SplitList(variable, field, pieces);
    return !pieces.empty() && pieces.size() % 2 == 0;
}

std::string VariableName(const std::shared_ptr<Lark::sVar>& variable)
{
    std::string name;
    if (variable) variable->GetString("name", name, "");
    return name;
}

}  // namespace

// ------------------------------------------------------------------- level

TLevelConfig::~TLevelConfig() = default;

bool TLevelConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!TBaseConfig::Read(variable)) return false;
    variable->GetFloat("Time", time, 180.0f);
    variable->GetFloat("GoalPoints", goalPoints, 5000.0f);
    variable->GetFloat("ExpertPoints", expertPoints, 7000.0f);
    // The hard limits fall back to the normal ones, which therefore have to be read first:
    // "GoalPoints" 6000 without "HardGoalPoints" gives 6000 for both.
    variable->GetFloat("HardGoalPoints", hardGoalPoints, goalPoints);
    variable->GetFloat("HardExpertPoints", hardExpertPoints, expertPoints);
    variable->GetFloat("HardPatienceModifier", hardPatienceModifier, 0.0f);
    variable->GetString("BriefingText", briefingText, "");
    variable->GetString("WinText", winText, "");
    variable->GetString("LoseText", loseText, "");
    variable->GetString("Cutscene", cutscene, "");

    std::vector<std::string> pieces;
    if (!SplitPairs(variable, "Customers", pieces)) {
        ReportDroppedConfigRow(VariableName(variable), "\"Customers\" needs pairs of a time and a customer");
        return false;
    }
    customerIntervals.clear();
    customerNames.clear();
    customerReceptionIndices.clear();
    // The pieces "2.5" and "Patient01(1)" give interval 2.5, customer "Patient01" and reception 1;
    // without parentheses the reception stays 0. The three lists grow together, after the numbers
    // have parsed, so one index means the same customer in all of them.
    for (size_t i = 0; i < pieces.size(); i += 2) {
        GiveUpListAt(i / 2);
        float interval = 0.0f;
        std::string customer, number;
        bool hasNumber = false;
        SplitEntry(pieces[i + 1], customer, number, hasNumber);
        int reception = 0;
        if (!ParseDecimalFloat(pieces[i], interval) || (hasNumber && !ParseDecimalInt(number, reception))) {
            // Only this customer is left out; the rest of the schedule stands.
            Lark::ReportDataProblem("Level configuration row %s: customer \"%s, %s\" left out: a number is malformed",
                                    VariableName(variable).c_str(), pieces[i].c_str(), pieces[i + 1].c_str());
            continue;
        }
        customerIntervals.push_back(interval);
        customerNames.push_back(customer);
        customerReceptionIndices.push_back(reception);
    }
    // The row is accepted even if the loop has left out every customer.
    return true;
}

namespace {

// A missing application counts as not being in expert mode, so the three getters below also work
// without one.
bool IsExpert(const std::shared_ptr<TApplication>& application) { return application && application->IsExpertMode(); }

}  // namespace

float TLevelConfig::GetGoalPoints(const std::shared_ptr<TApplication>& application)
{
    return GetGoalPoints(IsExpert(application));
}

float TLevelConfig::GetExpertPoints(const std::shared_ptr<TApplication>& application)
{
    return GetExpertPoints(IsExpert(application));
}

float TLevelConfig::GetPatienceModifier(const std::shared_ptr<TApplication>& application)
{
    return GetPatienceModifier(IsExpert(application));
}

// ------------------------------------------------------------------- items

TItemConfig::~TItemConfig() = default;

// ------------------------------------------------------------------- rooms

TRoomConfig::~TRoomConfig() = default;

bool TRoomConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    // The base has to read first, because the room number is taken from the name.
    if (!TUpgradeConfig::Read(variable)) return false;
    const size_t digit = name.find_first_of("0123456789");
    if (digit == std::string::npos) {
        roomNumber = -1;
        return true;
    }
    // The number is at most d - 2 characters long from the first digit at
    // d: the two after "Room", up to nine after "SurgeryRoom".
    const size_t length = digit == 1 ? std::string::npos : digit - 2;
    // "Room12" has its first digit at 4, so two characters are read: 12. In "SurgeryRoom3" it is
    // at 11, so up to nine are read: 3. A name starting with a digit is refused before the length
    // is used, since 0 - 2 wraps to a huge count.
    if (digit == 0 || !ParseDecimalInt(name.substr(digit, length), roomNumber)) {
        roomNumber = -1;
        ReportDroppedConfigRow(VariableName(variable), "the room number in its name is malformed");
        return false;
    }
    return true;
}

TMedvaleRoomConfig::~TMedvaleRoomConfig() = default;

bool TMedvaleRoomConfig::ParseLayoutType(const std::string& text, int& out)
{
    // The position in this list is the value handed out, so its order has to match the layout
    // constants: "SkewLeft" gives 3. The comparison is exact, case included, and an unknown name
    // leaves out untouched.
    static const std::array<const char*, 9> kNames = {
        "Front",           "FrontLeft",         "FrontRight",        "SkewLeft",          "SkewRight",
        "SkewLeftPairLeft", "SkewLeftPairRight", "SkewRightPairLeft", "SkewRightPairRight",
    };
    if (text.empty()) {
        out = kFront;
        return true;
    }
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (text == kNames[i]) {
            out = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool TMedvaleRoomConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    // The null test is needed here because fields are read before the base class's Read sees the
    // variable.
    if (!variable) return false;
    std::string text;
    variable->GetString("Group", text, "");
    ParseBitMask(text, groupMask, -1);
    if (!variable->GetString("Clip", clip, "")) {
        ReportDroppedConfigRow(VariableName(variable), "a patient room needs \"Clip\"");
        return false;
    }
    variable->GetInt("Width", width, 0);
    variable->GetInt("Height", height, 0);
    variable->GetInt("Pair", pair, -1);
    // GetBool's answer is kept beside the value, so a background given as false can be told from
    // one not given.
    hasBackground = variable->GetBool("background", background, false);
    variable->GetString("Type", text, "");
    if (!ParseLayoutType(text, layoutType)) {
        ReportDroppedConfigRow(VariableName(variable), "unknown room \"Type\"");
        return false;
    }
    return TRoomConfig::Read(variable);
}

// ------------------------------------------------------------- departments

TMedvaleDepartmentConfig::~TMedvaleDepartmentConfig() = default;

bool TMedvaleDepartmentConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!TBaseConfig::Read(variable)) return false;
    variable->GetInt("Points", points, 0);
    std::vector<std::string> pieces;
    SplitList(variable, "Rooms", pieces);
    rooms.clear();
    if (pieces.empty()) {
        ReportDroppedConfigRow(VariableName(variable), "a department needs \"Rooms\"");
        return false;
    }
    for (const std::string& piece : pieces) {
        // Every earlier piece has been added by now, so the size of rooms is the index of this
        // piece.
        GiveUpListAt(rooms.size());
        int room = 0;
        if (!ParseDecimalInt(piece, room)) {
            // One bad number drops the whole department, where a level loses just the one
            // customer. The list is emptied so that the rejected row holds no partial set.
            rooms.clear();
            ReportDroppedConfigRow(VariableName(variable), "a room number in \"Rooms\" is malformed");
            return false;
        }
        rooms.push_back(room);
    }
    return true;
}

// --------------------------------------------------------------- elevators

TElevatorConfig::~TElevatorConfig() = default;

bool TElevatorConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!TUpgradeConfig::Read(variable)) return false;
    variable->GetFloat("LiftSpeed", liftSpeed, 280.0f);
    variable->GetFloat("DoorSpeed", doorSpeed, 200.0f);
    return true;
}

// ------------------------------------------------------------------ people

TCharacterConfig::~TCharacterConfig() = default;

bool TCharacterConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!TUpgradeConfig::Read(variable)) return false;
    variable->GetFloat("Speed", speed, 280.0f);
    return true;
}

TRequestConfig::~TRequestConfig() = default;

TCustomerConfig::~TCustomerConfig() = default;

bool TCustomerConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!TCharacterConfig::Read(variable)) return false;
    variable->GetString("Template", templateName, "");
    variable->GetFloat("Patience", patience, 30.0f);
    variable->GetFloat("PatiencePenalty", patiencePenalty, 30.0f);
    variable->GetInt("Color", color, 0);

    std::vector<std::string> pieces;
    if (!SplitPairs(variable, "Requests", pieces)) {
        ReportDroppedConfigRow(VariableName(variable), "\"Requests\" needs pairs of a start delay and an item");
        return false;
    }
    requests.clear();
    for (size_t i = 0; i < pieces.size(); i += 2) {
        GiveUpListAt(i / 2);
        // A new object for each pair, so an entry without parentheses keeps the probability a
        // TRequestConfig starts with. The pieces "1.5" and "Tea(0.25)" give a start delay of 1.5
        // and a probability of 0.25.
        TRequestConfig request;
        std::string item, number;
        bool hasNumber = false;
        SplitEntry(pieces[i + 1], item, number, hasNumber);
        // A malformed number rejects the whole customer, while an unknown item name costs just
        // that request.
        if (!ParseDecimalFloat(pieces[i], request.startDelay) ||
            (hasNumber && !ParseDecimalFloat(number, request.probability))) {
            requests.clear();
            ReportDroppedConfigRow(VariableName(variable), "a number in \"Requests\" is malformed");
            return false;
        }
        if (FindRequestId(item, request.itemId))
            requests.push_back(request);
        else
            Lark::ReportDataProblem("Level configuration row %s: request \"%s\" is no item kind, left out",
                                    VariableName(variable).c_str(), item.c_str());
    }
    if (templateName.empty()) {
        ReportDroppedConfigRow(VariableName(variable), "a customer needs \"Template\"");
        return false;
    }
    // Tested after the loop, because leaving out unknown items may have emptied a list that had
    // pairs in it.
    if (requests.empty()) {
        ReportDroppedConfigRow(VariableName(variable), "a customer needs at least one known request");
        return false;
    }
    return true;
}

TMedvalePatientConfig::~TMedvalePatientConfig() = default;

bool TMedvalePatientConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!variable) return false;
    variable->GetFloat("Splash", splash, 0.0f);
    variable->GetBool("ADHD", adhd, false);
    variable->GetBool("Allergic", allergic, false);
    variable->GetString("PetTemplate", petTemplate, "");
    variable->GetString("ID", id, "");
    if (id.empty()) {
        ReportDroppedConfigRow(VariableName(variable), "a patient needs \"ID\"");
        return false;
    }
    std::string text;
    // Set before the field is read, so a patient without "Gender" ends as kGenderNone. A field
    // that is there has to match one of the two words exactly; "male" drops the row.
    gender = kGenderNone;
    if (variable->GetString("Gender", text, "")) {
        if (text == "Male") {
            gender = kGenderMale;
        } else if (text == "Female") {
            gender = kGenderFemale;
        } else {
            ReportDroppedConfigRow(VariableName(variable), "\"Gender\" is neither Male nor Female");
            return false;
        }
    }
    // The customer part runs last and decides the result, so an accepted patient also has a
    // template and at least one known request.
    return TCustomerConfig::Read(variable);
}

bool TMedvalePatientConfig::FindRequestId(const std::string& requestName, int& itemId)
{
    // Request names are looked up among the item kinds; false means there is no id to use for that
    // name.
    return FindItemKindId(requestName, itemId);
}
