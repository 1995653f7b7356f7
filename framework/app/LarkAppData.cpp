// The application base's settings, command line, text table, data archives,
// resource manifests and resource-group loading.

#include <algorithm>
#include <cstdio>

#include "framework/app/CursorManager.h"
#include "framework/app/GameDescription.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/WinMainLoop.h"
#include "framework/data/FileSystem.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/PropertiesParser.h"
#include "framework/data/StringUtils.h"
#include "framework/widgets/Widget.h"
#include "platform/Platform.h"

namespace Lark {

namespace {

// Carries parsed entries from a PropertiesParser into the application's text table. Each pair goes
// straight to SetString, so entries delivered before a parse error stay in the table.
class TableSink : public IStringSink {
public:
    explicit TableSink(LarkAppBase* app) : app(app) {}
    void SetString(const std::string& id, const std::wstring& text) override { app->SetString(id, text); }

private:
    // Not owned: the application must outlive the sink, which LoadProperties ensures by keeping
    // the sink on its own stack.
    LarkAppBase* app;
};

}  // namespace

// ------------------------------------------------------------ arguments

bool LarkAppBase::ParseArguments(int argc, char** argv) {
    // Starts at 0, so the program path goes through HandleArgument too. Null entries are skipped,
    // and text that HandleArgument does not recognise has no effect.
    for (int i = 0; i < argc; ++i)
        if (argv && argv[i]) HandleArgument(argv[i]);
    return true;
}

void LarkAppBase::HandleArgument(const std::string& argument) {
    if (argument == "-atlas_only")
        atlasOnly = true;
    else if (argument == "-native_only" || argument == "-dds_only")
        nativeOnly = true;
    else if (argument.rfind("-lang=", 0) == 0) {
        // The code becomes part of an archive name: anything but a short
        // code of letters, digits, '-' and '_' could name a file elsewhere.
        const std::string code = argument.substr(6);
        // An empty code passes the check: "-lang=" sets language to an empty text, which
        // MountDataPaks treats as no choice, so it takes back an earlier "-lang=fr".
        if (IsLanguageCode(code))
            language = code;
        else
            std::fprintf(stderr,
                         "The -lang switch takes a language code (up to %zu letters, digits, '-' or "
                         "'_'); this one is ignored.\n",
                         kMaxLanguageCodeLength);
    }
}

// The ranges are compared directly, not through the C library's character tests, so the locale
// cannot let other letters in. "../x" fails at its first dot; an empty code is accepted.
bool IsLanguageCode(const std::string& code) {
    if (code.size() > kMaxLanguageCodeLength) return false;
    for (char c : code) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return false;
    }
    return true;
}

void LarkAppBase::ReadCommandLine() {
    // The raw command line: the program path in quotes, then the arguments
    // separated by blanks (arguments holding a blank in quotes).
    std::string raw;
    System* system = GetSystem();
    // Without a system object or arguments, raw stays empty, no blank is found below, and just the
    // commandLineRead flag is set.
    if (system && system->argv && system->argc > 0) {
        raw.append("\"").append(system->argv[0] ? system->argv[0] : "").append("\"");
        for (int i = 1; i < system->argc; ++i) {
            std::string arg = system->argv[i] ? system->argv[i] : "";
            raw += ' ';
            // The quotes keep an argument with blanks in one piece for SplitCommandLine: the
            // arguments a=1 and b=x y become a=1 "b=x y".
            raw += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
        }
    }
    size_t start = 0;
    if (!raw.empty() && raw[0] == '"') {
        size_t close = raw.find('"', 1);
        if (close == std::string::npos) {
            commandLineRead = true;
            return;
        }
        // The search for the separating blank begins after the closing quote, so blanks inside the
        // program path do not count. A program path alone leaves nothing to split.
        start = close + 1;
    }
    size_t blank = raw.find(' ', start);
    if (blank != std::string::npos) SplitCommandLine(raw.substr(blank + 1));
    commandLineRead = true;
}

// Collects a key, and after '=' a value, one character at a time. For a=1 "b=x y" the first blank
// ends a switch and gives HandleSwitch("a", "1"). The blank between x and y is in quotes and joins
// the value, and the closing quote gives HandleSwitch("b", "x y"). A word without '=' arrives with
// an empty value.
void LarkAppBase::SplitCommandLine(const std::string& text) {
    // A launch word found anywhere in the text ends the work here: no switch of that command line
    // reaches HandleSwitch.
    if (ConsumeCutsceneLaunch(text) || ConsumeSecondLaunchWord(text)) return;
    std::string key;
    std::string value;
    bool inQuotes = false;
    bool inValue = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ended = false;
        if (c == '"') {
            if (inQuotes) ended = true;
            inQuotes = !inQuotes;
        } else if (c == ' ' && !inQuotes) {
            ended = true;
        } else if (c == '=') {
            inValue = true;
        } else if (inValue) {
            value += c;
        } else {
            key += c;
        }
        // The last switch has no blank after it, so the end of the text closes it as well. The
        // test on key keeps repeated blanks, and the blank after a closing quote, from producing
        // empty switches.
        if ((ended || i + 1 == text.size()) && !key.empty()) {
            HandleSwitch(key, value);
            key.clear();
            value.clear();
            inValue = false;
        }
    }
}

void LarkAppBase::HandleSwitch(const std::string& /*key*/, const std::string& /*value*/) {}

bool LarkAppBase::ConsumeCutsceneLaunch(const std::string& text) {
    return text.find("/cutscene") != std::string::npos;
}

bool LarkAppBase::ConsumeSecondLaunchWord(const std::string& text) {
    return text.find("/ss") != std::string::npos;
}

// ------------------------------------------------------------- settings

void LarkAppBase::LoadSettings() {
    std::shared_ptr<ProfileManager> settings = GetProfileManager();
    if (!settings) return;
    // Hand-edited values are brought into range: volumes 0 to 100, muting
    // on or off (a count beyond that would overflow as it goes up and down).
    int value = 0;
    // Stored percents become factors: 53 gives 0.53, 150 is clamped to 100 and gives 1.0, and -5
    // gives 0.
    settings->GetConfigInt("MasterVolume", value, 100);
    masterVolume = static_cast<float>(std::clamp(value, 0, 100)) / 100.0f;
    settings->GetConfigInt("MusicVolume", value, 100);
    musicVolume = static_cast<float>(std::clamp(value, 0, 100)) / 100.0f;
    settings->GetConfigInt("SfxVolume", value, 100);
    sfxVolume = static_cast<float>(std::clamp(value, 0, 100)) / 100.0f;
    settings->GetConfigInt("Muted", value, 0);
    muteCount = std::clamp(value, 0, 1);
    settings->GetConfigInt("CustomCursors", value, 1);
    if (std::shared_ptr<ICursorManager> cursors = GetCursorManager()) cursors->SetCustomCursors(value != 0);
    // Set last, and asked for by MarkRunInProgress, SaveSettings, KeepConfirmedSettings and the
    // fullscreen toggle before they store anything. Otherwise a run that never loaded its settings
    // would write the members' starting values over the stored ones.
    settingsLoaded = true;
}

// Saves at once, so the 1 is stored while the run goes on. SaveSettings sets it back to 0; a run
// that ends without that call leaves the 1 behind.
void LarkAppBase::MarkRunInProgress() {
    std::shared_ptr<ProfileManager> settings = GetProfileManager();
    if (!settings || !settingsLoaded) return;
    settings->SetConfigInt("InProgress", 1);
    settings->SaveGlobalProfile();
}

// Rounded, not truncated: a stored percent read back (53 as 0.53f, a
// little below 0.53) is kept as the same percent, and a slider between two
// percents is kept as the one it shows.
int VolumePercent(float volume) { return static_cast<int>(volume * 100.0f + 0.5f); }

// Hands the values to the profile manager without calling SaveGlobalProfile; that step is left to
// the callers, which also check settingsLoaded first.
void LarkAppBase::PutSettings(ProfileManager& settings) {
    settings.SetConfigInt("MasterVolume", VolumePercent(masterVolume));
    settings.SetConfigInt("MusicVolume", VolumePercent(musicVolume));
    settings.SetConfigInt("SfxVolume", VolumePercent(sfxVolume));
    // Mutes counted in autoMuteCount are taken off, so they are not stored as a lasting mute:
    // counts of 1 and 1 store 0, counts of 2 and 1 store 1.
    settings.SetConfigInt("Muted", muteCount - autoMuteCount > 0 ? 1 : 0);
    std::shared_ptr<ICursorManager> cursors = GetCursorManager();
    settings.SetConfigInt("CustomCursors", cursors && cursors->UsesCustomCursors() ? 1 : 0);
}

void LarkAppBase::SaveSettings() {
    std::shared_ptr<ProfileManager> settings = GetProfileManager();
    if (!settings || !settingsLoaded) return;
    PutSettings(*settings);
    settings->SetConfigInt("InProgress", 0);
    settings->SaveGlobalProfile();
}

// Unlike SaveSettings, leaves InProgress alone, so the mark of a running program stays, and makes
// no SaveGlobalProfile call of its own.
void LarkAppBase::KeepConfirmedSettings() {
    std::shared_ptr<ProfileManager> settings = GetProfileManager();
    if (!settings || !settingsLoaded) return;
    PutSettings(*settings);
    if (WinMainLoop* loop = GetWinMainLoop()) loop->KeepWindowSettings();
}

// Flips the request and returns its new state. The flip happens even when the settings were not
// loaded; just the storing is left out then.
bool LarkAppBase::ToggleFullscreenRequested() {
    fullscreenRequested = !fullscreenRequested;
    std::shared_ptr<ProfileManager> settings = GetProfileManager();
    if (settings && settingsLoaded) {
        if (WinMainLoop* loop = GetWinMainLoop()) loop->KeepWindowSettings();
        settings->SaveGlobalProfile();
    }
    return fullscreenRequested;
}

void LarkAppBase::FailStartUp(const std::string& message, const std::string& caption) {
    // The box returns once it has been closed, so the failure is noted before the wait for the
    // player, and quitting is requested after the message could be read.
    StartUpFailed();
    ShowMessageBox(nullptr, message, caption, kMessageBoxOk | kMessageBoxIconError);
    RequestQuit();
}

void LarkAppBase::ShowMessage(const std::string& text) {
    if (std::shared_ptr<OSServices> os = GetOSServices())
        os->ShowMessage(text);
    else
        ShowMessageBox(nullptr, text, "2D Game Message", kMessageBoxOk);
}

// ----------------------------------------------------------- text table

bool LarkAppBase::GetString(const std::string& key, std::wstring& out) {
    if (key.empty()) return false;
    std::shared_ptr<IMainLoop> loop = GetMainLoop();
    auto it = strings.find(key);
    if (it != strings.end()) {
        if (!it->second.expanded) {
            // Set before the expansion: a text that refers to itself, directly or through another
            // key, then meets the flag on the inner lookup and gets the raw text instead of
            // expanding without end.
            it->second.expanded = true;
            std::wstring platformText;
            if (loop && loop->GetPlatformString(key, platformText)) {
                it->second.text = platformText;
            } else {
                std::wstring expanded = ExpandPropertyVariablesW(it->second.text);
                // The expansion may have looked up other keys; find the
                // entry again before storing.
                strings[key].text = expanded;
            }
        }
        out = strings[key].text;
        return true;
    }
    std::wstring platformText;
    if (loop && loop->GetPlatformString(key, platformText)) {
        out = platformText;
        return true;
    }
    out = ToWideString(key);
    return false;
}

// Drops GetString's result, so an unknown key comes back as its own text and an empty key as an
// empty text.
std::wstring LarkAppBase::GetText(const std::string& key) {
    std::wstring text;
    GetString(key, text);
    return text;
}

std::wstring LarkAppBase::GetStringOrDefault(const std::string& key, const std::string& fallback) {
    std::wstring text;
    if (GetString(key, text)) return text;
    // GetString has put the key into text by now, so the fallback is converted separately. An
    // empty key ends here too.
    return ToWideString(fallback);
}

void LarkAppBase::SetString(const std::string& key, const std::wstring& text) {
    StringEntry& entry = strings[key];
    entry.text = text;
    // A replaced text has to be expanded afresh; with the old flag left standing, GetString would
    // return the new text with its variables unexpanded.
    entry.expanded = false;
}

bool LarkAppBase::LoadProperties(const std::string& path, bool report) {
    // Declared before the parser that holds its address, so it is destroyed after it.
    TableSink sink(this);
    PropertiesParser parser(&sink);
    if (!parser.ParsePropertiesFile(path)) {
        if (report) {
            std::string message = "LarkAppBase::LoadProperties " + parser.GetErrorText();
            (void)message;
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- data

void LarkAppBase::PrepareData() {
    // Comes first so that the mounted data is in place when the property files and the title are
    // read. The result is not needed here, since loose folders take over when no main pack is
    // mounted.
    MountDataPaks();
    LoadPropertyFiles();
    ReadTitle(windowTitle);
    if (resourceManager) {
        resourceManager->SetAtlasImageFolder(GetAtlasTextureFolder());
        resourceManager->SetAtlasFolder(GetAtlasFolder());
    }
}

bool LarkAppBase::MountDataPaks() {
    const std::string word = "Game";
    // Packs are files: a folder or a FIFO of that name is no pack.
    auto mount = [](const std::string& path, bool append) {
        return Platform::FileExists(path) && MountArchive(path.c_str(), nullptr, append) != 0;
    };
    auto mountFront = [&](const std::string& path) { return mount(path, false); };
    // The second place is tried just when the first gives no pack. Mounting to the front matters
    // for what follows: a language pack mounted later in the same way is searched before the main
    // pack.
    bool mounted = mountFront(word + ".pak") || mountFront("../Resources/" + word + ".pak");
    std::shared_ptr<OSServices> os = GetOSServices();
    if (mounted) {
        std::vector<std::string> candidates;
        if (os) candidates = os->GetLanguages();
        // The command line's language goes ahead of the installed ones. With "-lang=fr" and an
        // installed "de", the loop tries Game_fr.pak in both places, then Game_de.pak, and stops
        // at the first that mounts.
        if (!language.empty()) candidates.insert(candidates.begin(), language);
        std::string chosen;
        for (const std::string& code : candidates) {
            std::string name = word + "_" + code + ".pak";
            if (mountFront(name) || mountFront("../Resources/" + name)) {
                chosen = code;
                break;
            }
        }
        // English is the fallback of every language: behind another
        // language's pack, or in its place. Without it the texts would show
        // as their keys, so the start fails as with a damaged main pack.
        const bool front = chosen.empty();
        const std::string english = word + "_en.pak";
        // If "fr" was chosen, front is false and English is appended behind it; if nothing was
        // chosen, English goes to the front; if "en" was chosen, its pack is already mounted and
        // is not mounted again.
        if (chosen != "en" && !mount(english, !front) && !mount("../Resources/" + english, !front)) {
            FailStartUp(kCorruptedDataText, kCorruptedDataCaption);
            // Still true, because the main pack is mounted; the failure is reported through
            // FailStartUp and not through the result.
            return mounted;
        }
        if (front) chosen = "en";
        if (os) os->SetLanguageOverride(chosen);
    } else {
        std::string code = os ? os->GetLanguage() : std::string("en");
        if (!language.empty()) code = language;
        std::string G = GetGamesFolderName();
        std::string D = GetDataFolderName();
        // Loose data folders are appended, so the search follows the mounting order: the nearer
        // prefix before the farther one, and under each the language folder before the common one.
        // Mount results are ignored, so a folder that fails to mount is passed over.
        for (const std::string& prefix : {std::string("../"), std::string("../../../../")}) {
            MountArchive((prefix + G + "/" + D + "/Game_" + code + "/").c_str(), nullptr, true);
            MountArchive((prefix + G + "/" + D + "/Game/").c_str(), nullptr, true);
        }
    }
    return mounted;
}

bool LarkAppBase::LoadResourceManifest(const std::string& path) {
    // After a failed start the remaining manifests are refused silently, so the player does not
    // get a further message box for each.
    if (startUpFailed) return false;
    if (resourceManager && resourceManager->LoadResourceManifest(path)) return true;
    // The program cannot run without its resources: tell the player which
    // file failed and end through the normal shutdown.
    std::string message = "Failed to load resource manifest \"";
    message.append(path).append("\".");
    if (resourceManager) message.append("\n").append(resourceManager->GetLastError());
    FailStartUp(message);
    return false;
}

cResInstance LarkAppBase::AcquireResourceGroup(const std::string& name) {
    if (SharedResourceManager) return SharedResourceManager->AcquireResGroup(name);
    return cResInstance();
}

bool LarkAppBase::LoadResourceGroup(const std::string& name) {
    if (abortLoading.load()) return false;
    // The local copy of the pointer keeps the manager alive until the load is over, even if the
    // shared one is replaced meanwhile.
    std::shared_ptr<ResourceManager> manager = SharedResourceManager;
    if (!manager) return false;
    loadingResources.store(true);
    manager->StartLoadGroup(name);
    while (manager->LoadNextResource()) {
        loadedCount.fetch_add(1);
        // Checked after each resource, so quitting waits for one resource at most and not for the
        // whole group. abortLoading, by contrast, is looked at once, before the group is started.
        if (quit.load()) return false;
        MarkLoadingScreenDirty();
    }
    loadingResources.store(false);
    // A resource that failed has been reported; only its own group says so.
    // Later groups load as usual.
    return !manager->HasError();
}

void LarkAppBase::LoadStartupResources() {
    std::shared_ptr<ResourceManager> manager = SharedResourceManager;
    if (!manager) return;
    std::vector<std::string> groups;
    std::vector<std::string> atlases;
    ListStartupResources(groups, atlases);
    // The atlas descriptions are read before the LoadNow calls below, so they are in place when
    // the groups load.
    for (const std::string& atlas : atlases) manager->LoadAtlasDescriptions(atlas);
    for (const std::string& group : groups) {
        std::shared_ptr<cResInstance> handle = manager->GetResGroup(group);
        // An unknown startup group is skipped and the others still load, whereas
        // HoldResourceGroups stops at the first unknown one.
        if (!handle) continue;
        handle->LoadNow();
        startupGroups.push_back(handle);
    }
    // Both lists are reused; without clearing them, startup names could be held a second time as
    // persistent ones.
    groups.clear();
    atlases.clear();
    ListPersistentResources(groups, atlases);
    HoldResourceGroups(persistentGroups, groups, atlases);
}

// Appends a handle for each group to the caller's list and queues its load. An unknown group ends
// the call with false and nothing is undone: for the groups a, unknown, c, the list keeps a, while
// c and the atlas descriptions are not reached.
bool LarkAppBase::HoldResourceGroups(std::vector<std::shared_ptr<cResInstance>>& list,
                                     const std::vector<std::string>& groups,
                                     const std::vector<std::string>& atlases) {
    std::shared_ptr<ResourceManager> manager = SharedResourceManager;
    if (!manager) return false;
    for (const std::string& group : groups) {
        std::shared_ptr<cResInstance> handle = manager->GetResGroup(group);
        if (!handle) return false;
        list.push_back(handle);
        handle->QueueLoad();
    }
    for (const std::string& atlas : atlases) manager->LoadAtlasDescriptions(atlas);
    return true;
}

}  // namespace Lark
