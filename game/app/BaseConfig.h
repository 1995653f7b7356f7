#pragma once
// The base of every row of the level configuration, and the strict number
// conversions the rows use. A row is read once from one "struct" variable of
// the level scene whose name ends in "Cfg"; its keys are the struct's fields.

#include <memory>
#include <string>

namespace Lark {
class sVar;
}

class TBaseConfig {
public:
    TBaseConfig() = default;
    virtual ~TBaseConfig();

    // The name is the variable's "name" field without its "Cfg" ending;
    // false (the row is dropped) when the name does not end in "Cfg".
    virtual bool Read(const std::shared_ptr<Lark::sVar>& variable);

    std::string name;
};

// Strict decimal conversions: the whole text must be the number (a sign is
// allowed); blanks, other characters, hexadecimal forms, "inf"/"nan", an
// empty text or a value out of range fail, leaving out untouched.
bool ParseDecimalInt(const std::string& text, int& out);
bool ParseDecimalFloat(const std::string& text, float& out);

// Reports a row left out of the level configuration (the data-problem
// reporter, on standard error).
void ReportDroppedConfigRow(const std::string& variableName, const char* reason);
