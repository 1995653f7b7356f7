// The SDL backend's message box on the test display, once a close was asked
// (a close signal): no box keeps the program waiting for its OK.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common/WallTime.h"
#include "platform/Platform.h"
#include "platform/SdlServices.h"
#include "window/WindowTestSupport.h"

namespace {

// How long a box may take to end without a click: far longer than one that
// ends at once takes on a busy machine (in a plain build).
constexpr std::chrono::seconds kBoxEndsWithin{20};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
        Platform::SetBackend(Platform::Backend::SDL2);
        Platform::Sdl::ForgetCloseAsked();
    }
    void TearDown() override
    {
        Platform::Sdl::SetMessageBoxBeginHook(nullptr);
        Platform::TakeCloseRequest();
        Platform::Sdl::ForgetCloseAsked();
        Platform::SetBackend(Platform::Backend::Headless);
    }

    // Shows a box; whether it waited (it is then ended by a close request,
    // kBoxEndsWithin later, as this build's slowdown makes it).
    static bool BoxWaited()
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        bool waited = false;
        std::thread watch([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (changed.wait_for(lock, testsupport::WallBound(kBoxEndsWithin), [&] { return returned; })) return;
            waited = true;
            Platform::Sdl::EndShownMessageBox();
        });
        Platform::ShowMessageBox("Caption", "The text of the box");
        {
            std::lock_guard<std::mutex> lock(mutex);
            returned = true;
        }
        changed.notify_all();
        watch.join();
        return waited;
    }
};

// Asked before the box (and taken since by the message pump, which asked
// the windows to close), or as the box begins, once it has looked whether a
// close was asked: the box ends at once, and its text is on standard error.
TEST_F(MessageBoxTest, NoBoxWaitsOnceACloseWasAsked)
{
    for (const bool asItBegins : {false, true}) {
        SCOPED_TRACE(asItBegins ? "asked as the box begins" : "asked before the box");
        Platform::Sdl::ForgetCloseAsked();
        if (asItBegins) {
            Platform::Sdl::SetMessageBoxBeginHook([] { Platform::RequestCloseFromOutside(); });
        } else {
            Platform::Sdl::SetMessageBoxBeginHook(nullptr);
            Platform::RequestCloseFromOutside();
            ASSERT_TRUE(Platform::TakeCloseRequest());
        }
        testing::internal::CaptureStderr();
        const bool waited = BoxWaited();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(waited);
        EXPECT_NE(said.find("Caption: The text of the box\n"), std::string::npos) << said;
        Platform::TakeCloseRequest();
    }
}

}  // namespace
