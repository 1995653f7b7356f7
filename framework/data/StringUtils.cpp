/*
 * Text helpers for narrow and wide strings: formatting, number parsing, trimming, splitting, path
 * handling and expansion of "$(name)" variables. The narrow and wide versions of the trimming,
 * splitting and path functions mostly share one template, so a change there reaches both.
 * WidenString and NarrowString work character by character without decoding, while WideToUtf8
 * encodes. The parsers report through a bool and an out value. The format buffers, the application
 * data folder and the property lookup persist between calls, and no lock guards them here.
 */
#include "framework/data/StringUtils.h"

#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <set>

#include "platform/Platform.h"

// ---------------------------------------------------------------- formatting

namespace {

// Used in turn by FormatToString and shared by all its callers; FormatToStringLocal formats into a
// buffer on the stack instead.
char g_formatBuffers[4][2048];
int g_formatIndex = 0;

}  // namespace

std::string FormatToString(const char* format, ...)
{
    g_formatIndex = (g_formatIndex + 1) % 4;
    char* buffer = g_formatBuffers[g_formatIndex];
    // Emptied first, so a null format returns an empty string and not the text of an earlier call.
    // Longer results are cut to 2047 characters.
    buffer[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof g_formatBuffers[0], format, args);
        va_end(args);
    }
    return std::string(buffer);
}

std::string VFormatToString(const char* format, va_list args)
{
    // One byte more than the limit, for the terminator: up to 2048 characters survive. The
    // caller's args are used up afterwards and may only be passed to va_end.
    char buffer[2048 + 1] = {};
    if (format != nullptr) {
        std::vsnprintf(buffer, sizeof buffer, format, args);
    }
    return std::string(buffer);
}

std::string FormatToStringLocal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = VFormatToString(format, args);
    va_end(args);
    return s;
}

std::string VStrFormat(const char* format, va_list args)
{
    // Texts are cut at the largest buffer size the formatter grows to.
    constexpr int kMaxLength = 1310720;
    if (format == nullptr) {
        return {};
    }
    // The first pass measures the text and, up to 160 characters, also produces it without a
    // second pass. vsnprintf returns the full length even when it cuts, so a text of 200
    // characters gives needed = 200 and is formatted again into 201 bytes.
    char small[160 + 1];
    va_list probe;
    // A va_list can be walked only once, so each of the two passes works on its own copy and args
    // itself stays unread.
    va_copy(probe, args);
    const int needed = std::vsnprintf(small, sizeof small, format, probe);
    va_end(probe);
    // A negative count is a formatting error; it gives an empty string.
    if (needed < 0) {
        return {};
    }
    if (needed <= 160) {
        return std::string(small, static_cast<size_t>(needed));
    }
    const int length = needed < kMaxLength ? needed : kMaxLength;
    std::string out(static_cast<size_t>(length) + 1, '\0');
    va_list again;
    va_copy(again, args);
    std::vsnprintf(out.data(), out.size(), format, again);
    va_end(again);
    // Drops the extra byte that held the terminator.
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string StrFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = VStrFormat(format, args);
    va_end(args);
    return s;
}

// ---------------------------------------------------------------- converters

bool ParseHexInt(const std::string& text, int& out)
{
    // Only a lower-case "0x" marks a hexadecimal number. On false, out is left untouched, so
    // StringToInt can go on to the decimal reading.
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x') {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            // The first character that is no hex digit ends the number without an error: "0x1Fz"
            // gives 31, and "0x" alone gives 0.
            break;
        }
        // Unsigned arithmetic wraps, so digits beyond the last eight fall off the top, and
        // "0xFFFFFFFF" becomes -1 in the cast below.
        value = value * 16u + digit;
    }
    out = static_cast<int>(value);
    return true;
}

bool StringToInt(const std::string& text, int& out, int defaultValue)
{
    // Tried first, because the decimal reading of "0x1F" would stop at the x and give 0.
    if (ParseHexInt(text, out)) {
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Only a value out of range takes the default, such as "3000000000". Trailing characters are
    // ignored ("12px" gives 12), and text without a number gives 0 and true.
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) {
        out = defaultValue;
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

namespace {

locale_t ClassicLocale()
{
    // Made once and kept for the life of the program. With the "C" locale the decimal point is a
    // full stop whatever locale the process uses. newlocale may fail and return null, which
    // StringToFloat checks.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// A plain decimal ("-12.25") whose digits and power of ten a double holds
// exactly: their quotient is the correctly rounded value, as strtod gives it.
// False for any other text.
bool PlainDecimalValue(const std::string& text, double& out)
{
    // For "-12.25" the loop gathers digits = 1225 and fraction = 2, and the result is -(1225 /
    // 100).
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    // -1 means that no point was seen yet. After the first point it counts the decimals, and a
    // second point fails the digit test below.
    int fraction = -1;
    size_t count = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // Every 15-digit integer lies below 2 to the 53rd, so a double holds it exactly and the
        // division is the only rounding. Leading zeros count too, which also keeps the index into
        // kPowers within 15.
        if (++count > 15) return false;
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (fraction >= 0) ++fraction;
    }
    // Text such as "-" or "." holds no digit and is left to strtod.
    if (count == 0) return false;
    static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                     1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = static_cast<double>(digits) / kPowers[fraction > 0 ? fraction : 0];
    out = negative ? -value : value;
    return true;
}

}  // namespace

bool StringToFloat(const std::string& text, float& out, float defaultValue)
{
    double v = 0.0;
    // The quick path for common numbers. Exponents, leading spaces, a plus sign and longer digit
    // strings take the strtod path below.
    if (PlainDecimalValue(text, v)) {
        out = static_cast<float>(v);
        return true;
    }
    char* end = nullptr;
    v = ClassicLocale() != static_cast<locale_t>(nullptr) ? strtod_l(text.c_str(), &end, ClassicLocale())
                                                          : std::strtod(text.c_str(), &end);
    // Tested while still a double, before the narrowing: "1e39" and infinities take the default.
    // Text without a number gives 0 and true.
    if (std::fabs(v) > static_cast<double>(FLT_MAX)) {
        out = defaultValue;
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

bool StringToBool(const std::string& text, bool& out, bool defaultValue)
{
    if (text == "1" || ::strcasecmp(text.c_str(), "true") == 0) {
        // strcasecmp stops at a zero character, so the size check refuses a string that holds
        // "true" followed by a zero and more text.
        if (text.size() == 1 || text.size() == 4) {
            out = true;
            return true;
        }
    }
    if (text == "0" || ::strcasecmp(text.c_str(), "false") == 0) {
        if (text.size() == 1 || text.size() == 5) {
            out = false;
            return true;
        }
    }
    out = defaultValue;
    return false;
}

// -------------------------------------------------- case, width, comparison

std::string StringToLower(const std::string& text)
{
    // Changes ASCII letters only, independent of the locale, so the bytes of multi-byte UTF-8
    // characters stay as they are.
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void WidenString(std::wstring& out, const std::string& text)
{
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast to unsigned char prevents sign extension where char is signed: byte 0xE9
        // becomes 0xE9, not a huge or negative character.
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
}

std::wstring ToWideString(const std::string& text)
{
    std::wstring out;
    WidenString(out, text);
    return out;
}

void NarrowString(std::string& out, const std::wstring& text)
{
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Keeps the low 8 bits, so U+20AC becomes 0xAC. Text made by WidenString gets its original
        // bytes back.
        out[i] = static_cast<char>(static_cast<uint32_t>(text[i]) & 0xFFu);
    }
}

std::string ToNarrowString(const std::wstring& text)
{
    std::string out;
    NarrowString(out, text);
    return out;
}

std::string WideToUtf8(const std::wstring& text) { return Platform::WideToUtf8Text(text); }

bool WideStringEquals(const std::wstring& a, const wchar_t* b)
{
    // A null b equals nothing, not even an empty string.
    return b != nullptr && a.compare(b) == 0 && a.size() == std::char_traits<wchar_t>::length(b);
}

// --------------------------------------------------- trimming and splitting

namespace {

template <typename S>
S TrimRight(const S& text, const S& set)
{
    const size_t last = text.find_last_not_of(set);
    return last == S::npos ? S() : text.substr(0, last + 1);
}

template <typename S>
S TrimLeft(const S& text, const S& set)
{
    const size_t first = text.find_first_not_of(set);
    return first == S::npos ? S() : text.substr(first);
}

// Trims text in place: no copy of what stays.
template <typename S>
void TrimInPlace(S& text, const S& set)
{
    // Text made up entirely of characters from the set becomes empty. Past that check a character
    // to keep is certain, so the search from the left always finds one.
    const size_t last = text.find_last_not_of(set);
    if (last == S::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(set));
}

template <typename S>
S NextTokenT(S& text, const S& delimiter, bool trim, const S& whitespace)
{
    // An empty delimiter would match at position 0 and take nothing off the text each time, so it
    // counts as not found and the whole text is the token.
    const size_t pos = delimiter.empty() ? S::npos : text.find(delimiter);
    S part;
    if (pos == S::npos) {
        part.swap(text);
    } else {
        part = text.substr(0, pos);
        text.erase(0, pos + delimiter.size());
    }
    if (trim) {
        // The rest is trimmed as well as the part: "a , b,c" split at "," returns "a" and leaves
        // "b,c".
        TrimInPlace(part, whitespace);
        TrimInPlace(text, whitespace);
    }
    return part;
}

// One pass over the text: each part is copied once, nothing is erased from
// the front, so a long list splits in time linear in its length. The parts
// are those NextTokenT would give taken one after another.
template <typename S>
bool SplitT(const S& text, std::vector<S>& out, const S& delimiter, bool trim, const S& whitespace,
            const std::function<bool()>* giveUp = nullptr)
{
    // With "," and trimming, "a, b,,c" gives "a", "b", "" and "c": empty parts between delimiters
    // are kept. Empty text, or blank text when trimming, gives no parts. When giveUp stops the
    // work, the result is false and out is incomplete.
    out.clear();
    size_t begin = 0;
    size_t end = text.size();
    if (trim) {
        const size_t last = text.find_last_not_of(whitespace);
        if (last == S::npos) return true;
        begin = text.find_first_not_of(whitespace);
        end = last + 1;
    }
    if (begin == end) return true;
    // Room for every part at once: a long list fills its vector without
    // moving the parts it holds.
    if (!delimiter.empty()) {
        size_t delimiters = 0;
        for (size_t at = text.find(delimiter, begin); at != S::npos && at < end;
             at = text.find(delimiter, at + delimiter.size())) {
            ++delimiters;
            // The mask asks giveUp once every 4096 delimiters, so the check costs little on long
            // lists.
            if (giveUp && (delimiters & 4095u) == 0 && (*giveUp)()) return false;
        }
        out.reserve(delimiters + 1);
    }
    // An empty delimiter never splits.
    while (!delimiter.empty() && begin < end) {
        const size_t pos = text.find(delimiter, begin);
        // A delimiter that reaches into the trimmed-off tail does not count: with ", " the text
        // "a, " ends after the comma and gives the single part "a,".
        if (pos == S::npos || pos + delimiter.size() > end) break;
        size_t partBegin = begin;
        size_t partEnd = pos;
        begin = pos + delimiter.size();
        // Besides both ends of the part, the start of the rest is moved past blanks, as NextTokenT
        // trims what it leaves.
        if (trim) {
            while (partBegin < partEnd && whitespace.find(text[partBegin]) != S::npos) ++partBegin;
            while (partEnd > partBegin && whitespace.find(text[partEnd - 1]) != S::npos) --partEnd;
            while (begin < end && whitespace.find(text[begin]) != S::npos) ++begin;
        }
        out.emplace_back(text, partBegin, partEnd - partBegin);
        if (giveUp && (out.size() & 4095u) == 0 && (*giveUp)()) return false;
    }
    // Whatever follows the last delimiter is a part, even when empty: "a," gives "a" and "".
    out.emplace_back(text, begin, end - begin);
    return true;
}

}  // namespace

std::string TrimStringRight(const std::string& text, const std::string& set) { return TrimRight(text, set); }
std::string TrimStringLeft(const std::string& text, const std::string& set) { return TrimLeft(text, set); }
std::string TrimString(const std::string& text, const std::string& set)
{
    return TrimLeft(TrimRight(text, set), set);
}
std::wstring TrimWideStringRight(const std::wstring& text, const std::wstring& set) { return TrimRight(text, set); }
std::wstring TrimWideStringLeft(const std::wstring& text, const std::wstring& set) { return TrimLeft(text, set); }
std::wstring TrimWideString(const std::wstring& text, const std::wstring& set)
{
    return TrimLeft(TrimRight(text, set), set);
}

void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter, bool trim)
{
    SplitT(text, out, delimiter, trim, WhitespaceChars);
}

bool SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter, bool trim,
                 const std::function<bool()>& giveUp)
{
    // An empty function is passed as null, because calling an empty std::function would throw.
    return SplitT(text, out, delimiter, trim, WhitespaceChars, giveUp ? &giveUp : nullptr);
}

void SplitWideString(const std::wstring& text, std::vector<std::wstring>& out, const std::wstring& delimiter,
                     bool trim)
{
    SplitT(text, out, delimiter, trim, WideWhitespaceChars);
}

std::string NextToken(std::string& text, const std::string& delimiter, bool trim)
{
    return NextTokenT(text, delimiter, trim, WhitespaceChars);
}

std::wstring NextWideToken(std::wstring& text, const std::wstring& delimiter, bool trim)
{
    return NextTokenT(text, delimiter, trim, WideWhitespaceChars);
}

void SplitAnyOf(const std::string& text, std::vector<std::string>& out, const std::string& set)
{
    // Appends to out without clearing it, unlike SplitString. Each character of the set separates,
    // and runs of them yield no empty parts: ",a,,b" with "," adds "a" and "b".
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(set, pos);
        if (start == std::string::npos) {
            break;
        }
        size_t end = text.find_first_of(set, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        pos = end;
    }
}

// --------------------------------------------------------------------- paths

namespace {

template <typename C>
bool IsSep(C c)
{
    return c == static_cast<C>('/') || c == static_cast<C>('\\');
}

template <typename S>
S FileNameT(const S& path, bool withoutExtension)
{
    using C = typename S::value_type;
    // A terminated array of C serves both character types, which a string literal in the template
    // could not.
    const C seps[] = {static_cast<C>('/'), static_cast<C>('\\'), 0};
    const size_t sep = path.find_last_of(seps);
    S name = sep == S::npos ? path : path.substr(sep + 1);
    if (withoutExtension) {
        // Cuts at the last dot, so "a.tar.gz" gives "a.tar". A name that starts with its only dot
        // becomes empty, whereas RemoveExtensionT keeps it.
        const size_t dot = name.rfind(static_cast<C>('.'));
        if (dot != S::npos) {
            name.erase(dot);
        }
    }
    return name;
}

template <typename S>
S FileDirT(const S& path, bool withSeparator)
{
    using C = typename S::value_type;
    const C seps[] = {static_cast<C>('/'), static_cast<C>('\\'), 0};
    const size_t sep = path.find_last_of(seps);
    // A bare file name has no folder part, so the result is empty with or without withSeparator.
    if (sep == S::npos) {
        return S();
    }
    return path.substr(0, withSeparator ? sep + 1 : sep);
}

template <typename S>
S RemoveExtensionT(const S& path)
{
    using C = typename S::value_type;
    const size_t dot = path.rfind(static_cast<C>('.'));
    // A leading dot, or one right after another dot, starts no extension, so ".cfg" and ".." come
    // back unchanged.
    if (dot == S::npos || dot == 0 || path[dot - 1] == static_cast<C>('.')) {
        return path;
    }
    return path.substr(0, dot);
}

template <typename S>
S RemoveTrailingSlashT(const S& path)
{
    // Removes a single separator, so "a//" becomes "a/" and "/" becomes empty.
    if (!path.empty() && IsSep(path.back())) {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

template <typename S>
void CollapseT(S& path)
{
    using C = typename S::value_type;
    const C dotSlash[] = {'.', '/', 0};
    const C dotBack[] = {'.', '\\', 0};
    // A path without a dot followed by a separator is left exactly as it is, separators included.
    // Any other is split and joined again with backslashes: "a/./b/../c" becomes "a\c". Empty
    // parts vanish, so a leading separator is not kept; the function suits relative paths only.
    if (path.find(dotSlash) == S::npos && path.find(dotBack) == S::npos) {
        return;
    }
    std::vector<S> kept;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSep(path[end])) {
            ++end;
        }
        if (end > pos) {
            S part = path.substr(pos, end - pos);
            const bool isDot = part.size() == 1 && part[0] == static_cast<C>('.');
            const bool isDotDot = part.size() == 2 && part[0] == static_cast<C>('.') && part[1] == static_cast<C>('.');
            if (isDot) {
                // dropped
            } else if (isDotDot && !kept.empty() &&
                       !(kept.back().size() == 2 && kept.back()[0] == static_cast<C>('.') &&
                         kept.back()[1] == static_cast<C>('.'))) {
                // ".." cancels the folder before it. With nothing kept, or another ".." before it,
                // it is kept, so "../../a" still climbs two levels.
                kept.pop_back();
            } else {
                kept.push_back(std::move(part));
            }
        }
        pos = end + 1;
    }
    S joined;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            joined.push_back(static_cast<C>('\\'));
        }
        joined += kept[i];
    }
    path = joined;
}

void ReplaceAll(std::wstring& s, const std::wstring& from, const std::wstring& to)
{
    // The search resumes at the replacement, not after it, so "a///b" shrinks to "a//b" and then
    // "a/b". For the same reason, to must not contain from, or the loop would never end.
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::wstring::npos) {
        s.replace(pos, from.size(), to);
    }
}

std::wstring g_appDataFolder;

}  // namespace

std::wstring GetFileNameW(const std::wstring& path, bool withoutExtension) { return FileNameT(path, withoutExtension); }
std::string GetFileName(const std::string& path, bool withoutExtension) { return FileNameT(path, withoutExtension); }
std::wstring GetFileDirW(const std::wstring& path, bool withSeparator) { return FileDirT(path, withSeparator); }
std::string GetFileDir(const std::string& path, bool withSeparator) { return FileDirT(path, withSeparator); }
std::string RemoveExtension(const std::string& path) { return RemoveExtensionT(path); }
std::wstring RemoveExtension(const std::wstring& path) { return RemoveExtensionT(path); }
std::wstring RemoveTrailingSlashW(const std::wstring& path) { return RemoveTrailingSlashT(path); }
std::string RemoveTrailingSlash(const std::string& path) { return RemoveTrailingSlashT(path); }

std::wstring GetPathFromW(const std::wstring& path, const std::wstring& base)
{
    if (path.empty()) {
        return {};
    }
    // A path that starts with a separator or a drive such as "C:" is already absolute and returns
    // unchanged, its separators too.
    if (path.size() >= 2 && (IsSep(path[0]) || path[1] == L':')) {
        return path;
    }
    // Joined with forward slashes so that the searches below need to know one separator only; the
    // last loop turns them all into backslashes. Base "C:/game" and path "../data/a.txt" end as
    // "C:\data\a.txt".
    std::wstring s = base + L"/" + path;
    for (wchar_t& c : s) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    ReplaceAll(s, L"//", L"/");
    // "/./" -> "/" repeatedly (a replacement can expose another).
    size_t pos = 0;
    while ((pos = s.find(L"/./")) != std::wstring::npos) {
        s.replace(pos, 3, L"/");
    }
    while ((pos = s.find(L"/../")) != std::wstring::npos) {
        // With no folder left to climb out of, the loop must stop, as the next search would find
        // the same place again.
        if (pos == 0) {
            break;
        }
        const size_t prev = s.rfind(L'/', pos - 1);
        if (prev == std::wstring::npos) {
            break;
        }
        // Removes the folder and the ".." but leaves the slash after them. In "C:/game/../data",
        // pos is 7 and prev is 2, so 8 characters go and "C:/data" remains.
        s.erase(prev, pos + 3 - prev);
    }
    for (wchar_t& c : s) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return s;
}

std::string GetPathFrom(const std::string& path, const std::string& base)
{
    // Each byte is widened to one character and narrowed back, so UTF-8 names pass through
    // unchanged.
    return ToNarrowString(GetPathFromW(ToWideString(path), ToWideString(base)));
}

std::wstring GetCurrentDirectoryWide() { return Platform::Utf8ToWide(Platform::GetWorkingFolder()); }

std::wstring GetFullPathW(const std::wstring& path)
{
    // A native path: "/" separators.
    std::wstring full = GetPathFromW(path, GetCurrentDirectoryWide());
    // GetPathFromW joins with backslashes, which must become slashes again for use as a native
    // path.
    for (wchar_t& c : full) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return full;
}

std::wstring GetRelativePathW(const std::wstring& base, const std::wstring& target)
{
    // From base "C:\game\bin\" to target "C:\game\data\a.txt" the first 8 characters agree,
    // "data\a.txt" remains, and "bin\" adds one step up: ".\..\data\a.txt". A folder of base
    // counts only when a separator follows it, so base should end with one.
    size_t n = 0;
    while (n < base.size() && n < target.size() && std::towlower(base[n]) == std::towlower(target[n])) {
        ++n;
    }
    // With no common start, as on different drives, there is no relative path and the result is
    // empty.
    if (n == 0) {
        return {};
    }
    // Back from the last agreeing character to the separator at or before it.
    size_t p = n - 1;
    // The agreement can end inside a name, as in "data1" and "data2", so the cut moves back to a
    // whole folder.
    while (p > 0 && !IsSep(target[p])) {
        --p;
    }
    std::wstring result = IsSep(target[p]) ? target.substr(p + 1) : target;
    // Starts as true, and is kept up to date below, so that doubled separators do not count as a
    // further folder.
    bool lastWasSep = true;
    for (size_t i = p + 1; i < base.size(); ++i) {
        const bool sep = IsSep(base[i]);
        if (sep && !lastWasSep) {
            result.insert(0, L"..\\");
        }
        lastWasSep = sep;
    }
    return L".\\" + result;
}

void CollapseRelativePath(std::string& path) { CollapseT(path); }
void CollapseRelativePath(std::wstring& path) { CollapseT(path); }

void MakeDirectoryTree(const std::wstring& path) { (void)Platform::MakeFolderTree(Platform::WideToUtf8Text(path)); }

bool PathsEqual(const std::string& a, const std::string& b)
{
    // Walks both paths at once, passing over separators and ignoring ASCII case, so "Data\a.txt"
    // equals "data//A.TXT".
    size_t i = 0;
    size_t j = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (i < a.size() && j < b.size()) {
        if (IsSep(a[i])) {
            ++i;
            continue;
        }
        if (IsSep(b[j])) {
            ++j;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) {
            return false;
        }
        ++i;
        ++j;
    }
    // One path has ended; the other may have only separators left, so a trailing slash makes no
    // difference.
    for (; i < a.size(); ++i) {
        if (!IsSep(a[i])) return false;
    }
    for (; j < b.size(); ++j) {
        if (!IsSep(b[j])) return false;
    }
    return true;
}

void SetAppDataFolder(const std::wstring& folder)
{
    g_appDataFolder = folder;
    // The stored folder ends with a separator unless it is empty, so a file name can be appended
    // directly.
    if (!g_appDataFolder.empty() && !IsSep(g_appDataFolder.back())) {
        g_appDataFolder.push_back(L'/');
    }
}

std::wstring GetAppDataFolder() { return g_appDataFolder; }

// ---------------------------------------------------------------------- text

namespace {

PropertyLookup& Lookup()
{
    // Created at first use, so a lookup can be installed even while other globals are still being
    // initialised.
    static PropertyLookup lookup;
    return lookup;
}

template <typename S>
std::set<S> CollectTokens(const S& text)
{
    using C = typename S::value_type;
    const C open[] = {'$', '(', 0};
    // A set, so a variable that occurs several times is looked up once. Tokens keep their "$(" and
    // ")", ready for the replacement.
    std::set<S> tokens;
    size_t pos = 0;
    while ((pos = text.find(open, pos)) != S::npos) {
        const size_t close = text.find(static_cast<C>(')'), pos + 2);
        if (close == S::npos) {
            ++pos;
            continue;
        }
        tokens.insert(text.substr(pos, close - pos + 1));
        // Tokens do not nest: the first ")" closes, and the search goes on behind it.
        pos = close + 1;
    }
    return tokens;
}

template <typename S>
void ReplaceEvery(S& text, const S& token, const S& value)
{
    size_t pos = 0;
    while ((pos = text.find(token, pos)) != S::npos) {
        text.replace(pos, token.size(), value);
        // Steps over the inserted value, so a value that contains its own token cannot make the
        // loop endless.
        pos += value.size();
    }
}

}  // namespace

void SetPropertyLookup(PropertyLookup lookup) { Lookup() = std::move(lookup); }

std::wstring ExpandPropertyVariablesW(const std::wstring& text)
{
    std::wstring result = text;
    const PropertyLookup& lookup = Lookup();
    if (!lookup) {
        return result;
    }
    // Tokens are collected from the text as given, so one that appears only inside an inserted
    // value is not expanded.
    for (const std::wstring& token : CollectTokens(text)) {
        // Strips the "$(" and ")": "$(lang)" has 7 characters, and the 4 from position 2 are
        // "lang". If the lookup knows no value, the token stays in the text.
        const std::string name = ToNarrowString(token.substr(2, token.size() - 3));
        if (std::optional<std::wstring> value = lookup(name)) {
            ReplaceEvery(result, token, *value);
        }
    }
    return result;
}

std::string ExpandPropertyVariables(const std::string& text)
{
    std::string result = text;
    const PropertyLookup& lookup = Lookup();
    if (!lookup) {
        return result;
    }
    for (const std::string& token : CollectTokens(text)) {
        const std::string name = token.substr(2, token.size() - 3);
        if (std::optional<std::wstring> value = lookup(name)) {
            // The lookup gives wide text, which is encoded as UTF-8 here; the name, in contrast,
            // is passed on as its bytes stand.
            ReplaceEvery(result, token, WideToUtf8(*value));
        }
    }
    return result;
}

void UnescapeText(std::wstring& text) { UnescapePairs(text, true); }

void UnescapePairs(std::wstring& text, bool capitalN)
{
    // Rewrites the text in place. Every step reads at least as many characters as it writes, so
    // write never overtakes read and no unread character is lost.
    const size_t length = text.size();
    size_t read = 0;
    size_t write = 0;
    while (read < length) {
        const wchar_t c = text[read];
        if (read + 1 < length) {
            const wchar_t d = text[read + 1];
            const bool lineFeed = c == L'\\' && (d == L'n' || (capitalN && d == L'N'));
            // Three pairs shrink to one character: a backslash with n (or N if capitalN) to a line
            // feed, two backslashes to one, two spaces to one. Both characters are consumed
            // together, so two backslashes and an n give a backslash and an n, not a line feed,
            // and four spaces give two.
            if (lineFeed || (c == L'\\' && d == L'\\') || (c == L' ' && d == L' ')) {
                text[write++] = lineFeed ? L'\n' : d;
                read += 2;
                continue;
            }
        }
        text[write++] = c;
        ++read;
    }
    text.resize(write);
}
