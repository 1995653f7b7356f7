/*
 * Exercises the Lark file layer from path rewriting through mounting, opening, seeking and reading
 * to shutdown. Tests that need content write an archive or a loose file first, archives are then
 * mounted, and the handle calls are checked against the known bytes. The mounted state is shared
 * by the whole process, so the last test, which takes the layer down, starts it again before it
 * ends.
 */
#include <cstring>
#include <string>

#include "tests/datafiles/TestFiles.h"

using namespace lark_test;

namespace {

// Reads with an object size of 1, so the result of each read is a byte count: "lower" gives 5,
// then 0 ends the loop. A negative result ends it too, so a failed read looks like a short file.
// The handle stays open for the caller to close.
std::string ReadAll(Lark::FsHandle f) {
  std::string s;
  char buf[64];
  for (;;) {
    const std::int64_t n = Lark::FsRead(buf, 1, sizeof buf, f);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

class FileLayerTest : public MountedTest {};

TEST_F(FileLayerTest, PathForms) {
  char buf[Lark::kFsPathBufferSize];
  // Normalizing folds case as well as separators; the platform form below changes separators only.
  EXPECT_STREQ(Lark::FsNormalizePath("Images\\Menu\\Back.PNG", buf, sizeof buf), "images/menu/back.png");
  EXPECT_STREQ(Lark::FsToPlatformPath("Images\\Menu/Back.PNG", buf), "Images/Menu/Back.PNG");
  // Long paths are cut to 359 bytes and stay terminated.
  const std::string longPath(500, 'A');
  EXPECT_EQ(std::strlen(Lark::FsNormalizePath(longPath.c_str(), buf, sizeof buf)), 359u);
  EXPECT_EQ(std::strlen(Lark::FsToPlatformPath(longPath.c_str(), buf)), 359u);
  char small[4];
  // The size includes the terminator: 4 bytes hold three letters and the null.
  EXPECT_STREQ(Lark::FsNormalizePath("ABCDEF", small, sizeof small), "abc");
}

TEST_F(FileLayerTest, ArchiveLowerCaseFirstThenAsWritten) {
  WriteZip(dir_ / "Game.pak", {{"images/menu/back.png", "lower"},
                               {"Data/Mixed.TXT", "mixed"},
                               {"data/empty.txt", ""}});
  Mount(dir_ / "Game.pak");
  // Any case and either separator finds the lower-case entry.
  Lark::FsHandle f = Lark::FsOpen("Images\\Menu\\Back.PNG", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "lower");
  EXPECT_EQ(Lark::FsClose(f), 0);
  // An entry stored in mixed case is found only as written.
  f = Lark::FsOpen("Data\\Mixed.TXT");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "mixed");
  Lark::FsClose(f);
  EXPECT_EQ(Lark::FsOpen("data/mixed.txt"), nullptr);
  // Neither try matches: lowered it is "data/mixed.txt", as written "DATA/MIXED.TXT", and the
  // archive holds "Data/Mixed.TXT".
  EXPECT_EQ(Lark::FsExists("DATA/MIXED.TXT"), 0);
  EXPECT_EQ(Lark::FsExists("Data/Mixed.TXT"), 1);
  EXPECT_EQ(Lark::FsExists("IMAGES/menu/BACK.png"), 1);
  EXPECT_EQ(Lark::FsExists("images/none.png"), 0);
  EXPECT_EQ(Lark::FsOpen("images/none.png"), nullptr);
  // An empty entry is at its end at once.
  f = Lark::FsOpen("data/empty.txt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Lark::FsEof(f), -1);
  Lark::FsClose(f);
}

TEST_F(FileLayerTest, FolderAndWidePaths) {
  AddLooseFile("Fonts/Main.txt", "folder");
  // These are the UTF-8 bytes of the name that is opened as a wide string below.
  AddLooseFile("text/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.xml", "wide");
  EXPECT_EQ(Lark::FsExists("Fonts\\Main.txt"), 1);
  Lark::FsHandle f = Lark::FsOpenWide(L"Fonts\\Main.txt", L"rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "folder");
  Lark::FsClose(f);
  // Characters beyond 16 bits survive the conversion to UTF-8.
  f = Lark::FsOpenWide(L"text/\u00e9t\u00e9 \U0001F600.xml");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "wide");
  Lark::FsClose(f);
}

TEST_F(FileLayerTest, SeekTellReadEof) {
  WriteZip(dir_ / "s.pak", {{"s.bin", "0123456789"}});
  Mount(dir_ / "s.pak");
  Lark::FsHandle f = Lark::FsOpen("s.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Lark::FsEof(f), 0);
  // Unlike fseek, success is nonzero here. The origin is 0 for the start, 1 for the current
  // position and 2 for the end.
  EXPECT_NE(Lark::FsSeek(f, 0, 2), 0);
  EXPECT_EQ(Lark::FsTell(f), 10);
  EXPECT_EQ(Lark::FsEof(f), -1);
  EXPECT_NE(Lark::FsSeek(f, 2, 0), 0);
  // An unknown origin gives -1 and leaves the position at 2, from which the next relative seek
  // reaches 5.
  EXPECT_EQ(Lark::FsSeek(f, 0, 3), -1);
  EXPECT_EQ(Lark::FsTell(f), 2);
  EXPECT_NE(Lark::FsSeek(f, 3, 1), 0);
  EXPECT_EQ(Lark::FsTell(f), 5);
  EXPECT_NE(Lark::FsSeek(f, -2, 2), 0);
  EXPECT_EQ(Lark::FsTell(f), 8);
  // 8 - 20 lies before the start, which is refused with 0, not -1.
  EXPECT_EQ(Lark::FsSeek(f, -20, 1), 0);
  // Whole objects only: 3 bytes left at position 7 give one object of 2.
  Lark::FsSeek(f, 7, 0);
  char buf[8] = {};
  EXPECT_EQ(Lark::FsRead(buf, 2, 4, f), 1);
  EXPECT_EQ(std::string(buf, 2), "78");
  EXPECT_EQ(Lark::FsClose(f), 0);
  EXPECT_EQ(Lark::FsClose(nullptr), -1);
}

TEST_F(FileLayerTest, BrokenArchiveIsRefused) {
  // The text begins with a zip entry's signature, so matching those four bytes must not be enough
  // to mount it.
  WriteBytes(dir_ / "broken.pak", "PK\x03\x04 not really a zip");
  EXPECT_EQ(Lark::MountArchive((dir_ / "broken.pak").string().c_str(), nullptr, true), 0);
  EXPECT_EQ(Lark::MountArchive((dir_ / "missing.pak").string().c_str(), nullptr, true), 0);
}

TEST_F(FileLayerTest, SecondInitMountsNothingMore) {
  char** before = PHYSFS_getSearchPath();
  int n = 0;
  // The list ends with a null pointer and must be counted before it is freed.
  for (char** p = before; *p; ++p) ++n;
  PHYSFS_freeList(before);
  EXPECT_TRUE(Lark::InitFileSystem(nullptr));
  char** after = PHYSFS_getSearchPath();
  int m = 0;
  for (char** p = after; *p; ++p) ++m;
  PHYSFS_freeList(after);
  EXPECT_EQ(n, m);
}

TEST(FileLayerLifetime, ShutdownWithoutStartIsHarmless) {
  // Shut down whatever an earlier test started, then once more with nothing running.
  Lark::DeinitFileSystem();
  EXPECT_EQ(Lark::DeinitFileSystem(), 0);
  ASSERT_TRUE(Lark::InitFileSystem(nullptr));
  EXPECT_TRUE(PHYSFS_isInit());
}

}  // namespace
