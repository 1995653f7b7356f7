/* Loaded into the game (LD_PRELOAD) by the tests of a display lost at the
 * edges of a run, so that the loss comes at one exact moment rather than by
 * chance, or hangs there:
 * - LARK_TEST_SERVER_GONE_AT_WINDOW_END=PID: as the game's window goes
 *   (its first SDL_DestroyWindow), the X server of that process id is
 *   killed, and the window is destroyed once the server has ended;
 * - LARK_TEST_HANG_AT_WINDOW_END=FILE: as the game's window goes, the file
 *   is made and the program hangs there (it waits for a signal that ends
 *   it);
 * - LARK_TEST_WINDOW_GONE_BEFORE_CONTEXT=1: just before the window's OpenGL
 *   context is made (its first SDL_GL_CreateContext), another client of the
 *   display (a connection of this library's own) destroys the window. */
#define _GNU_SOURCE
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* The programs the game starts (a link's opener, a sanitizer's symbolizer)
 * do without it. */
__attribute__((constructor)) static void LeaveOutOfChildren(void) { unsetenv("LD_PRELOAD"); }

/* Whether the process has ended (gone, or a zombie its parent has not
 * reaped yet): its connections are closed then. */
static int Ended(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* stat = fopen(path, "r");
    if (stat == NULL) return 1;
    char text[512];
    const size_t length = fread(text, 1, sizeof text - 1, stat);
    fclose(stat);
    text[length] = '\0';
    const char* close = strrchr(text, ')');
    return close == NULL || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
}

void SDL_DestroyWindow(SDL_Window* window)
{
    static int done = 0;
    const char* server = getenv("LARK_TEST_SERVER_GONE_AT_WINDOW_END");
    if (server != NULL && !done) {
        done = 1;
        const pid_t pid = (pid_t)atoi(server);
        if (pid > 0 && kill(pid, SIGKILL) == 0) {
            /* The test has reaped nothing yet: the server ends within a
             * moment, however busy the machine (bounded only against a
             * test gone wrong). */
            const struct timespec step = {0, 5 * 1000 * 1000};
            for (int i = 0; i < 60 * 200 && !Ended(pid); ++i) nanosleep(&step, NULL);
        }
    }
    const char* hang = getenv("LARK_TEST_HANG_AT_WINDOW_END");
    if (hang != NULL && !done) {
        done = 1;
        FILE* mark = fopen(hang, "w");
        if (mark != NULL) fclose(mark);
        for (;;) pause();
    }
    void (*real)(SDL_Window*) = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_DestroyWindow");
    if (real != NULL) real(window);
}

/* Set while the real SDL_GL_CreateContext runs with the window gone. */
static int g_makingContextOfAGoneWindow = 0;

/* SDL reads the window's attributes as it makes the context and uses them
 * without looking whether the request worked: with the window gone, what
 * it uses is whatever its stack held. Here that is an address that faults
 * on use, so that a window gone unnoticed crashes the program each time
 * rather than by chance. */
Status XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes)
{
    Status (*real)(Display*, Window, XWindowAttributes*) =
        (Status(*)(Display*, Window, XWindowAttributes*))dlsym(RTLD_NEXT, "XGetWindowAttributes");
    const Status got = real != NULL ? real(display, window, attributes) : 0;
    if (got == 0 && g_makingContextOfAGoneWindow) attributes->visual = (Visual*)(uintptr_t)0x100;
    return got;
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window)
{
    static int done = 0;
    const char* gone = getenv("LARK_TEST_WINDOW_GONE_BEFORE_CONTEXT");
    if (gone != NULL && strcmp(gone, "1") == 0 && !done) {
        done = 1;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        Display* other = XOpenDisplay(NULL);
        if (other != NULL && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            XDestroyWindow(other, info.info.x11.window);
            /* The server has destroyed it when this returns. */
            XSync(other, False);
        }
        if (other != NULL) XCloseDisplay(other);
        g_makingContextOfAGoneWindow = 1;
    }
    SDL_GLContext (*real)(SDL_Window*) = (SDL_GLContext(*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_CreateContext");
    SDL_GLContext made = real != NULL ? real(window) : NULL;
    g_makingContextOfAGoneWindow = 0;
    return made;
}
