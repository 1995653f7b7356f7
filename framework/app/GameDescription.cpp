/*
 * Holds the registered game descriptions, the current one and the maker of the application, and
 * starts the program from them. Registration has to happen before WinMain, which takes a title
 * from the first line of "game.ini", looks it up, makes the match current and passes its key
 * prefix to RunSystem. A file that cannot be read or a title that is not registered ends the start
 * with an error box and exit code 1.
 */
#include "framework/app/GameDescription.h"
#include "platform/Backend.h"
#include "platform/Platform.h"

#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"

namespace {

std::vector<TGameDescription*>& Registry() {
    // Built at the first call, so a static initialiser in another source file can register
    // whatever order the files are initialised in.
    static std::vector<TGameDescription*> registry;
    return registry;
}

TGameDescription* g_current = nullptr;
ApplicationFactory g_applicationFactory = nullptr;

}  // namespace

void AddTextTable(TGameDescription* description, const std::string& name, int flags) {
    if (description) description->textTables.push_back(TextTableEntry{name, flags});
}

void AddGameMode(TGameDescription* description, int id, const std::string& name,
                 const std::string& propertiesPath, int flags,
                 const GameModeCreator& creator) {
    if (description)
        description->gameModes.push_back(GameModeEntry{id, name, propertiesPath, flags, creator});
}

// The registry keeps the bare pointer and does not delete it, so the description has to outlive
// the registry's use.
void RegisterGameDescription(TGameDescription* description) { Registry().push_back(description); }

TGameDescription* FindGameDescription(const std::string& title) {
    for (TGameDescription* description : Registry())
        if (description && description->title == title) return description;
    return nullptr;
}

TGameDescription* SelectCurrentGameDescription(const std::string& title) {
    g_current = FindGameDescription(title);
    return g_current;
}

TGameDescription* GetCurrentGameDescription() { return g_current; }

const std::vector<TGameDescription*>& GetGameDescriptions() { return Registry(); }

void SetApplicationFactory(ApplicationFactory factory) { g_applicationFactory = factory; }

std::shared_ptr<Lark::IApplication> CreateInstalledApplication() {
    return g_applicationFactory ? g_applicationFactory() : nullptr;
}

bool ReadFirstLineOfFile(std::string& out, const char* path) {
    if (!FsExists(path)) return false;
    FsHandle file = FsOpen(path, "rb");
    if (!file) return false;
    std::string text;
    // The position after a seek to the end is the length. If the seek fails or the file is empty,
    // the text stays empty and the function still returns true.
    if (FsSeek(file, 0, 2)) {
        std::int64_t length = FsTell(file);
        FsSeek(file, 0, 0);
        if (length > 0) {
            text.resize(static_cast<size_t>(length));
            std::int64_t got = FsRead(text.data(), 1, text.size(), file);
            text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
    }
    // The casts matter where char is signed: the byte 0xEF would then compare as -17 and the mark
    // would stay in the title.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    // "Abc " followed by CR and LF is cut at the CR, then loses its blank and gives "Abc"; a line
    // of blanks gives an empty string.
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    size_t last = text.find_last_not_of(" \t\r\n");
    text.resize(last == std::string::npos ? 0 : last + 1);
    out = text;
    FsClose(file);
    return true;
}

namespace Lark {

static int ShowCorruptedDataBox() {
    ShowMessageBox(nullptr, kCorruptedDataText, kCorruptedDataCaption, kMessageBoxOk | kMessageBoxIconError);
    return 1;
}

int WinMain(int argc, char** argv) {
    // Headless or SDL2 services, from "-platform=" or LARK_PLATFORM.
    Platform::SelectBackendFromStartup(argc, argv);
    // A run of the program keeps the real time even without a display; the
    // fake clock is for tests.
    Platform::Headless::UseRealClock(true);
    // Has to come before the read of "game.ini", which goes through the file layer.
    InitFileSystem(argc > 0 ? argv[0] : nullptr);
    std::string title;
    if (!ReadFirstLineOfFile(title, "game.ini")) return ShowCorruptedDataBox();
    TGameDescription* description = FindGameDescription(title);
    if (!description) return ShowCorruptedDataBox();
    SelectCurrentGameDescription(title);
    return RunSystem(argc, argv, description->keyPrefix);
}

}  // namespace Lark
