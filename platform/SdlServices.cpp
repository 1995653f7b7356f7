#include "platform/SdlServices.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/window/XDisplay.h"

namespace Platform::Sdl {

namespace {

std::mutex g_startLock;

// A message box is shown by processes that SDL starts for it: a copy of
// this one (forked, with this one's memory and signal handlers) or a
// program it runs, while this one waits. Each such process is made to end
// with the program and as one: what follows is shared with them.
struct BoxProcesses {
    // The process group of the process that shows the box now, 0 while
    // none is known.
    std::atomic<pid_t> group{0};
    // A close request came: the program is ending, and such a process ends
    // at once. Never cleared, so that no request is lost to a box that
    // begins as it comes.
    std::atomic<int> ending{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written in signal handlers and across processes");

std::atomic<BoxProcesses*> g_boxes{nullptr};
// A close request came (before any box was prepared too): no box shows from
// then on. Set in signal handlers, on whichever thread takes the signal.
std::atomic<int> g_closeAsked{0};
void (*g_boxBeginHook)() = nullptr;
void (*g_boxEndHook)() = nullptr;
// While a box shows (read by the processes started meanwhile).
volatile sig_atomic_t g_showingBox = 0;
pid_t g_boxOwner = 0;

// In each process forked while a box shows, before SDL's own code runs in
// it: none of the program's handlers (a close signal ends it, a broken
// connection ends it quietly, nothing is saved: only the program saves),
// no life beyond the program's (it is killed when the program dies, even
// by SIGKILL), and a process group of its own, which a close request to the
// program kills. Async-signal-safe only.
extern "C" void OnForkWhileShowingBox()
{
    BoxProcesses* boxes = g_boxes.load();
    if (g_showingBox == 0 || boxes == nullptr) return;
    XDisplay::BecomeMessageBoxCopy();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool handled = (current.sa_flags & SA_SIGINFO) != 0 ||
                             (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (handled) ::sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != g_boxOwner) std::_Exit(1);
    ::setpgid(0, 0);
    boxes->group.store(::getpid());
    // After the group is known: a close request either sees the group or
    // is seen here.
    if (boxes->ending.load() != 0) std::_Exit(1);
}

// The presses, keys and text that the display's queue holds, made on the
// game's window while a box showed: they were meant for the box, or for a
// game that was waiting. Releases and moves stay, so that a button held
// before the box is let go as it was.
struct MadeWhileShown {
    // When the box showed, on SDL's clock of fetching.
    Uint32 shownAt = 0;
    // When the release that closed it was made, on the server's clock,
    // when the display told.
    bool closeKnown = false;
    uint32_t closedAt = 0;
    // The server's input just before, which the next SDL event comes from.
    XDisplay::ServerInput server;
    // The last key down went: the text it types goes with it.
    bool keyDropped = false;

    bool Drops(const SDL_Event& event)
    {
        if (event.type == SDL_SYSWMEVENT) {
            server = XDisplay::InputOf(event);
            return false;
        }
        const XDisplay::ServerInput from = std::exchange(server, XDisplay::ServerInput{});
        switch (event.type) {
            case SDL_KEYDOWN:
                keyDropped = MadeWhileShowing(event, from);
                return keyDropped;
            case SDL_TEXTINPUT:
            case SDL_TEXTEDITING: return keyDropped;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEWHEEL: return MadeWhileShowing(event, from);
            default: return false;
        }
    }
    // By the server's time when it is known (input made after the box
    // closed, as the second click of a double click on its OK, is the
    // game's); else by the time SDL fetched it.
    bool MadeWhileShowing(const SDL_Event& event, const XDisplay::ServerInput& from) const
    {
        if (closeKnown && from.sdlType == event.type) return static_cast<int32_t>(from.serverTime - closedAt) < 0;
        return SDL_TICKS_PASSED(event.common.timestamp, shownAt);
    }
};

int DropMadeWhileShown(void* made, SDL_Event* event)
{
    return static_cast<MadeWhileShown*>(made)->Drops(*event) ? 0 : 1;
}

void DropInputMadeWhileShown(MadeWhileShown made)
{
    // What the display sent meanwhile is fetched first.
    SDL_PumpEvents();
    SDL_FilterEvents(DropMadeWhileShown, &made);
}

BoxProcesses* PrepareBoxProcesses()
{
    if (BoxProcesses* boxes = g_boxes.load()) return boxes;
    void* shared = ::mmap(nullptr, sizeof(BoxProcesses), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return nullptr;
    if (::pthread_atfork(nullptr, nullptr, OnForkWhileShowingBox) != 0) {
        ::munmap(shared, sizeof(BoxProcesses));
        return nullptr;
    }
    BoxProcesses* boxes = new (shared) BoxProcesses;
    g_boxes.store(boxes);
    return boxes;
}

}  // namespace

void EndShownMessageBox()
{
    g_closeAsked.store(1);
    BoxProcesses* boxes = g_boxes.load();
    if (boxes == nullptr) return;
    boxes->ending.store(1);
    const pid_t group = boxes->group.load();
    if (group > 0) ::kill(-group, SIGKILL);
}

std::unique_lock<std::mutex> HoldStartLock() { return std::unique_lock<std::mutex>(g_startLock); }

bool IsInvisibleVideoDriver(const char* name)
{
    return name != nullptr && (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0);
}

bool StartVideo()
{
    // The counts change only on this thread: a running video subsystem is
    // seen without waiting for the lock.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    std::lock_guard<std::mutex> guard(g_startLock);
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A press that comes just after the window got the focus reaches it,
    // as the window messages of this layer have it (a click that activates
    // a window comes as its press). SDL would drop a press that it reads
    // within 10 ms of reading the focus, judged by when it read them: a busy
    // program reads the focus given back after a message box and a click
    // made long after it at once, and the click was lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    XDisplay::InstallHandlers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    if (IsInvisibleVideoDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The display's own events reach the window layer too: the
    // destruction of a window by another program is one of them.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool StartAudio(const std::string& driver)
{
    std::lock_guard<std::mutex> guard(g_startLock);
    // Above SDL_AUDIODRIVER, which would otherwise win: the drivers it
    // names are tried one at a time.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void StopAudio()
{
    std::lock_guard<std::mutex> guard(g_startLock);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

MessageBoxClose ShowMessageBox(const std::string& caption, const std::string& text, bool error)
{
    MessageBoxClose closed;
    // Only on a display the program would use: a box on one it refused
    // (its driver shows nothing) could wait for ever for an answer.
    if (!StartVideo()) {
        return closed;
    }
    BoxProcesses* boxes = PrepareBoxProcesses();
    if (boxes == nullptr) return closed;
    boxes->group.store(0);
    // Once a close was asked the program is ending: a box would keep it
    // waiting for an answer (its text has gone to standard error). A request
    // that comes after this look finds the box prepared and ends it.
    if (g_closeAsked.load() != 0) return closed;
    if (g_boxBeginHook != nullptr) g_boxBeginHook();
    // Before the box's process is made: it is a copy of this one.
    XDisplay::BoxCloseWatch watch;
    g_boxOwner = ::getpid();
    g_showingBox = 1;
    const Uint32 shownAt = SDL_GetTicks();
    const Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    closed.byUser = SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0;
    g_showingBox = 0;
    boxes->group.store(0);
    // The display may have gone while the box showed (its process then
    // ended without a word, whatever SDL made of that): the program ends
    // for it here.
    XDisplay::EndIfServerGone();
    MadeWhileShown made;
    made.shownAt = shownAt;
    if (closed.byUser) {
        if (g_boxEndHook != nullptr) g_boxEndHook();
        const XDisplay::BoxCloseWatch::Close close = watch.Read();
        closed.byClick = close.by != XDisplay::BoxCloseWatch::By::Key;
        closed.pressedAt = close.by == XDisplay::BoxCloseWatch::By::Button ? close.pressedAt : TimeGetTime();
        made.closeKnown = close.by != XDisplay::BoxCloseWatch::By::Unknown;
        made.closedAt = close.released;
    }
    DropInputMadeWhileShown(made);
    return closed;
}

void SetMessageBoxBeginHook(void (*hook)()) { g_boxBeginHook = hook; }

void SetMessageBoxEndHook(void (*hook)()) { g_boxEndHook = hook; }

void ForgetCloseAsked()
{
    g_closeAsked.store(0);
    if (BoxProcesses* boxes = g_boxes.load()) boxes->ending.store(0);
}

std::string GetClipboardText()
{
    if (!StartVideo() || SDL_HasClipboardText() != SDL_TRUE) {
        return {};
    }
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) {
        return {};
    }
    std::string text = raw;
    SDL_free(raw);
    return text;
}

bool SetClipboardText(const std::string& text)
{
    return StartVideo() && SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace Platform::Sdl
