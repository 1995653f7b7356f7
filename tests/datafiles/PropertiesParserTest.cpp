/*
 * Feeds XML text tables to Lark::PropertiesParser and compares the strings that reach a sink, or
 * the error text, with exact expectations. Input comes from fixture files, a ZIP built during the
 * test and short documents written to a temporary folder. The parser is given only a name, so the
 * folder or archive holding it must be mounted first. One sink serves a whole test, so entries
 * from earlier parses stay in it.
 */
#include <map>
#include <string>

#include "framework/data/PropertiesParser.h"
#include "tests/datafiles/TestFiles.h"

using namespace lark_test;

namespace {

struct TableSink : Lark::IStringSink {
  // Assignment lets a repeated id overwrite the earlier text, which the MENU_PLAY check relies on;
  // emplace would keep the first.
  void SetString(const std::string& id, const std::wstring& text) override { entries[id] = text; }
  std::map<std::string, std::wstring> entries;
};

class TextTableTest : public MountedTest {
 protected:
  // The base step goes first because it starts the file layer that Mount needs.
  void SetUp() override {
    MountedTest::SetUp();
    Mount(fs::path(LARK_TEST_FIXTURES) / "datafiles");
  }
  // Each call uses a new parser but the shared sink. The check inside ties the two results
  // together: success must leave the error text empty, and failure must set it.
  bool Parse(const std::string& name, std::string* error = nullptr) {
    Lark::PropertiesParser parser(&sink);
    const bool ok = parser.ParsePropertiesFile(name);
    if (error) *error = parser.GetErrorText();
    EXPECT_EQ(ok, parser.GetErrorText().empty()) << name;
    return ok;
  }
  TableSink sink;
};

TEST_F(TextTableTest, WorkbookLayout) {
  std::string error;
  ASSERT_TRUE(Parse("text_workbook.xml", &error)) << error;
  const std::map<std::string, std::wstring> expected = {
      {"MENU_PLAY", L"Play again"},          // the later sheet replaces it
      {"MENU_SKIPPED", L""},                 // cell indexes are not read
      {"MENU_THREE", L"Caf\u00e9 \u20ac \u00bd"},
      {"MENU_ONLY_ID", L""},
      {"DLG_QUIT", L"Quit the game?"},
      {"AOD\x79", L"\u0141\u00f3d\u017a"},   // ids keep the low byte of each character
  };
  // Comparing whole maps also fails on an id that should not have been reported.
  EXPECT_EQ(sink.entries, expected);
}

TEST_F(TextTableTest, DatabaseExportLayout) {
  ASSERT_TRUE(Parse("text_export.xml"));
  const std::map<std::string, std::wstring> expected = {
      {"HELLO", L"Hello, \"doctor\""},
      {"", L"empty id"},
      {"MULTI", L"second line\nfollows"},
  };
  EXPECT_EQ(sink.entries, expected);
}

TEST_F(TextTableTest, TableInsideArchive) {
  std::string table = ReadBytes(fs::path(LARK_TEST_FIXTURES) / "datafiles" / "text_export.xml");
  WriteZip(dir_ / "Game_en.pak", {{"properties/localized/text_en.xml", table}});
  Mount(dir_ / "Game_en.pak");
  // The request differs from the stored entry name in both case and slashes, so it succeeds only
  // if the lookup evens out both.
  ASSERT_TRUE(Parse("Properties\\Localized\\Text_EN.xml"));
  EXPECT_EQ(sink.entries.at("HELLO"), L"Hello, \"doctor\"");
}

TEST_F(TextTableTest, Errors) {
  std::string error;
  EXPECT_FALSE(Parse("text_richtext.xml", &error));
  EXPECT_EQ(error, "PropertiesParser::Unexpected Section: 'Font' on Line 11 in File 'text_richtext.xml'");
  EXPECT_EQ(sink.entries.at("OK"), L"fine") << "entries before the error stay";

  EXPECT_FALSE(Parse("missing.xml", &error));
  EXPECT_EQ(error, "PropertiesParser:: on Line 1");

  struct Case {
    std::string xml;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"<Book/>", "PropertiesParser::Invalid Section 'Book' on Line 1 in File 'c.xml'"},
      {"<Dataroot><Row><Id>A</Id><Other/></Row></Dataroot>",
       "PropertiesParser::Invalid Section 'Other' on Line 1 in File 'c.xml'"},
      {"<Dataroot><Row>x<Id>A</Id></Row></Dataroot>",
       "PropertiesParser::Unexpected Element: '' on Line 1 in File 'c.xml'"},
      {"<Workbook>stray<Worksheet/></Workbook>",
       "PropertiesParser::Element Not Expected '' on Line 1 in File 'c.xml'"},
      {"<Dataroot>\n<Row>\n<Id>A</Id>\n<String>x", "PropertiesParser::Unexpected End of File in 'String' on Line 4 in File 'c.xml'"},
      {"<Workbook><!DOCTYPE broken", "PropertiesParser:: on Line 1 in File 'c.xml'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A folder per case keeps the names distinct, starting with case0/c.xml.
    const std::string name = "case" + std::to_string(n++) + "/c.xml";
    AddLooseFile(name, c.xml);
    Lark::PropertiesParser parser(&sink);
    EXPECT_FALSE(parser.ParsePropertiesFile(name)) << c.xml;
    std::string expected = c.error;
    // The 7 covers c.xml plus its two quotes. Every expected error must contain that quoted name,
    // or find returns npos and replace throws.
    expected.replace(expected.find("'c.xml'"), 7, "'" + name + "'");
    EXPECT_EQ(parser.GetErrorText(), expected) << c.xml;
  }
}

}  // namespace
