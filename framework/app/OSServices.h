#pragma once
// The framework's way to the operating system: clock, screen size,
// clipboard, message boxes, the language of the installed data, the
// environment and the executable's path; beside it, free functions that
// wrap single system calls, and TrackEvent.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/StringUtils.h"

namespace Platform {
struct Window;
}

namespace Lark {

class OSServices {
public:
    virtual ~OSServices() = default;
    virtual void BeginTimerPeriod() = 0;
    virtual void EndTimerPeriod() = 0;
    // Millisecond clock.
    virtual unsigned int GetTime() = 0;
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    virtual std::wstring GetClipboardText() = 0;
    virtual bool SetClipboardText(const std::string& text) = 0;
    virtual void SleepMs(unsigned int milliseconds) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // Takes a text for a debugger's output; there is none here.
    virtual void IgnoreText(const std::string& /*text*/) {}
    virtual void* AllocateBlock(size_t size) = 0;
    // Queries that nothing in this program makes; the answers stay 0.
    virtual int UnusedZeroQueryA() { return 0; }
    // Whether widgets may skip loading their first-show resource groups.
    virtual bool SkipsFirstShowGroups() { return false; }
    virtual std::string GetLanguage() = 0;
    virtual std::vector<std::string> GetLanguages() = 0;
    virtual std::string GetLanguageOverride() = 0;
    virtual void SetLanguageOverride(const std::string& language) = 0;
    virtual std::string GetSystemLocale() = 0;
    virtual bool GetEnvironmentVariable(const std::string& name, std::string& value) = 0;
    virtual unsigned int GetProcessId() = 0;
    virtual std::wstring GetModulePath() = 0;
    virtual int UnusedZeroQueryB() { return 0; }
    // Destroys the callback without calling it.
    virtual void DropCallback(int /*kind*/, std::function<void()> callback) { callback = nullptr; }

    // The last message box over the program's windows that its user closed
    // with a click (on its OK): when that click's press was made, on the
    // clock of input times (InputTimeMs); nothing before the first.
    // ShowMessageBox keeps it. A click there has no place in the program's
    // windows: the widget manager takes a quick press after it, wherever it
    // lands, for the second press of that click's double click.
    std::optional<uint32_t> GetLastBoxClick() const { return lastBoxClick; }
    void SetLastBoxClick(uint32_t time) { lastBoxClick = time; }

private:
    std::optional<uint32_t> lastBoxClick;
};

class WinServices : public OSServices {
public:
    WinServices();
    void BeginTimerPeriod() override;
    void EndTimerPeriod() override;
    unsigned int GetTime() override;
    int GetScreenWidth() override;
    int GetScreenHeight() override;
    std::wstring GetClipboardText() override;
    bool SetClipboardText(const std::string& text) override;
    void SleepMs(unsigned int milliseconds) override;
    void ShowMessage(const std::string& text) override;
    void* AllocateBlock(size_t size) override;
    std::string GetLanguage() override;
    std::vector<std::string> GetLanguages() override;
    std::string GetLanguageOverride() override { return languageOverride; }
    void SetLanguageOverride(const std::string& language) override { languageOverride = language; }
    std::string GetSystemLocale() override;
    bool GetEnvironmentVariable(const std::string& name, std::string& value) override;
    unsigned int GetProcessId() override;
    std::wstring GetModulePath() override;

    void SetWindow(Platform::Window* window) { mainWindow = window; }
    Platform::Window* GetWindow() const { return mainWindow; }

    // Overrides the primary screen size (tests); 0 returns to the system.
    static void SetScreenSize(int width, int height);
    // Forgets the language and locale found so far, which are otherwise
    // looked up once per process (tests).
    static void ResetLanguageCache();

private:
    Platform::Window* mainWindow = nullptr;
    std::string languageOverride;
};

// Free functions.
// The OS services' millisecond clock; the platform's before they exist.
uint32_t NowMs();
// When the player made the input being handled now: the time of the window
// message being dispatched (its message time), on the clock NowMs reads,
// however late the message was fetched or dispatched; outside a dispatch,
// now.
uint32_t InputTimeMs();
void SleepMilliseconds(unsigned int milliseconds);
// Characters written (without terminator); 0 on failure.
size_t GetWorkingDirectoryWide(wchar_t* buffer, size_t length);
size_t GetCurrentDirectoryToBuffer(size_t length, wchar_t* buffer);
bool SetCurrentDirectoryWide(const std::wstring& path);
bool MakeDirectoryWide(const std::wstring& path);
bool DeleteFileWide(const std::wstring& path);
// Message box types (the answer is always 1, OK).
enum : unsigned int { kMessageBoxOk = 0, kMessageBoxIconError = 0x10 };
int ShowMessageBox(Platform::Window* owner, const std::string& text, const std::string& caption,
                   unsigned int type);
int StringCompareNoCase(const std::string& a, const std::string& b);
int WideStringCompareNoCase(const std::wstring& a, const std::wstring& b);
// printf rules; characters written, or a negative value when the buffer is
// too small.
int FormatVarArgs(char* buffer, size_t size, const char* format, va_list args);
// Opens a link (Platform::OpenUrl); one that cannot be opened (refused, or
// no program to open it) is said in the OS services' message box, and so on
// standard error. False then, and for an empty target, which says nothing.
bool ShellOpen(const std::string& target);
// Says each link opened that failed after ShellOpen returned (its xdg-open
// could not open it) as ShellOpen says a failure. On the main thread (the
// application's update calls it).
void TellEndedLinkFailures();
std::string UrlEscape(const std::string& text);
void OpenMailtoLink(const std::string& subject, const std::string& body);
std::wstring GetOsAppDataFolder();
std::wstring GetExecutableName();
std::wstring GetExecutableFolder();
FILE* OpenNativeFileWide(const std::wstring& path, const std::wstring& mode);
FILE* OpenNativeFile(const std::string& path, const std::string& mode);

// Reports a named game event; the parameters are name=value pairs separated
// by semicolons. It is parsed and has no further effect.
void TrackEvent(const std::string& name, const std::string& parameters);

// What TrackEvent saw, for tests.
struct TrackedEvent {
    std::string name;
    std::vector<std::pair<std::string, std::string>> parameters;
    bool parseError = false;
};
void SetTrackEventObserver(std::function<void(const TrackedEvent&)> observer);

// Trace lines of the game (characters, patients). No console shows them;
// an observer set for tests receives each formatted line with its channel.
void DebugConsolePrintf(int channel, const char* format, ...) LARK_PRINTF_FORMAT(2, 3);
void SetDebugConsoleObserver(std::function<void(int channel, const std::string& line)> observer);
void SetWindowIcon(const std::string& icon);

}  // namespace Lark
