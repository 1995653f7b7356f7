#include "framework/data/FileSystem.h"

#include <physfs.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "platform/Platform.h"

namespace Lark {

namespace {

// Absolute form of a native path; the path unchanged when that fails.
std::string AbsoluteNativePath(const char* path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

// The paths noted missing, in the spelling they were looked for by.
struct MissingFiles {
  std::mutex lock;
  std::unordered_set<std::string> paths;
};

MissingFiles& Missing() {
  static MissingFiles missing;
  return missing;
}

void ForgetMissingFiles() {
  MissingFiles& m = Missing();
  std::lock_guard<std::mutex> guard(m.lock);
  m.paths.clear();
}

}  // namespace

void FsRememberMissing(const std::string& path) {
  MissingFiles& m = Missing();
  std::lock_guard<std::mutex> guard(m.lock);
  m.paths.insert(path);
}

bool FsKnownMissing(const std::string& path) {
  MissingFiles& m = Missing();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.paths.count(path) != 0;
}

bool InitFileSystem(const char* programPath) {
  if (PHYSFS_isInit()) return true;
  if (!PHYSFS_init(programPath)) return false;
  ForgetMissingFiles();
  // The working folder is mounted by its absolute path, so that a later change
  // of the working folder cannot change what the search path holds.
  const std::string cwd = AbsoluteNativePath(".");
  PHYSFS_mount(cwd.c_str(), nullptr, 0);
  return true;
}

int DeinitFileSystem() {
  // PhysicsFS crashes when shut down without having been started.
  if (!PHYSFS_isInit()) return 0;
  ForgetMissingFiles();
  return PHYSFS_deinit();
}

int MountArchive(const char* path, const char* mountPoint, bool append) {
  if (!path || !*path) return 0;
  const std::string abs = AbsoluteNativePath(path);
  const int mounted = PHYSFS_mount(abs.c_str(), mountPoint, append ? 1 : 0) ? 1 : 0;
  // What the new entry holds may have been looked for and missed.
  if (mounted) ForgetMissingFiles();
  return mounted;
}

void DumpSearchPath() {
  char** list = PHYSFS_getSearchPath();
  if (!list) return;
  for (char** it = list; *it; ++it) {
  }
  PHYSFS_freeList(list);
}

char* FsNormalizePath(const char* source, char* out, std::size_t capacity) {
  if (!out || capacity == 0) return out;
  std::size_t i = 0;
  if (source) {
    for (; i + 1 < capacity && source[i]; ++i) {
      unsigned char c = static_cast<unsigned char>(source[i]);
      if (c == '\\') c = '/';
      out[i] = static_cast<char>(std::tolower(c));
    }
  }
  out[i] = '\0';
  return out;
}

char* FsToPlatformPath(const char* source, char* out) {
  if (!out) return out;
  const char* sep = PHYSFS_isInit() ? PHYSFS_getDirSeparator() : "/";
  const std::size_t sepLen = std::strlen(sep);
  std::size_t o = 0;
  if (source) {
    for (std::size_t i = 0; source[i]; ++i) {
      const char c = source[i];
      if (c == '/' || c == '\\') {
        if (o + sepLen > kFsPathBufferSize - 1) break;
        std::memcpy(out + o, sep, sepLen);
        o += sepLen;
      } else {
        if (o + 1 > kFsPathBufferSize - 1) break;
        out[o++] = c;
      }
    }
  }
  out[o] = '\0';
  return out;
}

namespace {

// Only regular files are opened: a FIFO or a device in a mounted folder
// would block the reader or never end.
PHYSFS_File* OpenRegularFile(const char* path) {
  PHYSFS_Stat st;
  if (!PHYSFS_stat(path, &st) || st.filetype != PHYSFS_FILETYPE_REGULAR) return nullptr;
  return PHYSFS_openRead(path);
}

}  // namespace

FsHandle FsOpen(const char* path, const char* /*mode*/) {
  if (!path || !PHYSFS_isInit()) return nullptr;
  char normal[kFsPathBufferSize];
  if (PHYSFS_File* f = OpenRegularFile(FsNormalizePath(path, normal, sizeof normal))) return f;
  char written[kFsPathBufferSize];
  // A path written in its normal form already is not looked for twice.
  if (std::strcmp(FsToPlatformPath(path, written), normal) == 0) return nullptr;
  return OpenRegularFile(written);
}

FsHandle FsOpenWide(const wchar_t* path, const wchar_t* /*mode*/) {
  if (!path) return nullptr;
  std::string utf8 = Platform::WideToUtf8Text(path);
  if (utf8.size() > kFsWidePathBytes) {
    // Cut to the limit without splitting a character.
    std::size_t n = kFsWidePathBytes;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    utf8.resize(n);
  }
  return FsOpen(utf8.c_str(), "rb");
}

int FsClose(FsHandle file) {
  if (!file) return -1;
  return PHYSFS_close(file) ? 0 : -1;
}

int FsSeek(FsHandle file, std::int32_t offset, int whence) {
  if (whence < 0 || whence > 2) return -1;
  if (!file) return 0;
  std::int64_t base = 0;
  if (whence == 1) {
    base = PHYSFS_tell(file);
    if (base < 0) return 0;
  } else if (whence == 2) {
    base = PHYSFS_fileLength(file);
    if (base < 0) return 0;
  }
  const std::int64_t target = base + static_cast<std::int64_t>(offset);
  if (target < 0) return 0;
  return PHYSFS_seek(file, static_cast<PHYSFS_uint64>(target));
}

std::int64_t FsTell(FsHandle file) {
  if (!file) return -1;
  return PHYSFS_tell(file);
}

std::int64_t FsRead(void* buffer, std::size_t objectSize, std::size_t objectCount, FsHandle file) {
  if (!file || !buffer) return -1;
  if (objectSize == 0 || objectCount == 0) return 0;
  if (objectCount > std::numeric_limits<std::size_t>::max() / objectSize) return -1;
  const PHYSFS_sint64 got = PHYSFS_readBytes(file, buffer, objectSize * objectCount);
  if (got < 0) return -1;
  return got / static_cast<std::int64_t>(objectSize);
}

int FsEof(FsHandle file) {
  if (!file) return -1;
  return PHYSFS_eof(file) ? -1 : 0;
}

int FsExists(const char* path) {
  if (!path || !PHYSFS_isInit()) return 0;
  char normal[kFsPathBufferSize];
  if (PHYSFS_exists(FsNormalizePath(path, normal, sizeof normal))) return 1;
  char written[kFsPathBufferSize];
  if (std::strcmp(FsToPlatformPath(path, written), normal) == 0) return 0;
  return PHYSFS_exists(written) ? 1 : 0;
}

}  // namespace Lark
