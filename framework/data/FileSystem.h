#pragma once
// Read-only file layer over the PhysicsFS virtual file system.
//
// Every data file of the program is read through these functions. Paths are
// first looked up in their normalised form (lower case, "/" separators), then
// as written. Nothing here writes files.

#include <cstddef>
#include <cstdint>
#include <string>

struct PHYSFS_File;

namespace Lark {

// An open file; null means no file.
using FsHandle = PHYSFS_File*;

// Size of the buffer in which path forms are built: paths are cut to 359 bytes.
constexpr std::size_t kFsPathBufferSize = 360;
// Wide paths become at most this many bytes of UTF-8.
constexpr std::size_t kFsWidePathBytes = 511;

// Starts PhysicsFS and mounts the current folder (by its absolute path) at the
// front of the search path. True if PhysicsFS runs afterwards; a second call
// does nothing and returns true.
bool InitFileSystem(const char* programPath);
// Stops PhysicsFS; PhysicsFS's own result (non-zero on success).
int DeinitFileSystem();
// Adds an archive (".pak", ZIP) or a folder to the search path. Relative paths
// are made absolute against the current folder. 1 on success, 0 on failure.
int MountArchive(const char* path, const char* mountPoint = nullptr, bool append = true);
// Walks the search path; produces no output.
void DumpSearchPath();

FsHandle FsOpen(const char* path, const char* mode = "rb");
// The wide path is converted to UTF-8; the mode is ignored (every open reads).
FsHandle FsOpenWide(const wchar_t* path, const wchar_t* mode = L"rb");
// 0 on success, -1 on failure.
int FsClose(FsHandle file);
// whence: 0 start, 1 current, 2 end. Non-zero on success, 0 on failure,
// -1 for any other whence (the position is then unchanged).
int FsSeek(FsHandle file, std::int32_t offset, int whence);
// Current position, -1 on failure.
std::int64_t FsTell(FsHandle file);
// Reads up to count objects of the given size; the number of whole objects
// read, -1 on failure.
std::int64_t FsRead(void* buffer, std::size_t objectSize, std::size_t objectCount, FsHandle file);
// -1 at the end of the file, else 0.
int FsEof(FsHandle file);
// 1 if the path exists, else 0.
int FsExists(const char* path);

// Companion files (a picture's alpha picture, its hit mask) are looked for
// at every load and are mostly not there. A caller that found one missing
// may note it; the note holds, for every thread, until the search path
// grows (a mount, or the file layer started again).
void FsRememberMissing(const std::string& path);
bool FsKnownMissing(const std::string& path);

// Copies at most capacity - 1 bytes (always terminated), lower-cased, with
// every "\" turned into "/". Returns out.
char* FsNormalizePath(const char* source, char* out, std::size_t capacity);
// Copies the path in its own case with every "/" and "\" replaced by the
// platform's separator; out must hold kFsPathBufferSize bytes. Returns out.
char* FsToPlatformPath(const char* source, char* out);

}  // namespace Lark

using Lark::DeinitFileSystem;
using Lark::DumpSearchPath;
using Lark::FsClose;
using Lark::FsEof;
using Lark::FsExists;
using Lark::FsHandle;
using Lark::FsNormalizePath;
using Lark::FsOpen;
using Lark::FsOpenWide;
using Lark::FsRead;
using Lark::FsSeek;
using Lark::FsTell;
using Lark::FsToPlatformPath;
using Lark::InitFileSystem;
using Lark::MountArchive;
