#pragma once
// What an edit field asks and tells the screen that owns it; every call
// carries the field's id.

#include <string>

namespace Lark {

class EditListener {
public:
    virtual ~EditListener() = default;

    // Return was pressed.
    virtual void EditWidgetText(int /*id*/, const std::wstring& /*text*/) {}
    virtual bool AllowKey(int /*id*/, int /*key*/) { return true; }
    virtual bool AllowChar(int /*id*/, wchar_t /*ch*/) { return true; }
    // Asked with the new text after every processed key; false undoes it.
    virtual bool AllowText(int /*id*/, const std::wstring& /*text*/, bool& flag)
    {
        flag = true;
        return true;
    }
};

}  // namespace Lark
