// Start to first frame: the game (bin/medvale) against a bare SDL2 + OpenGL
// program that opens the same kind of window (full screen, as the game's
// first start does), clears it and shows it. Each is started as a process
// of its own, in turn and in alternating order; a small library loaded into
// both (startup_first_frame) notes the moment the first buffer swap returns
// and ends the process there. The time runs from just before the process is
// started; the processor time is the process's own (every thread of it, from
// the kernel's account of the ended child; the display server's share is
// not in it). Prints the median of each with its spread, and the median of
// the rounds' ratios (bare / game: 1.0 is as quick as the bare window), in
// wall-clock and in processor time. On a machine shared with other work the
// processor time varies far less.
//
//   bench_startup [rounds] [game]      (needs a display: DISPLAY)
//     defaults: 11 rounds, the game beside the benchmarks' folder (../bin/medvale)
//
// The game starts with a user data folder of its own (a first start: no
// settings, no profiles) and its working folder beside it, as ./run.sh does.

#include <GL/gl.h>
#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PairedRatio.h"

namespace {

int Bare()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1024, 768,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return 1;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Starts argv in folder with the first-frame library and returns the seconds
// from the start to the first frame (wall negative when there was none) and
// the processor seconds the process used.
benchpair::Sample TimeToFirstFrame(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                        const std::filesystem::path& shim, const std::filesystem::path& scratch)
{
    const std::filesystem::path stamp = scratch / "first_frame";
    std::filesystem::remove(stamp);
    std::filesystem::remove_all(scratch / "home");
    std::filesystem::create_directories(scratch / "home");
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("LARK_BENCH_FIRST_FRAME", stamp.c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch / "home").c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    benchpair::Sample sample;
    sample.wall = -1;
    if (pid < 0) return sample;
    // A program that shows nothing within a minute is stopped.
    int status = 0;
    rusage usage{};
    for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) == 0; ++waited) {
        if (waited > 60000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return sample;
        }
        usleep(1000);
    }
    sample.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    std::ifstream in(stamp);
    long long seconds = 0;
    long nanoseconds = 0;
    if (!(in >> seconds >> nanoseconds)) return sample;
    sample.wall = static_cast<double>(seconds) + static_cast<double>(nanoseconds) * 1e-9 - start;
    return sample;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare") return Bare();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display (set DISPLAY)\n");
        return 1;
    }
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path benchDir = self.parent_path();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const std::filesystem::path game =
        argc > 2 ? std::filesystem::absolute(argv[2]) : benchDir.parent_path() / "bin" / "medvale";
    const std::filesystem::path shim = benchDir / "libstartup_first_frame.so";
    if (!std::filesystem::exists(game) || !std::filesystem::exists(shim)) {
        std::fprintf(stderr, "bench_startup: %s or %s is missing\n", game.c_str(), shim.c_str());
        return 1;
    }
    char pattern[] = "/tmp/lark_bench_startup_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path scratch(pattern);

    bool failed = false;
    auto bare = [&] {
        const benchpair::Sample s = TimeToFirstFrame({self.string(), "--bare"}, benchDir, shim, scratch);
        failed = failed || s.wall < 0;
        return s;
    };
    auto ours = [&] {
        const benchpair::Sample s = TimeToFirstFrame({game.string()}, game.parent_path(), shim, scratch);
        failed = failed || s.wall < 0;
        return s;
    };
    // One of each first, not counted (libraries and data in the page cache).
    bare();
    ours();
    benchpair::Pairs pairs;
    pairs.Run(rounds, bare, ours);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    if (failed) {
        std::fprintf(stderr, "bench_startup: a program ended without showing a frame\n");
        return 1;
    }
    std::printf("start to first frame, %s\n", game.c_str());
    pairs.Print("bare SDL2 + OpenGL window", "the game", "bare / game");
    return 0;
}
