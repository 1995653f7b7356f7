/*
 * Makes visitors, which add only the "Visitor" row and an idle start to the plain walking
 * character.
 */
#include "game/characters/Visitor.h"

#include "game/characters/StaffCharacter.h"

bool TMedvaleVisitor::Init(const std::shared_ptr<TMedvaleVisitor>& selfLink, const std::shared_ptr<IGame>& level,
                           const ClipPtr& visitorClip) {
    if (!InitStaffCharacter(*this, selfLink, level, visitorClip, "Visitor")) return false;
    SetAnimationState(kAnimIdle, kAnimNone);
    return true;
}

std::shared_ptr<TMedvaleVisitor> CreateMedvaleVisitor(const std::shared_ptr<IGame>& level,
                                                      const std::shared_ptr<Lark::ClipBase>& clip) {
    auto visitor = std::make_shared<TMedvaleVisitor>();
    // Init needs a shared pointer to the visitor itself, so it runs after construction; a visitor
    // that fails is released on return.
    if (!visitor->Init(visitor, level, clip)) return nullptr;
    return visitor;
}
