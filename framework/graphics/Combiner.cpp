/*
 * Searches the bound materials depth first, passing over a slot that holds this combiner itself,
 * which would recurse without end.
 */
#include "framework/graphics/Combiner.h"

namespace Lark {

bool Combiner::IsSameMaterial(const Material* other) const
{
    if (!other) return false;
    if (other == this) return true;
    if (first && first != this && first->IsSameMaterial(other)) return true;
    if (second && second != this && second->IsSameMaterial(other)) return true;
    return false;
}

}  // namespace Lark
