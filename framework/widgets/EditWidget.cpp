/*
 * Implements a one-line text field around three positions that count characters in the text: the
 * cursor, the anchor where a selection began (-1 for none) and the scroll, the first character
 * drawn. Keys come in through KeyDown and characters through KeyChar, and both end in ProcessKey,
 * which edits a copy-backed state: it acts first, then clamps the positions, scrolls, asks the
 * listener, and either rolls back or records the undo state. Mouse presses and drags set the same
 * cursor and anchor by way of GetCharAt. Without a font neither input nor drawing does anything.
 */
#include "framework/widgets/EditWidget.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "framework/app/CursorManager.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "platform/Platform.h"

namespace Lark {

namespace {

// The character-type locale of a locale name, made once per name and kept
// for the life of the process (the table is never destroyed, so the
// locales stay reachable to the end, also for a widget destroyed at exit);
// the process locale is never touched.
locale_t CharacterLocale(const std::string& name)
{
    static std::map<std::string, locale_t>& made = *new std::map<std::string, locale_t>;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    locale_t loc = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(0));
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    // The result is stored under the requested name even when it is a fallback or locale_t(0), so
    // a name that cannot be made is tried only once.
    made.emplace(name, loc);
    return loc;
}

std::string UserLocaleName()
{
    if (std::shared_ptr<OSServices> services = GetOSServices()) return services->GetSystemLocale();
    return Platform::GetUserLocaleName();
}

constexpr int kKeyBackspace = 8;
constexpr int kKeyReturn = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kKeyDelete = 46;

// Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V is 22, X is 24 and Z
// is 26.
constexpr wchar_t kCharCopy = 3;
constexpr wchar_t kCharPaste = 22;
constexpr wchar_t kCharCut = 24;
constexpr wchar_t kCharUndo = 26;

constexpr int kCursorArrow = 0;
constexpr int kCursorBeam = 3;

// The clipboard holds narrow text, one byte per character (Latin-1);
// characters beyond it become "?".
std::string NarrowForClipboard(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // The output has one byte per wide character, so lengths match: U+00E9 stays a single byte
    // 0xE9, while U+20AC becomes "?". The unsigned cast sends a negative wchar_t to "?" as well.
    for (wchar_t c : text) out.push_back(static_cast<unsigned>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// The clipboard goes through the platform services; without them there is none.
std::wstring ReadClipboard()
{
    std::shared_ptr<OSServices> services = GetOSServices();
    return services ? services->GetClipboardText() : std::wstring();
}

void WriteClipboard(const std::string& narrow)
{
    if (std::shared_ptr<OSServices> services = GetOSServices()) services->SetClipboardText(narrow);
}

void ShowCursor(int slot)
{
    if (std::shared_ptr<ICursorManager> cursors = GetCursorManager()) cursors->SetCurrentCursor(slot);
}

bool KeyHeld(int key)
{
    std::shared_ptr<InputManager> input = GetInputManager();
    // Without an input manager no key counts as held, so ProcessKey then treats every key as
    // unmodified.
    return input && input->IsKeyDown(key);
}

}  // namespace

locale_t UserCharacterLocale() { return CharacterLocale(UserLocaleName()); }

EditWidget::EditWidget(int editId, EditListener* editListener) : id(editId), listener(editListener)
{
    // The rows follow the kColor indices of the header: background, outline, text, selection,
    // selected text.
    static const int kDefaultColours[5][3] = {
        {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255},
    };
    SetColors(kDefaultColours, 5);
}

EditWidget::~EditWidget() = default;

void EditWidget::SetFont(Font* f, Font* /*widthFont*/) { font = f; }

void EditWidget::SetText(const std::wstring& newText, bool resetScroll)
{
    text = newText;
    // Anchor 0 with the cursor at the end selects everything; for an empty text both are 0, which
    // HasSelection reports as no selection. The listener is not asked here, the undo state stays
    // as it was, and maxChars is not applied.
    cursor = Length();
    anchor = 0;
    // A reset shows the start of the text even though the cursor stands at its end; otherwise the
    // view follows the cursor.
    if (resetScroll)
        scroll = 0;
    else
        EnsureCursorVisible(true);
    MarkDirty();
}

std::wstring EditWidget::GetText() const { return text; }

bool EditWidget::IsWordChar(wchar_t ch)
{
    if (ch == L'_') return true;
    locale_t loc = UserCharacterLocale();
    // When no locale could be made, only the underscore counts as a word character.
    return loc != locale_t(0) && iswalnum_l(static_cast<wint_t>(ch), loc) != 0;
}

float EditWidget::WidthTo(int end)
{
    if (!font) return 0.0f;
    // The clamp lets callers pass a position that is out of range: -1 gives width 0, and anything
    // past the end gives the width of the whole text.
    end = std::clamp(end, 0, Length());
    return font->StringWidth(text.substr(0, static_cast<size_t>(end)));
}

bool EditWidget::ListenerAllowsChar(wchar_t ch) { return !listener || listener->AllowChar(id, ch); }

void EditWidget::DeleteSelection()
{
    // Works whichever way the selection was made, since the smaller position becomes the start.
    // Callers must first check that anchor is not -1: it would be clamped to 0, and everything
    // before the cursor would be erased.
    const int lo = std::clamp(std::min(anchor, cursor), 0, Length());
    const int hi = std::clamp(std::max(anchor, cursor), 0, Length());
    text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    cursor = lo;
    anchor = -1;
}

void EditWidget::ProcessKey(int key, wchar_t ch)
{
    if (!font) return;
    // A modifier pressed alone must return here, or pressing Ctrl for Ctrl+C would drop the
    // selection before the copy character arrives.
    if (key == kKeyShift || key == kKeyControl || key == kKeyAlt) return;

    const bool shift = KeyHeld(kKeyShift);
    const bool control = KeyHeld(kKeyControl);
    bool clearSelection = !shift;
    bool changed = false;
    // The anchor is fixed before the cursor moves, so Shift with a movement key selects from the
    // old position. If the cursor ends up where it was, the anchor is dropped again below.
    if (shift && anchor == -1) anchor = cursor;

    // This state serves twice: to restore everything when the listener refuses the new text, and
    // as the undo state when it accepts a change.
    const std::wstring oldText = text;
    const int oldCursor = cursor;
    const int oldAnchor = anchor;

    if (key == 0 && (ch == kCharCopy || ch == kCharCut)) {
        if (HasSelection()) {
            const int lo = std::clamp(std::min(anchor, cursor), 0, Length());
            const int hi = std::clamp(std::max(anchor, cursor), 0, Length());
            WriteClipboard(NarrowForClipboard(text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo))));
            if (ch == kCharCut) {
                DeleteSelection();
                changed = true;
            }
        }
        // Copying keeps the selection, also without Shift; after a cut there is none left to keep.
        if (ch == kCharCopy) clearSelection = false;
    } else if (key == 0 && ch == kCharPaste) {
        const std::wstring clip = ReadClipboard();
        std::wstring kept;
        for (wchar_t c : clip) {
            // The field holds one line, so pasting stops at the first line break: "ab", a newline
            // and "cd" insert only "ab". Each character before it must also exist in the font and
            // be accepted by the listener.
            if (c == L'\r' || c == L'\n') break;
            if (font->HasChar(c) && ListenerAllowsChar(c)) kept.push_back(c);
        }
        if (!clip.empty()) {
            // An anchor equal to the cursor also gets here; then nothing is erased and the anchor
            // is merely cleared.
            if (anchor != -1) DeleteSelection();
            cursor = std::clamp(cursor, 0, Length());
            text.insert(static_cast<size_t>(cursor), kept);
            cursor += static_cast<int>(kept.size());
            changed = true;
        }
    } else if (key == 0 && ch == kCharUndo) {
        // The current and the stored state trade places, so a second undo brings the edit back:
        // with "ab" shown and "a" stored, Ctrl+Z gives "a" and another gives "ab". "changed" stays
        // false, or the code at the end would overwrite the state just stored.
        lastEditPos = -1;
        std::swap(text, undoText);
        std::swap(cursor, undoCursor);
        std::swap(anchor, undoAnchor);
        clearSelection = false;
    } else if (key == kKeyBackspace) {
        if (!text.empty()) {
            if (HasSelection()) {
                DeleteSelection();
                changed = true;
            } else if (cursor > 0 && cursor <= Length()) {
                text.erase(static_cast<size_t>(cursor - 1), 1);
                const int old = cursor;
                --cursor;
                anchor = -1;
                // Repeated Backspaces share one undo step. From cursor 5 character 4 goes, the
                // cursor becomes 4 and lastEditPos 3; the next Backspace finds 4 equal to 3 + 1
                // and leaves the undo state alone. A Backspace elsewhere fails the test and starts
                // a new step.
                if (old != lastEditPos + 1) changed = true;
                lastEditPos = old - 2;
            }
        }
    } else if (key == kKeyReturn) {
        if (listener) listener->EditWidgetText(id, text);
    } else if (key == kKeyEnd) {
        // Only the cursor moves; whether this extends a selection or ends it is settled by Shift,
        // through the anchor and clearSelection.
        cursor = Length();
    } else if (key == kKeyHome) {
        cursor = 0;
    } else if (key == kKeyLeft) {
        // Skips separators to the left, then the word before them, and so lands on the start of a
        // word. In "one two" the cursor goes from 7 to 4, and from there over the space to 0.
        if (control) {
            while (cursor > 0 && cursor <= Length() && !IsWordChar(text[cursor - 1])) --cursor;
            while (cursor > 0 && cursor <= Length() && IsWordChar(text[cursor - 1])) --cursor;
        } else if (shift || !HasSelection()) {
            // This may reach -1 at the start of the text; the clamp after the key branches brings
            // it back to 0.
            --cursor;
        } else {
            // Without Shift, the arrow collapses a selection to its left end instead of moving by
            // one.
            cursor = std::min(anchor, cursor);
        }
    } else if (key == kKeyRight) {
        if (control) {
            while (cursor >= 0 && cursor < Length() && IsWordChar(text[cursor])) ++cursor;
            while (cursor >= 0 && cursor < Length() && !IsWordChar(text[cursor])) ++cursor;
        }
        if (shift || !HasSelection())
            ++cursor;
        else
            cursor = std::max(anchor, cursor);
    } else if (key == kKeyDelete) {
        if (!text.empty()) {
            if (HasSelection()) {
                DeleteSelection();
                changed = true;
            } else if (cursor >= 0 && cursor < Length()) {
                text.erase(static_cast<size_t>(cursor), 1);
                // Delete leaves the cursor in place, so a run of Deletes is recognised by an
                // unchanged position rather than by the next one.
                if (cursor != lastEditPos) changed = true;
                lastEditPos = cursor;
            }
        }
    } else if (key == 0 && ch > 31 && font->CharWidth(ch) > 0.0f && ListenerAllowsChar(ch)) {
        if (!HasSelection()) {
            cursor = std::clamp(cursor, 0, Length());
            text.insert(static_cast<size_t>(cursor), 1, ch);
            // Typing onward stays in one undo step: a character put in at 3 sets lastEditPos to 3
            // and the cursor to 4, which the next one matches as 3 + 1. Replacing a selection,
            // below, always starts a new step.
            if (cursor != lastEditPos + 1) changed = true;
            lastEditPos = cursor;
        } else {
            DeleteSelection();
            text.insert(static_cast<size_t>(cursor), 1, ch);
            changed = true;
        }
        ++cursor;
        anchor = -1;
        // Scrolling by single characters here comes before the general call with steps of ten,
        // which then normally finds the cursor visible, so typing does not make the text jump.
        EnsureCursorVisible(false);
    } else {
        // A character that is not typed and a key the field has no use for
        // (arrows up and down, Tab, 'Z' of Ctrl+Z, function keys) leave the
        // selection as it is.
        clearSelection = false;
    }

    // The cut is made at the end of the text, not at the insertion: with a limit of 4, typing "x"
    // after the "a" of "abcd" gives "axbc".
    if (maxChars != -1 && maxChars >= 0 && Length() > maxChars) text.resize(static_cast<size_t>(maxChars));

    // Takes back the step beyond either end that an arrow key can make, and a cursor left behind
    // by the cut above. The anchor is only limited from above, because -1 has a meaning of its
    // own.
    cursor = std::clamp(cursor, 0, Length());
    if (anchor > Length()) anchor = Length();
    // A cursor that moved is shown at once and for a full blink period.
    if (cursor != oldCursor) {
        blinkCounter = 0;
        cursorShown = true;
    }
    EnsureCursorVisible(true);
    if (clearSelection || anchor == cursor) anchor = -1;

    bool flag = false;
    // Asked after a mere cursor movement as well, not only after an edit. The value left in flag
    // is not used.
    const bool allowed = !listener || listener->AllowText(id, text, flag);
    if (!allowed) {
        text = oldText;
        cursor = oldCursor;
        anchor = oldAnchor;
    } else if (changed) {
        // Only an accepted edit that begins a step replaces the stored state, so undo returns to
        // the text before the whole run.
        undoText = oldText;
        undoCursor = oldCursor;
        undoAnchor = oldAnchor;
    }
    MarkDirty();
}

void EditWidget::SelectWord()
{
    // With the cursor behind the last character nothing is selected and the anchor is left alone,
    // so callers clear it beforehand.
    if (cursor >= Length()) return;
    cursor = std::max(cursor, 0);
    anchor = cursor;
    while (anchor > 0 && IsWordChar(text[anchor - 1])) --anchor;
    while (cursor < Length() && IsWordChar(text[cursor])) ++cursor;
    // One character after the word is taken along, normally the space: with the cursor at 1 in
    // "one two" the anchor goes to 0 and the cursor to 4, selecting "one ".
    if (cursor < Length()) ++cursor;
}

int EditWidget::GetCharAt(int px, int /*py*/)
{
    if (!font) return 0;
    int answer = 0;
    const int start = std::clamp(scroll, 0, Length());
    float before = 0.0f;
    for (int i = start; i < Length(); ++i) {
        const float including = before + font->CharWidth(text[i]);
        // A character is passed once px reaches its middle plus 5. With characters 10 wide and no
        // scrolling the limits are 10, 20, 30 and so on, so px 12 gives position 1.
        if ((before + including) / 2.0f + 5.0f <= static_cast<float>(px)) answer = i + 1;
        before = including;
    }
    return answer;
}

void EditWidget::ResizeField(int newX, int newY, int newWidth, int newHeight)
{
    Resize(static_cast<float>(newX), static_cast<float>(newY), newWidth, newHeight);
    // A narrower field may no longer show the cursor, so the scroll is checked after the new size
    // is in place.
    EnsureCursorVisible(false);
}

void EditWidget::EnsureCursorVisible(bool bigSteps)
{
    const int step = bigSteps ? 10 : 1;
    // Needs a cursor of at least 0: scroll stops at 0, so the loop could not end for a negative
    // one. ProcessKey clamps the cursor before it calls this.
    while (cursor < scroll) {
        scroll = std::max(0, scroll - step);
        MarkDirty();
    }
    if (!font) return;
    // The 8 are the margins of 4 that Draw leaves on both sides. With width 108, characters 10
    // wide and the cursor at 12, steps of one scroll to 3, where 90 is below 100; a step of ten
    // goes straight to 10.
    while (width >= 9 && WidthTo(cursor) - WidthTo(scroll) >= static_cast<float>(width - 8)) {
        // Never beyond the last character; a character wider than the field
        // stops the scrolling there.
        const int next = std::min(scroll + step, std::max(0, Length() - 1));
        if (next <= scroll) break;
        scroll = next;
        MarkDirty();
    }
}

void EditWidget::MarkDirty()
{
    // A background that is not fully opaque does not cover what was drawn before, so more than the
    // field itself has to be redrawn.
    if (GetColor(kColorBackground).alpha == 255)
        Widget::MarkDirty();
    else
        MarkDirtyFull();
}

void EditWidget::CountUpdate()
{
    Widget::CountUpdate();
    if (!hasFocus) return;
    // The counter is raised before the test, so with blinkTicks 40 the cursor changes on every
    // 41st update.
    if (++blinkCounter > blinkTicks) {
        MarkDirty();
        blinkCounter = 0;
        cursorShown = !cursorShown;
    }
}

void EditWidget::GotFocus()
{
    // The base class sets hasFocus, on which the blinking and the selection colours depend.
    Widget::GotFocus();
    cursorShown = true;
    blinkCounter = 0;
    MarkDirty();
    if (std::shared_ptr<InputManager> input = GetInputManager()) input->BeginTextInput(this);
}

void EditWidget::LostFocus()
{
    Widget::LostFocus();
    cursorShown = false;
    MarkDirty();
    // Ends the text input that GotFocus began with this widget; the two calls belong together.
    if (std::shared_ptr<InputManager> input = GetInputManager()) input->EndTextInput();
}

void EditWidget::KeyDown(int vk)
{
    // Letters A to Y arrive as characters; Ctrl+Z's key alone does nothing.
    if (vk >= 65 && vk <= 89) return;
    if (!listener || listener->AllowKey(id, vk)) ProcessKey(vk, 0);
}

void EditWidget::KeyChar(wchar_t ch)
{
    if (!font) return;
    // The clipboard and undo characters have no glyph but must get through.
    const bool command = ch == kCharCopy || ch == kCharCut || ch == kCharPaste || ch == kCharUndo;
    // The listener is asked about the command characters too, so one that refuses character 22
    // also prevents pasting.
    if ((command || font->HasChar(ch)) && ListenerAllowsChar(ch)) ProcessKey(0, ch);
}

void EditWidget::MouseEnter() { ShowCursor(kCursorBeam); }

void EditWidget::MouseLeave() { ShowCursor(kCursorArrow); }

void EditWidget::MouseDown(int px, int py, int /*button*/, int clicks)
{
    // A press only places the cursor; the anchor is set by the first MouseDrag, so a plain click
    // selects nothing.
    anchor = -1;
    cursor = GetCharAt(px, py);
    if (clicks >= 2) {
        wordSelecting = true;
        SelectWord();
    }
    MarkDirty();
    EnsureCursorVisible(false);
}

void EditWidget::MouseDrag(int px, int py)
{
    // Later drags keep this anchor and move only the cursor, so the selection can grow to either
    // side of the press.
    if (anchor == -1) anchor = cursor;
    cursor = GetCharAt(px, py);
    MarkDirty();
    EnsureCursorVisible(false);
}

void EditWidget::MouseUp(int px, int py, int /*button*/, int /*clicks*/)
{
    if (anchor == cursor) anchor = -1;
    // After a double click the word is chosen again at the point of release, replacing whatever a
    // drag in between selected. The anchor is cleared first because SelectWord may return without
    // setting it.
    if (wordSelecting) {
        anchor = -1;
        cursor = GetCharAt(px, py);
        wordSelecting = false;
        SelectWord();
    }
    MarkDirty();
}

void EditWidget::Draw(Graphics* g)
{
    std::shared_ptr<InputManager> input = GetInputManager();
    if (input && input->IsTouchActive()) cursorShown = false;
    if (!font) return;
    // Resets colour, font and drawing modes, so it must come before the settings made below.
    Widget::Draw(g);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (drawBackground) {
        g->SetColor(GetColor(kColorBackground));
        g->FillRect(0, 0, w, h);
    }
    const float fontHeight = font->GetHeight();
    const float top = (h - fontHeight) / 2.0f;
    const float baseline = top + font->GetAscent();
    const int first = std::clamp(scroll, 0, Length());
    const std::wstring shown = text.substr(static_cast<size_t>(first));

    // Each pass narrows the clip and puts it back: the renderer keeps the
    // last clip set, and whatever is drawn after the field (a screen over
    // its dialog) would be cut to it.
    g->PushState();
    g->SetFont(font);
    g->ClipRect(4, 0, w - 8, h);
    g->SetColor(GetColor(kColorText));
    g->DrawString(shown, 4, baseline, -1, nullptr);
    g->PopState();

    const float scrolled = WidthTo(first);
    // From here m is the cursor's x and u the other edge of the strip to highlight, both counted
    // from the first visible character. Without a selection u is m + 2, which makes the strip the
    // cursor itself.
    float m = WidthTo(cursor) - scrolled;
    float u = m + 2.0f;
    if (HasSelection()) u = WidthTo(anchor) - scrolled;
    // In the hidden phase the cursor strip shrinks to nothing: at 30 it spans 30 to 32 when shown,
    // and 32 to 32 when hidden.
    if (!cursorShown) m += 2.0f;
    const float limit = std::max(0.0f, w - 8.0f);
    // Keeps a selection that runs out of view inside the text area. The limit is held at 0 or
    // more, since std::clamp needs its bounds in order.
    m = std::clamp(m, 0.0f, limit);
    u = std::clamp(u, 0.0f, limit);
    {
        g->PushState();
        g->SetFont(font);
        const float left = std::min(m, u) + 4.0f;
        const float span = std::abs(u - m);
        // The same text is drawn a second time, clipped to the strip, so a character lying half in
        // the selection changes colour exactly at its edge. Without focus no fill is drawn and the
        // text colour is used, which leaves the selection invisible.
        g->ClipRect(left, top, span, fontHeight);
        if (hasFocus) {
            g->SetColor(GetColor(kColorSelection));
            g->FillRect(left, top, span, fontHeight);
            g->SetColor(GetColor(kColorSelectedText));
        } else {
            g->SetColor(GetColor(kColorText));
        }
        g->DrawString(shown, 4, baseline, -1, nullptr);
        g->PopState();
    }

    if (drawOutline) {
        g->SetColor(GetColor(kColorOutline));
        g->DrawRect(0, 0, w - 1, h - 1);
    }
}

}  // namespace Lark
