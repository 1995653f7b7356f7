#pragma once
// Visitors walk to a patient's room and back when the patient asks for a
// visit. They are plain walking characters; the level lets a patient claim
// a free one.

#include <memory>

#include "game/characters/Character.h"

class TMedvaleVisitor : public TCharacter {
public:
    using TCharacter::Init;

    // The "Visitor" row, the base initialisation and Idle; false without the
    // row (reported) or when the base fails.
    virtual bool Init(const std::shared_ptr<TMedvaleVisitor>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);
};

// Empty when the initialisation fails.
std::shared_ptr<TMedvaleVisitor> CreateMedvaleVisitor(const std::shared_ptr<IGame>& level,
                                                      const std::shared_ptr<Lark::ClipBase>& clip);
