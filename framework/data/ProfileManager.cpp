#include "framework/data/ProfileManager.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "platform/Platform.h"

namespace Lark {

namespace {

const char* const kGlobalFileName = "globalcfg";
const wchar_t* const kGlobalDisplayName = L"Global Configuration Profile";
const char* const kCurrentProfilePathKey = "CurrentProfilePath";

ProfileServices& Services() {
  static ProfileServices services;
  return services;
}

std::shared_ptr<PlayerProfile>& ActiveProfile() {
  static std::shared_ptr<PlayerProfile> active;
  return active;
}

// Moves from onto to; with noReplace it fails when to exists.
int SystemRename(const char* from, const char* to, bool noReplace) {
  if (!noReplace) return ::rename(from, to);
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: a hard link fails when the target exists.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

ProfileFileCalls& Calls() {
  static ProfileFileCalls calls;
  return calls;
}

// The calls given, with the system's in place of the empty ones.
ProfileFileCalls Completed(ProfileFileCalls calls) {
  if (!calls.open) calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  if (!calls.write) calls.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  if (!calls.fsync) calls.fsync = [](int fd) { return ::fsync(fd); };
  if (!calls.close) calls.close = [](int fd) { return ::close(fd); };
  if (!calls.rename) calls.rename = &SystemRename;
  return calls;
}

const ProfileFileCalls& UsedCalls() {
  ProfileFileCalls& calls = Calls();
  if (!calls.open || !calls.write || !calls.fsync || !calls.close || !calls.rename) calls = Completed(calls);
  return calls;
}

// 0 when the call succeeded, else its error number.
int ErrorOf(bool succeeded) { return succeeded ? 0 : (errno != 0 ? errno : EIO); }

// Forces what was written through fd to the disk, then closes it; 0 or the
// error of the first call that failed. With ofFolder, an answer that the
// file system cannot force a folder (EINVAL, ENOTSUP: some network and
// virtual file systems) is no failure: it has nothing more to force.
int SyncAndClose(int fd, bool ofFolder = false) {
  const ProfileFileCalls& calls = UsedCalls();
  int error = ErrorOf(calls.fsync(fd) == 0);
  if (ofFolder && (error == EINVAL || error == ENOTSUP)) error = 0;
  const int closed = ErrorOf(calls.close(fd) == 0);
  return error != 0 ? error : closed;
}

// Forces the folder's entries (a file just renamed into it) to the disk; 0
// or the error. Until then a crash may bring the old file back.
int SyncFolder(const std::filesystem::path& path) {
  const int fd = UsedCalls().open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return ErrorOf(false);
  return SyncAndClose(fd, true);
}

// Moves from onto to; 0 or the error.
int MoveInto(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace) {
  return ErrorOf(UsedCalls().rename(from.c_str(), to.c_str(), noReplace) == 0);
}

// Thrown to leave a reading block on purpose.
struct ReadingDone {};

// Reads an archive from in with body. The archive's destructor reads the
// closing tag and would end the program if that tag were broken, so the
// archive is always destroyed while an exception is in flight, which skips
// that step. 0: not an archive of this kind; 1: body failed; 2: success.
template <class Body>
int ReadArchive(std::wistream& in, Body&& body) {
  int stage = 0;
  try {
    boost::archive::xml_wiarchive ar(in);
    stage = 1;
    body(ar);
    stage = 2;
    throw ReadingDone{};
  } catch (const ReadingDone&) {
  } catch (const std::exception&) {
  }
  return stage;
}

// Whether the two describe the same file.
bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The lock a save holds on its temporary file, an flock through a
// descriptor of its own of the file, from before its first byte until after
// its rename (the save's other descriptor is closed before the rename). A
// start removes a temporary file only when it can take that lock at once
// (RemoveStaleTempFile), so never one that a save is writing; and since the
// lock is the file's, not its name's, the file renamed into place leaves the
// name to the next save.
class TempFileLock {
 public:
  TempFileLock() = default;
  explicit TempFileLock(int fd) : fd_(fd) {}
  TempFileLock(TempFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TempFileLock& operator=(TempFileLock&& other) noexcept {
    if (this != &other) {
      Release();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  TempFileLock(const TempFileLock&) = delete;
  TempFileLock& operator=(const TempFileLock&) = delete;
  ~TempFileLock() { Release(); }

 private:
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// Makes the temporary file just opened at path as fd the save's own: takes
// its lock (waiting while a start or another instance's save holds it),
// checks that the name still leads to the file opened, and empties it.
// 0 with the lock in lock; 0 with reopen set when the name leads elsewhere
// now (a start removed the file, or another instance's save renamed it into
// place, before the lock was had): the file must be opened again; or the
// error. A file system that cannot lock files gives no lock, and no failure.
int ClaimTempFile(int fd, const std::filesystem::path& path, TempFileLock& lock, bool& reopen) {
  reopen = false;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return ErrorOf(false);
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return ErrorOf(false);
  TempFileLock taken(own);
  int locked = 0;
  do {
    locked = ::flock(own, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !SameFile(named, opened)) {
      reopen = true;
      return 0;
    }
    lock = std::move(taken);
  }
  // Emptied only now: until its lock was had, the file could be another
  // save's. (A device, as /dev/full through a link, has nothing to empty.)
  if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) return ErrorOf(false);
  return 0;
}

// Writes the bytes to a new temporary file at path, all of them however few
// each call takes, holding the file's lock in lock; 0 with the file left
// open in fd, or the error of the first call that failed, with nothing left
// open (but the lock, held until the file is removed).
int WriteWhole(const std::filesystem::path& path, const std::string& bytes, int& fd, TempFileLock& lock) {
  const ProfileFileCalls& calls = UsedCalls();
  // A name taken from under a save again and again gives up at last.
  constexpr int kOpenings = 16;
  for (int opening = 1;; ++opening) {
    fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return ErrorOf(false);
    bool reopen = false;
    int error = ClaimTempFile(fd, path, lock, reopen);
    if (error == 0 && !reopen) break;
    if (error == 0 && opening == kOpenings) error = EAGAIN;
    calls.close(fd);
    fd = -1;
    if (error != 0) return error;
  }
  int error = 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = ErrorOf(false);
      continue;
    }
    // A disk that takes nothing would be asked for ever.
    if (n == 0) error = EIO;
    done += static_cast<std::size_t>(n);
  }
  if (error == 0) return 0;
  calls.close(fd);
  fd = -1;
  return error;
}

// Forces each file to the disk and closes it; 0 or the error, file by file.
// The files are forced at the same time, each but the first from a thread of
// its own: where each sync waits for a slow disk (a network folder), the
// waits overlap rather than add up.
std::vector<int> SyncAndCloseAll(const std::vector<int>& fds) {
  std::vector<int> errors(fds.size(), 0);
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < fds.size(); ++i) {
    try {
      helpers.emplace_back([&errors, &fds, i] { errors[i] = SyncAndClose(fds[i]); });
    } catch (const std::system_error&) {
      errors[i] = SyncAndClose(fds[i]);
    }
  }
  if (!fds.empty()) errors[0] = SyncAndClose(fds[0]);
  for (std::thread& helper : helpers) helper.join();
  return errors;
}

// Removes the temporary file at path that a save stopped before its rename
// (a kill, a power loss) left: only a regular file, only while no save holds
// it (its lock, TempFileLock, can be had at once), and only while the name
// still leads to the file locked (a name changes only under the lock of the
// file it leads to: a save's rename, another start's removal). Anything else
// of that name (a folder, a link, a FIFO) stays, and so does a file that
// cannot be opened or locked.
void RemoveStaleTempFile(const std::filesystem::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && SameFile(named, opened))
    ::unlink(path.c_str());
  ::close(fd);
}

// Whether the file at path holds exactly the bytes; a file that cannot be
// read holds none.
bool FileHolds(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != bytes.size() || ec)
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string held(bytes.size(), '\0');
  return in.read(held.data(), static_cast<std::streamsize>(held.size())) && held == bytes &&
         in.peek() == std::char_traits<char>::eof();
}

}  // namespace

std::string MakeProfileFileName(int slot) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Profile_%02d", slot + 1);
  return buf;
}

// ------------------------------------------------------------ services

ProfileFileCalls GetProfileFileCalls() { return UsedCalls(); }

void SetProfileFileCalls(ProfileFileCalls calls) { Calls() = Completed(std::move(calls)); }

void SetProfileServices(ProfileServices services) { Services() = std::move(services); }

std::shared_ptr<ProfileManager> GetInstalledProfileManager() {
  const auto& get = Services().profileManager;
  return get ? get() : nullptr;
}

ProfileSaveBatch::ProfileSaveBatch() : ProfileSaveBatch(GetInstalledProfileManager()) {}

ProfileSaveBatch::ProfileSaveBatch(std::shared_ptr<ProfileManager> manager) : manager_(std::move(manager)) {
  if (manager_) manager_->BeginSaveBatch();
}

ProfileSaveBatch::~ProfileSaveBatch() {
  if (manager_) manager_->EndSaveBatch();
}

// ------------------------------------------------------- ProfileManager

ProfileManager::ProfileManager(int keyPrefix, std::filesystem::path dataFolder)
    : keyPrefix_(keyPrefix), folder_(std::move(dataFolder)) {}

ProfileManager::~ProfileManager() {
  profiles_.clear();
  global_.reset();
}

std::filesystem::path ProfileManager::PathOf(const std::string& fileNameWithExtension) const {
  // Only plain file names directly in the folder: a name read from a settings
  // file ("CurrentProfilePath") must not lead to another folder. Anything else
  // gives an empty path, which opens nothing.
  if (fileNameWithExtension.empty() || fileNameWithExtension.find('/') != std::string::npos ||
      fileNameWithExtension.find('\0') != std::string::npos) {
    return {};
  }
  return folder_ / fileNameWithExtension;
}

std::string ProfileManager::MakeVarKey(const std::string& key) const {
  if (keyPrefix_ == 0) return key;
  return std::to_string(keyPrefix_) + "." + key;
}

void ProfileManager::NoteDamaged(const std::string& fileName) {
  for (const auto& d : damaged_) {
    if (d == fileName) return;
  }
  damaged_.push_back(fileName);
}

bool ProfileManager::SaveGlobalProfile() { return SaveProfile(global_); }

bool ProfileManager::GetConfigString(const std::string& key, std::string& out, const std::string& defaultValue) {
  if (!global_) {
    out = defaultValue;
    return false;
  }
  return global_->GetStringChecked(key, out, defaultValue);
}

bool ProfileManager::GetConfigInt(const std::string& key, int& out, int defaultValue) {
  if (!global_) {
    out = defaultValue;
    return false;
  }
  return global_->GetInt(key, out, defaultValue);
}

bool ProfileManager::GetConfigBool(const std::string& key, bool& out, bool defaultValue) {
  if (!global_) {
    out = defaultValue;
    return false;
  }
  return global_->GetBool(key, out, defaultValue);
}

void ProfileManager::SetConfigString(const std::string& key, const std::string& value) {
  if (global_) global_->SetString(key, value);
}

void ProfileManager::SetConfigInt(const std::string& key, int value) {
  if (global_) global_->SetInt(key, value);
}

void ProfileManager::SetConfigBool(const std::string& key, bool value) {
  if (global_) global_->SetBool(key, value);
}

void ProfileManager::LoadGlobalProfile() {
  // The temporary files of saves that were stopped before their rename (as
  // WriteFiles names them): the settings file's and each player file's.
  RemoveStaleTempFile(PathOf(AppendXmlExtension(kGlobalFileName) + ".tmp"));
  for (int slot = 0; slot < kMaxProfiles; ++slot) RemoveStaleTempFile(PathOf(MakeProfileXmlName(slot) + ".tmp"));
  RescanProfiles();
  globalAsidePending_ = false;
  if (ReadProfileFile(global_, kGlobalFileName)) return;
  std::error_code ec;
  const std::string file = AppendXmlExtension(kGlobalFileName);
  if (std::filesystem::exists(PathOf(file), ec)) {
    // Keep what could not be read: it is moved aside rather than replaced by
    // the next save.
    NoteDamaged(kGlobalFileName);
    std::string aside;
    const int error = SetAsideDamagedGlobal(aside);
    globalAsidePending_ = error != 0;
    if (error == 0) {
      ReportDataProblem("Settings file \"%s\" could not be read; it is kept as \"%s\" and the settings start from their "
                        "defaults.",
                        file.c_str(), aside.c_str());
    } else {
      ReportDataProblem("Settings file \"%s\" could not be read, nor renamed aside (%s); it stays as it is and the "
                        "settings start from their defaults.",
                        file.c_str(), std::strerror(error));
    }
  }
  global_ = std::make_shared<PlayerProfile>();
  global_->SetName(kGlobalDisplayName);
  global_->SetFileName(kGlobalFileName);
}

int ProfileManager::SetAsideDamagedGlobal(std::string& aside) {
  const auto path = PathOf(AppendXmlExtension(kGlobalFileName));
  int error = EEXIST;
  for (int n = 0; n < 100 && error == EEXIST; ++n) {
    aside = AppendXmlExtension(kGlobalFileName) + ".damaged";
    if (n > 0) {
      aside += '.';
      aside += std::to_string(n);
    }
    error = MoveInto(path, PathOf(aside), true);
  }
  return error;
}

bool ProfileManager::GetProfileName(int index, std::wstring& out) const {
  if (index < 0 || index >= GetProfileCount()) return false;
  out = profiles_[static_cast<std::size_t>(index)].name;
  return true;
}

bool ProfileManager::HasProfileNamed(const std::wstring& name) const {
  ProfileEntry entry;
  return FindProfileByName(name, entry);
}

bool ProfileManager::FindProfileByName(const std::wstring& name, ProfileEntry& out) const {
  for (const auto& entry : profiles_) {
    if (entry.name == name) {
      out = entry;
      return true;
    }
  }
  return false;
}

bool ProfileManager::FindFreeSlot(int& out) const {
  for (int slot = 0; slot < kMaxProfiles; ++slot) {
    bool used = false;
    for (const auto& entry : profiles_) used = used || entry.slot == slot;
    std::error_code ec;
    // A file that is not listed (damaged, or repeating another file's display
    // name) still holds its slot.
    if (!used && !std::filesystem::exists(PathOf(MakeProfileXmlName(slot)), ec) && !ec) {
      out = slot;
      return true;
    }
  }
  return false;
}

bool ProfileManager::CreateProfile(const std::wstring& name) {
  auto profile = std::make_shared<PlayerProfile>();
  profile->SetName(name);
  return CreateProfile(profile);
}

bool ProfileManager::CreateProfile(const std::shared_ptr<PlayerProfile>& profile) {
  int slot = 0;
  if (!profile || !FindFreeSlot(slot)) return false;
  const std::string fileName = MakeProfileFileName(slot);
  if (!WriteProfileFile(profile, fileName, true)) return false;
  profile->SetFileName(fileName);
  RescanProfiles();
  return true;
}

bool ProfileManager::LoadProfileByName(std::shared_ptr<PlayerProfile>& out, const std::wstring& name) {
  ProfileEntry entry;
  if (!FindProfileByName(name, entry)) return false;
  const std::string fileName = MakeProfileFileName(entry.slot);
  // Values not saved yet (waiting for their batch's end, or whose save
  // failed) are not given up for the older file.
  for (const auto* kept : {&pending_, &unsaved_}) {
    if (const auto found = kept->find(fileName); found != kept->end()) {
      out = found->second;
      return true;
    }
  }
  return ReadProfileFile(out, fileName);
}

bool ProfileManager::SaveProfile(const std::shared_ptr<PlayerProfile>& profile) {
  if (!profile) return false;
  return WriteProfileFile(profile, profile->GetFileName());
}

bool ProfileManager::DeleteProfile(const std::wstring& name, const std::string& companionExtension) {
  ProfileEntry entry;
  if (!FindProfileByName(name, entry)) return false;
  return DeleteProfileFiles(MakeProfileFileName(entry.slot), companionExtension);
}

bool ProfileManager::DeleteProfileFiles(const std::string& fileName, const std::string& companionExtension) {
  // Only player profile files: the settings file is not deleted this way.
  bool isProfileFile = false;
  for (int slot = 0; slot < kMaxProfiles; ++slot) isProfileFile = isProfileFile || fileName == MakeProfileFileName(slot);
  if (!isProfileFile) return false;
  std::error_code removing;
  const auto path = PathOf(AppendXmlExtension(fileName));
  std::filesystem::remove(path, removing);
  std::error_code looking;
  const bool gone = !std::filesystem::exists(path, looking) && !looking;
  std::error_code ignored;
  std::filesystem::remove(PathOf(fileName + companionExtension), ignored);
  if (gone) {
    ForgetFile(fileName);
  } else {
    const std::string reason = removing ? removing.message() : looking ? looking.message() : "it is still there";
    std::fprintf(stderr, "\"%s\" could not be deleted (%s): it is kept as it was.\n", path.c_str(), reason.c_str());
  }
  RescanProfiles();
  return gone;
}

bool ProfileManager::ReadProfileFile(std::shared_ptr<PlayerProfile>& out, const std::string& fileName) {
  if (fileName.empty()) return false;
  auto profile = std::make_shared<PlayerProfile>();
  const auto path = PathOf(AppendXmlExtension(fileName));
  // Only a regular file is read: opening a FIFO would wait for a writer.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::wifstream in(path);
  if (!in.is_open()) return false;
  const int stage = ReadArchive(in, [&](boost::archive::xml_wiarchive& ar) {
    std::wstring name;
    ar >> boost::serialization::make_nvp("name", name);
    ar >> boost::serialization::make_nvp("profile", *profile);
  });
  if (stage != 2) return false;
  profile->SetFileName(fileName);
  out = profile;
  return true;
}

bool ProfileManager::WriteProfileFile(const std::shared_ptr<PlayerProfile>& profile, const std::string& fileName,
                                      bool mustBeNew) {
  if (!mustBeNew && batchDepth_ > 0) {
    if (!profile || fileName.empty()) return false;
    pending_[fileName] = profile;
    return true;
  }
  const std::map<std::string, std::shared_ptr<PlayerProfile>> files{{fileName, profile}};
  if (!WriteFiles(files, mustBeNew)) return false;
  // The folder takes files again: what earlier saves could not write goes
  // now (in a batch, at its end).
  if (batchDepth_ == 0) WriteUnsavedFiles(files);
  return true;
}

void ProfileManager::BeginSaveBatch() { ++batchDepth_; }

bool ProfileManager::EndSaveBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return true;
  return WriteHeldSaves();
}

bool ProfileManager::WriteHeldSaves() {
  const auto batch = std::move(pending_);
  pending_.clear();
  if (batch.empty()) return true;
  if (!WriteFiles(batch, false)) return false;
  WriteUnsavedFiles(batch);
  return true;
}

void ProfileManager::WriteUnsavedFiles(const std::map<std::string, std::shared_ptr<PlayerProfile>>& except) {
  std::map<std::string, std::shared_ptr<PlayerProfile>> waiting;
  for (const auto& [fileName, profile] : unsaved_)
    if (except.count(fileName) == 0) waiting.emplace(fileName, profile);
  if (!waiting.empty()) WriteFiles(waiting, false);
}

void ProfileManager::ForgetFile(const std::string& fileName) {
  unsaved_.erase(fileName);
  saveFailures_.erase(fileName);
  pending_.erase(fileName);
}

bool ProfileManager::WriteFiles(const std::map<std::string, std::shared_ptr<PlayerProfile>>& files, bool mustBeNew) {
  struct Save {
    std::string fileName;
    std::filesystem::path target;
    std::filesystem::path temp;
    int fd = -1;
    int error = 0;
    TempFileLock lock{};
  };
  std::vector<Save> saves;
  bool allSaved = true;
  for (const auto& [fileName, profile] : files) {
    if (!profile || fileName.empty()) {
      allSaved = false;
      continue;
    }
    // Until a save of it works; a new profile that could not be made holds
    // nothing of the player's yet.
    if (!mustBeNew) unsaved_[fileName] = profile;
    Save save{fileName, PathOf(AppendXmlExtension(fileName)), PathOf(AppendXmlExtension(fileName) + ".tmp")};
    if (fileName == kGlobalFileName && globalAsidePending_) {
      // The damaged settings file is still in place: it is renamed aside
      // first, or nothing is written over it.
      std::string aside;
      const int error = SetAsideDamagedGlobal(aside);
      // A file that is gone meanwhile needs no protection.
      if (error != 0 && error != ENOENT) {
        NoteSaveFailure(fileName, save.target, error,
                        std::string("the damaged file in its place cannot be renamed aside: ") + std::strerror(error),
                        mustBeNew);
        allSaved = false;
        continue;
      }
      globalAsidePending_ = false;
    }
    // The archive is made in memory, then written out as UTF-8 in one go.
    std::wostringstream text;
    try {
      boost::archive::xml_woarchive ar(text);
      const std::wstring name = profile->GetName();
      ar << boost::serialization::make_nvp("name", name);
      ar << boost::serialization::make_nvp("profile", *profile);
    } catch (const std::exception& e) {
      NoteSaveFailure(fileName, save.target, 0, std::string("the archive could not be made: ") + e.what(), mustBeNew);
      allSaved = false;
      continue;
    }
    if (!text.good()) {
      NoteSaveFailure(fileName, save.target, 0, "the archive could not be made", mustBeNew);
      allSaved = false;
      continue;
    }
    const std::string bytes = Platform::WideToUtf8Text(text.str());
    // What the file holds already is not written again; after a failed save
    // it is, as the file in place may not be on the disk yet.
    if (!mustBeNew && saveFailures_.count(fileName) == 0 && FileHolds(save.target, bytes)) {
      ForgetFile(fileName);
      continue;
    }
    save.error = WriteWhole(save.temp, bytes, save.fd, save.lock);
    if (save.error != 0) {
      std::error_code ec;
      std::filesystem::remove(save.temp, ec);
      NoteSaveFailure(fileName, save.target, save.error, std::strerror(save.error), mustBeNew);
      allSaved = false;
      continue;
    }
    saves.push_back(std::move(save));
  }
  // The settings file goes in place first: a start copies the volumes it
  // holds into the player's profile, so a stop between the renames must not
  // leave the newer values in the profile alone.
  std::stable_partition(saves.begin(), saves.end(), [](const Save& save) { return save.fileName == kGlobalFileName; });
  std::vector<int> fds;
  for (const Save& save : saves) fds.push_back(save.fd);
  const std::vector<int> synced = SyncAndCloseAll(fds);
  bool renamed = false;
  for (std::size_t i = 0; i < saves.size(); ++i) {
    Save& save = saves[i];
    save.error = synced[i];
    if (save.error == 0) save.error = MoveInto(save.temp, save.target, mustBeNew);
    if (save.error != 0) {
      std::error_code ec;
      std::filesystem::remove(save.temp, ec);
      NoteSaveFailure(save.fileName, save.target, save.error, std::strerror(save.error), mustBeNew);
      allSaved = false;
    }
    renamed = renamed || save.error == 0;
  }
  if (!renamed) return allSaved;
  // One sync of the folder for all the files renamed into it.
  const int folderSynced = SyncFolder(folder_);
  for (const Save& save : saves) {
    if (save.error != 0) continue;
    if (folderSynced == 0) {
      ForgetFile(save.fileName);
      continue;
    }
    // A new profile that failed is not made: its file, ours since the rename
    // replaced nothing, goes again.
    std::error_code ec;
    if (mustBeNew) std::filesystem::remove(save.target, ec);
    NoteSaveFailure(save.fileName, save.target, folderSynced,
                    std::string("its folder could not be forced to the disk: ") + std::strerror(folderSynced),
                    mustBeNew);
    allSaved = false;
  }
  return allSaved;
}

void ProfileManager::NoteSaveFailure(const std::string& fileName, const std::filesystem::path& path, int error,
                                     const std::string& reason, bool mustBeNew) {
  ++failedSaves_;
  lastSaveError_ = error;
  auto [known, added] = saveFailures_.try_emplace(fileName, reason);
  if (!added) {
    if (known->second == reason) return;
    known->second = reason;
  }
  if (mustBeNew) {
    std::fprintf(stderr, "The new profile \"%s\" could not be saved (%s); a file there is left as it was.\n",
                 path.c_str(), reason.c_str());
  } else {
    std::fprintf(stderr, "\"%s\" could not be saved (%s): the file keeps what it held, and the next save tries "
                 "again.\n", path.c_str(), reason.c_str());
  }
}

bool ProfileManager::ReadProfileName(const std::string& xmlFileName, std::wstring& out) {
  bool isArchive = false;
  return ReadProfileName(xmlFileName, out, isArchive);
}

bool ProfileManager::ReadProfileName(const std::string& xmlFileName, std::wstring& out, bool& isArchive) {
  isArchive = false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PathOf(xmlFileName), ec)) return false;
  std::wifstream in(PathOf(xmlFileName));
  if (!in.is_open()) return false;
  std::wstring name;
  const int stage = ReadArchive(in, [&](boost::archive::xml_wiarchive& ar) {
    ar >> boost::serialization::make_nvp("name", name);
  });
  if (stage == 0) {
    // Not an archive of this kind: listed under its file name.
    out = ToWideString(xmlFileName);
    return true;
  }
  isArchive = true;
  if (stage != 2) return false;
  out = name;
  return true;
}

void ProfileManager::RescanProfiles() {
  profiles_.clear();
  damaged_.erase(std::remove_if(damaged_.begin(), damaged_.end(),
                                [](const std::string& f) { return f != kGlobalFileName; }),
                 damaged_.end());
  for (int slot = 0; slot < kMaxProfiles; ++slot) {
    const std::string xml = MakeProfileXmlName(slot);
    std::error_code ec;
    if (!std::filesystem::exists(PathOf(xml), ec)) continue;
    std::wstring name;
    bool isArchive = false;
    if (ReadProfileName(xml, name, isArchive)) {
      if (!HasProfileNamed(name)) profiles_.push_back({name, slot});
      if (!isArchive) NoteDamaged(MakeProfileFileName(slot));
    } else {
      NoteDamaged(MakeProfileFileName(slot));
    }
  }
}

void ProfileManager::StoreCurrentProfilePath() {
  if (auto active = GetActivePlayerProfile()) SetConfigString(kCurrentProfilePathKey, active->GetFileName());
}

void ProfileManager::ClearCurrentProfilePath() {
  if (GetActivePlayerProfile()) SetConfigString(kCurrentProfilePathKey, "");
}

bool ProfileManager::GetLastProfileName(std::wstring& out) {
  std::string path;
  GetConfigString(kCurrentProfilePathKey, path, "");
  if (path.empty()) return false;
  return ReadProfileName(AppendXmlExtension(path), out);
}

// --------------------------------------------------- active player profile

std::shared_ptr<PlayerProfile> GetActivePlayerProfile() { return ActiveProfile(); }

void SetActivePlayerProfile(std::shared_ptr<PlayerProfile> profile) {
  ActiveProfile() = profile;
  if (Services().profileActivated) Services().profileActivated(profile);
}

namespace {

// The running program's settings that a player profile keeps a copy of.
void CopySettingsInto(PlayerProfile& profile) {
  const ProfileServices& s = Services();
  if (s.musicVolume) profile.SetMusicVolume(s.musicVolume());
  if (s.sfxVolume) profile.SetSoundVolume(s.sfxVolume());
  if (s.customCursors) profile.SetUseGameCursors(s.customCursors());
}

}  // namespace

bool SaveActivePlayerProfile() {
  auto manager = GetInstalledProfileManager();
  if (manager) {
    manager->StoreCurrentProfilePath();
    manager->SaveGlobalProfile();
  }
  auto active = ActiveProfile();
  if (!active) return false;
  CopySettingsInto(*active);
  if (!manager) return false;
  return manager->SaveProfile(active);
}

bool SelectPlayerProfile(const std::wstring& name) {
  auto manager = GetInstalledProfileManager();
  if (!manager) return false;
  std::shared_ptr<PlayerProfile> profile;
  if (!manager->LoadProfileByName(profile, name)) return false;
  SetActivePlayerProfile(profile);
  return true;
}

bool CreatePlayerProfile(const std::wstring& name) {
  auto manager = GetInstalledProfileManager();
  if (!manager) return false;
  if (!manager->CreateProfile(name)) return false;
  return SelectPlayerProfile(name);
}

bool CreatePlayerProfile(const std::shared_ptr<PlayerProfile>& profile) {
  auto manager = GetInstalledProfileManager();
  if (!manager || !profile) return false;
  CopySettingsInto(*profile);
  if (!manager->CreateProfile(profile)) return false;
  if (ActiveProfile() != profile) SetActivePlayerProfile(profile);
  return true;
}

bool DeletePlayerProfile(const std::wstring& name) {
  auto manager = GetInstalledProfileManager();
  if (!manager) return false;
  const bool deleted = manager->DeleteProfile(name, ".locsave");
  // A profile whose file stays stays active: its values are still the
  // player's.
  auto active = ActiveProfile();
  if (deleted && active && active->GetName() == name) ActiveProfile().reset();
  return deleted;
}

}  // namespace Lark
