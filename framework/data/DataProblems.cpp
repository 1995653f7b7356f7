/*
 * Formats each report, then hands it to the installed hook or, when that is empty, prints it to
 * standard error.
 */
#include "framework/data/DataProblems.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace Lark {

namespace {

DataProblemHook& Hook()
{
    // Built on first use, so reports made during static initialization find it ready.
    static DataProblemHook hook;
    return hook;
}

}  // namespace

void ReportDataProblem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = VFormatToString(format, args);
    va_end(args);
    if (Hook()) {
        Hook()(message);
        return;
    }
    std::fprintf(stderr, "Data problem: %s\n", message.c_str());
}

DataProblemHook SetDataProblemHook(DataProblemHook hook)
{
    return std::exchange(Hook(), std::move(hook));
}

}  // namespace Lark
