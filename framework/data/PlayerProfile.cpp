/*
 * Keeps a player's name and a set of variables stored as wide text, and converts the variables to
 * and from strings, integers, booleans and floats. Setters end in SetVar and each lookup builds
 * its key with MakeKey; getters that find nothing, or text that does not convert, hand back the
 * caller's default. The save and load templates move the name and variables through a Boost XML
 * archive.
 */
#include "framework/data/PlayerProfile.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/data/ProfileManager.h"
#include "framework/data/StringUtils.h"

namespace Lark {

namespace {

// A whole decimal integer: optional sign, digits, nothing else.
bool ParseWholeInt(const std::wstring& text, long long& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    v = v * 10 + (text[i] - L'0');
    // Stops long before v could overflow. The limit is one above INT_MAX so that -2147483648 gets
    // through; +2147483648 is caught by the range test below.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  v = negative ? -v : v;
  if (v < INT_MIN || v > INT_MAX) return false;
  out = v;
  return true;
}

}  // namespace

PlayerProfile::PlayerProfile() : name_(L"Player") {}

PlayerProfile::~PlayerProfile() = default;

// Storing and looking up both go through here, so a value is found again only if the key comes out
// the same both times.
std::string PlayerProfile::MakeKey(const std::string& key) {
  if (auto manager = GetInstalledProfileManager()) return manager->MakeVarKey(key);
  return key;
}

bool PlayerProfile::HasVar(const std::string& key) const { return vars_.count(MakeKey(key)) != 0; }

void PlayerProfile::SetVar(const std::string& key, const std::wstring& value) { vars_[MakeKey(key)] = value; }

bool PlayerProfile::GetVar(const std::string& key, std::wstring& out, const std::wstring& defaultValue) const {
  auto it = vars_.find(MakeKey(key));
  if (it == vars_.end()) {
    out = defaultValue;
    return false;
  }
  out = it->second;
  return true;
}

void PlayerProfile::SetString(const std::string& key, const std::string& value) { SetVar(key, ToWideString(value)); }

std::string PlayerProfile::GetString(const std::string& key, const std::string& defaultValue) const {
  std::string out;
  GetStringChecked(key, out, defaultValue);
  return out;
}

bool PlayerProfile::GetStringChecked(const std::string& key, std::string& out, const std::string& defaultValue) const {
  auto it = vars_.find(MakeKey(key));
  if (it == vars_.end()) {
    out = defaultValue;
    return false;
  }
  out = ToNarrowString(it->second);
  return true;
}

void PlayerProfile::SetInt(const std::string& key, int value) { SetVar(key, std::to_wstring(value)); }

void PlayerProfile::SetBool(const std::string& key, bool value) { SetVar(key, value ? L"1" : L"0"); }

void PlayerProfile::SetFloat(const std::string& key, float value) {
  char buf[64];
  // Nine significant digits are enough to bring a float back exactly; 0.1f is stored as
  // 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
  SetVar(key, ToWideString(buf));
}

bool PlayerProfile::GetInt(const std::string& key, int& out, int defaultValue) const {
  auto it = vars_.find(MakeKey(key));
  long long v = 0;
  // The end test must come first, since the parse reads through the iterator. Text such as 12abc
  // counts as a failure, just like a missing key.
  if (it == vars_.end() || !ParseWholeInt(it->second, v)) {
    out = defaultValue;
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool PlayerProfile::GetBool(const std::string& key, bool& out, bool defaultValue) const {
  auto it = vars_.find(MakeKey(key));
  // Digits only, whose value is 0 or 1: leading zeros are allowed.
  bool ok = it != vars_.end() && !it->second.empty();
  if (ok) {
    for (wchar_t c : it->second) ok = ok && c >= L'0' && c <= L'9';
  }
  std::size_t first = 0;
  if (ok) {
    const std::wstring& text = it->second;
    // Position of the first character that is not 0. None means false, and a 1 in the last place
    // means true: 001 passes, while 10 and 2 are refused.
    first = text.find_first_not_of(L'0');
    ok = first == std::wstring::npos || (first == text.size() - 1 && text[first] == L'1');
  }
  if (!ok) {
    out = defaultValue;
    return false;
  }
  out = first != std::wstring::npos;
  return true;
}

// Keys are written as wide text whose characters carry their bytes, so that
// any key survives the trip through the UTF-8 file.
template <class Archive>
void PlayerProfile::save(Archive& ar, unsigned int) const {
  std::map<std::wstring, std::wstring> vars;
  for (const auto& [key, value] : vars_) vars.emplace_hint(vars.end(), ToWideString(key), value);
  ar << boost::serialization::make_nvp("Name", name_);
  ar << boost::serialization::make_nvp("Vars", vars);
}

template <class Archive>
void PlayerProfile::load(Archive& ar, unsigned int) {
  std::map<std::wstring, std::wstring> vars;
  // The reads must follow the order in which save writes. vars_ is cleared only after both, so an
  // exception while reading leaves the old variables, though the name may already be new.
  ar >> boost::serialization::make_nvp("Name", name_);
  ar >> boost::serialization::make_nvp("Vars", vars);
  vars_.clear();
  for (auto& [key, value] : vars) vars_[ToNarrowString(key)] = std::move(value);
}

// The template bodies sit in this source file, so these lines create the versions other sources
// link to; another archive type needs its own line.
template void PlayerProfile::save<boost::archive::xml_woarchive>(boost::archive::xml_woarchive&, unsigned int) const;
template void PlayerProfile::load<boost::archive::xml_wiarchive>(boost::archive::xml_wiarchive&, unsigned int);

}  // namespace Lark
