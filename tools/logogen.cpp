// logogen: the picture tool. The game's art is kept as SVG files under
// data/art; this program renders them to PNG through librsvg and cairo at
// build time, and lays pictures out on atlas pages:
//
//   logogen svg SRC.svg OUT.png WIDTH HEIGHT
//       renders the SVG scaled to WIDTH x HEIGHT pixels.
//
//   logogen atlas OUTDIR NAME PAGE_WIDTH PAGE_HEIGHT  IMAGE SRC.svg W H ID ...
//       renders each picture (W x H pixels) into one page, shelf by shelf
//       with a gap of 2 pixels, and writes the page
//       OUTDIR/properties/atlases/textures/NAME1.png and its description
//       OUTDIR/properties/atlases/NAME.xml: one cell per picture, with the
//       image path IMAGE (as a manifest names it) and the resource id ID
//       ("-" for none: the cell then places every record of that path).
//
//   logogen icon SRC.svg OUT.ico SIZE
//       renders the SVG at SIZE x SIZE pixels (at most 256) and writes it as
//       an icon file of one 32-bit picture.
//
// The output depends only on the SVG files and the arguments.

#include "common/IcoWriter.h"
#include "common/PngWriter.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kTool = "logogen";

// Straight-alpha RGBA bytes of a cairo ARGB32 (premultiplied) surface.
std::vector<uint8_t> SurfaceBytes(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            auto unpremultiply = [a](uint32_t c) {
                return a == 0 ? uint8_t(0) : uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            uint8_t* o = &out[(size_t(y) * size_t(w) + size_t(x)) * 4];
            o[0] = unpremultiply((p >> 16) & 0xFF);
            o[1] = unpremultiply((p >> 8) & 0xFF);
            o[2] = unpremultiply(p & 0xFF);
            o[3] = uint8_t(a);
        }
    }
    return out;
}

// Draws the SVG file scaled into the rectangle (x, y, w, h) of the context.
bool RenderSvg(cairo_t* cr, const std::string& svgPath, double x, double y, double w, double h) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(svgPath.c_str(), &error);
    if (!handle) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kTool, svgPath.c_str(),
                     error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return false;
    }
    RsvgRectangle viewport{x, y, w, h};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (!ok) {
        std::fprintf(stderr, "%s: cannot render %s: %s\n", kTool, svgPath.c_str(),
                     error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
    g_object_unref(handle);
    return ok;
}

bool WriteSurface(cairo_surface_t* surface, const std::filesystem::path& out) {
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    return WriteRgbaPng(kTool, out.string(), cairo_image_surface_get_width(surface),
                        cairo_image_surface_get_height(surface), SurfaceBytes(surface));
}

bool ParseSize(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 8192) {
        std::fprintf(stderr, "%s: bad size '%s'\n", kTool, text);
        return false;
    }
    out = int(value);
    return true;
}

int RenderOne(const std::string& svg, const std::filesystem::path& out, int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    bool ok = RenderSvg(cr, svg, 0, 0, w, h);
    cairo_destroy(cr);
    ok = ok && WriteSurface(surface, out);
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}

int RenderIcon(const std::string& svg, const std::filesystem::path& out, int size) {
    if (size > 256) {
        std::fprintf(stderr, "%s: an icon is at most 256 x 256 pixels\n", kTool);
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    bool ok = RenderSvg(cr, svg, 0, 0, size, size);
    cairo_destroy(cr);
    if (ok) {
        std::error_code ec;
        if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
        ok = WriteRgbaIco(kTool, out.string(), size, size, SurfaceBytes(surface));
    }
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}

struct Cell {
    std::string imagePath;
    std::string svg;
    int w = 0;
    int h = 0;
    std::string id;
    int x = 0;
    int y = 0;
};

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

int RenderAtlas(const std::filesystem::path& outDir, const std::string& name, int pageW, int pageH,
                std::vector<Cell> cells) {
    constexpr int kGap = 2;
    // Shelves from the top left, in the order given.
    int x = kGap;
    int y = kGap;
    int shelf = 0;
    for (Cell& cell : cells) {
        if (x + cell.w + kGap > pageW) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        if (x + cell.w + kGap > pageW || y + cell.h + kGap > pageH) {
            std::fprintf(stderr, "%s: %s does not fit on the %d x %d page of %s\n", kTool,
                         cell.imagePath.c_str(), pageW, pageH, name.c_str());
            return 1;
        }
        cell.x = x;
        cell.y = y;
        x += cell.w + kGap;
        shelf = std::max(shelf, cell.h);
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageW, pageH);
    cairo_t* cr = cairo_create(surface);
    bool ok = true;
    for (const Cell& cell : cells) {
        cairo_save(cr);
        cairo_rectangle(cr, cell.x, cell.y, cell.w, cell.h);
        cairo_clip(cr);
        ok = RenderSvg(cr, cell.svg, cell.x, cell.y, cell.w, cell.h) && ok;
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    const std::filesystem::path atlases = outDir / "properties" / "atlases";
    ok = ok && WriteSurface(surface, atlases / "textures" / (name + "1.png"));
    cairo_surface_destroy(surface);
    if (!ok) return 1;

    std::ofstream xml(atlases / (name + ".xml"), std::ios::binary | std::ios::trunc);
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<!-- Written by logogen together with textures/" << XmlEscape(name) << "1.png. -->\n"
        << "<AtlasSet>\n"
        << "  <Atlas width=\"" << pageW << "\" height=\"" << pageH << "\">\n";
    for (const Cell& cell : cells) {
        xml << "    <Image path=\"" << XmlEscape(cell.imagePath) << "\" X=\"" << cell.x << "\" Y=\""
            << cell.y << "\" W=\"" << cell.w << "\" H=\"" << cell.h << "\"";
        if (cell.id.empty()) {
            xml << "/>\n";
        } else {
            xml << "><ID id=\"" << XmlEscape(cell.id) << "\"/></Image>\n";
        }
    }
    xml << "  </Atlas>\n</AtlasSet>\n";
    xml.close();
    if (!xml) {
        std::fprintf(stderr, "%s: cannot write the description of %s\n", kTool, name.c_str());
        return 1;
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: %s svg SRC.svg OUT.png WIDTH HEIGHT\n"
                 "       %s atlas OUTDIR NAME PAGE_WIDTH PAGE_HEIGHT [IMAGE SRC.svg W H ID]...\n"
                 "       %s icon SRC.svg OUT.ico SIZE\n",
                 kTool, kTool, kTool);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "svg") {
        int w = 0;
        int h = 0;
        if (argc != 6 || !ParseSize(argv[4], w) || !ParseSize(argv[5], h)) return Usage();
        return RenderOne(argv[2], argv[3], w, h);
    }
    if (mode == "atlas") {
        int pageW = 0;
        int pageH = 0;
        if (argc < 6 || (argc - 6) % 5 != 0 || !ParseSize(argv[4], pageW) || !ParseSize(argv[5], pageH))
            return Usage();
        std::vector<Cell> cells;
        for (int i = 6; i < argc; i += 5) {
            Cell cell;
            cell.imagePath = argv[i];
            cell.svg = argv[i + 1];
            if (!ParseSize(argv[i + 2], cell.w) || !ParseSize(argv[i + 3], cell.h)) return Usage();
            cell.id = std::strcmp(argv[i + 4], "-") == 0 ? "" : argv[i + 4];
            cells.push_back(cell);
        }
        return RenderAtlas(argv[2], argv[3], pageW, pageH, std::move(cells));
    }
    if (mode == "icon") {
        int size = 0;
        if (argc != 5 || !ParseSize(argv[4], size)) return Usage();
        return RenderIcon(argv[2], argv[3], size);
    }
    return Usage();
}
