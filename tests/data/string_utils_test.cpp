/*
 * Pins the results of the text helpers: formatting, conversion to numbers and bools, splitting and
 * trimming, path handling, property variables and unescaping. Most tests compare calls with
 * literal results, often in tables whose odd rows fix the edge cases callers may meet. Output
 * variables tend to start with a wrong value, so a helper that forgets to write is caught. The app
 * data folder and the property lookup are set for the whole process, so the tests that change them
 * put in an empty value at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/data/StringUtils.h"
#include "platform/Platform.h"

namespace {

TEST(Formatting, FormatToStringRotatesFourBuffersAndCuts)
{
    EXPECT_EQ(FormatToString("%d-%s", 7, "x"), "7-x");
    const std::string big(3000, 'z');
    // The two bounded formatters cut at different lengths, 2047 and 2048 characters, while
    // StrFormat returns the text whole.
    EXPECT_EQ(FormatToString("%s", big.c_str()).size(), 2047u);
    EXPECT_EQ(FormatToStringLocal("%s", big.c_str()).size(), 2048u);
    EXPECT_EQ(StrFormat("%s", big.c_str()), big);
    EXPECT_EQ(StrFormat("%s|%d", "short", 5), "short|5");
    // Exactly at and around the first buffer size.
    for (size_t n : {159u, 160u, 161u, 320u, 321u}) {
        EXPECT_EQ(StrFormat("%s", std::string(n, 'q').c_str()).size(), n);
    }
    // Five calls in one expression: results are copies, each keeps its text.
    const std::string joined = FormatToString("%d", 1) + FormatToString("%d", 2) + FormatToString("%d", 3) +
                               FormatToString("%d", 4) + FormatToString("%d", 5);
    EXPECT_EQ(joined, "12345");
}

TEST(Converters, StringToIntTable)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Success does not mean that a number was found: abc gives true and 0, and reading stops at
    // the first character that does not fit. Only a lower-case 0x starts a hex number, so 0X1F
    // reads as 0. Hex keeps the low 32 bits, so 0x100000001 gives 1 and 0xFFFFFFFF gives -1. A
    // decimal outside the int range fails and yields the default, here -5.
    const Case cases[] = {
        {"0x1F", true, 31},       {"0xff", true, 255},     {"0X1F", true, 0},       {"12abc", true, 12},
        {"abc", true, 0},         {"", true, 0},           {"  -42", true, -42},    {"+7", true, 7},
        {"0x", true, 0},          {"0x1G", true, 1},       {"0xFFFFFFFF", true, -1}, {"0x100000001", true, 1},
        {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, -5}, {"99999999999", false, -5}, {"-99999999999999999999999", false, -5},
    };
    for (const Case& c : cases) {
        int out = 123;
        // A failed conversion before must not leak into this one.
        int scratch = 0;
        StringToInt("99999999999999999999", scratch, 0);
        EXPECT_EQ(StringToInt(c.text, out, -5), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(Converters, ParseHexIntLeavesOutAloneWithoutPrefix)
{
    // Unlike StringToInt, which writes its default on failure, a refused ParseHexInt must keep
    // this value. The prefix has to be a lower-case 0x, but the digits may be in either case.
    int out = 77;
    EXPECT_FALSE(ParseHexInt("1F", out));
    EXPECT_FALSE(ParseHexInt("0X1F", out));
    EXPECT_EQ(out, 77);
    EXPECT_TRUE(ParseHexInt("0xaBc", out));
    EXPECT_EQ(out, 0xABC);
}

TEST(Converters, StringToFloatTable)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    // The limit is that of float, not double: 1e39 would fit a double, yet it fails and gives the
    // default 9. A value too small for a float, such as 1e-50, is no failure and becomes 0.
    const Case cases[] = {
        {"1.5", true, 1.5f},     {"  -0.25x", true, -0.25f}, {"abc", true, 0.0f}, {"1e3", true, 1000.0f},
        {"3.4e38", true, 3.4e38f}, {"1e39", false, 9.0f},     {"-1e39", false, 9.0f}, {"1e400", false, 9.0f},
        {"1e-50", true, 0.0f},
    };
    for (const Case& c : cases) {
        float out = -1.0f;
        EXPECT_EQ(StringToFloat(c.text, out, 9.0f), c.ok) << c.text;
        EXPECT_FLOAT_EQ(out, c.value) << c.text;
    }
}

TEST(Converters, StringToFloatGivesTheCLibrarysValueToTheLastBit)
{
    // Plain decimals are read without strtod: the value must be the same.
    const char* texts[] = {"0.1",   "0.3",       "-12.25",          "5.",
                           ".5",    "-0",        "16777217",        "123456789012345",
                           "0.7",   "3.14159265", "0.000000000000001", "1234567890123456",
                           "1.2.3", "7 ",        "-.0",             "99999999999999.99"};
    for (const char* text : texts) {
        float out = 42.0f;
        ASSERT_TRUE(StringToFloat(text, out, 9.0f)) << text;
        // The reference rounds twice, first to double and then to float, and the converter must
        // agree with exactly that. For example, 16777217 is 2^24 + 1, which a float cannot hold,
        // so it becomes 16777216.
        const float expected = static_cast<float>(std::strtod(text, nullptr));
        EXPECT_EQ(out, expected) << text;
        // -0 and 0 compare equal, so the sign needs its own check for inputs such as -0 and -.0.
        EXPECT_EQ(std::signbit(out), std::signbit(expected)) << text;
    }
}

TEST(Converters, StringToBoolTable)
{
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    // The whole text must match, in any letter case. A trailing blank or an extra character is a
    // failure here, whereas the number converters ignore what follows the number.
    const Case cases[] = {
        {"true", true, true},  {"TRUE", true, true},   {"True", true, true},  {"1", true, true},
        {"false", true, false}, {"FaLsE", true, false}, {"0", true, false},   {"yes", false, true},
        {"", false, true},      {"true ", false, true}, {"10", false, true},  {"truex", false, true},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value shows that out is written on success
        // and on failure.
        bool out = !c.value;
        EXPECT_EQ(StringToBool(c.text, out, true), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(Text, WidthAndCaseConversions)
{
    const std::string bytes = "A\xE9\xFF";
    // Each byte becomes the character with the same code, so \xE9 turns into U+00E9. The bytes are
    // not read as UTF-8.
    const std::wstring wide = ToWideString(bytes);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1], L'\u00E9');
    EXPECT_EQ(wide[2], L'\u00FF');
    EXPECT_EQ(ToNarrowString(wide), bytes);
    EXPECT_EQ(ToNarrowString(L"\u0141"), "\x41");  // low byte only

    // The four characters need one, two, three and four bytes in UTF-8, so each sequence length is
    // covered.
    EXPECT_EQ(WideToUtf8(L"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Only ASCII letters change case; the byte \xC9 stays as it is.
    EXPECT_EQ(StringToLower("MiXeD\xC9"), "mixed\xC9");
    EXPECT_TRUE(WideStringEquals(L"abc", L"abc"));
    EXPECT_FALSE(WideStringEquals(L"abc", L"abcd"));
    EXPECT_FALSE(WideStringEquals(L"abc", nullptr));
}

TEST(Text, TrimSplitAndTokens)
{
    EXPECT_EQ(TrimString(" \t x y \r\n"), "x y");
    EXPECT_EQ(TrimStringRight("  x  "), "  x");
    EXPECT_EQ(TrimStringLeft("  x  "), "x  ");
    EXPECT_EQ(TrimString(" \t "), "");
    EXPECT_EQ(TrimString("--x--", "-"), "x");
    EXPECT_EQ(TrimWideString(L"  w \n"), L"w");

    std::vector<std::string> parts = {"stale"};
    SplitString("a, b ,c", parts, ",", true);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
    SplitString("a, b ,c", parts, ",", false);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", " b ", "c"}));
    // A delimiter at the end leaves one more, empty part after it.
    SplitString("a,b,", parts, ",", false);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", ""}));
    SplitString("", parts, ",", true);
    EXPECT_TRUE(parts.empty());
    SplitString("solo", parts, ",", true);
    EXPECT_EQ(parts, (std::vector<std::string>{"solo"}));
    SplitString("a::b", parts, "::", false);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
    SplitString("a,b", parts, "", false);
    EXPECT_EQ(parts, (std::vector<std::string>{"a,b"}));

    std::vector<std::wstring> wparts;
    SplitWideString(L" x ; y ", wparts, L";", true);
    EXPECT_EQ(wparts, (std::vector<std::wstring>{L"x", L"y"}));

    // NextToken takes the token off the front of its argument and leaves what follows the
    // delimiter there. With trimming, both the token and the rest lose their outer blanks.
    std::string rest = " key = value ";
    EXPECT_EQ(NextToken(rest, "=", true), "key");
    EXPECT_EQ(rest, "value");
    rest = "no delimiter";
    EXPECT_EQ(NextToken(rest, ",", false), "no delimiter");
    EXPECT_EQ(rest, "");

    std::vector<std::string> runs;
    // Every character of the last argument is a delimiter by itself, and empty parts are dropped,
    // unlike in SplitString.
    SplitAnyOf(",,a;b,,c;", runs, ",;");
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Text, SplitEdgeCases)
{
    // Parts are those NextToken gives one after another: with trimming the
    // rest is trimmed before the next delimiter is looked for.
    const struct {
        const char* text;
        const char* delimiter;
        bool trim;
        std::vector<std::string> parts;
    } cases[] = {
        {"a  b", " ", true, {"a", "b"}},
        {"a  b", " ", false, {"a", "", "b"}},
        {"a, ", ",", true, {"a", ""}},
        {" x , y ,", ",", true, {"x", "y", ""}},
        {",a", ",", false, {"", "a"}},
        {" , ", ",", true, {"", ""}},
        {",,", ",", false, {"", "", ""}},
        {" \t ", ",", true, {}},
        {" \t ", ",", false, {" \t "}},
        {"a, ", ", ", true, {"a,"}},  // the delimiter's blank was trimmed away
        {"aaa", "aa", false, {"", "a"}},
        {" a ", "", true, {"a"}},
        {"k = v = w", "=", true, {"k", "v", "w"}},
    };
    // As a trace, " x , y ," with trimming gives x and leaves "y ,", then gives y and leaves
    // nothing. That delimiter was still found, so an empty part ends the list. Blanks alone hold
    // no delimiter and, once trimmed, give no parts.
    for (const auto& c : cases) {
        std::vector<std::string> parts{"stale"};
        SplitString(c.text, parts, c.delimiter, c.trim);
        EXPECT_EQ(parts, c.parts) << "[" << c.text << "] at [" << c.delimiter << "] trim " << c.trim;
    }

    std::string rest = "a ,  \t";
    EXPECT_EQ(NextToken(rest, ",", true), "a");
    EXPECT_EQ(rest, "");
    std::wstring wide = L" w ; v ; ";
    EXPECT_EQ(NextWideToken(wide, L";", true), L"w");
    // The last blank is trimmed but the delimiter before it stays, so a further call still has two
    // tokens to find, v and an empty one.
    EXPECT_EQ(wide, L"v ;");
}

TEST(Paths, PiecesOfPaths)
{
    EXPECT_EQ(GetFileNameW(L"dir.old/file", true), L"file");
    // Both kinds of slash separate folders, and only the last extension goes, so c.tar.gz becomes
    // c.tar.
    EXPECT_EQ(GetFileNameW(L"a\\b/c.tar.gz", true), L"c.tar");
    EXPECT_EQ(GetFileName("a/b\\c.png", false), "c.png");
    EXPECT_EQ(GetFileName("plain", true), "plain");
    EXPECT_EQ(RemoveExtension(std::string("dir.old/file")), "dir");
    EXPECT_EQ(RemoveExtension(std::string(".hidden")), ".hidden");
    EXPECT_EQ(RemoveExtension(std::string("../up")), "../up");
    EXPECT_EQ(RemoveExtension(std::wstring(L"x.png")), L"x");
    EXPECT_EQ(GetFileDir("a/b\\c.png", false), "a/b");
    // The kept separator is the one in the input, here a backslash.
    EXPECT_EQ(GetFileDir("a/b\\c.png", true), "a/b\\");
    EXPECT_EQ(GetFileDirW(L"c.png", true), L"");
    // One slash is removed per call, not the whole run.
    EXPECT_EQ(RemoveTrailingSlash("a/b//"), "a/b/");
    EXPECT_EQ(RemoveTrailingSlashW(L"a\\"), L"a");
}

TEST(Paths, CombinationAndNormalisation)
{
    // A relative path is joined to the base, its . and .. steps are resolved and its separators
    // become backslashes. A path that starts with a drive or a slash comes back unchanged, forward
    // slashes included.
    EXPECT_EQ(GetPathFromW(L"x/../y/./z.png", L"c:\\data"), L"c:\\data\\y\\z.png");
    EXPECT_EQ(GetPathFromW(L"c:/abs/x.png", L"c:\\data"), L"c:/abs/x.png");
    EXPECT_EQ(GetPathFromW(L"/abs/x.png", L"base"), L"/abs/x.png");
    EXPECT_EQ(GetPathFromW(L"", L"base"), L"");
    EXPECT_EQ(GetPathFromW(L"f", L"base/"), L"base\\f");
    EXPECT_EQ(GetPathFromW(L"a//b/././c", L"r"), L"r\\a\\b\\c");
    EXPECT_EQ(GetPathFromW(L"a/b/../../c", L"r"), L"r\\c");
    EXPECT_EQ(GetPathFrom("x/../y.png", "base"), "base\\y.png");

    EXPECT_EQ(GetRelativePathW(L"c:\\game\\data\\", L"c:\\game\\img\\a.png"), L".\\..\\img\\a.png");
    EXPECT_EQ(GetRelativePathW(L"C:\\Game\\", L"c:\\game\\sub\\a.png"), L".\\sub\\a.png");
    // Whole folder names are compared, not characters: ab and a share a first letter but are
    // different folders, so the path must climb out of ab.
    EXPECT_EQ(GetRelativePathW(L"c:\\ab\\", L"c:\\a\\x"), L".\\..\\a\\x");
    // The doubled separator counts as one, so only b and c are climbed out of.
    EXPECT_EQ(GetRelativePathW(L"c:\\a\\b\\\\c\\", L"c:\\a\\x"), L".\\..\\..\\x");
    EXPECT_EQ(GetRelativePathW(L"x:\\", L"y:\\"), L"");

    std::string p = "a/./b/../c\\.\\d";
    CollapseRelativePath(p);
    EXPECT_EQ(p, "a\\c\\d");
    // A leading .. has no folder before it to cancel, so it has to stay.
    p = "../x/./y";
    CollapseRelativePath(p);
    EXPECT_EQ(p, "..\\x\\y");
    p = "a/../b";
    CollapseRelativePath(p);
    EXPECT_EQ(p, "b");
    p = "/a/b.x/c";  // holds no "./" or ".\": unchanged, separators included
    CollapseRelativePath(p);
    EXPECT_EQ(p, "/a/b.x/c");

    // Letter case is ignored and separators take no part in the comparison. That is why doubled or
    // trailing ones make no difference, and why a/b also equals ab.
    EXPECT_TRUE(PathsEqual("Data\\Images\\A.png", "data/images//a.PNG"));
    EXPECT_TRUE(PathsEqual("a/b", "ab"));
    EXPECT_TRUE(PathsEqual("a/b/", "a\\b"));
    EXPECT_FALSE(PathsEqual("a/b", "a/c"));
    EXPECT_FALSE(PathsEqual("a/b", "a/bc"));
}

TEST(Paths, FullPathIsNativeAndAppDataFolderGetsSlash)
{
    const std::wstring cwd = GetCurrentDirectoryWide();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(GetFullPathW(L"sub/../f.txt"), cwd + L"/f.txt");

    SetAppDataFolder(L"/home/u/.local/share/Co/Game");
    EXPECT_EQ(GetAppDataFolder(), L"/home/u/.local/share/Co/Game/");
    SetAppDataFolder(L"/already/");
    EXPECT_EQ(GetAppDataFolder(), L"/already/");
    SetAppDataFolder(L"");
    EXPECT_EQ(GetAppDataFolder(), L"");
}

TEST(Paths, MakeDirectoryTreeMakesEveryLevel)
{
    // The process id keeps test runs at the same time out of each other's folders, and the first
    // remove_all clears what an earlier run with the same id may have left.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("lark_tree_" + std::to_string(Platform::GetProcessId()));
    std::filesystem::remove_all(root);
    // The backslash and the slash must both start a new level. On Linux a backslash is an ordinary
    // character in a file name, so it has to be translated before the folders are made.
    const std::wstring tree = Platform::Utf8ToWide((root / "a").string()) + L"\\b/c";
    MakeDirectoryTree(tree);
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "c"));
    MakeDirectoryTree(tree);  // existing folders are fine
    std::filesystem::remove_all(root);
}

TEST(Text, ExpandPropertyVariables)
{
    // Returning nullopt marks a name as unknown, and its token then stays in the text as written.
    SetPropertyLookup([](const std::string& name) -> std::optional<std::wstring> {
        if (name == "NAME") return L"Medvale \u00E9";
        if (name == "A") return L"$(B)";
        if (name == "B") return L"bee";
        return std::nullopt;
    });
    EXPECT_EQ(ExpandPropertyVariablesW(L"$(NAME) and $(NAME), not $(OTHER)!"),
              L"Medvale \u00E9 and Medvale \u00E9, not $(OTHER)!");
    // The narrow form gives the looked-up wide value as UTF-8, so U+00E9 arrives as the two bytes
    // C3 A9.
    EXPECT_EQ(ExpandPropertyVariables("Hi $(NAME)."), "Hi Medvale \xC3\xA9.");
    EXPECT_EQ(ExpandPropertyVariablesW(L"open $(NAME"), L"open $(NAME");
    // Tokens go in sorted order; a value that holds a later token is expanded
    // by that token's own pass.
    EXPECT_EQ(ExpandPropertyVariablesW(L"$(A)"), L"$(B)");
    // The pass for A turns the text into $(B)$(B), and the pass for B then replaces both. In the
    // line above B was not in the original text, so it had no pass of its own.
    EXPECT_EQ(ExpandPropertyVariablesW(L"$(A)$(B)"), L"beebee");
    // The lookup outlives this test, so it is removed here, and tokens then stay as they are.
    SetPropertyLookup(nullptr);
    EXPECT_EQ(ExpandPropertyVariablesW(L"$(NAME)"), L"$(NAME)");
}

TEST(Text, UnescapeText)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // The text is read once from left to right. An escaped backslash is used up as a pair, so the
    // n after it stays a letter. Each pair of blanks becomes one blank and an odd one is kept:
    // three give two, four give two, two give one. An unknown escape or a lone backslash at the
    // end is left alone.
    const Case cases[] = {
        {L"a\\nb", L"a\nb"}, {L"a\\Nb", L"a\nb"}, {L"a\\\\b", L"a\\b"}, {L"a   b", L"a  b"},
        {L"a    b", L"a  b"}, {L"a  b", L"a b"},   {L"\\\\n", L"\\n"},   {L"x\\", L"x\\"},
        {L"", L""},           {L"\\q", L"\\q"},        {L"\\\\\\N", L"\\\n"}, {L"\\N\\n", L"\n\n"},
    };
    for (const Case& c : cases) {
        std::wstring s = c.in;
        UnescapeText(s);
        EXPECT_EQ(s, c.out);
    }
}

}  // namespace
