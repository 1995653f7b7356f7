#pragma once
// Waits for the resource loader thread. A group loads on that thread in real
// time, while a test steps the game on the fake clock: a frame-counting wait
// would run out of frames on a slow or busy machine. A test's frame step
// therefore lets a load it started finish before the next frame (the game
// sees the load done at once, as on a fast machine), and a wait for a load
// measures wall time, under a generous bound that only a hung loader reaches.

#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/IApplication.h"
#include "framework/resources/ResourceManager.h"
#include "platform/Platform.h"
#include "common/WallTime.h"

namespace testsupport {

// Longer than any load of the sample data takes on a machine loaded many
// times over (in a plain build; the wait grows with the build's slowdown).
constexpr std::chrono::seconds kBackgroundLoadBound{180};

// The loader thread has work queued or under way (set when a load starts,
// on the thread that starts it).
inline bool IsBackgroundLoadRunning() { return Lark::IsResourceLoaderRunning(); }

// Waits until the loader thread is idle and joined. False, with a test
// failure, when the bound (a plain build's) runs out first.
inline bool LetBackgroundLoadsFinish(std::chrono::milliseconds bound = kBackgroundLoadBound)
{
    // Waiting for the loader lets loads held for the first frame go, as
    // Lark::WaitForResourceLoader does: a wait before the first frame (the
    // program's first update) would otherwise wait for ever.
    Lark::HoldResourceLoads(false);
    if (!WaitUntil(bound, [] { return !IsBackgroundLoadRunning(); }, std::chrono::milliseconds(1))) {
        ADD_FAILURE() << "a background load ran longer than " << WallBound(bound).count() << " ms";
        return false;
    }
    // The run has ended; only its thread is left to join.
    Lark::WaitForResourceLoader();
    return true;
}

// One frame of the application as the main loop runs it, the fake clock
// moved on by the given milliseconds first; a load the frame started is let
// finish before the next.
inline void StepGameFrame(Lark::IApplication& app, uint32_t milliseconds = 16)
{
    Platform::Headless::AdvanceClock(milliseconds);
    app.ComputeFrameTime();
    app.DrawFrame();
    LetBackgroundLoadsFinish();
}

}  // namespace testsupport
