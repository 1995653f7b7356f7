// Reading layout definitions and placing their buttons.

#include "game/menus/MenuLayout.h"

#include "framework/data/Params.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"

// Empty text is refused here, unlike in the two align parsers, so a definition has to name its
// flow.
bool ParseLayoutType(const std::string& text, int& value) {
    if (text == "vertical_flow") {
        value = MenuLayout::kVerticalFlow;
        return true;
    }
    if (text == "horizontal_flow") {
        value = MenuLayout::kHorizontalFlow;
        return true;
    }
    return false;
}

// Horizontal values are 1 and 2, vertical ones 4 and 8, so the two can be joined with a bitwise
// or: right and bottom give 2 | 8 = 10. Centre is 0 and adds no bit.
bool ParseLayoutAlign(const std::string& text, int& value) {
    if (text == "left") value = 1;
    else if (text == "right") value = 2;
    else if (text == "center" || text.empty()) value = 0;
    else return false;
    return true;
}

bool ParseLayoutVAlign(const std::string& text, int& value) {
    if (text == "top") value = 4;
    else if (text == "bottom") value = 8;
    else if (text == "center" || text.empty()) value = 0;
    else return false;
    return true;
}

bool ParseLayoutPlacement(const std::string& text, int& value) {
    if (text == "position") value = 0;
    else if (text == "position_and_size") value = 1;
    else {
        value = 1;
        return false;
    }
    return true;
}

namespace {

bool ReadWith(bool (*parse)(const std::string&, int&), const Lark::sVar& var, const char* key, int& value,
              int defaultValue) {
    std::string text;
    int parsed = defaultValue;
    // A refusing parser may still have written to parsed, as ParseLayoutPlacement does, so the
    // failure path below returns to defaultValue and does not use parsed.
    if (var.GetString(key, text, "") && parse(text, parsed)) {
        value = parsed;
        return true;
    }
    value = defaultValue;
    return false;
}

}  // namespace

bool ReadLayoutType(const Lark::sVar& var, const char* key, int& value, int defaultValue) {
    return ReadWith(&ParseLayoutType, var, key, value, defaultValue);
}
bool ReadLayoutAlign(const Lark::sVar& var, const char* key, int& value, int defaultValue) {
    return ReadWith(&ParseLayoutAlign, var, key, value, defaultValue);
}
bool ReadLayoutVAlign(const Lark::sVar& var, const char* key, int& value, int defaultValue) {
    return ReadWith(&ParseLayoutVAlign, var, key, value, defaultValue);
}
bool ReadLayoutPlacement(const Lark::sVar& var, const char* key, int& value, int defaultValue) {
    return ReadWith(&ParseLayoutPlacement, var, key, value, defaultValue);
}

bool ReadMenuLayout(const Lark::sVar& var, MenuLayout& layout) {
    static const std::string kSuffix = "Layout";
    std::string name;
    // The name must be longer than the suffix: "MainLayout" passes, a bare "Layout" does not. The
    // size test also comes before the subtraction, which would wrap around for a shorter name.
    if (!var.GetString("name", name, "") || name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    // Whatever the caller's layout held is discarded here. A later failure leaves it partly
    // filled, so it is usable only when the result is true.
    layout = MenuLayout();
    // The type is the one required word; the other keys fall back to their defaults when absent or
    // refused.
    if (!ReadLayoutType(var, "type", layout.type, 0)) return false;
    int align = 0, valign = 0;
    ReadLayoutAlign(var, "align", align, 0);
    ReadLayoutVAlign(var, "valign", valign, 0);
    ReadLayoutPlacement(var, "placement", layout.placement, 1);
    var.GetFloat("offset", layout.offset, 0.0f);
    std::string items;
    var.GetString("items", items, "");
    var.GetFloat("x", layout.x, 0.0f);
    var.GetFloat("y", layout.y, 0.0f);
    var.GetFloat("width", layout.width, 0.0f);
    var.GetFloat("height", layout.height, 0.0f);
    layout.alignment = align | valign;

    ParameterList pairs;
    if (!ParseParameterString(pairs, items)) return false;
    int hValue = layout.alignment;
    int vValue = layout.alignment;
    int placement = layout.placement;
    // The order of the pairs matters: "align", "valign" and "placement" change running values, and
    // each "item" copies them as they stand, so a change reaches only the items after it. Unknown
    // keys are passed over.
    for (const auto& [key, value] : pairs) {
        if (key == "item") {
            MenuLayoutGroup group;
            // One item may name several buttons separated by commas; they form one group and share
            // one place in the flow.
            SplitString(value, group.names, ",", true);
            group.placement = placement;
            group.alignment = hValue | vValue;
            layout.groups.push_back(std::move(group));
        } else if (key == "align") {
            ParseLayoutAlign(value, hValue);
        } else if (key == "valign") {
            ParseLayoutVAlign(value, vValue);
        } else if (key == "placement") {
            ParseLayoutPlacement(value, placement);
        }
    }
    return true;
}

void TMenuBase::LoadLayouts() {
    layouts.clear();
    if (!scene) return;
    for (const std::shared_ptr<Lark::sVar>& var : scene->GetVariableList()) {
        MenuLayout layout;
        if (var && ReadMenuLayout(*var, layout)) layouts.push_back(std::move(layout));
    }
}

// Moves buttons along the flow axis only; the other coordinate stays as it was. Each call starts
// again from the layout's own x or y, so repeated calls do not add up. With y 200, offset 50 and
// three groups of which the second is hidden, the first goes to 200 and the third to 250.
void TMenuBase::ApplyLayouts() {
    for (const MenuLayout& layout : layouts) {
        const bool vertical = layout.type == MenuLayout::kVerticalFlow;
        float cursor = vertical ? layout.y : layout.x;
        for (const MenuLayoutGroup& group : layout.groups) {
            bool placed = false;
            for (const std::string& name : group.names) {
                ButtonPtr button = FindButton(name);
                Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
                // A missing button also gives a null clip, so IsVisible is reached only with a
                // real button.
                if (!clip || !button->IsVisible()) continue;
                Lark::LarkVector2 at = clip->GetWorldPosition();
                if (vertical)
                    at.y = cursor;
                else
                    at.x = cursor;
                clip->SetWorldPosition(at.x, at.y);
                placed = true;
            }
            // The step is taken once per group, however many of its buttons are visible, and not
            // at all when none is.
            if (placed) cursor += layout.offset;
        }
    }
}
