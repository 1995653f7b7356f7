#pragma once

// Operating-system services below the framework: clock and counter, sleep,
// threads, locks and atomics, files and folders, environment, locale, message
// box, links and clipboard. Paths and texts are UTF-8 std::string; native
// paths use "/". Window, cursor and GL context services live in
// platform/window and platform/cursor.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Backend.h"

namespace Platform {

// ------------------------------------------------------------------ time

// Millisecond clock (wraps at 2^32). Headless: a fake clock that only moves
// when a test steps it (see Headless below).
uint32_t TimeGetTime();
// The same clock in 64 bits, which does not wrap. Headless: the fake clock,
// which keeps counting past 2^32 when advanced.
uint64_t TimeGetTime64();

// High-resolution counter and its ticks per second. Headless: derived from the
// fake clock (microsecond ticks, frequency 1,000,000).
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

// Sleeps the calling thread for real, in both backends.
void Sleep(uint32_t milliseconds);

// Timer resolution requests; the clocks used here need none.
void TimeBeginPeriod(uint32_t milliseconds);
void TimeEndPeriod(uint32_t milliseconds);

// Whether the clocks above follow the fake clock: the headless backend's
// until a program run asks for the real one (see Headless::UseRealClock).
bool UsesFakeClock();

// Keeps a loop from running more often than a display shows frames: Wait,
// called once per frame, sleeps out what is left of 1/60 s since the end of
// the previous wait. A frame that already took that long (a swap that waited
// for the display, or a slow frame) is not slowed further. On the fake clock
// it returns at once. The clock and the sleep can be replaced (tests).
class FramePacer {
public:
    using Clock = int64_t (*)();           // nanoseconds, monotonic
    using Sleeper = void (*)(int64_t ns);  // sleeps that long
    static constexpr int64_t kFrameNs = 1000000000LL / 60;

    FramePacer() = default;
    FramePacer(Clock clock, Sleeper sleeper) : clock_(clock), sleeper_(sleeper) {}
    void Wait();

private:
    Clock clock_ = nullptr;
    Sleeper sleeper_ = nullptr;
    int64_t frameStart_ = -1;
};

// --------------------------------------------------------------- threads

// Thread priorities as the framework numbers them.
enum ThreadPriority : int {
    kPriorityIdle = -15,
    kPriorityLowest = -2,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityHighest = 2,
};

struct Thread;
using ThreadHandle = Thread*;
using ThreadFunction = void (*)(void* argument);

// Starts a thread running function(argument) with the given priority (one of
// the values above). Null when no thread could be made. The handle must be
// given back with JoinThread or CloseThreadHandle.
ThreadHandle CreateThread(ThreadFunction function, void* argument, int priority);

// Applies a priority to a running thread; lowering always works, raising may
// be refused by the system (then ignored). Returns the priority recorded.
void SetThreadPriority(ThreadHandle thread, int priority);

// The priority last asked for on the thread.
int GetThreadPriority(ThreadHandle thread);

// Waits for the thread to end and frees the handle.
void JoinThread(ThreadHandle thread);

// Frees the handle; the thread runs on to its end.
void CloseThreadHandle(ThreadHandle thread);

// A numeric id of the calling thread.
uint64_t CurrentThreadId();

// For a thread object kept in a static, when the process ends through exit
// called from any point (a library's error handler) while the thread may
// still be joinable, which would end the process with std::terminate as the
// object goes, or keep working while the process's objects go. Called from
// an exit handler registered after the objects the thread uses were made,
// once the thread has been asked to give up its work: waits while it ends
// it (until ended() answers true, at most 2 s) and joins it. One that has
// not ended by then waits for something the exiting thread holds and never
// goes on: it is let go, as it is when exit is called on it.
void JoinOrLetGoAtExit(std::thread& thread, const std::function<bool()>& ended);

// ----------------------------------------------------------------- locks

// Re-entrant lock: the owning thread may enter it again; each Enter needs a
// Leave.
class RecursiveLock {
public:
    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

    // Standard lockable names, so std::lock_guard works.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

// --------------------------------------------------------------- atomics

// Each returns the value the target held before the operation, except
// Increment and Decrement, which return the new value.
int32_t InterlockedExchange(std::atomic<int32_t>& target, int32_t value);
int32_t InterlockedCompareExchange(std::atomic<int32_t>& target, int32_t comparand, int32_t value);
int32_t InterlockedIncrement(std::atomic<int32_t>& target);
int32_t InterlockedDecrement(std::atomic<int32_t>& target);

// ------------------------------------------------------ files and folders

// Full path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();
// Folder of the executable without trailing "/".
std::string GetExecutableFolder();

// Current working folder (empty on failure); SetWorkingFolder answers success.
std::string GetWorkingFolder();
bool SetWorkingFolder(const std::string& folder);

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share (home from the
// password database when $HOME is unset). No trailing "/".
std::string GetUserDataFolder();

// Creates one folder; true when it was made or already is a folder.
bool MakeFolder(const std::string& path);
// Creates the folder and every missing parent; "\" counts as "/". True when
// the whole path is a folder afterwards.
bool MakeFolderTree(const std::string& path);
// Deletes a file (not a folder); true on success.
bool DeleteFile(const std::string& path);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

struct FoundFile {
    std::string name;  // without folder
    bool isFolder = false;
};
// Entries of a folder whose names match a shell-style pattern ("*", "?",
// "[...]"), ignoring letter case, in the order the file system lists them.
// The pattern's folder part ("dir/*.pak") selects the folder; "." and ".."
// are never returned.
std::vector<FoundFile> FindFiles(const std::string& pattern);

// --------------------------------------------------- environment, locale

// The variable's value; nothing when it is unset.
std::optional<std::string> GetEnv(const std::string& name);
bool SetEnv(const std::string& name, const std::string& value);
bool UnsetEnv(const std::string& name);

// Name of the user's default locale as the C library reports it for the
// empty locale name (for example "en_US.UTF-8", or "C"). The process locale
// is left as it was.
std::string GetUserLocaleName();

// Process id.
uint32_t GetProcessId();

// ------------------------------------------------------- close requests

// SIGTERM, SIGINT and SIGHUP become close requests: the message pump posts
// WM_CLOSE to every window once one exists (a request made before any
// window waits for the first), whatever state the windows are in.
void InstallCloseSignalHandlers();
// What the handlers do; safe to call from a signal handler. A message box
// that shows ends, and none shows from then on (ShowMessageBox).
void RequestCloseFromOutside();
// Takes a waiting close request (true once per request).
bool TakeCloseRequest();
// Whether a close request waits, leaving it for TakeCloseRequest.
bool IsCloseRequestPending();

// --------------------------------------------------------- lost display

// Exit code of a run that ended because its display was lost: the X server
// went away, the connection to it was cut, or another program destroyed
// the game's window.
constexpr int kExitDisplayLost = 3;

// What a quit saves, saved when the display is lost (nothing by default).
// The loss is noticed inside a call to the display, which can never be
// used again: the program ends there, on its own thread, with one line on
// standard error, long loads asked to give up (as by a close request), this
// function, and exit with kExitDisplayLost.
void SetDisplayLostSave(void (*save)());

// ------------------------------------------------------- user interaction

enum class MessageBoxIcon { Information, Error };

// How a message box ended.
struct MessageBoxClose {
    // A box showed and its user closed it, just now (its OK, or a key);
    // false when none showed or something else ended it.
    bool byUser = false;
    // Its user closed it with a click of the mouse (on its OK), not with a
    // key; a box whose user closed it counts as clicked when the display
    // cannot tell.
    bool byClick = false;
    // When that click's press was made, on the clock of message times
    // (Message::time); for a key, when the box closed.
    uint32_t pressedAt = 0;
};
// Modal message box with an OK button; caption and text are written to
// standard error as it opens. SDL2: SDL's simple message box, which a close
// request (RequestCloseFromOutside) ends as its OK does; once one came, no
// box shows. The presses, keys and text made on the program's windows while
// it shows are dropped. Headless: recorded, and closed as the test said
// (Headless::CloseMessageBoxesWith).
MessageBoxClose ShowMessageBox(const std::string& caption, const std::string& text,
                               MessageBoxIcon icon = MessageBoxIcon::Information);

// Opens a link with the desktop (xdg-open, run with an argument vector).
// Only targets starting with "http://", "https://" or "mailto:" (any letter
// case) are opened; anything else, or an empty target, is refused with
// false. False too when xdg-open cannot be started (not installed). A
// failure, when given, then says why (a sentence). Headless: the target is
// recorded, not opened.
// An xdg-open that starts and then cannot open the link (no browser, no mail
// program: it ends with another code than 0) fails after OpenUrl returned
// true: its failure, a sentence that says why, is kept for
// TakeEndedLinkFailures, with how long its xdg-open ran (it waits for a
// program it starts, which may run for hours).
bool OpenUrl(const std::string& target, std::string* failure = nullptr);
struct EndedLinkFailure {
    std::string sentence;
    // From the start of the xdg-open to its end (wall time).
    std::chrono::milliseconds ranFor{0};
};
// The failures of the links opened that have ended so since the last call,
// in the order they ended (thread-safe).
std::vector<EndedLinkFailure> TakeEndedLinkFailures();
// The rule OpenUrl applies.
bool IsOpenableUrl(const std::string& target);

// Clipboard text (UTF-8). SDL2: the system clipboard. Headless: in memory.
std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

// ------------------------------------------------------------- text

// UTF-8 <-> wide text (one code point per wchar_t). Bad UTF-8 bytes become
// U+FFFD, and so do wide values that are no code point (lone surrogates,
// values beyond U+10FFFF).
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8Text(const std::wstring& text);

// ----------------------------------------------------- headless controls

namespace Headless {

// Fake clock. Starts at 0.
void SetClock(uint32_t milliseconds);
void AdvanceClock(uint32_t milliseconds);
// A headless program run keeps the real time (the clocks, the timers and
// the frame pacing); tests keep the fake clock.
void UseRealClock(bool real);
// A test that runs the program's entry in its own process keeps the fake
// clock: while held, UseRealClock(true) has no effect.
void HoldFakeClock(bool hold);

struct MessageBoxRecord {
    std::string caption;
    std::string text;
    MessageBoxIcon icon = MessageBoxIcon::Information;
};
std::vector<MessageBoxRecord> TakeMessageBoxes();
// How the boxes shown from now on are closed: by no user (as at first: the
// program goes on as if none had shown), with a key, or with a click whose
// press is made as the box shows (the fake clock's time then).
enum class BoxCloser { Nobody, Key, Click };
void CloseMessageBoxesWith(BoxCloser closer);
std::vector<std::string> TakeOpenedUrls();

}  // namespace Headless

}  // namespace Platform
