#include <string>
#include <vector>

#include "framework/data/UTFReader.h"
#include "tests/datafiles/TestFiles.h"

using namespace lark_test;
using Lark::UTFReader;

namespace {

// Reads every character; stops at the first failure and reports it.
std::wstring ReadAllChars(UTFReader& r, bool* malformedAtEnd = nullptr) {
  std::wstring s;
  wchar_t c;
  bool m = false;
  while (r.ReadChar(c, m)) s.push_back(c);
  if (malformedAtEnd) *malformedAtEnd = m;
  return s;
}

class TextReaderTest : public MountedTest {};

TEST_F(TextReaderTest, ByteOrderMarksFromFiles) {
  AddLooseFile("bom8.txt", "\xEF\xBB\xBF" "Ab");
  AddLooseFile("bom16be.txt", std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00", 8));
  AddLooseFile("bom16le.txt", std::string("\xFF\xFE\x41\x00", 4));

  for (bool inMemory : {false, true}) {
    // UTF-8 with a mark yields the first real character first.
    Lark::FsHandle f = Lark::FsOpen("bom8.txt");
    ASSERT_NE(f, nullptr);
    UTFReader r(f, UTFReader::kUtf8);
    if (inMemory) r.LoadIntoMemory();
    EXPECT_EQ(ReadAllChars(r), L"Ab") << inMemory;
    // Read as single bytes the mark's three bytes are skipped as well.
    Lark::FsSeek(f, 0, 0);
    r.Attach(f, UTFReader::kSingleByte);
    r.SetEncoding(UTFReader::kSingleByte);
    if (inMemory) r.LoadIntoMemory();
    EXPECT_EQ(ReadAllChars(r), L"Ab") << inMemory;
    Lark::FsClose(f);
  }

  // A big-endian mark switches code 2 to code 5; a surrogate pair is one
  // character.
  Lark::FsHandle f = Lark::FsOpen("bom16be.txt");
  UTFReader r(f, UTFReader::kUtf8);
  EXPECT_EQ(r.GetEncoding(), UTFReader::kUtf16BE);
  r.LoadIntoMemory();
  EXPECT_EQ(ReadAllChars(r), L"A\U0001F600");
  // Forcing UTF-8 over the mark makes the first character malformed.
  r.Attach(f, UTFReader::kUtf8);
  r.SetEncoding(UTFReader::kUtf8);
  r.LoadIntoMemory();
  wchar_t c;
  bool malformed = false;
  EXPECT_FALSE(r.ReadChar(c, malformed));
  EXPECT_TRUE(malformed);
  Lark::FsClose(f);

  f = Lark::FsOpen("bom16le.txt");
  r.Attach(f, UTFReader::kSingleByte);
  EXPECT_EQ(r.GetEncoding(), UTFReader::kUtf16LE);
  r.LoadIntoMemory();
  EXPECT_EQ(ReadAllChars(r), L"A");
  Lark::FsClose(f);
}

TEST(TextReader, Utf8Decoding) {
  struct Case {
    std::string bytes;
    std::wstring chars;  // characters read before the end or the failure
    bool malformed;
  };
  const std::vector<Case> cases = {
      {"a\xC3\xA9z", L"a\u00e9z", false},
      {"\xE2\x82\xAC", L"\u20ac", false},
      {"\xF0\x9F\x98\x80", L"\U0001F600", false},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF", false},
      {"x\xC1\x81", L"x", true},          // overlong two-byte form
      {"\xE0\x80\x80", L"", true},        // overlong three-byte form
      {"\xF0\x80\x80\x80", L"", true},    // overlong four-byte form
      {"\xED\xA0\x80", L"", true},        // surrogate
      {"\xEF\xBF\xBF", L"", true},        // U+FFFF
      {"\xEF\xBF\xBE", L"", true},        // U+FFFE
      {"\xF4\x90\x80\x80", L"", true},    // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", L"", true},  // five-byte form
      {"\xFC\x80", L"", true},
      {"\x80", L"", true},                // continuation byte first
      {"\xC3", L"", true},                // cut short
      {"\xC3x", L"", true},               // bad continuation
      {"a\xEF\xBB\xBF" "b", L"a\ufeffb", false},  // a mark inside the text stays
  };
  for (const Case& c : cases) {
    UTFReader r;
    r.AttachMemory(c.bytes.data(), c.bytes.size(), UTFReader::kUtf8);
    bool malformed = false;
    EXPECT_EQ(ReadAllChars(r, &malformed), c.chars) << c.bytes;
    EXPECT_EQ(malformed, c.malformed) << c.bytes;
  }
  // Single bytes map to the same code; codes above 5 read nothing.
  UTFReader r;
  r.AttachMemory("\xE9", 1, UTFReader::kSingleByte);
  EXPECT_EQ(ReadAllChars(r), L"\u00e9");
  r.AttachMemory("abc", 3, 6);
  EXPECT_EQ(ReadAllChars(r), L"");
}

TEST(TextReader, Utf16WithoutMarkIsLittleEndian) {
  const std::string bytes("\x41\x00\x3D\xD8\x00\xDE\x00\xD8\x42\x00", 10);
  UTFReader r;
  r.AttachMemory(bytes.data(), bytes.size(), UTFReader::kUtf16);
  // A lone high surrogate comes through unchanged.
  EXPECT_EQ(ReadAllChars(r), std::wstring(L"A\U0001F600") + wchar_t(0xD800) + L"B");
  // An odd last byte is not a character.
  r.AttachMemory("A\x00" "B", 3, UTFReader::kUtf16LE);
  EXPECT_EQ(ReadAllChars(r), L"A");
}

TEST(TextReader, Scanners) {
  UTFReader r;
  const std::string text = "a;;\nb;\nrest<!-- x -->tail";
  r.AttachMemory(text.data(), text.size(), UTFReader::kUtf8);
  // ";\n" does not match where a second ";" stands before the line feed.
  EXPECT_TRUE(r.SkipToString(L";\n"));
  EXPECT_EQ(r.GetPosition(), 7);
  EXPECT_TRUE(r.SkipToByteString("-->"));
  std::wstring rest;
  wchar_t stop = 0;
  EXPECT_FALSE(r.ReadToAnyOf(rest, stop, L"<"));
  EXPECT_EQ(rest, L"tail");

  // "-->" is not found where three hyphens precede the ">".
  r.AttachMemory("x--->", 5, UTFReader::kUtf8);
  EXPECT_FALSE(r.SkipToByteString("-->"));

  r.AttachMemory("  \t<name attr>", 14, UTFReader::kUtf8);
  unsigned char b = 0;
  EXPECT_TRUE(r.SkipBytesInSet(" \t", b));
  EXPECT_EQ(b, '<');
  EXPECT_TRUE(r.SkipToAnyByteOf("> ", b));
  EXPECT_EQ(b, ' ');
  EXPECT_TRUE(r.SkipToByte('>'));
  EXPECT_FALSE(r.SkipToByte('>'));

  wchar_t c = 0;
  r.AttachMemory("  xy", 4, UTFReader::kUtf8);
  EXPECT_TRUE(r.SkipCharsInSet(L" ", c));
  EXPECT_EQ(c, L'x');
  EXPECT_TRUE(r.SkipToAnyOf(L"zy", c));
  EXPECT_EQ(c, L'y');
  r.AttachMemory("   ", 3, UTFReader::kUtf8);
  c = 0;
  EXPECT_FALSE(r.SkipCharsInSet(L" ", c));
  EXPECT_EQ(c, L' ');
  EXPECT_FALSE(r.SkipToChar(L'q'));
}

TEST(TextReader, MemorySeekAndBuffer) {
  UTFReader r;
  r.AttachMemory("0123456789", 10, UTFReader::kSingleByte);
  r.Seek(3, 0);
  r.Seek(-5, 1);
  EXPECT_EQ(r.GetPosition(), 0);
  r.Seek(50, 1);
  EXPECT_EQ(r.GetPosition(), 10);
  r.Seek(0, 2);
  EXPECT_EQ(r.GetPosition(), 10);
  r.Seek(8, 0);
  char buf[4] = {};
  EXPECT_EQ(r.ReadBytes(buf, 4), 2);
  EXPECT_EQ(r.PutByteAt(10, 'x'), 10);
  EXPECT_EQ(r.PutByteAt(-1, 'x'), -1);
  r.PutByteAt(9, 'x');
  EXPECT_EQ(std::string(r.GetBuffer(), 10), "012345678x");
  r.Close();
  EXPECT_EQ(r.GetSize(), 0);
  EXPECT_EQ(r.GetBuffer(), nullptr);
}

TEST(TextReader, ShortByteMarkIsPutBack) {
  UTFReader r;
  r.AttachMemory("\xEF\xBB", 2, UTFReader::kSingleByte);
  unsigned char b;
  bool m;
  ASSERT_TRUE(r.ReadByte(b, m));
  EXPECT_EQ(b, 0xEF);
  // FF FE: two bytes consumed, the third put back.
  r.AttachMemory("\xFF\xFEZ", 3, UTFReader::kSingleByte);
  r.SetEncoding(UTFReader::kSingleByte);
  ASSERT_TRUE(r.ReadByte(b, m));
  EXPECT_EQ(b, 'Z');
}

}  // namespace
