#include "game/app/UpgradeConfig.h"

#include "framework/data/StringUtils.h"
#include "framework/scene/SceneVar.h"

TUpgradeConfig::~TUpgradeConfig() = default;

bool TUpgradeConfig::Read(const std::shared_ptr<Lark::sVar>& variable)
{
    if (!TBaseConfig::Read(variable)) return false;
    sourceVariable = variable;
    global = false;
    std::string text;
    variable->GetString("GlobalUpgrades", text, "");
    if (!text.empty())
        global = true;
    else
        variable->GetString("Upgrades", text, "");
    if (text.empty()) return true;
    variable->GetString("Dependency", dependency, "");
    variable->GetString("Icon", icon, "");
    variable->GetString("Title", title, "");
    variable->GetString("Hint", hint, "");
    upgradeText = TrimString(text);
    return true;
}

bool TUpgradeConfig::HasUpgrades() const { return upgradeText.find(')') != std::string::npos; }

int TUpgradeConfig::ClampIndex(int) const { return -1; }

int TUpgradeConfig::SetCurrentIndex(int i)
{
    boughtIndex = ClampIndex(i);
    return boughtIndex;
}

int TUpgradeConfig::ResetCurrentIndex()
{
    boughtIndex = -1;
    return boughtIndex;
}

float TUpgradeConfig::GetUpgradeFactor() const { return 1.0f; }
