/*
 * Checks that ParseParameterString turns text such as a=1;b=2 into an ordered list of name and
 * value pairs, or fails with a message. One parameterised body runs the table of cases, and three
 * plain tests cover an unclosed quote, the cut of a long message and a null error pointer.
 */
#include <gtest/gtest.h>

#include "framework/data/Params.h"

namespace {

struct ParamCase {
    const char* text;
    bool ok;
    ParameterList expected;
    const char* error;  // checked on failure
};

class ParseParameters : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParseParameters, GivesPairsOrError)
{
    const ParamCase& c = GetParam();
    // Both arguments start with leftovers, so the comparisons below also show that old pairs go
    // away and that a failure writes its own message.
    ParameterList list = {{"stale", "entry"}};
    std::string error = "untouched";
    EXPECT_EQ(ParseParameterString(list, c.text, &error), c.ok) << c.text;
    EXPECT_EQ(list, c.expected) << c.text;
    if (!c.ok) {
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Names lose the blanks around them, but a value loses only the leading ones. Repeated names stay
// as separate pairs, in order. An unknown escape such as \z keeps its backslash. Text after a
// closing quote ends the parse with success, so a="x"y;b=2 gives a alone. A failure drops pairs
// already read: a=1;c gives no pairs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseParameters,
    ::testing::Values(
        ParamCase{"", true, {}, ""},
        ParamCase{"   ", true, {}, ""},
        ParamCase{"a=1; b = two words ;c=", true, {{"a", "1"}, {"b", "two words "}, {"c", ""}}, ""},
        ParamCase{"a=1;c", false, {}, "Syntax error: unexpected symbol."},
        ParamCase{"a=\"x\\ny\"", true, {{"a", "x\ny"}}, ""},
        ParamCase{"a=\"x\\\\ny\"", true, {{"a", "x\\ny"}}, ""},
        ParamCase{"a=\"q\\\"q\\'\\r\\t\\z\"", true, {{"a", "q\"q'\r\t\\z"}}, ""},
        ParamCase{"a=\"x\"y;b=2", true, {{"a", "x"}}, ""},
        ParamCase{"a.b=1", false, {}, ""},
        ParamCase{"a b=1", false, {}, "Syntax error: unexpected symbol."},
        ParamCase{"=1", false, {}, ""},
        ParamCase{";a=1", false, {}, ""},
        ParamCase{"a=1;", true, {{"a", "1"}}, ""},
        ParamCase{"a=1;a=2", true, {{"a", "1"}, {"a", "2"}}, ""},
        ParamCase{"id=menu_3;action=enter", true, {{"id", "menu_3"}, {"action", "enter"}}, ""},
        ParamCase{"a=b=c", true, {{"a", "b=c"}}, ""},
        ParamCase{"a=;b=x", true, {{"a", ""}, {"b", "x"}}, ""},
        ParamCase{"_x9=\xC3\xA9t\xC3\xA9", true, {{"_x9", "\xC3\xA9t\xC3\xA9"}}, ""},
        ParamCase{"a=1 b=2", true, {{"a", "1 b=2"}}, ""}));

TEST(ParseParameters, UnclosedQuoteNamesTextAndValue)
{
    ParameterList list;
    std::string error;
    EXPECT_FALSE(ParseParameterString(list, "a=\"xyz", &error));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(error, "Failed to parse parameters \"a=\"xyz\". String \"xyz\" is not closed.");
}

TEST(ParseParameters, LongUnclosedMessageIsCut)
{
    ParameterList list;
    std::string error;
    // The text alone has 3003 characters, more than the 2047 the message may keep.
    const std::string text = "a=\"" + std::string(3000, 'v');
    EXPECT_FALSE(ParseParameterString(list, text, &error));
    EXPECT_EQ(error.size(), 2047u);
}

TEST(ParseParameters, ErrorOutIsOptional)
{
    ParameterList list;
    EXPECT_FALSE(ParseParameterString(list, "a b", nullptr));
    EXPECT_TRUE(ParseParameterString(list, "k=v", nullptr));
    EXPECT_EQ(list, (ParameterList{{"k", "v"}}));
}

}  // namespace
