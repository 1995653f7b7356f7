#pragma once

// Scene variables: the "var" and "struct" entries of a scene file's
// "variables" sections.

#include <memory>
#include <string>

#include "framework/data/Params.h"

namespace Lark {

// A plain value ("var") or a record of named fields ("struct"). The name of
// a variable is the key under which the scene keeps it.
class sVar {
public:
    sVar() = default;
    virtual ~sVar();

    // The typed getters look a field up by its exact name (case matters) and
    // convert its value, storing the default when the value does not
    // convert. True when the field exists, even if the default was stored;
    // false (default stored) when there is no such field or no field list.
    // The plain value is never looked at.
    bool GetString(const char* field, std::string& out, const std::string& defaultValue) const;
    bool GetInt(const char* field, int& out, int defaultValue) const;
    bool GetFloat(const char* field, float& out, float defaultValue) const;
    bool GetBool(const char* field, bool& out, bool defaultValue) const;

    // A copy with its own field list.
    std::shared_ptr<sVar> Clone() const;
    // The field's text itself, not copied (a list of megabytes is read in
    // place); null when there is no such field or no field list.
    const std::string* FindField(const char* field) const;

    std::string value;
    std::shared_ptr<ParameterList> fields;
};

// Removes a leading "L#" from a text key when something follows it.
std::string StripTextKeyPrefix(const std::string& text);

}  // namespace Lark
