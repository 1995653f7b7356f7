#include <istream>
#include <string>

#include "framework/data/ipakstream.h"
#include "tests/datafiles/TestFiles.h"

using namespace lark_test;

namespace {

class PakStreamTest : public MountedTest {};

TEST_F(PakStreamTest, ReadsWholeFilesFromArchive) {
  WriteZip(dir_ / "p.pak", {{"particles/fire.xml", "line one\nline two"}, {"empty.bin", ""}});
  Mount(dir_ / "p.pak");

  Lark::ipakstream buf;
  EXPECT_FALSE(buf.IsLoaded());
  ASSERT_TRUE(buf.Open(L"Particles\\Fire.xml"));
  std::istream in(&buf);
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(a, "line one");
  EXPECT_EQ(b, "line two");
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
  // No seeking and no writing.
  in.clear();
  in.seekg(0);
  EXPECT_TRUE(in.fail());
  std::ostream out(&buf);
  out << "x";
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(buf.pubsync(), -1);
  EXPECT_EQ(buf.pubsetbuf(nullptr, 0), nullptr);

  // An empty file opens and is at its end at once.
  ASSERT_TRUE(buf.Open(L"empty.bin"));
  std::istream empty(&buf);
  EXPECT_EQ(empty.get(), std::char_traits<char>::eof());

  // A missing file frees what was loaded before.
  ASSERT_TRUE(buf.Open(L"particles/fire.xml"));
  EXPECT_FALSE(buf.Open(L"particles/none.xml"));
  EXPECT_FALSE(buf.IsLoaded());
  std::istream none(&buf);
  EXPECT_EQ(none.get(), std::char_traits<char>::eof());

  // Constructed on a handle, the caller closes it.
  Lark::FsHandle f = Lark::FsOpen("particles/fire.xml");
  ASSERT_NE(f, nullptr);
  Lark::ipakstream fromHandle(f);
  EXPECT_EQ(Lark::FsClose(f), 0);
  EXPECT_EQ(fromHandle.GetSize(), 17);
  std::istream again(&fromHandle);
  std::getline(again, a);
  EXPECT_EQ(a, "line one");
}

}  // namespace
