#pragma once

// The one place where problems found in data files are reported: a skipped
// scene element, a dropped configuration row, a missing clip. Messages go to
// standard error, one line each; the program goes on without the broken part.

#include <functional>
#include <string>

#include "framework/data/StringUtils.h"

namespace Lark {

// Formats the message into a bounded local buffer (cut at 2048 bytes) and
// writes "Data problem: <message>" to standard error.
void ReportDataProblem(const char* format, ...) LARK_PRINTF_FORMAT(1, 2);

// A hook takes the reports in place of standard error (tests watch them, the
// fuzz targets silence them); an empty hook restores standard error.
// Returns the previous hook.
using DataProblemHook = std::function<void(const std::string& message)>;
DataProblemHook SetDataProblemHook(DataProblemHook hook);

}  // namespace Lark
