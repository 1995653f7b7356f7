/*
 * Turns gameplay events into text and appends them to a file, stamped with the time since the
 * first one. LogGameplay formats its arguments and hands the result to AppendGameplayLogLine,
 * which keeps the time base and does the writing. The buffer and the time base are static and have
 * no lock.
 */
#include "game/app/GameplayLog.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/app/OSServices.h"
#include "platform/Platform.h"

namespace {

// The clock value of the run's first line.
uint64_t g_timeBase = 0;
bool g_timeBaseSet = false;

}  // namespace

void LogGameplay(const char* format, ...)
{
    if (format == nullptr) return;
    static char buffer[2048];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // After a formatting error the line is still written, with its time stamp and an empty text.
    if (written < 0) buffer[0] = '\0';
    AppendGameplayLogLine(buffer);
}

void AppendGameplayLogLine(const char* text)
{
    if (text == nullptr) return;
    const uint64_t now = Platform::TimeGetTime64();
    if (!g_timeBaseSet) {
        g_timeBase = now;
        g_timeBaseSet = true;
    }
    const uint64_t elapsed = now - g_timeBase;
    // For example, 83456 ms gives 1 minute, 23 seconds and 45 hundredths.
    const unsigned long long minutes = elapsed / 60000u;
    const unsigned seconds = static_cast<unsigned>((elapsed / 1000u) % 60u);
    const unsigned hundredths = static_cast<unsigned>((elapsed / 10u) % 100u);

    // Without a user data folder there is no place for the log.
    const std::wstring folder = GetAppDataFolder();
    if (folder.empty()) return;
    FILE* file = Lark::OpenNativeFileWide(folder + L"GameplayLog.txt", L"a");
    if (file == nullptr) return;
    std::fprintf(file, "[%3llu:%02u.%02u]:%s: %s\n", minutes, seconds, hundredths, " ", text);
    std::fflush(file);
    std::fclose(file);
}

void ResetGameplayLogClock()
{
    g_timeBase = 0;
    g_timeBaseSet = false;
}
