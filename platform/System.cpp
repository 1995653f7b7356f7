/*
 * Gives the program its process-level services: close requests from signals, environment and
 * locale lookup, message boxes, links, the clipboard, and conversion between UTF-8 and wide
 * strings. Boxes, links and the clipboard split on IsHeadless(): a headless run keeps them in
 * globals under g_recordMutex, where the functions in Headless set them up or take them out, and
 * otherwise the call goes to SDL or to a spawned xdg-open. A close request is a flag that a signal
 * handler sets and the program polls. A link that fails after xdg-open has started is reported
 * later, through a list that TakeEndedLinkFailures empties.
 */
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <locale.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Platform.h"
#include "platform/SdlServices.h"

extern char** environ;

namespace Platform {

namespace {

// Guards the headless state below, down to the clipboard. g_closeRequested stays outside it,
// because a signal handler must not take a mutex.
std::mutex g_recordMutex;
std::vector<Headless::MessageBoxRecord> g_messageBoxes;
// With Nobody, a headless box reports byUser false; CloseMessageBoxesWith picks another answer
// beforehand, as a headless box does not wait.
Headless::BoxCloser g_boxCloser = Headless::BoxCloser::Nobody;
std::vector<std::string> g_openedUrls;
std::string g_headlessClipboard;

// sig_atomic_t and volatile are what the language asks of a variable that a signal handler writes
// and ordinary code reads.
volatile sig_atomic_t g_closeRequested = 0;

// Links that xdg-open started and then could not open: each failure's
// sentence, written by the thread that waited for that xdg-open and taken
// by the program's main thread. Never destroyed: a waiting thread may still
// write here while the process ends.
struct LinkFailures {
    std::mutex mutex;
    std::vector<EndedLinkFailure> failures;
};
LinkFailures& EndedLinkFailures()
{
    static LinkFailures* failures = new LinkFailures;
    return *failures;
}

// Why an xdg-open that ended so did not open its link (a sentence); empty
// when it opened it. Its exit codes are those of its manual.
std::string WhyXdgOpenFailed(int status)
{
    // Codes 3 and 4 get a reason in front of the number, others the number alone: 3 ends in "(no
    // program to open it was found; exit code 3)", 2 in "(exit code 2)".
    std::string why;
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 0) return {};
        if (code == 3) why = "no program to open it was found; ";
        if (code == 4) why = "the program that opens it failed; ";
        why += "exit code " + std::to_string(code);
    } else {
        why = "ended by signal " + std::to_string(WTERMSIG(status));
    }
    return "xdg-open, which opens links on this system, could not open it (" + why + ").";
}

// Runs inside a signal handler, so whatever it reaches must stay async-signal-safe: now a flag
// store and EndShownMessageBox.
extern "C" void OnCloseSignal(int) { RequestCloseFromOutside(); }

}  // namespace

void InstallCloseSignalHandlers()
{
    struct sigaction action {};
    // The braces above leave sa_flags zero. Without SA_RESTART a blocking system call that one of
    // these signals interrupts can fail with EINTR, so waits have to expect it, as the waitpid
    // loop in OpenUrl does.
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void RequestCloseFromOutside()
{
    // Set before the box is ended, so that code resuming after the box already finds the request
    // pending.
    g_closeRequested = 1;
    // A message box would keep the program waiting: it ends as its button
    // ends it.
    Sdl::EndShownMessageBox();
}

bool IsCloseRequestPending() { return g_closeRequested != 0; }

// Requests made before one call merge into one. Taking it clears just this flag: the message boxes
// that EndShownMessageBox has stopped stay stopped.
bool TakeCloseRequest()
{
    if (g_closeRequested == 0) {
        return false;
    }
    g_closeRequested = 0;
    return true;
}

// Tells an unset variable (nullopt) from one set to nothing (an empty string). The value is copied
// because a later setenv or unsetenv may invalidate the pointer from getenv.
std::optional<std::string> GetEnv(const std::string& name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string(v);
}

bool SetEnv(const std::string& name, const std::string& value)
{
    return !name.empty() && ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnv(const std::string& name) { return !name.empty() && ::unsetenv(name.c_str()) == 0; }

std::string GetUserLocaleName()
{
    // The user's locale as the environment names it for character classes,
    // resolved the way the C library does (LC_ALL, then LC_CTYPE, then LANG),
    // without switching the process locale to find out.
    std::string name = "C";
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset: LC_ALL="" with LANG=de_DE.UTF-8 gives
        // the latter when LC_CTYPE is unset.
        if (value != nullptr && value[0] != '\0') {
            name = value;
            break;
        }
    }
    // Built just to learn whether the C library can load a locale of that name; a locale that is
    // not installed gives a null handle, and the caller gets "C".
    locale_t probe = ::newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(0));
    if (probe == locale_t(0)) {
        return "C";
    }
    ::freelocale(probe);
    return name;
}

uint32_t GetProcessId() { return static_cast<uint32_t>(::getpid()); }

MessageBoxClose ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon)
{
    // Said on standard error too, before the box waits for its answer.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // Leaves before the lock is taken, so that a real box waiting for its user does not hold up
    // other users of the headless records.
    if (!IsHeadless()) return Sdl::ShowMessageBox(caption, text, icon == MessageBoxIcon::Error);
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_messageBoxes.push_back({caption, text, icon});
    MessageBoxClose closed;
    closed.byUser = g_boxCloser != Headless::BoxCloser::Nobody;
    closed.byClick = g_boxCloser == Headless::BoxCloser::Click;
    // Read from the same clock as the program's other times, so under the fake clock the press
    // falls at the current fake time. Without a user's close the field keeps its default.
    if (closed.byUser) closed.pressedAt = TimeGetTime();
    return closed;
}

bool IsOpenableUrl(const std::string& target)
{
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (target.size() > n && ::strncasecmp(target.c_str(), scheme, n) == 0) {
            return true;
        }
    }
    return false;
}

// True means that xdg-open was started (or the link recorded), not that the link opened. The
// failure text is written just when false is returned, and may be null.
bool OpenUrl(const std::string& target, std::string* failure)
{
    if (!IsOpenableUrl(target)) {
        if (failure != nullptr) *failure = "only http://, https:// and mailto: links are opened.";
        return false;
    }
    if (IsHeadless()) {
        std::lock_guard<std::mutex> lock(g_recordMutex);
        g_openedUrls.push_back(target);
        return true;
    }
    // No shell: the target is one argument of xdg-open.
    std::string program = "xdg-open";
    std::string argument = target;
    // The argument array takes writable char pointers and ends with a null, hence the local string
    // copies.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, so strerror gets that value.
    if (const int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); error != 0) {
        if (failure != nullptr) {
            *failure = "xdg-open, which opens links on this system, could not be started (";
            failure->append(std::strerror(error)).append(").");
        }
        return false;
    }
    // Its end is waited for (and told, when it could not open the link) on
    // a thread of its own: a browser that it starts may run for hours.
    const auto started = std::chrono::steady_clock::now();
    // Captures by value, since OpenUrl returns long before the thread ends. The waitpid also reaps
    // the child, which would otherwise stay a zombie.
    std::thread([pid, started] {
        int status = 0;
        pid_t ended = 0;
        do {
            ended = ::waitpid(pid, &status, 0);
        } while (ended < 0 && errno == EINTR);
        // If waitpid itself failed, the status says nothing about the link, and no failure is
        // reported.
        std::string why = ended == pid ? WhyXdgOpenFailed(status) : std::string();
        if (why.empty()) return;
        const auto ranFor =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        LinkFailures& failures = EndedLinkFailures();
        std::lock_guard<std::mutex> lock(failures.mutex);
        failures.failures.push_back({std::move(why), ranFor});
    }).detach();
    return true;
}

std::vector<EndedLinkFailure> TakeEndedLinkFailures()
{
    LinkFailures& failures = EndedLinkFailures();
    std::lock_guard<std::mutex> lock(failures.mutex);
    std::vector<EndedLinkFailure> taken;
    // The swap empties the shared list under its lock, so each failure is handed out once.
    taken.swap(failures.failures);
    return taken;
}

std::string GetClipboardText()
{
    if (!IsHeadless()) {
        return Sdl::GetClipboardText();
    }
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return g_headlessClipboard;
}

bool SetClipboardText(const std::string& text)
{
    if (!IsHeadless()) {
        return Sdl::SetClipboardText(text);
    }
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_headlessClipboard = text;
    return true;
}

// Decodes one code point into one wchar_t. Bytes E2 82 AC give 0x2, then 0x82, then 0x20AC, the
// euro sign. Malformed input does not fail the call; U+FFFD stands in for each byte that cannot be
// decoded.
std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        // The smallest value that needs this length. It refuses overlong forms: C0 80 decodes to
        // 0, below 0x80, and becomes two U+FFFD.
        uint32_t min = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
            min = 0x10000;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is not read past it.
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(L'\xFFFD');
            // Skips one byte, not len, so that a good character after a broken lead byte survives:
            // C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

// Takes each wchar_t as a whole code point. Surrogate pairs are not joined; both halves become
// U+FFFD.
std::string WideToUtf8Text(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t cp = static_cast<uint32_t>(wc);
        // Values that are no code point (lone surrogates, beyond U+10FFFF)
        // would make invalid UTF-8.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // The lead byte carries the top three bits and each further byte six: U+1F600 becomes
            // F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace Headless {

void CloseMessageBoxesWith(BoxCloser closer)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_boxCloser = closer;
}

std::vector<MessageBoxRecord> TakeMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    std::vector<MessageBoxRecord> out;
    out.swap(g_messageBoxes);
    return out;
}

std::vector<std::string> TakeOpenedUrls()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    std::vector<std::string> out;
    out.swap(g_openedUrls);
    return out;
}

}  // namespace Headless

}  // namespace Platform
