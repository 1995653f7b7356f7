#pragma once
// Game descriptions and the process-wide registry in which static
// initialisers register them. The first line of "game.ini" names the one
// that runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lark {
class IApplication;
class Widget;
class PlayerProfile;
}  // namespace Lark

struct TextTableEntry {
    std::string name;
    // 1: load without reporting parse errors; 2: also the language variant
    // name + "_" + code; 4: also from the working folder.
    int flags = 0;
};

// Makes a game mode's screen for the application over a layout file: the
// path the caller asked for, else the mode's own properties path.
using GameModeCreator = std::function<std::shared_ptr<Lark::Widget>(Lark::IApplication*, const std::string& path)>;

struct GameModeEntry {
    int id = 0;
    std::string name;
    std::string propertiesPath;
    int flags = 0;
    GameModeCreator creator;
};

struct TGameDescription {
    std::string title;
    std::string productTitle;
    std::string publisher;
    std::string dataFolder;
    int keyPrefix = 0;
    std::string localisedTextFolder;
    std::vector<TextTableEntry> textTables;
    std::vector<GameModeEntry> gameModes;
    int defaultGameId = 0;
    int maxProfileNameLength = 0;
    bool allowSpacesInProfileNames = false;
    std::function<std::shared_ptr<Lark::PlayerProfile>(Lark::IApplication*, int)> profileCreator;
    bool escapeClosesDialogs = false;
    bool askBeforeQuitting = false;
    const char* iconPath = nullptr;
};

void AddTextTable(TGameDescription* description, const std::string& name, int flags);
void AddGameMode(TGameDescription* description, int id, const std::string& name,
                 const std::string& propertiesPath, int flags,
                 const GameModeCreator& creator);

// Appends a description; duplicates are allowed.
void RegisterGameDescription(TGameDescription* description);
// The first registered description whose title equals the given one
// (byte for byte); null when none.
TGameDescription* FindGameDescription(const std::string& title);
// FindGameDescription, stored (also null) as the current description.
TGameDescription* SelectCurrentGameDescription(const std::string& title);
TGameDescription* GetCurrentGameDescription();
// The registered descriptions in order (tests).
const std::vector<TGameDescription*>& GetGameDescriptions();

// Reads a text file through the file layer and leaves its first line in
// out: a UTF-8 byte-order mark is dropped, the line ends at the first CR or
// LF, and trailing blanks, tabs, CRs and LFs are removed. False (out
// unchanged) when the file is missing or cannot be opened.
bool ReadFirstLineOfFile(std::string& out, const char* path);

// Makes the game's application; empty when no game description is current.
// The game installs its maker from a static initialiser (as it registers
// its description), so the framework links without the game.
using ApplicationFactory = std::shared_ptr<Lark::IApplication> (*)();
void SetApplicationFactory(ApplicationFactory factory);
// The installed maker's application; empty without one.
std::shared_ptr<Lark::IApplication> CreateInstalledApplication();

namespace Lark {
// The program entry: reads "game.ini", selects its game description and runs
// the system. Returns the exit code.
int WinMain(int argc, char** argv);

// The error box of a start whose data files are missing or damaged.
inline constexpr char kCorruptedDataText[] = "Game data files were corrupted. Please reinstall the game.";
inline constexpr char kCorruptedDataCaption[] = "Pelmont";
}  // namespace Lark
