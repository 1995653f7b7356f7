// fontgen: renders the glyphs of a TrueType font into an image font, that is a
// PNG picture holding every glyph (white, coverage in the alpha channel) and
// the descriptor script that lists each character's rectangle, drawing offset
// and advance, followed by the font's vertical metrics.
//
//   fontgen --font FILE.ttf --size PIXELS --layer NAME --out DIR/SCRIPT.txt
//
// The picture is written beside the script as DIR/_NAME.png, which is where
// the font loader looks for it. The output depends only on the inputs.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/PngWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
    uint32_t code = 0;
    int x = 0, y = 0, w = 0, h = 0;  // rectangle in the picture
    int offsetX = 0, offsetY = 0;   // from the pen and from the top of the line
    int advance = 0;
    std::vector<uint8_t> coverage;  // w x h
};

// The characters every generated font carries: printable ASCII, Latin-1 and a
// few typographic marks that texts use.
std::vector<uint32_t> DefaultCharacters()
{
    std::vector<uint32_t> chars;
    for (uint32_t c = 32; c <= 126; ++c) chars.push_back(c);
    for (uint32_t c = 160; c <= 255; ++c) chars.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu})
        chars.push_back(c);
    return chars;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

int RoundUp26_6(long v) { return int((v + 63) >> 6); }
int Round26_6(long v) { return int((v + 32) >> 6); }

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    return WriteRgbaPng("fontgen", path, width, height, rgba);
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: fontgen --font FILE.ttf --size PIXELS --layer NAME --out DIR/SCRIPT.txt\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string fontPath, layer, outPath;
    int size = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--font") fontPath = value;
        else if (key == "--size") size = std::atoi(value.c_str());
        else if (key == "--layer") layer = value;
        else if (key == "--out") outPath = value;
        else {
            Usage();
            return 2;
        }
    }
    if (argc % 2 != 1 || fontPath.empty() || layer.empty() || outPath.empty() || size < 4 ||
        size > 256 || layer.find_first_of("'/\\\r\n") != std::string::npos) {
        Usage();
        return 2;
    }

    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "fontgen: FreeType did not start\n");
        return 1;
    }
    if (FT_New_Face(lib, fontPath.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "fontgen: cannot open font %s\n", fontPath.c_str());
        FT_Done_FreeType(lib);
        return 1;
    }
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
        std::fprintf(stderr, "fontgen: size %d not available\n", size);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return 1;
    }

    const int ascent = RoundUp26_6(face->size->metrics.ascender);
    const int lineHeight = Round26_6(face->size->metrics.height);

    std::vector<Glyph> glyphs;
    for (uint32_t c : DefaultCharacters()) {
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0) continue;  // the font does not have it
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.width > 0) continue;
        Glyph g;
        g.code = c;
        g.w = int(bm.width);
        g.h = int(bm.rows);
        g.offsetX = slot->bitmap_left;
        g.offsetY = ascent - slot->bitmap_top;
        g.advance = Round26_6(slot->advance.x);
        g.coverage.resize(size_t(g.w) * size_t(g.h));
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                g.coverage[size_t(y) * g.w + x] = bm.buffer[y * bm.pitch + x];
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (glyphs.empty()) {
        std::fprintf(stderr, "fontgen: no glyph rendered\n");
        return 1;
    }

    // Shelf packing into a picture 256 (or more) pixels wide, one pixel of
    // space around every glyph so filtering never bleeds a neighbour in.
    int width = 256;
    while (width < size * 4) width *= 2;
    int penX = 1, penY = 1, shelf = 0;
    for (Glyph& g : glyphs) {
        if (penX + g.w + 1 > width) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        g.x = penX;
        g.y = penY;
        penX += g.w + 1;
        shelf = std::max(shelf, g.h);
    }
    int height = 1;
    while (height < penY + shelf + 1) height *= 2;

    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    for (const Glyph& g : glyphs) {
        for (int y = 0; y < g.h; ++y) {
            for (int x = 0; x < g.w; ++x) {
                uint8_t* p = &rgba[(size_t(g.y + y) * size_t(width) + size_t(g.x + x)) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = g.coverage[size_t(y) * g.w + x];
            }
        }
    }

    int bottom = 0;
    for (const Glyph& g : glyphs) bottom = std::max(bottom, g.offsetY + g.h);
    const int spacingOffset = std::max(0, lineHeight - bottom);

    // The script: every command alone on its line, the lists after it.
    std::ostringstream s;
    s << "Define CharList\n(";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        std::string ch;
        AppendUtf8(ch, glyphs[i].code);
        s << (i ? "," : "") << (i % 16 == 0 ? "\n  " : " ") << '\'' << ch << '\'';
    }
    s << "\n);\n\nDefine WidthList\n(";
    for (size_t i = 0; i < glyphs.size(); ++i)
        s << (i ? "," : "") << (i % 16 == 0 ? "\n  " : " ") << glyphs[i].advance;
    s << "\n);\n\nDefine RectList\n(";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        s << (i ? "," : "") << (i % 6 == 0 ? "\n  " : " ") << '(' << g.x << ", " << g.y << ", " << g.w
          << ", " << g.h << ')';
    }
    s << "\n);\n\nDefine OffsetList\n(";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        s << (i ? "," : "") << (i % 8 == 0 ? "\n  " : " ") << '(' << g.offsetX << ", " << g.offsetY
          << ')';
    }
    s << "\n);\n\nDefine KerningPairs\n();\n\nDefine KerningValues\n();\n\n";
    s << "CreateLayer               Main;\n";
    s << "LayerSetImage Main '" << layer << "';\n";
    s << "LayerSetAscent Main " << ascent << ";\n";
    s << "LayerSetAscentPadding Main 0;\n";
    s << "LineSpacingOffset Main " << spacingOffset << ";\n";
    s << "LayerSetPointSize Main " << size << ";\n";

    std::filesystem::path out(outPath);
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    std::ofstream script(out, std::ios::binary | std::ios::trunc);
    script << s.str();
    script.close();
    if (!script) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    const std::filesystem::path image = out.parent_path() / ("_" + layer + ".png");
    if (!WritePng(image.string(), width, height, rgba)) return 1;
    return 0;
}
