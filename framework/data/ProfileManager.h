#pragma once
// Settings and player profiles kept in the user data folder: one global
// configuration profile ("globalcfg.xml") that holds the application's
// settings, and up to ten player profiles ("Profile_01.xml" to
// "Profile_10.xml"). Files are Boost.Serialization wide XML archives stored as
// UTF-8. Saving writes a temporary file beside the old one ("<file>.xml.tmp",
// emptied and written under an flock that the save holds from before its
// first byte until after the rename), flushes it to the disk, renames it into
// place and forces the folder's entries to the disk (where the file system can
// force a folder), so an interrupted or failed save leaves the old or the new
// file. The temporary files that saves stopped before their rename left (a
// kill, a power loss) are removed at the next start (LoadGlobalProfile): each
// one that is a regular file whose lock can be had at once, so never one that
// a running save (of a second instance) is writing. A save whose bytes are
// what the file on the disk holds writes nothing (unless the file's last save
// failed), and the saves of one action (a ProfileSaveBatch) write each file
// once, the files forced to the disk together with one sync of their
// folder. A save that fails (a full disk, a folder that cannot be written)
// says so in one line on standard error, and only once while the same file
// keeps failing for the same reason; the values stay in memory (also while
// another player is active: choosing that player again takes them back) and
// the next save that can write stores them.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/IConfiguration.h"
#include "framework/data/PlayerProfile.h"

namespace Lark {

struct ProfileEntry {
  std::wstring name;
  std::int32_t slot = 0;
};

constexpr int kMaxProfiles = 10;

// The file-system calls through which profiles are written, each with the
// contract of the POSIX call of its name; rename moves from onto to and,
// with noReplace, fails with EEXIST when to exists. Tests put their own in
// place to watch the calls or to make one fail as a full disk would. The
// files of one save are forced to the disk at the same time: fsync and close
// may be called from several threads at once.
struct ProfileFileCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to, bool noReplace)> rename;
};
// The calls in use; the system's own where none was set.
ProfileFileCalls GetProfileFileCalls();
// An empty member stands for the system's call.
void SetProfileFileCalls(ProfileFileCalls calls);

// "Profile_%02d" of slot + 1.
std::string MakeProfileFileName(int slot);

class ProfileManager : public IConfiguration {
 public:
  // Profiles live directly in dataFolder; every key is stored with the
  // key-prefix number when it is not 0.
  ProfileManager(int keyPrefix, std::filesystem::path dataFolder);
  ~ProfileManager() override;

  // IConfiguration, on the global profile.
  bool SaveGlobalProfile() override;
  bool GetConfigString(const std::string& key, std::string& out, const std::string& defaultValue) override;
  bool GetConfigInt(const std::string& key, int& out, int defaultValue) override;
  bool GetConfigBool(const std::string& key, bool& out, bool defaultValue) override;
  void SetConfigString(const std::string& key, const std::string& value) override;
  void SetConfigInt(const std::string& key, int value) override;
  void SetConfigBool(const std::string& key, bool value) override;

  // Removes the temporary files that stopped saves left ("globalcfg.xml.tmp",
  // "Profile_01.xml.tmp" to "Profile_10.xml.tmp": regular files that no save
  // holds; nothing else of those names), then rescans the player profiles
  // and reads the global profile; a missing global profile becomes a new one
  // (written at the next save). A global profile that cannot be read is
  // renamed aside ("globalcfg.xml.damaged") and reported as damaged; while
  // it cannot be renamed, no save replaces it.
  void LoadGlobalProfile();
  std::shared_ptr<PlayerProfile> GetGlobalProfile() const { return global_; }

  int GetProfileCount() const { return static_cast<int>(profiles_.size()); }
  bool GetProfileName(int index, std::wstring& out) const;
  bool HasProfileNamed(const std::wstring& name) const;
  bool FindProfileByName(const std::wstring& name, ProfileEntry& out) const;
  // The smallest slot that no listed profile and no existing file uses.
  bool FindFreeSlot(int& out) const;
  std::string MakeProfileXmlName(int slot) const { return MakeProfileFileName(slot) + ".xml"; }
  std::string AppendXmlExtension(const std::string& fileName) const { return fileName + ".xml"; }
  std::string MakeVarKey(const std::string& key) const;
  int GetKeyPrefix() const { return keyPrefix_; }

  // Writes a new profile into a free slot; never replaces an existing file.
  bool CreateProfile(const std::wstring& name);
  // The same for a profile made in memory with its values (its display name
  // is its name): its file is written whole, in one step, or not at all.
  // Its file name becomes the slot's once the file is made.
  bool CreateProfile(const std::shared_ptr<PlayerProfile>& profile);
  // The profile as stored, or, while its last save failed or waits for its
  // batch's end, the one in memory with the values not written yet.
  bool LoadProfileByName(std::shared_ptr<PlayerProfile>& out, const std::wstring& name);
  bool SaveProfile(const std::shared_ptr<PlayerProfile>& profile);
  // Deletes the profile's file and its companion (file name + extension);
  // true only when the profile's file is gone. A file that stays is said on
  // standard error with the reason.
  bool DeleteProfile(const std::wstring& name, const std::string& companionExtension);
  // The same for a profile file given by its name without ".xml" (one whose
  // display name could not be read, so it is not listed).
  bool DeleteProfileFiles(const std::string& fileName, const std::string& companionExtension);
  bool ReadProfileFile(std::shared_ptr<PlayerProfile>& out, const std::string& fileName);
  // Replaces the file in one step; with mustBeNew it fails rather than
  // replace an existing file. A failure is said on standard error, and the
  // profile is kept until a save of it works; a save that works writes
  // every profile so kept too. Bytes that the file already holds are not
  // written again. While a batch is open the save (but of a new file) waits
  // for the batch's end and answers true.
  bool WriteProfileFile(const std::shared_ptr<PlayerProfile>& profile, const std::string& fileName,
                        bool mustBeNew = false);
  // The saves from here to the matching EndSaveBatch (batches nest) are
  // written when the outermost batch ends: each file once, with the values
  // its profile holds then. True when each is on the disk.
  void BeginSaveBatch();
  bool EndSaveBatch();
  // What the open batches hold is written now, each file once, as the
  // outermost batch's end writes it; the batches stay open and hold the
  // saves that come after. For an end of the program taken from inside a
  // batch (the display lost), which never reaches the batch's end. True
  // when each file is on the disk.
  bool WriteHeldSaves();
  // How many saves of any file have failed so far (the game shows its
  // notice when the count grows).
  int GetFailedSaveCount() const { return failedSaves_; }
  // The error number of the last save that failed (ENOSPC: the disk is
  // full; EACCES: the folder cannot be written...); 0 before any failure,
  // or when the last one was no error of the file system.
  int GetLastSaveError() const { return lastSaveError_; }
  // Whether some file's last save failed, so that values it holds in memory
  // are not on the disk.
  bool HasUnsavedChanges() const { return !unsaved_.empty(); }
  bool ReadProfileName(const std::string& xmlFileName, std::wstring& out);
  void RescanProfiles();

  void StoreCurrentProfilePath();
  void ClearCurrentProfilePath();
  bool GetLastProfileName(std::wstring& out);
  bool LoadLastProfile(std::wstring& out) { return GetLastProfileName(out); }

  // Profile files found but not readable (file names without ".xml"), as of
  // the last scan; they are kept on disk and their slots are never reused.
  const std::vector<std::string>& GetDamagedProfileFiles() const { return damaged_; }
  const std::filesystem::path& GetDataFolder() const { return folder_; }

 private:
  std::filesystem::path PathOf(const std::string& fileNameWithExtension) const;
  bool ReadProfileName(const std::string& xmlFileName, std::wstring& out, bool& isArchive);
  void NoteDamaged(const std::string& fileName);
  // Renames the damaged global profile aside; 0 or the error.
  int SetAsideDamagedGlobal(std::string& aside);
  void NoteSaveFailure(const std::string& fileName, const std::filesystem::path& path, int error,
                       const std::string& reason, bool mustBeNew);
  // The files' saves (profile by file name), those whose bytes differ from
  // the disk's written and forced to the disk together; each failure is
  // noted and said. True when each file is on the disk.
  bool WriteFiles(const std::map<std::string, std::shared_ptr<PlayerProfile>>& files, bool mustBeNew);
  // Writes the profiles whose last save failed, but for the files given.
  void WriteUnsavedFiles(const std::map<std::string, std::shared_ptr<PlayerProfile>>& except);
  // The file's failures and unsaved values are forgotten (it is deleted).
  void ForgetFile(const std::string& fileName);

  std::vector<ProfileEntry> profiles_;
  std::shared_ptr<PlayerProfile> global_;
  int keyPrefix_;
  std::filesystem::path folder_;
  std::vector<std::string> damaged_;
  // A damaged global profile still in its place: saves must not replace it.
  bool globalAsidePending_ = false;
  // The reason the last save of a file failed, by file name; a file is
  // absent once a save of it works.
  std::map<std::string, std::string> saveFailures_;
  // The profiles whose last save failed, by file name, with the values that
  // are not on the disk.
  std::map<std::string, std::shared_ptr<PlayerProfile>> unsaved_;
  // The saves of the open batch, by file name, and how deep it is nested.
  std::map<std::string, std::shared_ptr<PlayerProfile>> pending_;
  int batchDepth_ = 0;
  int failedSaves_ = 0;
  int lastSaveError_ = 0;
};

// What the profile functions need of the running program; the application
// installs it at start-up. Empty functions stand for "not available".
struct ProfileServices {
  std::function<std::shared_ptr<ProfileManager>()> profileManager;
  std::function<float()> musicVolume;
  std::function<float()> sfxVolume;
  std::function<bool()> customCursors;
  std::function<void(std::shared_ptr<PlayerProfile>)> profileActivated;
};
void SetProfileServices(ProfileServices services);
// The installed profile manager, or empty.
std::shared_ptr<ProfileManager> GetInstalledProfileManager();

// The saves of one action, from here to the end of the scope: each file
// they save is written once, when the outermost batch ends (so before the
// action returns), and only when it changed.
class ProfileSaveBatch {
 public:
  // On the installed profile manager; none, nothing.
  ProfileSaveBatch();
  explicit ProfileSaveBatch(std::shared_ptr<ProfileManager> manager);
  ~ProfileSaveBatch();
  ProfileSaveBatch(const ProfileSaveBatch&) = delete;
  ProfileSaveBatch& operator=(const ProfileSaveBatch&) = delete;

 private:
  std::shared_ptr<ProfileManager> manager_;
};

// The one active player profile.
std::shared_ptr<PlayerProfile> GetActivePlayerProfile();
void SetActivePlayerProfile(std::shared_ptr<PlayerProfile> profile);
bool SaveActivePlayerProfile();
bool SelectPlayerProfile(const std::wstring& name);
bool CreatePlayerProfile(const std::wstring& name);
// Writes the profile, made in memory with its values, as a new one (in one
// write: its file holds all of them or is not made), with the running
// program's settings copied in as a save copies them; it is the active
// profile afterwards. False, with nothing written, when it could not be made.
bool CreatePlayerProfile(const std::shared_ptr<PlayerProfile>& profile);
bool DeletePlayerProfile(const std::wstring& name);

}  // namespace Lark

using Lark::CreatePlayerProfile;
using Lark::DeletePlayerProfile;
using Lark::GetActivePlayerProfile;
using Lark::MakeProfileFileName;
using Lark::SaveActivePlayerProfile;
using Lark::SelectPlayerProfile;
using Lark::SetActivePlayerProfile;
