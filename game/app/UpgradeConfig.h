#pragma once
// The base of every configuration row that carries buyable upgrades: the
// upgrade list read from "GlobalUpgrades" (kept across levels) or
// "Upgrades" (bought once per level), and which of its steps is bought.
//
// This form keeps the list as written; the steps it describes are parsed
// from upgradeText.

#include <memory>
#include <string>

#include "game/app/BaseConfig.h"

class TUpgradeConfig : public TBaseConfig {
public:
    TUpgradeConfig() = default;
    ~TUpgradeConfig() override;

    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;

    // True when the row has at least one upgrade step; only such rows are
    // offered, saved and loaded.
    bool HasUpgrades() const;
    bool IsGlobal() const { return global; }

    // i when it names a step, else -1.
    int ClampIndex(int i) const;
    int GetCurrentIndex() const { return ClampIndex(boughtIndex); }
    int SetCurrentIndex(int i);
    // Nothing bought (-1), or the first step when it is given for free.
    int ResetCurrentIndex();
    int GetNextIndex() const { return ClampIndex(boughtIndex + 1); }
    // The first value of the bought step; 1 when nothing is bought.
    float GetUpgradeFactor() const;

    // Index of the bought step; -1 = none. Kept as stored, readers clamp.
    int boughtIndex = -1;
    // The upgrade list as written in "GlobalUpgrades" or "Upgrades".
    std::string upgradeText;
    // The row's variable, for users that read further keys of the row.
    std::shared_ptr<Lark::sVar> sourceVariable;
    // Key of the upgrade row that must be available and bought first.
    std::string dependency;
    // The list came from "GlobalUpgrades".
    bool global = false;
    std::string icon;
    std::string title;
    std::string hint;
};
