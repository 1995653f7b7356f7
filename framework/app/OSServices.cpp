/*
 * Gives the framework its access to the operating system by passing calls on to the platform
 * layer, converting between the program's wide texts and the platform's UTF-8 on the way. The
 * screen size override, the language and locale caches and the two observers are process-wide and
 * shared by every WinServices object; they are not locked. Several free functions use the
 * installed services object and fall back to the platform when there is none. Links that fail at
 * once are told by ShellOpen, later failures by TellEndedLinkFailures, which has to be called
 * repeatedly to notice them.
 */
#include "framework/app/OSServices.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>

#include "framework/app/IApplication.h"
#include "framework/app/System.h"
#include "framework/data/Params.h"
#include "framework/data/StringUtils.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace Lark {

namespace {

// Zero or less means no override; width and height are tested separately, so one can be overridden
// without the other.
int g_screenWidth = 0;
int g_screenHeight = 0;

// A static inside a function is built on first use, so it is ready even for a caller that runs
// during static initialisation.
std::string& CachedLanguage() {
    static std::string language;
    return language;
}
bool g_languageCached = false;

std::string& CachedLocale() {
    static std::string locale;
    return locale;
}
// Kept apart from the text because an empty locale is a result too, and is not to be looked up
// again.
bool g_localeCached = false;

std::function<void(const TrackedEvent&)>& TrackObserver() {
    static std::function<void(const TrackedEvent&)> observer;
    return observer;
}

std::function<void(int, const std::string&)>& ConsoleObserver() {
    static std::function<void(int, const std::string&)> observer;
    return observer;
}

std::string ToUtf8(const std::wstring& text) { return Platform::WideToUtf8Text(text); }
std::wstring FromUtf8(const std::string& text) { return Platform::Utf8ToWide(text); }

}  // namespace

WinServices::WinServices() = default;

// Each call needs a matching EndTimerPeriod, which passes the same 1 millisecond.
void WinServices::BeginTimerPeriod() { Platform::TimeBeginPeriod(1); }
void WinServices::EndTimerPeriod() { Platform::TimeEndPeriod(1); }
unsigned int WinServices::GetTime() { return Platform::TimeGetTime(); }

void WinServices::SetScreenSize(int width, int height) {
    g_screenWidth = width;
    g_screenHeight = height;
}

void WinServices::ResetLanguageCache() {
    // Clearing the flags is enough: the next lookup overwrites the old texts before they are
    // returned.
    g_languageCached = false;
    g_localeCached = false;
}

int WinServices::GetScreenWidth() {
    if (g_screenWidth > 0) return g_screenWidth;
    int w = 0, h = 0;
    // Asked anew on each call, so a changed screen size is seen. Without an override nothing is
    // remembered.
    Platform::GetScreenSize(w, h);
    return w;
}

int WinServices::GetScreenHeight() {
    if (g_screenHeight > 0) return g_screenHeight;
    int w = 0, h = 0;
    Platform::GetScreenSize(w, h);
    return h;
}

std::wstring WinServices::GetClipboardText() { return FromUtf8(Platform::GetClipboardText()); }

bool WinServices::SetClipboardText(const std::string& text) {
    // Narrow texts of the program are bytes of the ANSI code page, taken
    // here as Latin-1; the clipboard holds UTF-8.
    std::wstring wide;
    // The byte 0xE9, for example, becomes the character U+00E9 and reaches the clipboard as the
    // two bytes C3 A9.
    WidenString(wide, text);
    return Platform::SetClipboardText(ToUtf8(wide));
}

void WinServices::SleepMs(unsigned int milliseconds) { Platform::Sleep(milliseconds); }

void WinServices::ShowMessage(const std::string& text) {
    ShowMessageBox(mainWindow, text, "2D Game Message", kMessageBoxOk);
}

void* WinServices::AllocateBlock(size_t size) {
    // Not in the middle of a screen's resource release.
    for (std::shared_ptr<IApplication> app = GetApplication(); app && app->IsReleasingResources();)
        Platform::Sleep(50);
    // malloc(0) may return null, so one byte is asked for instead; a null result then means that
    // memory ran out. The block is released with free.
    return std::malloc(size == 0 ? 1 : size);
}

// Takes the language from the first pack in the working folder whose code is not English, and "en"
// if there is none. For "Game_fr.pak" the underscore is at 4 and the dot at 7, so two characters
// from position 5 give "fr". The answer is kept, so the working folder at the first call decides.
std::string WinServices::GetLanguage() {
    if (!g_languageCached) {
        g_languageCached = true;
        std::string result = "en";
        for (const Platform::FoundFile& file : Platform::FindFiles("./Game_*.pak")) {
            if (file.isFolder) continue;
            const std::string& name = file.name;
            size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            size_t underscore = name.rfind('_', dot);
            if (underscore == std::string::npos) continue;
            std::string code = name.substr(underscore + 1, dot - underscore - 1);
            // An English pack may stand beside another language's, so it does not end the search;
            // finding nothing else leads to "en" anyway.
            if (code == "en" || code == "eng") continue;
            result = code;
            break;
        }
        CachedLanguage() = result;
    }
    return CachedLanguage();
}

std::vector<std::string> WinServices::GetLanguages() { return {GetLanguage()}; }

std::string WinServices::GetSystemLocale() {
    if (!g_localeCached) {
        g_localeCached = true;
        CachedLocale() = Platform::GetUserLocaleName();
    }
    return CachedLocale();
}

// A variable that is set but empty counts as not set: value is cleared and the result is false, so
// callers need no separate test for an empty text.
bool WinServices::GetEnvironmentVariable(const std::string& name, std::string& value) {
    std::optional<std::string> found = Platform::GetEnv(name);
    if (!found || found->empty()) {
        value.clear();
        return false;
    }
    value = *found;
    return true;
}

unsigned int WinServices::GetProcessId() { return Platform::GetProcessId(); }

std::wstring WinServices::GetModulePath() {
    std::wstring path = FromUtf8(Platform::GetExecutablePath());
    // A longer path is cut without notice to its first 1023 characters.
    if (path.size() > 1023) path.resize(1023);
    return path;
}

// ------------------------------------------------------------ free functions

uint32_t NowMs() {
    std::shared_ptr<OSServices> os = GetOSServices();
    return os ? os->GetTime() : Platform::TimeGetTime();
}

uint32_t InputTimeMs() { return Platform::GetMessageTime(); }

void SleepMilliseconds(unsigned int milliseconds) { Platform::Sleep(milliseconds); }

// Copies the whole text with its terminator or nothing at all: four characters need a length of at
// least 5. On failure the buffer is left as it was. An empty text also gives 0, but does write the
// terminator.
static size_t CopyToBuffer(const std::wstring& text, wchar_t* buffer, size_t length) {
    if (buffer == nullptr || length == 0 || text.size() + 1 > length) return 0;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return text.size();
}

size_t GetWorkingDirectoryWide(wchar_t* buffer, size_t length) {
    return CopyToBuffer(FromUtf8(Platform::GetWorkingFolder()), buffer, length);
}

// Takes its arguments in the order of the Windows call GetCurrentDirectory, the reverse of
// GetWorkingDirectoryWide.
size_t GetCurrentDirectoryToBuffer(size_t length, wchar_t* buffer) {
    return GetWorkingDirectoryWide(buffer, length);
}

bool SetCurrentDirectoryWide(const std::wstring& path) {
    return Platform::SetWorkingFolder(ToUtf8(path));
}

bool MakeDirectoryWide(const std::wstring& path) { return Platform::MakeFolder(ToUtf8(path)); }

bool DeleteFileWide(const std::wstring& path) { return Platform::DeleteFile(ToUtf8(path)); }

int ShowMessageBox(Platform::Window* /*owner*/, const std::string& text, const std::string& caption,
                   unsigned int type) {
    // The error bit is the one part of type that matters; without it the box shows the information
    // icon.
    const bool error = (type & kMessageBoxIconError) != 0;
    const Platform::MessageBoxClose closed = Platform::ShowMessageBox(
        caption, text, error ? Platform::MessageBoxIcon::Error : Platform::MessageBoxIcon::Information);
    // A key that closed it has no second press.
    if (closed.byUser && closed.byClick)
        if (std::shared_ptr<OSServices> os = GetOSServices()) os->SetLastBoxClick(closed.pressedAt);
    return 1;
}

// Compares byte by byte in lower case and returns -1, 0 or 1. "abc" against "ABD" gives -1 at the
// third byte; if one text begins the other, the shorter comes first, so "ab" against "ABC" gives
// -1 too.
int StringCompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // tolower is defined for unsigned char values and EOF, so a negative char must be
        // converted first.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int WideStringCompareNoCase(const std::wstring& a, const std::wstring& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wint_t ca = std::towlower(static_cast<wint_t>(a[i]));
        wint_t cb = std::towlower(static_cast<wint_t>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int FormatVarArgs(char* buffer, size_t size, const char* format, va_list args) {
    if (buffer == nullptr || format == nullptr) return -1;
    va_list copy;
    va_copy(copy, args);
    // Works on a copy, so the caller's argument list is still usable afterwards.
    int written = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    // vsnprintf returns the length the full text needs, without the terminator. With a size of
    // 1024, 1023 fits and 1024 does not. The buffer then holds the cut text, which
    // DebugConsolePrintf uses.
    if (written < 0 || static_cast<size_t>(written) >= size) return -1;
    return written;
}

namespace {

// How long after its click a link's failure is still about it: xdg-open
// finds no program for the link, or the program refuses it, within
// moments. An xdg-open that ends with an error later has waited for a
// program it started (a browser that ran for hours, and the player is
// elsewhere): its failure is not the player's to answer.
constexpr std::chrono::seconds kLinkFailureAboutTheClick{5};

std::string LinkFailureText(const std::string& failure) { return "The link could not be opened: " + failure; }

// The player is told in the message box, standard error with it.
void TellLinkFailure(const std::string& failure) {
    const std::string text = LinkFailureText(failure);
    if (std::shared_ptr<OSServices> os = GetOSServices())
        os->ShowMessage(text);
    else
        ShowMessageBox(nullptr, text, "2D Game Message", kMessageBoxOk);
}

}  // namespace

// True means that no failure is known yet; the program that opens the link may still fail later,
// which TellEndedLinkFailures picks up.
bool ShellOpen(const std::string& target) {
    std::string failure;
    if (Platform::OpenUrl(target, &failure)) return true;
    // No link at all (an empty address) is nothing to tell.
    if (target.empty()) return false;
    TellLinkFailure(failure);
    return false;
}

void TellEndedLinkFailures() {
    for (const Platform::EndedLinkFailure& failure : Platform::TakeEndedLinkFailures()) {
        // A failure after exactly five seconds still gets the box; a later one goes to standard
        // error alone and does not interrupt the player.
        if (failure.ranFor <= kLinkFailureAboutTheClick) {
            TellLinkFailure(failure.sentence);
        } else {
            std::fprintf(stderr, "%s\n", LinkFailureText(failure.sentence).c_str());
            std::fflush(stderr);
        }
    }
}

std::string UrlEscape(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Goes by bytes, so a UTF-8 character of two bytes becomes two escapes. The unsigned type
    // keeps isalnum defined and the table index between 0 and 15. A blank, 0x20, splits into 2 and
    // 0 and gives %20. '%' is escaped as well, so escaping a text twice changes it twice.
    for (unsigned char c : text) {
        bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/' ||
                     c == ':' || c == '@' || c == '!' || c == '$' || c == '\'' || c == '(' ||
                     c == ')' || c == '*' || c == ',' || c == ';' || c == '=' || c == '&' ||
                     c == '+';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void OpenMailtoLink(const std::string& subject, const std::string& body) {
    // Variables are expanded before escaping, because escaping could alter their marks and because
    // the inserted text needs escaping too. The link names no recipient.
    std::string link = "mailto:?subject=" + UrlEscape(ExpandPropertyVariables(subject)) +
                       "&body=" + UrlEscape(ExpandPropertyVariables(body));
    ShellOpen(link);
}

std::wstring GetOsAppDataFolder() {
    return RemoveTrailingSlashW(FromUtf8(Platform::GetUserDataFolder()));
}

std::wstring GetExecutableName() {
    return GetFileNameW(FromUtf8(Platform::GetExecutablePath()), true);
}

std::wstring GetExecutableFolder() { return FromUtf8(Platform::GetExecutableFolder()); }

FILE* OpenNativeFileWide(const std::wstring& path, const std::wstring& mode) {
    // Returns null without trying to open anything; a failed fopen gives null as well. An opened
    // file is the caller's to close.
    if (path.empty() || mode.empty()) return nullptr;
    std::wstring full = GetFullPathW(path);
    return std::fopen(ToUtf8(full).c_str(), ToUtf8(mode).c_str());
}

FILE* OpenNativeFile(const std::string& path, const std::string& mode) {
    // Native paths are UTF-8 here.
    return OpenNativeFileWide(FromUtf8(path), FromUtf8(mode));
}

void TrackEvent(const std::string& name, const std::string& parameters) {
    TrackedEvent event;
    event.name = name;
    ParameterList list;
    std::string error;
    // A text that cannot be parsed does not drop the event: the observer still gets it, with
    // parseError set and whatever pairs the list holds.
    event.parseError = !ParseParameterString(list, parameters, &error);
    event.parameters = std::move(list);
    // The event lives on this function's stack, so an observer that wants to keep it must copy it.
    if (TrackObserver()) TrackObserver()(event);
}

// An empty function removes the observer; TrackEvent tests for that before calling.
void SetTrackEventObserver(std::function<void(const TrackedEvent&)> observer) {
    TrackObserver() = std::move(observer);
}

void DebugConsolePrintf(int channel, const char* format, ...) {
    // No debug console exists in this program; only an observer sees the
    // line.
    if (!ConsoleObserver() || !format) return;
    // Starts as zeros, so it holds a terminated text even if the formatting fails before writing
    // anything.
    char buffer[1024] = {};
    va_list args;
    va_start(args, format);
    int written = FormatVarArgs(buffer, sizeof(buffer), format, args);
    va_end(args);
    // A line too long for the buffer is cut.
    if (written < 0) buffer[sizeof(buffer) - 1] = '\0';
    ConsoleObserver()(channel, buffer);
}

void SetDebugConsoleObserver(std::function<void(int channel, const std::string& line)> observer) {
    ConsoleObserver() = std::move(observer);
}

void SetWindowIcon(const std::string& /*icon*/) {}

}  // namespace Lark
