// The edit field under sequences of keys, characters and mouse actions.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/widgets/EditWidget.h"

namespace {

// Every printable ASCII character, 10 units wide.
std::string MonospaceScript()
{
    // The three lists are matched by position, so one pass builds them in step: 95 entries for
    // codes 32 to 126. No offset list is written, which leaves the offsets at zero, so the font's
    // height is the rectangles' 12, the height of the cursor and selection bars in the drawing
    // test.
    std::string chars, widths, rects;
    for (int c = 32; c < 127; ++c) {
        const char* sep = c == 32 ? "" : ", ";
        chars += sep + std::string("'") + char(c) + "'";
        widths += sep + std::string("10");
        rects += sep + std::string("(0, 0, 8, 12)");
    }
    return "Define CharList\n(" + chars + ");\nDefine WidthList\n(" + widths +
           ");\nDefine RectList\n(" + rects +
           ");\nCreateLayer               Main;\n'mono' LayerSetAscent Main 10; "
           "LayerSetAscentPadding Main 0; LineSpacingOffset Main 0; LayerSetPointSize Main 12;\n";
}

class Listener : public Lark::EditListener {
public:
    void EditWidgetText(int id, const std::wstring& text) override { returned.push_back({id, text}); }
    bool AllowKey(int, int key) override
    {
        keysAsked.push_back(key);
        return true;
    }
    bool AllowChar(int, wchar_t ch) override { return refusedChars.find(ch) == std::wstring::npos; }
    bool AllowText(int, const std::wstring&, bool& flag) override
    {
        flag = true;
        return !refuseText;
    }

    std::vector<std::pair<int, std::wstring>> returned;
    std::vector<int> keysAsked;
    std::wstring refusedChars;
    bool refuseText = false;
};

// One step of a sequence.
struct Step {
    // Chars and Key go to the field itself, while Hold and Release change the input object's
    // state, where the field finds Shift and Control. What value means depends on the kind: a key
    // code for Key, Hold and Release, an x position for Click, Drag and Up.
    enum Kind { Chars, Key, Hold, Release, Click, Drag, Up } kind;
    std::wstring chars;
    int value = 0;
    int clicks = 1;
};
Step Type(const std::wstring& s) { return {Step::Chars, s}; }
Step Ctrl(wchar_t c) { return {Step::Chars, std::wstring(1, c)}; }
Step Key(int vk) { return {Step::Key, L"", vk}; }
Step Hold(int vk) { return {Step::Hold, L"", vk}; }
Step Let(int vk) { return {Step::Release, L"", vk}; }
Step Click(int x, int clicks = 1) { return {Step::Click, L"", x, clicks}; }
Step DragTo(int x) { return {Step::Drag, L"", x}; }
Step Up(int x) { return {Step::Up, L"", x}; }

constexpr int kShift = 16, kControl = 17, kBack = 8, kEnd = 35, kHome = 36, kLeft = 37,
              kRight = 39, kDelete = 46;
// A control character has its letter's place in the alphabet: Ctrl+C is 3, Ctrl+V 22, Ctrl+X 24,
// Ctrl+Z 26. They reach the field through KeyChar like typed text.
constexpr wchar_t kCopy = 3, kPaste = 22, kCut = 24, kUndo = 26;

class EditField : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string script = MonospaceScript();
        ASSERT_TRUE(font.ParseScriptMemory(script.data(), script.size()));
        edit.SetFont(&font);
        edit.Resize(0, 0, 200, 24);
    }

    void Run(const std::vector<Step>& steps)
    {
        // The field keeps its state between calls, so a test can check it partway through a longer
        // sequence. A Hold stays in force until its Release, also across calls; leaving out the
        // Let would make later arrow keys go on selecting.
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Chars:
                for (wchar_t c : s.chars) edit.KeyChar(c);
                break;
            case Step::Key: edit.KeyDown(s.value); break;
            case Step::Hold: env.input->KeyDown(s.value); break;
            case Step::Release: env.input->KeyUp(s.value); break;
            case Step::Click: edit.MouseDown(s.value, 10, 0, s.clicks); break;
            case Step::Drag: edit.MouseDrag(s.value, 10); break;
            case Step::Up: edit.MouseUp(s.value, 10, 0, 1); break;
            }
        }
    }

    std::wstring Selected() const
    {
        if (!edit.HasSelection()) return L"";
        // The cursor may lie on either side of the anchor. Dragging from 45 back to 15 leaves
        // anchor 4 and cursor 1, and ordering them gives substr(1, 3), "ell", as the forward drag
        // does.
        const int lo = std::min(edit.GetAnchor(), edit.GetCursor());
        const int hi = std::max(edit.GetAnchor(), edit.GetCursor());
        return edit.text.substr(lo, hi - lo);
    }

    void SetClipboard(const std::string& s) { Lark::GetOSServices()->SetClipboardText(s); }
    std::wstring Clipboard() { return Lark::GetOSServices()->GetClipboardText(); }

    // Members are built in this order and destroyed in reverse: the environment exists before the
    // font and the widget, and the widget goes first, while the font and listener whose addresses
    // it was given are still alive.
    fonttest::Environment env;
    Lark::SimpleFont font;
    Listener listener;
    Lark::EditWidget edit{7, &listener};
};

}  // namespace

// Undo swaps the current state with a remembered one, cursor and selection included: after "abc"
// with "c" selected, two undos end at cursor 2 with "c" selected again. A run of edits shares one
// remembered state, so four typed letters and two backspaces are undone together, back to the
// empty text.
TEST_F(EditField, KeySequences)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::wstring text;
        // Counts the characters before the cursor. In "ab, cd ef" the first Ctrl+Right goes from 0
        // past "ab" to 2, past the comma and blank to 4, then one further to 5; the second passes
        // 6 and 7 and ends at 8. Ctrl+Left stops at word starts: in "foo bar_baz qux" from 15 to
        // 12, then to 4, as the underscore belongs to the word.
        int cursor;
        std::wstring selected;
    } cases[] = {
        {"typing", {Type(L"abc")}, L"abc", 3, L""},
        {"undo a run of typing", {Type(L"abc"), Ctrl(kUndo)}, L"", 0, L""},
        {"second undo redoes", {Type(L"abc"), Ctrl(kUndo), Ctrl(kUndo)}, L"abc", 3, L""},
        {"backspace after typing joins the run",
         {Type(L"abcd"), Key(kBack), Key(kBack), Ctrl(kUndo)}, L"", 0, L""},
        {"backspace at the start", {Type(L"ab"), Key(kHome), Key(kBack)}, L"ab", 0, L""},
        {"delete forward, one undo step",
         {Type(L"abc"), Key(kHome), Key(kDelete), Key(kDelete)}, L"c", 0, L""},
        {"undo a delete run", {Type(L"abc"), Key(kHome), Key(kDelete), Key(kDelete), Ctrl(kUndo)},
         L"abc", 0, L""},
        {"delete at the end does nothing", {Type(L"ab"), Key(kDelete)}, L"ab", 2, L""},
        {"insert in the middle", {Type(L"ac"), Key(kLeft), Type(L"b")}, L"abc", 2, L""},
        {"shift+right twice from 2", {Type(L"abcdef"), Key(kHome), Key(kRight), Key(kRight),
                                      Hold(kShift), Key(kRight), Key(kRight), Let(kShift)},
         L"abcdef", 4, L"cd"},
        {"left collapses a selection to its start",
         {Type(L"abcdef"), Key(kHome), Key(kRight), Key(kRight), Hold(kShift), Key(kRight),
          Key(kRight), Let(kShift), Key(kLeft)},
         L"abcdef", 2, L""},
        {"right collapses a selection to its end",
         {Type(L"abcdef"), Hold(kShift), Key(kLeft), Key(kLeft), Let(kShift), Key(kRight)},
         L"abcdef", 6, L""},
        {"typing replaces the selection",
         {Type(L"hello"), Hold(kShift), Key(kHome), Let(kShift), Type(L"J")}, L"J", 1, L""},
        {"backspace removes the selection",
         {Type(L"hello"), Hold(kShift), Key(kLeft), Key(kLeft), Let(kShift), Key(kBack)}, L"hel", 3, L""},
        {"ctrl+left stops at word starts",
         {Type(L"foo bar_baz qux"), Hold(kControl), Key(kLeft), Key(kLeft), Let(kControl)},
         L"foo bar_baz qux", 4, L""},
        {"ctrl+left over punctuation", {Type(L"ab, cd"), Key(kLeft), Key(kLeft), Hold(kControl), Key(kLeft), Let(kControl)},
         L"ab, cd", 0, L""},
        {"key 90 reaches the field and changes nothing", {Type(L"abc"), Key(90)}, L"abc", 3, L""},
        {"keys of no use keep the selection",
         {Type(L"hello"), Hold(kShift), Key(kLeft), Key(kLeft), Let(kShift), Key(38), Key(9), Key(112), Key(90)},
         L"hello", 3, L"lo"},
        {"ctrl+z's key leaves the selection for the undo to keep",
         {Type(L"abc"), Hold(kShift), Key(kLeft), Let(kShift), Hold(kControl), Key(90), Ctrl(kUndo), Key(90),
          Ctrl(kUndo), Let(kControl)},
         L"abc", 2, L"c"},
        {"ctrl+right passes the word, what follows it, then one more",
         {Type(L"ab, cd ef"), Key(kHome), Hold(kControl), Key(kRight), Key(kRight), Let(kControl)},
         L"ab, cd ef", 8, L""},
        {"refused characters are not typed", {Type(L"a#b")}, L"ab", 2, L""},
        {"end and home", {Type(L"abc"), Key(kHome), Type(L"x"), Key(kEnd), Type(L"y")}, L"xabcy", 5, L""},
    };
    for (const Case& c : cases) {
        listener.refusedChars = L"#";
        edit.SetText(L"", true);
        // One field serves the whole table, so the undo memory has to go along with the text. Left
        // in place, it could let Ctrl+Z bring back the previous case's text or let new typing join
        // that case's run.
        edit.undoText.clear();
        edit.lastEditPos = 0;
        Run(c.steps);
        EXPECT_EQ(edit.GetText(), c.text) << c.name;
        EXPECT_EQ(edit.GetCursor(), c.cursor) << c.name;
        EXPECT_EQ(Selected(), c.selected) << c.name;
    }
}

TEST_F(EditField, LetterKeysAreLeftToCharactersAndSelectionSurvivesThem)
{
    edit.SetText(L"abc", true);
    ASSERT_EQ(Selected(), L"abc");
    edit.KeyDown(65);  // 'A' arrives as a character, not as a key
    EXPECT_EQ(Selected(), L"abc");
    // Key 65 is dropped before the listener is asked, while 90 gets as far as AllowKey. The text
    // and selection look the same after both, so keysAsked is what tells them apart.
    EXPECT_TRUE(listener.keysAsked.empty());
    edit.KeyDown(90);  // 'Z' is processed: it changes nothing
    EXPECT_EQ(listener.keysAsked, std::vector<int>{90});
    EXPECT_EQ(edit.GetText(), L"abc");
    EXPECT_EQ(Selected(), L"abc");
}

TEST_F(EditField, ClipboardCopyCutPaste)
{
    SetClipboard("keep");
    Run({Type(L"hello world"), Ctrl(kCopy)});
    EXPECT_EQ(Clipboard(), L"keep");  // nothing selected, nothing copied

    Run({Hold(kShift), Key(kLeft), Key(kLeft), Key(kLeft), Key(kLeft), Key(kLeft), Let(kShift),
         Ctrl(kCopy)});
    EXPECT_EQ(Clipboard(), L"world");
    EXPECT_EQ(Selected(), L"world");  // copy keeps the selection

    Run({Ctrl(kCut)});
    EXPECT_EQ(edit.GetText(), L"hello ");
    EXPECT_EQ(Clipboard(), L"world");

    Run({Key(kHome), Ctrl(kPaste)});
    EXPECT_EQ(edit.GetText(), L"worldhello ");
    EXPECT_EQ(edit.GetCursor(), 5);

    // Only the first line is pasted, without characters the font lacks or the listener refuses.
    listener.refusedChars = L"#";
    // The literal is split after \xe7 because a hex escape takes in the hex digits that follow,
    // and c is one. The listener refuses the #, the font of codes 32 to 126 has no glyph for e7,
    // and the line break ends the paste, so "abc" is what arrives.
    SetClipboard("a#b\xe7" "c\r\nsecond line");
    Run({Key(kEnd), Ctrl(kPaste)});
    EXPECT_EQ(edit.GetText(), L"worldhello abc");

    // Latin-1 text goes to the clipboard whole.
    edit.SetText(L"caf\u00e9", true);
    Run({Ctrl(kCopy)});
    EXPECT_EQ(Clipboard(), L"caf\u00e9");
}

TEST_F(EditField, MaxCharsCutsAPaste)
{
    edit.SetMaxChars(11);
    SetClipboard("abcdefghijklmnopqrst");
    Run({Ctrl(kPaste)});
    EXPECT_EQ(edit.GetText(), L"abcdefghijk");
    EXPECT_EQ(edit.GetCursor(), 11);
}

TEST_F(EditField, ListenerVetoesKeepTheFieldUnchanged)
{
    edit.SetText(L"name", true);
    listener.refuseText = true;
    // The veto takes back cursor moves too: Home would otherwise put the cursor at 0 and drop the
    // selection, yet "name" is expected to be still selected afterwards.
    Run({Type(L"xyz"), Key(kBack), Key(kHome), Key(kDelete), Ctrl(kPaste)});
    EXPECT_EQ(edit.GetText(), L"name");
    EXPECT_EQ(Selected(), L"name");

    listener.refuseText = false;
    Run({Key(kEnd), Key(13)});
    ASSERT_EQ(listener.returned.size(), 1u);
    EXPECT_EQ(listener.returned[0].first, 7);
    EXPECT_EQ(listener.returned[0].second, L"name");
}

TEST_F(EditField, MouseSequences)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // For these samples the position is x / 10 rounded down, limited to the 11 characters: 9
        // gives 0, 25 gives 2, 500 gives 11. A double click leaves the cursor at the end of what
        // it selects: 75 hits index 7 and selects 6 to 11, 55 hits the blank at 5 and selects 0 to
        // 6.
        int cursor;
        std::wstring selected;
    } cases[] = {
        // Characters are 10 wide: a point maps past character i once it is 5
        // beyond that character's middle.
        {"click", {Click(25), Up(25)}, 2, L""},
        {"click left of the first middle", {Click(9), Up(9)}, 0, L""},
        {"click beyond the end", {Click(500), Up(500)}, 11, L""},
        {"drag selects", {Click(15), DragTo(45), Up(45)}, 4, L"ell"},
        {"drag backwards", {Click(45), DragTo(15), Up(15)}, 1, L"ell"},
        {"double click selects a word", {Click(75, 2), Up(75)}, 11, L"world"},
        {"double click on a space takes the word before it", {Click(55, 2), Up(55)}, 6, L"hello "},
    };
    for (const Case& c : cases) {
        edit.SetText(L"hello world", true);
        Run(c.steps);
        EXPECT_EQ(edit.GetCursor(), c.cursor) << c.name;
        EXPECT_EQ(Selected(), c.selected) << c.name;
    }
}

TEST_F(EditField, ScrollingFollowsTheCursorAndAlwaysEnds)
{
    edit.ResizeField(0, 0, 58, 24);  // 50 units of text area
    Run({Type(L"abcdefghij")});
    EXPECT_GT(edit.GetScroll(), 0);
    // The scroll counts characters, so the cursor stands 10 * (cursor - scroll) units into the
    // view. With the cursor at 10 the scroll must be at least 6: 10 * 4 = 40 is below 50, while a
    // scroll of 5 would give exactly 50.
    EXPECT_LT(10.0f * float(edit.GetCursor() - edit.GetScroll()), 50.0f);
    Run({Key(kHome)});
    EXPECT_EQ(edit.GetScroll(), 0);

    // A field narrower than one character cannot scroll the cursor into
    // view; scrolling stops at the last character.
    edit.SetText(L"", true);
    // The margins take 8 units, as 58 left 50 above, so 4 remain for characters 10 wide. After
    // "abc" the cursor is at 3, and the scroll ends at index 2, the last character.
    edit.ResizeField(0, 0, 12, 24);
    Run({Type(L"abc")});
    EXPECT_EQ(edit.GetText(), L"abc");
    EXPECT_EQ(edit.GetScroll(), 2);
}

TEST_F(EditField, CursorBlinksOnlyWithFocus)
{
    for (int i = 0; i < 100; ++i) edit.CountUpdate();
    EXPECT_FALSE(edit.cursorShown);

    edit.GotFocus();
    EXPECT_TRUE(edit.cursorShown);
    EXPECT_TRUE(env.input->IsTextInputActive());
    for (int i = 0; i < 40; ++i) edit.CountUpdate();
    EXPECT_TRUE(edit.cursorShown);
    edit.CountUpdate();  // the 41st tick toggles
    EXPECT_FALSE(edit.cursorShown);
    // The count starts over at a toggle, so the next change takes another 41 ticks.
    for (int i = 0; i < 41; ++i) edit.CountUpdate();
    EXPECT_TRUE(edit.cursorShown);

    // Moving the cursor shows it at once.
    for (int i = 0; i < 41; ++i) edit.CountUpdate();
    ASSERT_FALSE(edit.cursorShown);
    Run({Type(L"a")});
    EXPECT_TRUE(edit.cursorShown);

    edit.LostFocus();
    EXPECT_FALSE(edit.cursorShown);
    EXPECT_FALSE(env.input->IsTextInputActive());

    // With touch driving the pointer the cursor is never drawn.
    edit.GotFocus();
    env.input->SetTouchMode(1);
    Lark::Graphics g;
    // GotFocus has just set cursorShown, so the false that follows comes from Draw, which changes
    // the state as well as leaving the cursor out.
    edit.Draw(&g);
    EXPECT_FALSE(edit.cursorShown);
    env.input->SetTouchMode(0);
}

TEST_F(EditField, WordCharactersFollowTheUsersLocaleWithoutChangingTheProcessLocale)
{
    class Utf8Services : public Lark::WinServices {
    public:
        std::string GetSystemLocale() override { return "C.UTF-8"; }
    };
    Lark::GetSystem()->osServices = std::make_shared<Utf8Services>();
    // Copied into a string because a later setlocale call may overwrite the buffer returned here.
    // Passing null queries the locale without setting it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_TRUE(edit.IsWordChar(L'a'));
    EXPECT_TRUE(edit.IsWordChar(L'7'));
    EXPECT_TRUE(edit.IsWordChar(L'_'));
    EXPECT_TRUE(edit.IsWordChar(L'\u00e9'));
    EXPECT_TRUE(edit.IsWordChar(L'\u0416'));
    EXPECT_FALSE(edit.IsWordChar(L' '));
    EXPECT_FALSE(edit.IsWordChar(L'-'));
    EXPECT_FALSE(edit.IsWordChar(L'\u00bf'));
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST_F(EditField, WithoutAFontNothingIsEdited)
{
    Lark::EditWidget bare(1, &listener);
    bare.KeyChar(L'a');
    bare.ProcessKey(0, L'b');
    EXPECT_EQ(bare.GetText(), L"");
}

TEST_F(EditField, DrawsTheCursorAndSelectionOnlyWithFocus)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    auto fills = [&]() {
        // Draws one fresh frame and returns its fills as colour, centre x, width and height. A
        // rectangle is placed by its middle, so the background of a field 200 wide at x 0 reads
        // 100, 200, 24.
        renderer.ClearRecords();
        Lark::Graphics g;
        edit.Draw(&g);
        std::vector<std::pair<uint32_t, std::vector<float>>> out;
        for (const Lark::RecordedCall& c : renderer.calls)
            if (c.op == "FillRectTransformed" && c.depth == 0)
                out.push_back({c.colour, {c.matrix.m[2][0], c.args[0], c.args[1]}});
        return out;
    };
    using Fills = std::vector<std::pair<uint32_t, std::vector<float>>>;
    edit.SetColor(Lark::EditWidget::kColorSelection, Lark::Color(1, 2, 3));

    Run({Type(L"abc")});
    // Without focus: the white background only.
    EXPECT_EQ(fills(), (Fills{{0xFFFFFFFFu, {100, 200, 24}}}));
    // With focus: a 2-unit cursor bar after the third character.
    edit.GotFocus();
    // Text begins 4 units inside the field: three characters end at 34, and a bar 2 wide from
    // there has its middle at 35.
    EXPECT_EQ(fills(), (Fills{{0xFFFFFFFFu, {100, 200, 24}}, {0xFF010203u, {35, 2, 12}}}));
    // A selection is highlighted from the anchor to the cursor.
    Run({Hold(kShift), Key(kLeft), Key(kLeft), Let(kShift)});
    // Anchor 3 lies at 34 and cursor 1 at 14, which makes a bar 20 wide centred on 24. It takes
    // the place of the cursor bar.
    EXPECT_EQ(fills(), (Fills{{0xFFFFFFFFu, {100, 200, 24}}, {0xFF010203u, {24, 20, 12}}}));
    EXPECT_EQ(renderer.CountCalls("DrawRect"), 1u);  // the outline
}

// What is drawn after the field (a dialog over the field's dialog) is not
// cut to the field's text or cursor.
TEST_F(EditField, DrawingLeavesTheClipAsItFoundIt)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Run({Type(L"abc")});
    for (const bool focus : {false, true}) {
        if (focus) edit.GotFocus();
        Lark::Graphics g;
        g.SetClipRect(10, 20, 500, 400);
        edit.Draw(&g);
        // Asked of the renderer and not of g, as this is the state that later drawing meets. The
        // rectangle set above differs from the field's own 200 by 24, so a clip left behind by the
        // text or cursor would show.
        const Lark::FloatRect clip = renderer.GetClipRect();
        EXPECT_EQ((std::vector<float>{clip.x, clip.y, clip.width, clip.height}), (std::vector<float>{10, 20, 500, 400}))
            << (focus ? "with focus" : "without focus");
    }
}
