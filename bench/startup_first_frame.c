/* Loaded into a program by bench_startup (LD_PRELOAD): the program's first
 * buffer swap is passed on, then the time it returned (CLOCK_MONOTONIC) is
 * written to the file that LARK_BENCH_FIRST_FRAME names and the program
 * ends at once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window)
{
    void (*real)(SDL_Window*) = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    const char* out = getenv("LARK_BENCH_FIRST_FRAME");
    if (!out) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE* f = fopen(out, "w");
    if (f) {
        fprintf(f, "%lld %ld\n", (long long)now.tv_sec, now.tv_nsec);
        fclose(f);
    }
    _exit(0);
}
