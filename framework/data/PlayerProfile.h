#pragma once
// One profile's content: the name of its file, the display name shown to the
// player and a map of values, each stored as wide text under a narrow key.
// Every key is first turned into its stored form (with the game's key-prefix
// number) by the running profile manager.

#include <map>
#include <string>

#include <boost/serialization/access.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

namespace Lark {

class PlayerProfile {
 public:
  PlayerProfile();
  ~PlayerProfile();

  // The stored form of a key: "<prefix>.<key>" when the running profile
  // manager has a non-zero key-prefix number, else the key itself.
  static std::string MakeKey(const std::string& key);

  bool HasVar(const std::string& key) const;
  void SetVar(const std::string& key, const std::wstring& value);
  // Copies the stored text; when the key is absent copies the default and
  // returns false.
  bool GetVar(const std::string& key, std::wstring& out, const std::wstring& defaultValue) const;

  // Each byte is stored as the character of the same value; reading gives
  // the low byte of each character.
  void SetString(const std::string& key, const std::string& value);
  std::string GetString(const std::string& key, const std::string& defaultValue) const;
  bool GetStringChecked(const std::string& key, std::string& out, const std::string& defaultValue) const;

  void SetInt(const std::string& key, int value);
  void SetBool(const std::string& key, bool value);
  // General notation with 9 significant digits.
  void SetFloat(const std::string& key, float value);
  // When the key is absent or its text does not convert, out receives the
  // default and the result is false.
  bool GetInt(const std::string& key, int& out, int defaultValue) const;
  bool GetBool(const std::string& key, bool& out, bool defaultValue) const;

  void SetUseGameCursors(bool value) { SetBool("UseGameCursors", value); }
  void SetSoundVolume(float value) { SetFloat("SoundVolume", value); }
  void SetMusicVolume(float value) { SetFloat("MusicVolume", value); }

  const std::string& GetFileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  const std::wstring& GetName() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  // Values by stored key.
  const std::map<std::string, std::wstring>& GetVars() const { return vars_; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& ar, unsigned int version) const;
  template <class Archive>
  void load(Archive& ar, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  std::string fileName_;
  std::wstring name_;
  std::map<std::string, std::wstring> vars_;
};

}  // namespace Lark

BOOST_CLASS_VERSION(Lark::PlayerProfile, 0)
BOOST_CLASS_TRACKING(Lark::PlayerProfile, boost::serialization::track_never)
