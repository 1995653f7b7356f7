#pragma once
// What the staff characters (paramedics, doctors, visitors) share when they
// are made: their kind's character row and the base initialisation.

#include <memory>
#include <vector>

#include "game/characters/Character.h"

// Looks up the row "Character<kind>Cfg" and runs the base initialisation
// with it. False without the row (reported, naming the level and the clip)
// or when the base initialisation fails.
bool InitStaffCharacter(TCharacter& character, const std::shared_ptr<TCharacter>& self,
                        const std::shared_ptr<IGame>& level, const TCharacter::ClipPtr& clip, const char* kind);

class TMedvaleParamedic;
class TMedvaleDoctor;
class TMedvaleVisitor;

// The level's staff from the children of its "Characters" clip, in child
// order: a child whose name begins with "Paramedic" becomes a paramedic,
// "Doctor" a doctor, "Visitor" a visitor (the lists are appended to). A
// child that cannot be made is left out (its creator reported why), and
// so is one whose group bits leave it out of the stage.
void MakeStaffCharacters(const std::shared_ptr<IGame>& level, const TCharacter::ClipPtr& characters,
                         std::vector<std::shared_ptr<TMedvaleParamedic>>& paramedics,
                         std::vector<std::shared_ptr<TMedvaleDoctor>>& doctors,
                         std::vector<std::shared_ptr<TMedvaleVisitor>>& visitors);
