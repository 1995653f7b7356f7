/*
 * Checks the shape of a number by hand and only then lets the C library convert it, because
 * strtoll and strtod alone would accept leading blanks and ignore trailing characters. Both
 * parsers write their result only on success. The row base takes its name from the scene variable
 * and leaves it as it was when the variable is refused.
 */
#include "game/app/BaseConfig.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "framework/data/DataProblems.h"
#include "framework/scene/SceneVar.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Index just past the digits starting at i.
size_t SkipDigits(const std::string& text, size_t i)
{
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i;
}

locale_t ClassicLocale()
{
    // Built once and kept for the whole run. It keeps the point as the decimal sign even when the
    // process locale uses a comma.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

TBaseConfig::~TBaseConfig() = default;

bool TBaseConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!variable) return false;
    std::string full;
    variable->GetString("name", full, "");
    // The last "Cfg" must also end the name: "Boss1Cfg" gives "Boss1", while "CfgBoss" fails.
    const size_t at = full.rfind("Cfg");
    if (at == std::string::npos || at + 3 != full.size()) return false;
    name = full.substr(0, at);
    return true;
}

bool ParseDecimalInt(const std::string& text, int& out)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = SkipDigits(text, i);
    if (digits == i || digits != text.size()) return false;
    // strtoll does not clear errno on success, so an old ERANGE would refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseDecimalFloat(const std::string& text, float& out)
{
    // sign, digits with at most one point (at least one digit), then an
    // optional exponent with its own sign and at least one digit.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t intEnd = SkipDigits(text, i);
    size_t mantissaDigits = intEnd - i;
    i = intEnd;
    if (i < text.size() && text[i] == '.') {
        const size_t fracEnd = SkipDigits(text, i + 1);
        mantissaDigits += fracEnd - (i + 1);
        i = fracEnd;
    }
    // "5." and ".5" each have one digit and pass; "." and "+" stop here.
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        const size_t expEnd = SkipDigits(text, e);
        if (expEnd == e) return false;
        i = expEnd;
    }
    if (i != text.size()) return false;
    const double value = ClassicLocale() != static_cast<locale_t>(nullptr)
                             ? strtod_l(text.c_str(), nullptr, ClassicLocale())
                             : std::strtod(text.c_str(), nullptr);
    // 1e999 converts to infinity; 1e39 is finite as a double but above FLT_MAX. Both are refused
    // before the narrowing.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) return false;
    out = static_cast<float>(value);
    return true;
}

void ReportDroppedConfigRow(const std::string& variableName, const char* reason)
{
    Lark::ReportDataProblem("Level configuration row %s left out: %s", variableName.c_str(), reason);
}
