#pragma once
// Buyable upgrades of a configuration row: the steps the player buys one
// after another, each with a set of numbers its readers use and a set of
// clips shown while it is the bought step.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "game/app/BaseConfig.h"

namespace Lark {
class sVar;
}

class IGame;

// A step's effects on the level.
class TSet {
public:
    virtual ~TSet();
    virtual void Apply(const std::shared_ptr<IGame>& level);
    virtual void Revert(const std::shared_ptr<IGame>& level);
    virtual void SetSelf(const std::weak_ptr<TSet>& self);

protected:
    std::weak_ptr<TSet> self;
};

// Numbers read by the row's users (speed factors, durations); applying and
// reverting do nothing.
class TValueSet : public TSet {
public:
    virtual void Init(const std::weak_ptr<TSet>& self, const std::vector<float>& values);

    std::vector<float> values;
};

// Dotted clip paths below the level scene's root: shown while the step is
// the bought one, hidden otherwise.
class TClipSet : public TSet {
public:
    void Apply(const std::shared_ptr<IGame>& level) override;
    void Revert(const std::shared_ptr<IGame>& level) override;
    virtual void Init(const std::weak_ptr<TSet>& self, const std::vector<std::string>& paths);

    // Shows or hides every clip the paths find below the root; paths that
    // find nothing are skipped.
    void Show(const Lark::ClipPtr& root, bool shown) const;
    // True when every path finds a clip below the root.
    bool AllFound(const Lark::ClipPtr& root) const;

    std::vector<std::string> paths;
};

// One step of a row's upgrade list. A negative cost marks a step given
// without payment.
class TUpgrade {
public:
    virtual ~TUpgrade();
    virtual void Apply(const std::shared_ptr<IGame>& level);
    virtual void Revert(const std::shared_ptr<IGame>& level);
    virtual void Init(const std::weak_ptr<TUpgrade>& self, int cost, int groupMask, const std::string& title,
                      const std::string& hint, const std::string& icon, std::shared_ptr<TValueSet> valueSet,
                      std::shared_ptr<TClipSet> clipSet);

    std::shared_ptr<TValueSet> GetValueSet() const { return valueSet; }
    std::shared_ptr<TClipSet> GetClipSet() const { return clipSet; }

    int cost = 0;
    int groupMask = -1;
    std::string title;
    std::string hint;
    std::string icon;

private:
    std::weak_ptr<TUpgrade> self;
    std::shared_ptr<TValueSet> valueSet;
    std::shared_ptr<TClipSet> clipSet;
};

std::shared_ptr<TUpgrade> CreateUpgrade(int cost, int groupMask, const std::string& title, const std::string& hint,
                                        const std::string& icon, std::shared_ptr<TValueSet> valueSet,
                                        std::shared_ptr<TClipSet> clipSet);
std::shared_ptr<TValueSet> CreateValueSet();
std::shared_ptr<TClipSet> CreateClipSet();

// The base of every configuration row with buyable upgrades. The list comes
// from "GlobalUpgrades" (kept across levels) or "Upgrades" (bought once per
// level number): items "cost,(key=value,...)" with the keys "value" and
// "clip" (both may repeat), "group", "title", "hint" and "icon". A "value"
// that is not a decimal number drops the row; an item whose cost is not a
// whole number is left out.
class TUpgradeConfig : public TBaseConfig {
public:
    // Finds another upgrade row by its key (the configuration's upgrade
    // table); empty when there is none.
    using Lookup = std::function<std::shared_ptr<TUpgradeConfig>(const std::string& key)>;

    ~TUpgradeConfig() override;
    bool Read(const std::shared_ptr<Lark::sVar>& variable) override;

    // i when it indexes a step, else -1.
    int ClampIndex(int i) const;
    int GetCurrentIndex() const { return ClampIndex(boughtIndex); }
    // Stores the clamped index and returns it.
    int SetCurrentIndex(int i);
    // 0 when the first step is given without payment, else -1; stored and
    // returned.
    int ResetCurrentIndex();
    int GetNextIndex() const { return ClampIndex(boughtIndex + 1); }
    std::shared_ptr<TUpgrade> GetCurrentUpgrade() const;
    std::shared_ptr<TUpgrade> GetNextUpgrade() const;
    // -1 when there is no such step.
    int GetCurrentUpgradeCost() const;
    int GetNextUpgradeCost() const;
    // The first value of the bought step; 1 when nothing is bought or the
    // step has no value.
    float GetUpgradeFactor() const;

    // Whether the row's upgrades can be offered in the running level: the
    // dependency row is available and bought, and every step's clips exist
    // and its groups meet the scene's group mask.
    bool IsAvailable(const std::shared_ptr<IGame>& level) const;
    // The same over a scene root and group mask, with dependencies found by
    // the lookup. A dependency chain that comes back to a row it has passed
    // makes the row unavailable.
    bool IsAvailableIn(const Lark::ClipPtr& root, int groupMask, const Lookup& lookup) const;

    // Reverts every step, then applies the bought one.
    void ApplyUpgrades(const std::shared_ptr<IGame>& level);

    // True when the row has at least one step; only such rows are offered,
    // saved and loaded.
    bool HasUpgrades() const { return !upgrades.empty(); }
    bool IsGlobal() const { return global; }

    // Stored as read or set; readers clamp it (a profile may have been
    // written for a longer list).
    int boughtIndex = -1;
    std::vector<std::shared_ptr<TUpgrade>> upgrades;
    // The row's variable: users read further keys of the row from it.
    std::shared_ptr<Lark::sVar> sourceVariable;
    std::string dependency;
    bool global = false;
    std::string icon;
    std::string title;
    std::string hint;

private:
    bool IsAvailableVisiting(const Lark::ClipPtr& root, int groupMask, const Lookup& lookup,
                             std::vector<const TUpgradeConfig*>& visited) const;
};
