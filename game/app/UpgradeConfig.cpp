/*
 * Turns a row's upgrade text into steps, tracks which step is bought and shows that step's clips
 * in the level. Read builds the steps; the getters, the availability check and ApplyUpgrades then
 * work from those steps and the one stored index. Applying goes from the row to a step, from the
 * step to its value and clip sets, and from the clip set to the clips below the root of the
 * current screen's scene. Changing the index touches no clip, so ApplyUpgrades has to run
 * afterwards for the change to show.
 */
#include "game/app/UpgradeConfig.h"

#include <algorithm>

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/MenuBase.h"

namespace {

const char* const kBlanks = " \t\r\n";

// Goes from level to screen to scene; a gap at any link gives null, which the callers here test
// before use.
std::shared_ptr<Lark::Scene> SceneOf(const std::shared_ptr<IGame>& level)
{
    if (!level) return nullptr;
    const std::shared_ptr<TMenuBase> screen = level->GetScreen();
    return screen ? screen->GetScene() : nullptr;
}

Lark::ClipPtr RootOf(const std::shared_ptr<IGame>& level)
{
    const std::shared_ptr<Lark::Scene> scene = SceneOf(level);
    return scene ? scene->GetRoot() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ sets

TSet::~TSet() = default;
// The base does nothing, so a set that overrides neither method, such as TValueSet, can still be
// applied and reverted with the others.
void TSet::Apply(const std::shared_ptr<IGame>&) {}
void TSet::Revert(const std::shared_ptr<IGame>&) {}
// The link is weak, so a set does not keep itself alive.
void TSet::SetSelf(const std::weak_ptr<TSet>& value) { self = value; }

void TValueSet::Init(const std::weak_ptr<TSet>& value, const std::vector<float>& list)
{
    SetSelf(value);
    values = list;
}

void TClipSet::Init(const std::weak_ptr<TSet>& value, const std::vector<std::string>& list)
{
    SetSelf(value);
    paths = list;
}

// The root is looked up on each call, so no scene is held between calls and the clips are those of
// the screen shown now.
void TClipSet::Apply(const std::shared_ptr<IGame>& level) { Show(RootOf(level), true); }
void TClipSet::Revert(const std::shared_ptr<IGame>& level) { Show(RootOf(level), false); }

void TClipSet::Show(const Lark::ClipPtr& root, bool shown) const
{
    if (!root) return;
    for (const std::string& path : paths)
        if (const Lark::ClipPtr clip = root->FindChild(path)) clip->SetShown(shown);
}

bool TClipSet::AllFound(const Lark::ClipPtr& root) const
{
    // Without a root no path can be found, so only a set with no paths passes; a step without
    // clips does not fail for lack of a scene root.
    if (!root) return paths.empty();
    return std::all_of(paths.begin(), paths.end(),
                       [&](const std::string& path) { return root->FindChild(path) != nullptr; });
}

std::shared_ptr<TValueSet> CreateValueSet()
{
    // The shared_ptr must exist before Init, because the weak self link is made from it. The list
    // starts empty and Read appends to it.
    auto set = std::make_shared<TValueSet>();
    set->Init(set, {});
    return set;
}

std::shared_ptr<TClipSet> CreateClipSet()
{
    auto set = std::make_shared<TClipSet>();
    set->Init(set, {});
    return set;
}

// ----------------------------------------------------------------- steps

TUpgrade::~TUpgrade() = default;

void TUpgrade::Init(const std::weak_ptr<TUpgrade>& value, int costValue, int mask, const std::string& titleText,
                    const std::string& hintText, const std::string& iconName, std::shared_ptr<TValueSet> values,
                    std::shared_ptr<TClipSet> clips)
{
    self = value;
    cost = costValue;
    groupMask = mask;
    title = titleText;
    hint = hintText;
    icon = iconName;
    valueSet = std::move(values);
    clipSet = std::move(clips);
}

// Either set may be null, as CreateUpgrade stores whatever it is given.
void TUpgrade::Apply(const std::shared_ptr<IGame>& level)
{
    if (valueSet) valueSet->Apply(level);
    if (clipSet) clipSet->Apply(level);
}

void TUpgrade::Revert(const std::shared_ptr<IGame>& level)
{
    if (valueSet) valueSet->Revert(level);
    if (clipSet) clipSet->Revert(level);
}

std::shared_ptr<TUpgrade> CreateUpgrade(int cost, int groupMask, const std::string& title, const std::string& hint,
                                        const std::string& icon, std::shared_ptr<TValueSet> valueSet,
                                        std::shared_ptr<TClipSet> clipSet)
{
    auto upgrade = std::make_shared<TUpgrade>();
    upgrade->Init(upgrade, cost, groupMask, title, hint, icon, std::move(valueSet), std::move(clipSet));
    return upgrade;
}

// ------------------------------------------------------------------- row

TUpgradeConfig::~TUpgradeConfig() = default;

bool TUpgradeConfig::Read(const std::shared_ptr<Lark::sVar>& source)
{
    if (!TBaseConfig::Read(source)) return false;
    sourceVariable = source;
    global = false;
    std::string text;
    source->GetString("GlobalUpgrades", text, "");
    // A non-empty "GlobalUpgrades" wins, and "Upgrades" is then not looked at.
    if (!text.empty()) global = true;
    else source->GetString("Upgrades", text, "");
    // A row without a list is still valid: it has no steps, and the four keys below are not read
    // for it.
    if (text.empty()) return true;

    source->GetString("Dependency", dependency, "");
    source->GetString("Icon", icon, "");
    source->GetString("Title", title, "");
    source->GetString("Hint", hint, "");

    // Items end at ")"; whatever follows, up to the next ",", goes with it.
    text = TrimString(text, kBlanks);
    std::vector<std::string> items;
    // Each pass cuts one item off the front. "100,(value=1.5), 200,(value=2)" gives
    // "100,(value=1.5)", drops the comma after it, then gives "200,(value=2)". Text after the last
    // ")" is ignored, and a ")" inside a title or hint would end the item there.
    for (size_t p = text.find(')'); p != std::string::npos; p = text.find(')')) {
        items.push_back(TrimString(text.substr(0, p + 1), kBlanks));
        const size_t comma = text.find(',', p);
        text.erase(0, comma == std::string::npos ? p + 1 : comma + 1);
    }

    for (const std::string& item : items) {
        const size_t c = item.find(',');
        const size_t l = item.find('(');
        const size_t r = item.find(')');
        int cost = 0;
        // The cost is the text before the first comma. A bad cost loses just this step, so the
        // steps after it move down one index.
        if (!ParseDecimalInt(item.substr(0, c), cost)) {
            Lark::ReportDataProblem("Upgrade row %s: step '%s' has no whole-number cost and is left out",
                                    name.c_str(), item.c_str());
            continue;
        }
        std::shared_ptr<TValueSet> values = CreateValueSet();
        std::shared_ptr<TClipSet> clips = CreateClipSet();
        // All bits are set, so a step that names no group meets every scene mask except 0.
        int groupMask = -1;
        std::string stepTitle, stepHint, stepIcon;

        // Takes the text between the brackets: in "100,(value=1.5)" the "(" is at 4 and the ")" at
        // 14, so 9 characters are taken from index 5. Without a "(" the whole text before the ")"
        // is used.
        const size_t start = l == std::string::npos ? 0 : l + 1;
        const std::string inner = r > start ? item.substr(start, r - start) : std::string();
        std::vector<std::string> pieces;
        SplitString(inner, pieces, ",", true);
        for (const std::string& piece : pieces) {
            const size_t eq = piece.find('=');
            // Pieces without "=" are skipped, and keys not listed below are ignored without a
            // report. Only the first "=" splits, so a value may contain more of them.
            if (eq == std::string::npos) continue;
            const std::string key = TrimString(piece.substr(0, eq), kBlanks);
            const std::string value = TrimString(piece.substr(eq + 1), kBlanks);
            if (key == "value") {
                float number = 0.0f;
                if (!ParseDecimalFloat(value, number)) {
                    // A typo in a number must not turn into a wrong factor.
                    Lark::ReportDataProblem("Upgrade row %s: value '%s' is not a decimal number; the row is left out",
                                            name.c_str(), value.c_str());
                    // Earlier items may already have added steps; they are cleared so that a
                    // failed row is not left with half a list.
                    upgrades.clear();
                    return false;
                }
                values->values.push_back(number);
            } else if (key == "clip") {
                clips->paths.push_back(value);
            } else if (key == "group") {
                ParseBitMask(value, groupMask, -1);
            } else if (key == "title") {
                stepTitle = value;
            } else if (key == "hint") {
                stepHint = value;
            } else if (key == "icon") {
                stepIcon = value;
            }
        }
        upgrades.push_back(CreateUpgrade(cost, groupMask, stepTitle, stepHint, stepIcon, values, clips));
    }
    return true;
}

// An index outside the list becomes -1, not the nearest step: with three steps 0 to 2 stay, while
// 3 and -5 both give -1. The size is cast to int so that the comparison is signed.
int TUpgradeConfig::ClampIndex(int i) const
{
    return i >= 0 && i < static_cast<int>(upgrades.size()) ? i : -1;
}

int TUpgradeConfig::SetCurrentIndex(int i)
{
    boughtIndex = ClampIndex(i);
    return boughtIndex;
}

int TUpgradeConfig::ResetCurrentIndex()
{
    // A negative first cost means the step is owned from the start, so the index begins there.
    boughtIndex = !upgrades.empty() && upgrades.front()->cost < 0 ? 0 : -1;
    return boughtIndex;
}

std::shared_ptr<TUpgrade> TUpgradeConfig::GetCurrentUpgrade() const
{
    const int i = GetCurrentIndex();
    return i < 0 ? nullptr : upgrades[i];
}

// With nothing bought the stored -1 leads to step 0; with the last of three steps bought, 2 leads
// to 3, which is out of range and gives null.
std::shared_ptr<TUpgrade> TUpgradeConfig::GetNextUpgrade() const
{
    const int i = GetNextIndex();
    return i < 0 ? nullptr : upgrades[i];
}

// A step given without payment may itself cost -1, so to learn whether a step exists, test the
// step or its index and not the cost.
int TUpgradeConfig::GetCurrentUpgradeCost() const
{
    const std::shared_ptr<TUpgrade> step = GetCurrentUpgrade();
    return step ? step->cost : -1;
}

int TUpgradeConfig::GetNextUpgradeCost() const
{
    const std::shared_ptr<TUpgrade> step = GetNextUpgrade();
    return step ? step->cost : -1;
}

float TUpgradeConfig::GetUpgradeFactor() const
{
    const std::shared_ptr<TUpgrade> step = GetCurrentUpgrade();
    const std::shared_ptr<TValueSet> values = step ? step->GetValueSet() : nullptr;
    // 1 leaves a multiplied quantity unchanged, so callers need no special case for a row with
    // nothing bought.
    return values && !values->values.empty() ? values->values.front() : 1.0f;
}

bool TUpgradeConfig::IsAvailable(const std::shared_ptr<IGame>& level) const
{
    if (!level) return false;
    const std::shared_ptr<TConfig> config = level->GetConfig();
    if (!config) return false;
    const std::shared_ptr<Lark::Scene> scene = SceneOf(level);
    if (!scene) return false;
    // Captures the local config by reference, so the lookup must not outlive this call.
    const Lookup lookup = [&config](const std::string& key) -> std::shared_ptr<TUpgradeConfig> {
        const auto& table = config->GetUpgradeConfigs();
        const auto found = table.find(key);
        return found == table.end() ? nullptr : found->second;
    };
    return IsAvailableIn(scene->GetRoot(), scene->GetGroupMask(), lookup);
}

bool TUpgradeConfig::IsAvailableIn(const Lark::ClipPtr& root, int groupMask, const Lookup& lookup) const
{
    std::vector<const TUpgradeConfig*> visited;
    return IsAvailableVisiting(root, groupMask, lookup, visited);
}

// A row names at most one dependency, so visited holds the chain walked so far. If A needs B and B
// needs A, the walk meets A a second time and fails instead of recursing without end.
bool TUpgradeConfig::IsAvailableVisiting(const Lark::ClipPtr& root, int groupMask, const Lookup& lookup,
                                         std::vector<const TUpgradeConfig*>& visited) const
{
    if (std::find(visited.begin(), visited.end(), this) != visited.end()) return false;
    visited.push_back(this);
    if (!dependency.empty()) {
        const std::shared_ptr<TUpgradeConfig> required = lookup ? lookup(dependency) : nullptr;
        // The required row runs this same check, so its own dependency and all its steps must pass
        // too, not just the step bought there.
        if (!required || !required->IsAvailableVisiting(root, groupMask, lookup, visited)) return false;
        if (required->boughtIndex < 0) return false;
    }
    // One failing step rules out the whole row, including steps already bought.
    for (const std::shared_ptr<TUpgrade>& step : upgrades) {
        const std::shared_ptr<TClipSet> clips = step->GetClipSet();
        if (clips && !clips->AllFound(root)) return false;
        if ((step->groupMask & groupMask) == 0) return false;
    }
    return true;
}

void TUpgradeConfig::ApplyUpgrades(const std::shared_ptr<IGame>& level)
{
    if (!level) return;
    // Reverting must come first: a clip listed by steps 0 and 1 is hidden here and shown again
    // when step 1 is applied. Effects do not add up, so a clip listed only by step 0 stays hidden
    // once step 1 is bought.
    for (const std::shared_ptr<TUpgrade>& step : upgrades) step->Revert(level);
    if (const std::shared_ptr<TUpgrade> bought = GetCurrentUpgrade()) bought->Apply(level);
}
