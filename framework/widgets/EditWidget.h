#pragma once
// The single-line text field: a wide text with a cursor and an optional
// selection, horizontal scrolling that keeps the cursor visible, editing by
// keys and characters with clipboard copy, cut and paste and a one-step
// undo, a blinking cursor, and an EditListener consulted before keys,
// characters and every changed text are accepted.

#include <locale.h>

#include <string>

#include "framework/widgets/EditListener.h"
#include "framework/widgets/Widget.h"

namespace Lark {

class Font;

// The character-type locale of the user's system locale, for the *_l
// character functions (iswalnum_l, wcscasecmp_l): looked up at each call, made
// once per locale name; the process locale is never switched. C.UTF-8 or C
// when the user's locale cannot be made; locale_t(0) only if none can.
locale_t UserCharacterLocale();

class EditWidget : public Widget {
public:
    // Colour table indices.
    enum : int {
        kColorBackground = 0,
        kColorOutline = 1,
        kColorText = 2,
        kColorSelection = 3,
        kColorSelectedText = 4,
    };

    EditWidget(int id, EditListener* listener);
    ~EditWidget() override;

    // One key (a virtual-key code, ch 0) or one character (key 0).
    virtual void ProcessKey(int key, wchar_t ch);
    // Selects the word under the cursor (see the source for the rule).
    virtual void SelectWord();
    // The second font is not used.
    virtual void SetFont(Font* f, Font* widthFont = nullptr);
    // Replaces the text and selects all of it, the cursor at the end.
    virtual void SetText(const std::wstring& newText, bool resetScroll);
    virtual std::wstring GetText() const;
    // Letters and digits of the user's locale, and "_".
    virtual bool IsWordChar(wchar_t ch);
    // The cursor position for a point in widget space.
    virtual int GetCharAt(int px, int py);
    virtual void ResizeField(int newX, int newY, int newWidth, int newHeight);
    virtual void EnsureCursorVisible(bool bigSteps);

    // -1 for no limit; a longer text is cut at the next processed key.
    void SetMaxChars(int n) { maxChars = n; }

    void MarkDirty() override;
    void CountUpdate() override;
    void Draw(Graphics* g) override;
    bool WantsFocus() const override { return true; }
    void GotFocus() override;
    void LostFocus() override;
    void KeyChar(wchar_t ch) override;
    void KeyDown(int vk) override;
    void MouseEnter() override;
    void MouseLeave() override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int clicks) override;
    void MouseUp(int px, int py, int button, int clicks) override;
    void MouseDrag(int px, int py) override;

    bool HasSelection() const { return anchor != -1 && anchor != cursor; }
    int GetCursor() const { return cursor; }
    int GetAnchor() const { return anchor; }
    int GetScroll() const { return scroll; }
    Font* GetFont() const { return font; }

    int id;
    std::wstring text;
    Font* font = nullptr;
    EditListener* listener;
    bool cursorShown = false;
    bool wordSelecting = false;
    bool drawBackground = true;
    bool drawOutline = true;
    int cursor = 0;
    int anchor = -1;
    int blinkCounter = 0;
    int blinkTicks = 40;
    int scroll = 0;
    int maxChars = -1;
    std::wstring undoText;
    int undoCursor = 0;
    int undoAnchor = 0;
    int lastEditPos = 0;

private:
    int Length() const { return static_cast<int>(text.size()); }
    // Width of the text from 0 up to (not including) position end.
    float WidthTo(int end);
    // Removes the selection; the cursor goes to its start.
    void DeleteSelection();
    bool ListenerAllowsChar(wchar_t ch);
};

}  // namespace Lark
