/*
 * Makes the level's paramedics, doctors and visitors from the scene's clips. MakeStaffCharacters
 * picks a creator by the start of each clip's name and keeps what it returns. InitStaffCharacter
 * is the shared step for a character's own Init: it finds the configuration row for the kind and
 * passes it to the base class.
 */
#include "game/characters/StaffCharacter.h"

#include <string>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/CharacterNodes.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Visitor.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"

// The kind serves both as the lookup key and in the report. A missing level or configuration ends
// the same way as a missing row: reported, and false.
bool InitStaffCharacter(TCharacter& character, const std::shared_ptr<TCharacter>& self,
                        const std::shared_ptr<IGame>& level, const TCharacter::ClipPtr& clip, const char* kind) {
    std::shared_ptr<TMedvaleConfig> config = level ? level->GetConfig() : nullptr;
    std::shared_ptr<TCharacterConfig> row = config ? config->FindCharacterConfig(kind) : nullptr;
    if (!row) {
        const std::string name = clip ? clip->GetName() : std::string("<no clip>");
        Lark::ReportDataProblem("%s: the row \"Character%sCfg\" is missing; the %s %s is not made",
                                GetLevelName(level).c_str(), kind, kind, name.c_str());
        return false;
    }
    // The qualified name runs the base version itself, bypassing an override in the derived class.
    return character.TCharacter::Init(self, level, clip, row);
}

void MakeStaffCharacters(const std::shared_ptr<IGame>& level, const TCharacter::ClipPtr& characters,
                         std::vector<std::shared_ptr<TMedvaleParamedic>>& paramedics,
                         std::vector<std::shared_ptr<TMedvaleDoctor>>& doctors,
                         std::vector<std::shared_ptr<TMedvaleVisitor>>& visitors) {
    if (!characters) return;
    // A copy, in case a creator changes the clip tree.
    const std::vector<TCharacter::ClipPtr> children = characters->GetChildren();
    for (const TCharacter::ClipPtr& child : children) {
        // Clips outside the stage are dropped before a creator is called, so they cause no report
        // about a missing row.
        if (!child || !IsCharacterClipInStage(child)) continue;
        const std::string& name = child->GetName();
        if (name.compare(0, 9, "Paramedic") == 0) {
            if (auto paramedic = CreateMedvaleParamedic(level, child)) paramedics.push_back(paramedic);
        } else if (name.compare(0, 6, "Doctor") == 0) {
            if (auto doctor = CreateMedvaleDoctor(level, child)) doctors.push_back(doctor);
        } else if (name.compare(0, 7, "Visitor") == 0) {
            if (auto visitor = CreateMedvaleVisitor(level, child)) visitors.push_back(visitor);
        }
    }
}
