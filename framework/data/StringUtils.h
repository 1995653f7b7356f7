#pragma once

// Text helpers: printf-style formatting, text-to-value converters, case and
// width conversion, trimming and splitting, path pieces, "$(NAME)" expansion
// and display-text unescaping.

#include <cstdarg>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#define LARK_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// Space, tab, carriage return and line feed.
inline const std::string WhitespaceChars = " \t\r\n";
inline const std::wstring WideWhitespaceChars = L" \t\r\n";

// ------------------------------------------------------------- formatting

// Formats into the next of four rotating static buffers of 2048 bytes (text
// cut to 2047 bytes) and returns a copy. Main thread only.
std::string FormatToString(const char* format, ...) LARK_PRINTF_FORMAT(1, 2);
// Through VFormatToString.
std::string FormatToStringLocal(const char* format, ...) LARK_PRINTF_FORMAT(1, 2);
// Formats into a local buffer of 2049 bytes: the text is cut to 2048 bytes.
std::string VFormatToString(const char* format, va_list args) LARK_PRINTF_FORMAT(1, 0);
// Any length (up to about 1.3 MB; longer texts are cut there).
std::string StrFormat(const char* format, ...) LARK_PRINTF_FORMAT(1, 2);
std::string VStrFormat(const char* format, va_list args) LARK_PRINTF_FORMAT(1, 0);

// ------------------------------------------------------------- converters

// "0x" followed by hexadecimal digits (reading stops at the first other
// character; the value wraps). False, with out untouched, without "0x".
bool ParseHexInt(const std::string& text, int& out);
// The "0x" form, otherwise C decimal conversion (blanks, sign, digits; no
// number reads as 0). Out of the 32-bit range: stores defaultValue, false.
bool StringToInt(const std::string& text, int& out, int defaultValue = 0);
// C decimal floating-point conversion ("C" locale). Out of the float range:
// stores defaultValue, false.
bool StringToFloat(const std::string& text, float& out, float defaultValue = 0.0f);
// "true"/"false" in any case, "1", "0". Anything else: stores defaultValue,
// false.
bool StringToBool(const std::string& text, bool& out, bool defaultValue = false);

// ------------------------------------------------ case, width, comparison

std::string StringToLower(const std::string& text);

// Each byte becomes the character of the same value (0-255).
void WidenString(std::wstring& out, const std::string& text);
std::wstring ToWideString(const std::string& text);
// Each character becomes its low byte.
void NarrowString(std::string& out, const std::wstring& text);
std::string ToNarrowString(const std::wstring& text);
// UTF-8 of each character (code points above 0x10FFFF become U+FFFD).
std::string WideToUtf8(const std::wstring& text);
bool WideStringEquals(const std::wstring& a, const wchar_t* b);

// -------------------------------------------------- trimming and splitting

std::string TrimStringRight(const std::string& text, const std::string& set = WhitespaceChars);
std::string TrimStringLeft(const std::string& text, const std::string& set = WhitespaceChars);
std::string TrimString(const std::string& text, const std::string& set = WhitespaceChars);
std::wstring TrimWideStringRight(const std::wstring& text, const std::wstring& set = WideWhitespaceChars);
std::wstring TrimWideStringLeft(const std::wstring& text, const std::wstring& set = WideWhitespaceChars);
std::wstring TrimWideString(const std::wstring& text, const std::wstring& set = WideWhitespaceChars);

// Splits at every delimiter: an empty text gives no parts, a text ending in
// the delimiter gives a last empty part. With trim, the whole text and each
// part are trimmed of whitespace.
void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter,
                 bool trim);
// The same, asking giveUp every few thousand parts: when it answers true the
// split stops there and returns false (out holds the parts so far).
bool SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter, bool trim,
                 const std::function<bool()>& giveUp);
void SplitWideString(const std::wstring& text, std::vector<std::wstring>& out, const std::wstring& delimiter,
                     bool trim);

// Returns the part before the first delimiter (all of it without one) and
// removes it and the delimiter from text; with trim both are trimmed.
std::string NextToken(std::string& text, const std::string& delimiter, bool trim);
std::wstring NextWideToken(std::wstring& text, const std::wstring& delimiter, bool trim);

// Appends every non-empty run of characters between characters of the set.
void SplitAnyOf(const std::string& text, std::vector<std::string>& out, const std::string& set);

// ------------------------------------------------------------------ paths
// "/" and "\" are both separators on input.

// The part after the last separator; with withoutExtension, cut before the
// last "." that lies after the last separator.
std::wstring GetFileNameW(const std::wstring& path, bool withoutExtension = false);
std::string GetFileName(const std::string& path, bool withoutExtension = false);
// The part before the last separator (with it when withSeparator); empty
// without a separator.
std::wstring GetFileDirW(const std::wstring& path, bool withSeparator = false);
std::string GetFileDir(const std::string& path, bool withSeparator = false);
// Cut at the last "." unless it is the first character or follows a ".".
std::string RemoveExtension(const std::string& path);
std::wstring RemoveExtension(const std::wstring& path);
// Removes one trailing separator.
std::wstring RemoveTrailingSlashW(const std::wstring& path);
std::string RemoveTrailingSlash(const std::string& path);

// An absolute path ("/x", "\x", "c:...") of two or more characters comes back
// unchanged; otherwise base + "/" + path normalised ("//", "/./", "dir/../"
// collapsed) with "\" separators.
std::wstring GetPathFromW(const std::wstring& path, const std::wstring& base);
std::string GetPathFrom(const std::string& path, const std::string& base);
std::wstring GetFullPathW(const std::wstring& path);
std::wstring GetCurrentDirectoryWide();
// ".\" plus one "..\" per folder of base below the common part, plus the rest
// of target. base ends with a separator.
std::wstring GetRelativePathW(const std::wstring& base, const std::wstring& target);
// When the path holds "./" or ".\": drops "." parts and "x/.." pairs and
// joins the rest with "\".
void CollapseRelativePath(std::string& path);
void CollapseRelativePath(std::wstring& path);

// Creates each folder along the path, ignoring failures.
void MakeDirectoryTree(const std::wstring& path);
// Equal ignoring letter case and separators altogether.
bool PathsEqual(const std::string& a, const std::string& b);

// The per-user data folder, stored once at start-up with a trailing "/".
void SetAppDataFolder(const std::wstring& folder);
std::wstring GetAppDataFolder();

// ------------------------------------------------------------------- text

// Looks a name up in the application's table of texts. The application
// installs it at start-up; until then no name is known.
using PropertyLookup = std::function<std::optional<std::wstring>(const std::string& name)>;
void SetPropertyLookup(PropertyLookup lookup);

// Replaces each "$(NAME)" whose NAME the lookup knows by its value (values
// are not expanded again); unknown tokens stay as written. The narrow form
// inserts values as UTF-8.
std::wstring ExpandPropertyVariablesW(const std::wstring& text);
std::string ExpandPropertyVariables(const std::string& text);

// "\\" -> "\", "\n" or "\N" -> line feed, two spaces -> one (three give two).
void UnescapeText(std::wstring& text);
// The same walk, in place and in one pass, with or without "\N": the pairs
// are taken from the left and never overlap, so the character after a pair
// never starts the next one. A run of n spaces or backslashes becomes
// ceil(n / 2) of them, and "\\n" a backslash and "n".
void UnescapePairs(std::wstring& text, bool capitalN);
