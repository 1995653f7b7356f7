// Atlas descriptions: which image files lie where on the shared atlas
// textures. Reading a description only places image records; the texture
// loads with the first of its images (see LoadFromAtlas).

#include <climits>
#include <cstdlib>

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/data/XMLParser.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

namespace {

// Whole decimal numbers with an optional sign, in the int range.
bool WholeNumber(const std::string& text, int& out) {
    if (text.empty()) return false;
    // One leading sign is stepped over, so "-5" is checked from index 1. A lone "-" has nothing
    // after it and fails the next test.
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    // The digit count is limited before the conversion: ten digits fit a long long, so strtoll
    // cannot overflow. Leading zeros count too, so "00000000012" is refused though 12 is in range.
    if (text.size() - i > 10) return false;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Ten digits can still be too many for an int: 2147483648 gets this far and is refused here.
    // On a refusal out keeps the value it had.
    if (value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// "width" and "height": StringToInt's rules, 1024 when out of range, 0 when
// absent; raised to a power of two.
int AtlasSide(const XMLElement& element, const char* name) {
    std::string text;
    int value = 0;
    if (element.GetAttributeString(name, text) && !StringToInt(text, value, 1024)) value = 1024;
    // Doubling from 1 gives 1024 for 1000, leaves 1024 as it is, and gives 1 for an absent, zero
    // or negative side. It stops at 1 << 30 because the next doubling would overflow an int.
    int side = 1;
    while (side < value && side < (1 << 30)) side *= 2;
    return side;
}

}  // namespace

// Give the folder without its closing slash; an empty path stays empty, so that names are not
// turned into paths from the root. ParseAtlas copies the folder into each texture path, so a later
// change does not reach atlases already read.
void ResourceManager::SetAtlasImageFolder(const std::string& path) {
    std::lock_guard<ResourceLock> guard(lock);
    atlasImageFolder = path.empty() ? path : path + "/";
}

void ResourceManager::SetAtlasFolder(const std::string& path) {
    std::lock_guard<ResourceLock> guard(lock);
    atlasFolder = path.empty() ? path : path + "/";
}

// Reads up to three descriptions for one name and returns true when at least one was read to its
// end. The lock is held throughout and taken again by the image lookups further down, so it has to
// be re-entrant.
bool ResourceManager::LoadAtlasDescriptions(const std::string& name) {
    std::lock_guard<ResourceLock> guard(lock);
    // A new cell can answer an image lookup that failed earlier, so the remembered failures must
    // go before the cells are placed.
    missedImageLookups.clear();
    const std::string joined = atlasFolder + name;
    std::string base = joined;
    std::string extension = ".xml";
    const size_t dot = joined.rfind('.');
    // "atlases/cards.xml" splits into "atlases/cards" and ".xml", so that the suffix goes before
    // the extension: "atlases/cards_auto_png.xml". A name without a dot gets ".xml".
    if (dot != std::string::npos) {
        base = joined.substr(0, dot);
        extension = joined.substr(dot);
    }
    bool anyRead = false;
    for (const char* suffix : {"", "_auto_png", "_auto_pnghq"}) {
        const std::string file = base + suffix + extension;
        XMLParser parser;
        // The variants are optional: one that does not open is passed over without a report, and
        // if none opens the result is false.
        if (!parser.OpenFile(file)) continue;
        // The texture names come from the description's own file name.
        std::string stem = base + suffix;
        const size_t slash = stem.find_last_of("/\\");
        if (slash != std::string::npos) stem = stem.substr(slash + 1);
        if (ParseAtlasFile(parser, stem)) {
            anyRead = true;
        } else {
            ReportDataProblem("Atlas description %s stops at line %d; the cells before stay placed", file.c_str(),
                              static_cast<int>(parser.GetCurrentLineNum()));
        }
    }
    return anyRead;
}

// Reads the root tag and leaves the rest, up to the matching end tag, to the set parsers. A lone
// AtlasSet gets number 0, which keeps the set number out of its texture names.
bool ResourceManager::ParseAtlasFile(XMLParser& parser, const std::string& fileBase) {
    XMLElement element;
    if (!parser.NextElement(element) || element.GetType() != XMLElement::kStart) return false;
    if (element.NameEquals("AtlasSet")) return ParseAtlasSet(parser, fileBase, 0);
    if (element.NameEquals("MetaAtlas")) return ParseMetaAtlas(parser, fileBase);
    return false;
}

bool ResourceManager::ParseMetaAtlas(XMLParser& parser, const std::string& fileBase) {
    XMLElement element;
    int setNumber = 0;
    while (parser.NextElement(element)) {
        const int type = element.GetType();
        if (type == XMLElement::kStart) {
            if (!element.NameEquals("AtlasSet")) return false;
            // Sets count from 1 here, since 0 means a lone set. ParseAtlasSet consumes its own end
            // tag, so an end tag seen by this loop closes the MetaAtlas.
            if (!ParseAtlasSet(parser, fileBase, ++setNumber)) return false;
        } else if (type == XMLElement::kEnd) {
            return true;
        }
    }
    return false;
}

bool ResourceManager::ParseAtlasSet(XMLParser& parser, const std::string& fileBase, int setNumber) {
    XMLElement element;
    int atlasNumber = 0;
    while (parser.NextElement(element)) {
        const int type = element.GetType();
        if (type == XMLElement::kStart) {
            if (!element.NameEquals("Atlas")) return false;
            if (!ParseAtlas(parser, element, fileBase, setNumber, ++atlasNumber)) return false;
        } else if (type == XMLElement::kEnd) {
            return true;
        }
    }
    // The elements ran out before the set's end tag, so the description is cut short and counts as
    // failed; cells already placed remain.
    return false;
}

bool ResourceManager::ParseAtlas(XMLParser& parser, const XMLElement& atlasElement, const std::string& fileBase,
                                 int setNumber, int atlasNumber) {
    // Only the placements made from this atlas keep the description alive; one that places no cell
    // is gone when this method returns.
    auto atlas = std::make_shared<AtlasDesc>();
    atlas->width = AtlasSide(atlasElement, "width");
    atlas->height = AtlasSide(atlasElement, "height");
    atlas->texturePath = atlasImageFolder + fileBase;
    // For the base "cards", the second atlas of a lone set is "cards2", and the second atlas of
    // set 3 is "cards3_2".
    if (setNumber > 0) atlas->texturePath += std::to_string(setNumber) + "_";
    atlas->texturePath += std::to_string(atlasNumber);
    XMLElement element;
    while (parser.NextElement(element)) {
        const int type = element.GetType();
        if (type == XMLElement::kStart) {
            if (!element.NameEquals("Image")) return false;
            if (!ParseAtlasImage(parser, element, atlas)) return false;
        } else if (type == XMLElement::kText) {
            return false;
        } else if (type == XMLElement::kEnd) {
            return true;
        }
    }
    return false;
}

// The whole element is read and checked before a record is touched, so a malformed cell changes
// nothing. X, Y and path are required; W and H may be absent and are then 0.
bool ResourceManager::ParseAtlasImage(XMLParser& parser, const XMLElement& imageElement,
                                      const std::shared_ptr<AtlasDesc>& atlas) {
    std::string path;
    std::string text;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (!imageElement.GetAttributeString("path", path)) return false;
    if (!imageElement.GetAttributeString("X", text) || !WholeNumber(text, x)) return false;
    if (!imageElement.GetAttributeString("Y", text) || !WholeNumber(text, y)) return false;
    if (imageElement.GetAttributeString("W", text) && !WholeNumber(text, w)) return false;
    if (imageElement.GetAttributeString("H", text) && !WholeNumber(text, h)) return false;
    bool rotated = false;
    if (imageElement.GetAttributeString("rot", text)) StringToBool(text, rotated, false);

    std::vector<std::string> ids;
    bool closed = false;
    XMLElement element;
    while (!closed && parser.NextElement(element)) {
        const int type = element.GetType();
        if (type == XMLElement::kStart) {
            if (element.NameEquals("ID")) {
                std::string id;
                // A missing id attribute leaves the string empty, and an empty id matches the
                // first record found with this path.
                element.GetAttributeString("id", id);
                XMLElement end;
                if (!parser.NextElement(end) || end.GetType() != XMLElement::kEnd) return false;
                ids.push_back(id);
            } else {
                // Other children are passed over whole.
                const std::string name = element.GetName() ? element.GetName() : "";
                if (!parser.SkipToEndElement(name.c_str())) return false;
            }
        } else if (type == XMLElement::kText) {
            return false;
        } else if (type == XMLElement::kEnd) {
            closed = true;
        }
    }
    if (!closed) return false;

    // The cell, turned or not, must lie inside its page.
    const long long footW = rotated ? h : w;
    const long long footH = rotated ? w : h;
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + footW > atlas->width || y + footH > atlas->height) return false;

    // Without ID children a single empty id stands in, so the loop below still places the cell
    // once, by path alone.
    if (ids.empty()) ids.emplace_back();
    // The ids of one cell share this one image object.
    std::shared_ptr<Image> cellImage = MakeAtlasCellImage();
    bool counted = false;
    for (const std::string& id : ids) {
        ImageRes* res = FindImageResByPath(path, id);
        if (!res) {
            res = DefineImageFromPath(path);
            // A path without a matching record gets one defined, but the cell is placed in it only
            // when no id was asked for; a named id without a record is passed over.
            if (!res || !id.empty()) continue;
        }
        if (res->atlasPlacement && res->atlasPlacement->atlas && res->atlasPlacement->atlas != atlas)
            --res->atlasPlacement->atlas->cellCount;
        // An Image element raises the count once, however many ids share the cell: three ids add
        // 1, and an element that places nothing adds 0.
        if (!counted) {
            ++atlas->cellCount;
            counted = true;
        }
        auto placement = std::make_shared<AtlasInfo>();
        placement->X = x;
        placement->Y = y;
        placement->W = w;
        placement->H = h;
        placement->rotated = rotated;
        placement->atlas = atlas;
        res->atlasPlacement = placement;
        res->image = cellImage;
        // Clearing the flag makes the next LoadImageIfNeeded go through LoadImage, which sees the
        // placement and takes the pixels from the atlas.
        res->loaded = false;
    }
    return true;
}

}  // namespace Lark
