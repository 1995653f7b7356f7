#pragma once
// The gameplay log: one time-stamped line per noteworthy gameplay event,
// appended to "GameplayLog.txt" in the user data folder. The file is opened,
// written, flushed and closed for every line, so each line is on disk at once;
// nothing reads it back. Times count from the first line of the run on the
// 64-bit millisecond clock. Main thread only.

#include "framework/data/StringUtils.h"

// printf-style; the text is cut at 2047 characters. Nothing for a null format.
void LogGameplay(const char* format, ...) LARK_PRINTF_FORMAT(1, 2);

// Appends "[mmm:ss.hh]: : text" (minutes, seconds and hundredths since the
// run's first line, each truncated) and a line feed. Nothing for a null text;
// a line that cannot be written is lost without a message.
void AppendGameplayLogLine(const char* text);

// Makes the next line start the time base again (tests).
void ResetGameplayLogClock();
