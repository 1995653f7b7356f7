#include <cstring>
#include <string>
#include <vector>

#include "framework/data/XMLParser.h"
#include "tests/datafiles/TestFiles.h"

using namespace lark_test;
using Lark::XMLElement;
using Lark::XMLParser;

namespace {

// One element as a short text: "<name", "</name", "'text'"; a start
// element's attributes follow its name as " key=value" in the order read.
std::string Describe(const XMLElement& e) {
  switch (e.type) {
    case XMLElement::kStart: {
      std::string s = std::string("<") + e.GetName();
      for (const auto& [key, value] : e.GetAttributes()) s += std::string(" ") + key + "=" + value;
      return s;
    }
    case XMLElement::kEnd: return std::string("</") + e.GetName();
    case XMLElement::kText: {
      std::string s = "'";
      for (wchar_t c : e.text) {
        if (c > 0 && c < 0x80) s.push_back(static_cast<char>(c));
        else s += "#" + std::to_string(static_cast<long>(c)) + ";";
      }
      return s + "'";
    }
    default: return "?";
  }
}

std::vector<std::string> ParseAll(XMLParser& p) {
  std::vector<std::string> out;
  XMLElement e;
  while (p.NextElement(e)) out.push_back(Describe(e));
  return out;
}

std::vector<std::string> ParseText(const std::string& xml, bool* failed = nullptr,
                                   int encoding = Lark::UTFReader::kUtf8) {
  XMLParser p;
  p.OpenMemory("mem.xml", xml.data(), xml.size(), encoding, false);
  auto out = ParseAll(p);
  if (failed) *failed = p.HasFailed();
  return out;
}

using V = std::vector<std::string>;
using namespace std::string_literals;

TEST(XmlParser, ElementSequences) {
  struct Case {
    std::string xml;
    V items;
    bool failed;
  };
  const std::vector<Case> cases = {
      {"<a>  hi&amp;bye </a>", {"<a", "'hi&bye '", "</a"}, false},
      {"<a>x<b/>y</a>", {"<a", "'x'", "<b", "</b", "</a"}, false},
      {"<?xml version=\"1.0\"?>\n<r><!-- c -- x --><s></s></r>", {"<r", "<s", "</s", "</r"}, false},
      {"<?xml version=\"1.0\"?>", {}, false},
      {"", {}, false},
      {"<!DOCTYPE x><r/>", {}, true},
      {"<a>text without end", {"<a", "'text without end'"}, false},
      {"<a></a >", {"<a", "</a "}, false},
      {"<a\tb='1'/>", {"<a b=1", "</a"}, false},
      {"<a b\t='1'/>", {"<a b\t=1", "</a"}, false},  // the tab is part of the name
      {"<a b = \"x'y\" c\r\n=\r\n'2'/>", {"<a b=x'y c=2", "</a"}, false},
      // A name ends at a zero byte, as every lookup reads it: the second
      // "name" repeats the first, and the first stays.
      {"<a name\0x='A' name='B' x='C'/>"s, {"<a name=A x=C", "</a"}, false},
      {"<a b \t='1'/>", {}, true},
      {"<a b='1' c>", {}, true},
      {"<a b=1>", {}, true},
      {"<a b='unterminated>", {}, true},
      {"<a></a", {"<a"}, true},
      {"<a>\r\n\t <b>", {"<a", "<b"}, false},
      {"<a>&quot;&apos;&lt;&gt;&nbsp;&cr;&foo;.</a>", {"<a", "'\"'<> \n.'", "</a"}, false},
      {"<a>&#65;&#0x41;&#233;&#x41;&#128512;&#99999999999;&#-1;&#xyz;</a>",
       {"<a", "'AA#233;#0;#128512;#0;'", "</a"}, false},
      {"<a>x &amp no end</a>", {"<a", "'x '", "</a"}, false},
  };
  for (const Case& c : cases) {
    bool failed = false;
    EXPECT_EQ(ParseText(c.xml, &failed), c.items) << c.xml;
    EXPECT_EQ(failed, c.failed) << c.xml;
  }
}

TEST(XmlParser, AttributesAndSelfClosing) {
  std::string xml = "<img a='one \"q\"' B=\"two/>x\" a='dup'\n c = 'three' />";
  XMLParser p;
  p.OpenMemory("mem.xml", xml.data(), xml.size(), 1, true);
  XMLElement e;
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_EQ(e.type, XMLElement::kStart);
  EXPECT_TRUE(e.NameEquals("img"));
  EXPECT_FALSE(e.NameEquals("IMG"));
  const char* v = nullptr;
  ASSERT_TRUE(e.GetAttribute("a", v));
  EXPECT_STREQ(v, "one \"q\"");  // the first of two equal names stays
  std::string s;
  ASSERT_TRUE(e.GetAttributeString("b", s));  // names ignore case by default
  EXPECT_EQ(s, "two/>x");
  ASSERT_TRUE(e.GetAttributeString("c", s));
  EXPECT_EQ(s, "three");
  EXPECT_FALSE(e.GetAttribute("d", v));
  EXPECT_STREQ(v, "one \"q\"") << "left unchanged";
  const char* keptName = e.GetName();
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_EQ(e.type, XMLElement::kEnd);
  EXPECT_STREQ(e.GetName(), "img");
  EXPECT_FALSE(p.NextElement(e));
  EXPECT_FALSE(p.HasFailed());
  // Names stay valid while the parser lives.
  EXPECT_STREQ(keptName, "img");

  // Case-sensitive elements.
  XMLElement exact(false);
  xml = "<x Name='1'>";
  p.OpenMemory("m", xml.data(), xml.size(), 1, true);
  ASSERT_TRUE(p.NextElement(exact));
  EXPECT_FALSE(exact.GetAttribute("name", v));
  EXPECT_TRUE(exact.GetAttribute("Name", v));
  exact.Init();
  p.OpenMemory("m", xml.data(), xml.size(), 1, true);
  ASSERT_TRUE(p.NextElement(exact));
  EXPECT_TRUE(exact.GetAttribute("name", v));

  // SetAttribute replaces; many attributes still look up by name.
  XMLElement made;
  made.SetAttribute("k", "1");
  made.SetAttribute("K", "2");
  ASSERT_TRUE(made.GetAttribute("k", v));
  EXPECT_STREQ(v, "2");
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(i));
  for (const auto& n : names) made.InsertAttribute(n.c_str(), n.c_str());
  made.InsertAttribute("N50", "again");
  made.SetAttribute("N7", "seven");
  ASSERT_TRUE(made.GetAttribute("n50", v));
  EXPECT_STREQ(v, "n50");
  ASSERT_TRUE(made.GetAttribute("n7", v));
  EXPECT_STREQ(v, "seven");
  EXPECT_EQ(made.GetAttributeCount(), 101u);
  XMLElement copy(made);
  ASSERT_TRUE(copy.GetAttribute("N99", v));
  EXPECT_STREQ(v, "n99");
  copy = exact;
  EXPECT_FALSE(copy.GetAttribute("n99", v));
}

TEST(XmlParser, SkipAttributesAndSkipToEnd) {
  const std::string xml = "<r><a x='/' y=\"a/b>c\"/><b q='1'>t</b><c/></r>";
  XMLParser p;
  p.SetSkipAttributes(true);
  p.OpenMemory("m", xml.data(), xml.size(), 1, true);
  XMLElement e;
  ASSERT_TRUE(p.NextElement(e));
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_STREQ(e.GetName(), "a");
  EXPECT_EQ(e.GetAttributeCount(), 0u);
  // The ">" inside the quoted value ends the tag when attributes are skipped.
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_EQ(Describe(e), "'c\"/>'");
  EXPECT_TRUE(p.SkipToEndElement("b"));
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_STREQ(e.GetName(), "c");
  EXPECT_FALSE(p.SkipToEndElement("zzz"));
}

TEST(XmlParser, LineNumbers) {
  const std::string xml = "<r>\n<a>\n</a>\n<b c\n='1' d=2/>";
  XMLParser p;
  p.OpenMemory("m", xml.data(), xml.size(), 1, true);
  XMLElement e;
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_EQ(p.GetCurrentLineNum(), 1);
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_EQ(p.GetCurrentLineNum(), 2);
  ASSERT_TRUE(p.NextElement(e));
  EXPECT_EQ(p.GetCurrentLineNum(), 3);
  EXPECT_FALSE(p.NextElement(e));
  EXPECT_TRUE(p.HasFailed());
  // The line feed that ended the attribute name was overwritten and no longer
  // counts.
  EXPECT_EQ(p.GetCurrentLineNum(), 4);
}

TEST(XmlParser, Encodings) {
  // UTF-8 text, single-byte text, UTF-16 text after UTF-8-less markup.
  EXPECT_EQ(ParseText("<a>\xC3\xA9\xE2\x82\xAC</a>"), (V{"<a", "'#233;#8364;'", "</a"}));
  EXPECT_EQ(ParseText("<a>\xE9</a>", nullptr, 1), (V{"<a", "'#233;'", "</a"}));
  // A byte that is no UTF-8 ends the text; the rest up to the next tag is lost.
  EXPECT_EQ(ParseText("<a>x\xFFy</a><b>\xFF</b>"), (V{"<a", "'x'", "</a", "<b", "''", "</b"}));
  // A UTF-8 mark before the markup is skipped.
  EXPECT_EQ(ParseText("\xEF\xBB\xBF<a>b</a>"), (V{"<a", "'b'", "</a"}));
}

class XmlFileTest : public MountedTest {};

TEST_F(XmlFileTest, OpensThroughFileLayer) {
  WriteZip(dir_ / "x.pak", {{"properties/scene.xml", "<scene name='s1'><obj/></scene>"}});
  Mount(dir_ / "x.pak");
  XMLParser p;
  EXPECT_EQ(p.GetFileName(), "");
  ASSERT_TRUE(p.OpenFile(std::string("Properties\\Scene.XML"), 1, true));
  EXPECT_EQ(p.GetFileName(), "Properties\\Scene.XML");
  EXPECT_EQ(ParseAll(p), (V{"<scene name=s1", "<obj", "</obj", "</scene"}));
  EXPECT_FALSE(p.HasFailed());

  XMLParser missing;
  EXPECT_FALSE(missing.OpenFile(std::string("properties/none.xml"), 2, false));
  EXPECT_TRUE(missing.HasFailed());
  EXPECT_EQ(missing.GetFileName(), "");
  XMLElement e;
  EXPECT_FALSE(missing.NextElement(e));

  // Wide names reach files with characters outside Latin-1.
  AddLooseFile("\xE6\x96\x87.xml", "<t/>");
  XMLParser wide;
  ASSERT_TRUE(wide.OpenFile(std::wstring(L"\u6587.xml"), 1, true));
  EXPECT_EQ(ParseAll(wide), (V{"<t", "</t"}));
}

}  // namespace
