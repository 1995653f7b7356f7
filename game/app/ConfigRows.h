#pragma once
// The rows of the level configuration: the stages of a level, its building
// (items, rooms, the surgery room, departments, elevators) and its people
// (characters, customers with their requests, patients). Each row is read
// once from one "struct" variable of the level scene by the configuration
// loader (Config.h) and is then only read by its users; rows that fail to
// read are left out.

#include <memory>
#include <string>
#include <vector>

#include "game/app/BaseConfig.h"
#include "game/app/UpgradeConfig.h"

class TApplication;

// What a row's read throws when it gives up a long list because the program
// is to end (asked every few thousand entries); the configuration's load
// catches it and gives up (TConfig::WasAbandoned).
struct TConfigReadAbandoned {};

// One stage of a level.
class TLevelConfig : public TBaseConfig {
public:
    ~TLevelConfig() override;
    // False without a well-formed "Customers" list (an even number of
    // pieces); a pair whose time or reception index is not a number is left
    // out of the schedule.
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;
    // The hard values while the application is in expert mode, else the
    // normal ones (0 for the patience modifier).
    virtual float GetGoalPoints(const std::shared_ptr<TApplication>& application);
    virtual float GetExpertPoints(const std::shared_ptr<TApplication>& application);
    virtual float GetPatienceModifier(const std::shared_ptr<TApplication>& application);
    // The same for a known difficulty.
    float GetGoalPoints(bool expert) const { return expert ? hardGoalPoints : goalPoints; }
    float GetExpertPoints(bool expert) const { return expert ? hardExpertPoints : expertPoints; }
    float GetPatienceModifier(bool expert) const { return expert ? hardPatienceModifier : 0.0f; }

    // Seconds of the shift.
    float time = 180.0f;
    float goalPoints = 5000.0f;
    float expertPoints = 7000.0f;
    float hardGoalPoints = 5000.0f;
    float hardExpertPoints = 7000.0f;
    // Percent.
    float hardPatienceModifier = 0.0f;
    // The customer schedule, one entry per arrival, all three of one length:
    // seconds after the previous arrival, the customer row's key, and the
    // reception place the customer takes (0 when not given).
    std::vector<float> customerIntervals;
    std::vector<std::string> customerNames;
    std::vector<int> customerReceptionIndices;
    // Text keys.
    std::string briefingText;
    std::string winText;
    std::string loseText;
    std::string cutscene;
};

// The upgrades of an item kind.
class TItemConfig : public TUpgradeConfig {
public:
    ~TItemConfig() override;
};

// A room; the surgery room's row is a plain TRoomConfig.
class TRoomConfig : public TUpgradeConfig {
public:
    ~TRoomConfig() override;
    // False when the room number in the name does not convert.
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;

    // From the digits of the name (Room07 gives 7); -1 without a digit.
    int roomNumber = -1;
};

// A patient room.
class TMedvaleRoomConfig : public TRoomConfig {
public:
    // The layouts a patient room is drawn in ("Type").
    enum LayoutType : int {
        kFront = 0,
        kFrontLeft,
        kFrontRight,
        kSkewLeft,
        kSkewRight,
        kSkewLeftPairLeft,
        kSkewLeftPairRight,
        kSkewRightPairLeft,
        kSkewRightPairRight,
    };
    // The layout of a "Type" word (empty is Front); false for any other text.
    static bool ParseLayoutType(const std::string& text, int& out);

    ~TMedvaleRoomConfig() override;
    // False without "Clip" or with an unknown "Type".
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;

    // Stages the room belongs to ("Group", a bit string); -1 = all.
    int groupMask = -1;
    // The paired room's number; -1 = none.
    int pair = -1;
    int layoutType = kFront;
    // Name of the room clip under the level scene's root clip.
    std::string clip;
    // The room's hit area in pixels.
    int width = 0;
    int height = 0;
    // "background": whether the room's click target is a background button;
    // the target keeps the buttons' default when the row does not say.
    bool hasBackground = false;
    bool background = false;
};

// A department: rooms that score together.
class TMedvaleDepartmentConfig : public TBaseConfig {
public:
    ~TMedvaleDepartmentConfig() override;
    // False without a "Rooms" list of numbers.
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;

    // Room numbers in slot order.
    std::vector<int> rooms;
    int points = 0;
};

// An elevator.
class TElevatorConfig : public TUpgradeConfig {
public:
    ~TElevatorConfig() override;
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;
    // Pixels per second, times the bought upgrade's factor.
    float GetLiftSpeed() const { return liftSpeed * GetUpgradeFactor(); }
    float GetDoorSpeed() const { return doorSpeed * GetUpgradeFactor(); }

    float liftSpeed = 280.0f;
    float doorSpeed = 200.0f;
};

// A character kind (the nurse, paramedics, doctors, visitors).
class TCharacterConfig : public TUpgradeConfig {
public:
    ~TCharacterConfig() override;
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;
    // Pixels per second, times the bought upgrade's factor.
    float GetSpeed() const { return speed * GetUpgradeFactor(); }

    float speed = 280.0f;
};

// One request a customer raises.
class TRequestConfig : public TBaseConfig {
public:
    ~TRequestConfig() override;

    // Item-kind id of what is asked for; -1 until resolved.
    int itemId = -1;
    // Seconds before the request is raised.
    float startDelay = 0.0f;
    // Chance (0 to 1) that the request is raised when its turn comes.
    float probability = 1.0f;
};

// Anyone who comes with requests. Abstract: a customer kind says which
// request names it knows.
class TCustomerConfig : public TCharacterConfig {
public:
    ~TCustomerConfig() override;
    // False without "Template" or without at least one known request.
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;
    // The item id of a request name; false for a name the kind does not know.
    virtual bool FindRequestId(const std::string& requestName, int& id) = 0;

    // Library clip the customer is copied from.
    std::string templateName;
    float patience = 30.0f;
    float patiencePenalty = 30.0f;
    int color = 0;
    // In the order written.
    std::vector<TRequestConfig> requests;
};

// A patient kind.
class TMedvalePatientConfig : public TCustomerConfig {
public:
    enum : int { kGenderNone = 0, kGenderMale = 1, kGenderFemale = 2 };

    ~TMedvalePatientConfig() override;
    // False without "ID", or with a "Gender" other than "Male" or "Female".
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;
    // Request names are item kinds.
    bool FindRequestId(const std::string& requestName, int& id) override;

    float splash = 0.0f;
    bool adhd = false;
    int gender = kGenderNone;
    bool allergic = false;
    std::string petTemplate;
    // The patient's kind, compared by the departments.
    std::string id;
};
