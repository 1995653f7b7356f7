// Reading an image font's descriptor script: a fixed sequence of command
// lines, each followed by the list it introduces.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "framework/app/LarkAppBase.h"
#include "framework/data/FileSystem.h"
#include "framework/data/StringUtils.h"
#include "framework/data/UTFReader.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/SimpleFont.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

namespace {

constexpr std::int32_t kScriptEncoding = 2;  // UTF-8 unless a byte-order mark says otherwise

// A list entry or layer value, narrowed byte-wise and read with StringToInt.
bool ScriptInt(const std::wstring& token, int& out)
{
    return StringToInt(ToNarrowString(token), out);
}

}  // namespace

std::string SimpleFont::ImageIdFor(const std::string& scriptPath, const std::string& layer)
{
    return GetPathFrom("_" + layer, GetFileDir(scriptPath));
}

// The script is parsed before the image is fetched, since the image id is made from the layer name
// read there. A false for the image's sake therefore still leaves the metrics and glyphs filled.
bool SimpleFont::Load(const std::string& /*resourceId*/, const std::string& path)
{
    ascent = 0;
    ascentPadding = 0;
    lineSpacingOffset = 0;
    pointSize = 0;
    // BuildGlyphMap only ever raises the height, so it has to start from 0 or a taller font loaded
    // before would show through.
    height = 0;

    FsHandle file = FsOpen(path.c_str(), "rb");
    if (!file) return false;
    scriptPath = path;
    // BuildGlyphMap keeps entries already in the map, so old glyphs and bound fallbacks left here
    // would win over the new ones.
    ClearGlyphEntries();
    glyphList.clear();
    reader = std::make_shared<UTFReader>(file, kScriptEncoding);
    reader->LoadIntoMemory();
    // Parsing works on the copy in memory, so the file can be closed first and no failure path has
    // to do it.
    FsClose(file);
    const bool parsed = ParseScript();
    reader.reset();
    if (!parsed) {
        // Glyphs reach the map only through BuildGlyphMap, so a malformed script leaves the font
        // without any.
        glyphList.clear();
        return false;
    }
    BuildGlyphMap();
    image.reset();

    std::shared_ptr<ResourceManager> resources = SharedResourceManager;
    if (!resources) return false;
    image = resources->GetImage(ImageIdFor(scriptPath, layerName), true);
    return image && image->HasContent();
}

// Goes through the same resets and steps as Load; scriptPath and image stay as they were.
bool SimpleFont::ParseScriptMemory(const void* data, size_t size)
{
    ascent = 0;
    ascentPadding = 0;
    lineSpacingOffset = 0;
    pointSize = 0;
    height = 0;
    ClearGlyphEntries();
    glyphList.clear();
    reader = std::make_shared<UTFReader>();
    reader->AttachMemory(data, size, kScriptEncoding);
    const bool parsed = ParseScript();
    reader.reset();
    if (!parsed) {
        glyphList.clear();
        return false;
    }
    BuildGlyphMap();
    return true;
}

// Runs once the whole script is read, because width, rectangle and offset arrive in separate
// lists. The width correction is applied here and nowhere later, so SetCorrectCharWidths has to be
// called before loading.
void SimpleFont::BuildGlyphMap()
{
    // Sums are taken in 64 bits: a script may hold any int in its lists.
    auto clampInt = [](long long v) {
        return static_cast<int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    };
    for (const std::shared_ptr<FontGlyph>& glyph : glyphList) {
        // With a rectangle 12 wide and offset 2 the fitted advance is 15: an advance of 13 is
        // raised to 15, one of 20 stays. Glyphs with an offset above 10 keep their own advance.
        const long long fitted = static_cast<long long>(glyph->rectWidth) + glyph->offsetX + 1;
        if (correctCharWidths && glyph->offsetX <= 10 && glyph->advance < fitted)
            glyph->advance = clampInt(fitted);
        SetGlyphEntry(glyph->character, glyph, true);  // the first glyph of a character wins
        // The height is the lowest glyph bottom: offset 3 and rectangle height 14 give 17. A
        // repeated character's glyph counts here too, even though the map does not take it.
        const long long bottom = static_cast<long long>(glyph->offsetY) + glyph->rectHeight;
        if (bottom > height) height = clampInt(bottom);
    }
    // The map shares ownership of the glyphs it took; the list was needed only to match entries by
    // position.
    glyphList.clear();
}

bool SimpleFont::ParseScript()
{
    // The list parsers use the reader unchecked, so they may run only below this test, while Load
    // or ParseScriptMemory holds one.
    if (!reader) return false;
    for (;;) {
        std::wstring line;
        wchar_t terminator = 0;
        // When no further line can be read, the script counts as complete. A "\r\n" pair ends two
        // lines, the second one empty and skipped below.
        if (!reader->ReadToAnyOf(line, terminator, L"\r\n")) return true;
        if (line.empty()) continue;
        if (!ParseCommand(line)) return false;
    }
}

// Lines must match exactly, down to the run of spaces before "Main;", and an unknown line fails
// the whole script. CharList has to come before the width, rectangle and offset lists, which fill
// its glyphs by position and ignore entries that have none yet.
bool SimpleFont::ParseCommand(const std::wstring& line)
{
    if (line == L"Define CharList") return ParseCharList();
    if (line == L"Define WidthList") return ParseWidthList();
    if (line == L"Define RectList") return ParseRectList();
    if (line == L"Define OffsetList") return ParseOffsetList();
    if (line == L"Define KerningPairs") return SkipKerningPairs();
    if (line == L"CreateLayer               Main;") return ParseMainLayer();
    if (line == L"Define KerningValues") return SkipKerningValues();
    return false;
}

// Creates the glyphs, in script order, that the later lists fill. The character is read straight
// after the opening quote, so a quote or ')' can itself be listed, as in ("'", ')').
bool SimpleFont::ParseCharList()
{
    if (!reader->SkipToChar(L'(')) return false;
    for (;;) {
        wchar_t found = 0;
        if (!reader->SkipToAnyOf(L"'\")", found) || found == L')') {
            reader->SkipToChar(L'\n');
            return true;
        }
        wchar_t c = 0;
        bool malformed = false;
        if (!reader->ReadChar(c, malformed)) return false;
        auto glyph = std::make_shared<FontGlyph>();
        glyph->character = c;
        glyphList.push_back(glyph);
        // Moves past the closing quote, which would otherwise be taken as the next opening one. A
        // ')' met first means the quote is missing.
        if (!reader->SkipToAnyOf(L"'\")", found) || found == L')') return false;
    }
}

// The n-th number becomes the n-th glyph's advance; glyphs past the end of a shorter list keep
// advance 0.
bool SimpleFont::ParseWidthList()
{
    if (!reader->SkipToChar(L'(')) return false;
    for (size_t n = 0;; ++n) {
        std::wstring token;
        wchar_t end = 0;
        if (!reader->ReadToAnyOf(token, end, L",)")) return false;
        int value = 0;
        if (!ScriptInt(token, value)) return false;
        // Entries beyond the character list have no glyph and are ignored.
        if (n < glyphList.size()) glyphList[n]->advance = value;
        if (end == L')') {
            reader->SkipToChar(L'\n');
            return true;
        }
    }
}

// Returns early at ')' and leaves the remaining values untouched, which ParseTupleList relies on
// for short tuples.
bool SimpleFont::ParseIntTuple(int values[4])
{
    if (!reader->SkipToChar(L'(')) return false;
    for (int k = 0; k < 4; ++k) {
        std::wstring token;
        wchar_t end = 0;
        if (!reader->ReadToAnyOf(token, end, L",)")) return false;
        if (!ScriptInt(token, values[k])) return false;
        if (end == L')') return true;
    }
    return true;
}

bool SimpleFont::ParseTupleList(void (*store)(FontGlyph& glyph, const int values[4]))
{
    if (!reader->SkipToChar(L'(')) return false;
    // A short tuple keeps the values of the one before it.
    int values[4] = {0, 0, 0, 0};
    // After (0,0,12,14) a tuple (12,0,9) changes only the first three values, so the second glyph
    // gets height 14 as well.
    for (size_t n = 0;; ++n) {
        if (!ParseIntTuple(values)) return false;
        // Entries beyond the character list have no glyph and are ignored.
        if (n < glyphList.size()) store(*glyphList[n], values);
        wchar_t end = 0;
        if (!reader->SkipToAnyOf(L",)", end) || end == L')') {
            reader->SkipToChar(L'\n');
            return true;
        }
    }
}

bool SimpleFont::ParseRectList()
{
    return ParseTupleList([](FontGlyph& g, const int values[4]) {
        g.rectX = values[0];
        g.rectY = values[1];
        g.rectWidth = values[2];
        g.rectHeight = values[3];
    });
}

bool SimpleFont::ParseOffsetList()
{
    return ParseTupleList([](FontGlyph& g, const int values[4]) {
        g.offsetX = values[0];
        g.offsetY = values[1];
    });
}

// Kerning is passed over, not stored. Here the end is a ';' directly before a line feed, so a ';'
// within a line does not stop the skip.
bool SimpleFont::SkipKerningPairs() { return reader->SkipToString(L";\n"); }

bool SimpleFont::SkipKerningValues() { return reader->SkipToChar(L';'); }

// Takes the text between "Main" and the next ';' as the number. The search only runs forward, so
// the calls have to follow the order of the values in the script.
bool SimpleFont::ParseLayerValue(const wchar_t* keyword, int& out)
{
    if (!reader->SkipToString(keyword)) return false;
    if (!reader->SkipToString(L"Main")) return false;
    std::wstring token;
    wchar_t end = 0;
    if (!reader->ReadToAnyOf(token, end, L";")) return false;
    return ScriptInt(token, out);
}

// Each of the four values is required; a missing one fails the script. The reader is then put at
// the end, which makes ParseScript stop with success, so the glyph lists must stand before this
// block.
bool SimpleFont::ParseMainLayer()
{
    if (!reader->SkipToChar(L'\'')) return false;
    std::wstring name;
    wchar_t end = 0;
    if (!reader->ReadToAnyOf(name, end, L"'")) return false;
    layerName = ToNarrowString(name);
    if (!ParseLayerValue(L"LayerSetAscent", ascent)) return false;
    if (!ParseLayerValue(L"LayerSetAscentPadding", ascentPadding)) return false;
    if (!ParseLayerValue(L"LineSpacingOffset", lineSpacingOffset)) return false;
    if (!ParseLayerValue(L"LayerSetPointSize", pointSize)) return false;
    // Nothing after this block is read.
    reader->Seek(0, 2);
    return true;
}

}  // namespace Lark
