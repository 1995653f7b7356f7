#pragma once
// A department: a panel of the level screen grouping several patient rooms,
// one slot per room, each showing the combo icon of the patient last placed
// in that room. When every slot shows a patient of one kind the department
// is active: its background switches from "Background.Normal" to
// "Background.Active" and its combo callback runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lark {
class ClipBase;
}  // namespace Lark

class IGame;
class TCharacter;
class TMedvaleDepartmentConfig;

class TMedvaleDepartment {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;
    using ComboCallback = std::function<void(std::shared_ptr<TMedvaleDepartment>)>;

    struct TSlot {
        int index = 0;
        ClipPtr clip;
        // The number of the room the slot stands for.
        int room = 0;
        // The kind of the patient last placed there; empty after Reset.
        std::string patientKind;
    };

    virtual ~TMedvaleDepartment() = default;

    // Empties every slot and shows the normal background.
    virtual void Reset();
    // A patient placed into that room (empty: taken out). Placing shows a
    // copy of the patient clip's "ComboIcon" in the slot (none without
    // one); taking out greys the slot and keeps its kind. Then the
    // background follows whether all slots hold one kind, and a placement
    // that completes a combo runs the combo callback.
    virtual void SetSlotPatient(int room, const std::shared_ptr<TCharacter>& patient);
    // The same with the patient given by its clip and kind (the "ID" of its
    // patient row); an empty clip takes the patient out.
    void SetSlotPatient(int room, const ClipPtr& patientClip, const std::string& patientKind);
    virtual bool HasRoom(int room) const;
    virtual bool IsActive() const;
    virtual int GetSlotCount() const { return static_cast<int>(slots.size()); }
    virtual int GetPoints() const;
    virtual void SetOnCombo(ComboCallback callback) { onCombo = std::move(callback); }
    virtual ComboCallback GetOnCombo() const { return onCombo; }
    // Starts the particles of "Particle.Combo" and "Particle.Combo2".
    virtual void PlayComboParticles();
    // False (reported) when the clip matches no department row, a
    // background or "Slots" is missing, or the slots are none or not as many
    // as the row's rooms that exist in the level.
    virtual bool Load(const std::shared_ptr<TMedvaleDepartment>& self, const std::shared_ptr<IGame>& game,
                      const ClipPtr& clip);

    std::shared_ptr<TMedvaleDepartment> GetSelf() const { return self.lock(); }
    std::shared_ptr<IGame> GetGame() const { return game.lock(); }
    ClipPtr GetClip() const { return clip; }
    const std::vector<std::shared_ptr<TSlot>>& GetSlots() const { return slots; }

private:
    std::weak_ptr<TMedvaleDepartment> self;
    std::weak_ptr<IGame> game;
    ClipPtr clip;
    std::shared_ptr<TMedvaleDepartmentConfig> config;
    ClipPtr normalBackground;
    ClipPtr activeBackground;
    std::vector<std::shared_ptr<TSlot>> slots;
    ComboCallback onCombo;
};

// Empty (reported) when the load fails.
std::shared_ptr<TMedvaleDepartment> CreateMedvaleDepartment(const std::shared_ptr<IGame>& game,
                                                            const std::shared_ptr<Lark::ClipBase>& clip);
