#pragma once
// Menu layouts: lists of buttons standing one after another along an axis
// with a fixed step, where a hidden button takes no room. They are declared
// as structs of a screen scene's "variables" section whose "name" ends in
// "Layout".

#include <string>
#include <vector>

namespace Lark {
class sVar;
}

struct MenuLayoutGroup {
    std::vector<std::string> names;
    int placement = 1;
    int alignment = 0;
};

struct MenuLayout {
    enum : int { kVerticalFlow = 1, kHorizontalFlow = 2 };

    int type = 0;
    std::vector<MenuLayoutGroup> groups;
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float offset = 0.0f;
    int alignment = 0;
    int placement = 1;
};

// Word parsers: false for other text. ParseLayoutAlign and
// ParseLayoutVAlign then leave the value alone; ParseLayoutPlacement sets 1.
bool ParseLayoutType(const std::string& text, int& value);
bool ParseLayoutAlign(const std::string& text, int& value);
bool ParseLayoutVAlign(const std::string& text, int& value);
bool ParseLayoutPlacement(const std::string& text, int& value);

// The key's text parsed; the default (and false) when the key is absent or
// the parser refuses the text.
bool ReadLayoutType(const Lark::sVar& var, const char* key, int& value, int defaultValue);
bool ReadLayoutAlign(const Lark::sVar& var, const char* key, int& value, int defaultValue);
bool ReadLayoutVAlign(const Lark::sVar& var, const char* key, int& value, int defaultValue);
bool ReadLayoutPlacement(const Lark::sVar& var, const char* key, int& value, int defaultValue);

// One layout from a definition; false when the definition is not a layout
// (name, type or items text).
bool ReadMenuLayout(const Lark::sVar& var, MenuLayout& layout);
