#pragma once
// Typed settings interface: the application base and the main loop read and
// write their settings through it. Setters do not save; callers save with
// SaveGlobalProfile when they are done.

#include <string>

namespace Lark {

class IConfiguration {
 public:
  virtual ~IConfiguration() = default;
  virtual bool SaveGlobalProfile() = 0;
  // Each getter gives the default and false when the key is absent or its
  // text does not convert.
  virtual bool GetConfigString(const std::string& key, std::string& out, const std::string& defaultValue) = 0;
  virtual bool GetConfigInt(const std::string& key, int& out, int defaultValue) = 0;
  virtual bool GetConfigBool(const std::string& key, bool& out, bool defaultValue) = 0;
  virtual void SetConfigString(const std::string& key, const std::string& value) = 0;
  virtual void SetConfigInt(const std::string& key, int value) = 0;
  virtual void SetConfigBool(const std::string& key, bool value) = 0;
};

}  // namespace Lark
