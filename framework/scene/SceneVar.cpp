/*
 * Reads typed values out of a scene variable's field list. The typed getters go through FindField
 * and write out on every path, and the plain value plays no part in them.
 */
#include "framework/scene/SceneVar.h"

#include <cstring>

#include "framework/data/StringUtils.h"

namespace Lark {

sVar::~sVar() = default;

const std::string* sVar::FindField(const char* field) const
{
    // A null name is turned away here because comparing a std::string with a null char pointer is
    // undefined.
    if (!fields || field == nullptr) return nullptr;
    // The binding must stay a reference: the returned pointer leads into the list itself and lasts
    // only as long as that entry does.
    for (const auto& [name, fieldValue] : *fields) {
        if (name == field) return &fieldValue;
    }
    return nullptr;
}

bool sVar::GetString(const char* field, std::string& out, const std::string& defaultValue) const
{
    const std::string* found = FindField(field);
    out = found ? *found : defaultValue;
    return found != nullptr;
}

bool sVar::GetInt(const char* field, int& out, int defaultValue) const
{
    const std::string* found = FindField(field);
    if (!found) {
        out = defaultValue;
        return false;
    }
    StringToInt(*found, out, defaultValue);
    return true;
}

bool sVar::GetFloat(const char* field, float& out, float defaultValue) const
{
    const std::string* found = FindField(field);
    if (!found) {
        out = defaultValue;
        return false;
    }
    StringToFloat(*found, out, defaultValue);
    return true;
}

bool sVar::GetBool(const char* field, bool& out, bool defaultValue) const
{
    const std::string* found = FindField(field);
    if (!found) {
        out = defaultValue;
        return false;
    }
    StringToBool(*found, out, defaultValue);
    return true;
}

std::shared_ptr<sVar> sVar::Clone() const
{
    auto copy = std::make_shared<sVar>();
    copy->value = value;
    // A variable without a field list gives a copy without one.
    if (fields) copy->fields = std::make_shared<ParameterList>(*fields);
    return copy;
}

std::string StripTextKeyPrefix(const std::string& text)
{
    // "L#OK" becomes "OK", a bare "L#" stays whole, and "L#L#A" loses only its first prefix.
    if (text.size() > 2 && text.compare(0, 2, "L#") == 0) return text.substr(2);
    return text;
}

}  // namespace Lark
