/*
 * Decides whether a renderer can take a texture of a given size. The CanCreate forms ask the
 * renderer for its power-of-two rule and leave the rest to CheckTextureSize; the forms without a
 * renderer pass on the current one.
 */
#include "framework/graphics/TextureSize.h"

#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Renderer.h"

namespace Lark {

// v & (v - 1) clears the lowest set bit: 64 leaves 0, 96 leaves 64.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

int NextPowerOfTwo(int v)
{
    // Doubles up to v, so 100 gives 128, and stops at 1 << 30 because another shift would overflow
    // int.
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

bool CheckTextureSize(Renderer* renderer, int w, int h, bool allowNonPow2)
{
    if (!renderer) return false;
    // A texture needs at least one pixel each way.
    if (w <= 0 || h <= 0) return false;
    const int maxSize = renderer->GetMaxTextureSize();
    if (w > maxSize || h > maxSize) return false;
    if (!allowNonPow2 && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))) return false;
    return true;
}

bool CanCreate(Renderer* renderer, int w, int h)
{
    if (!renderer) return false;
    return CheckTextureSize(renderer, w, h, renderer->SupportsNonPow2());
}

bool CheckTextureSize(int w, int h, bool allowNonPow2)
{
    return CheckTextureSize(CurrentRenderer(), w, h, allowNonPow2);
}

bool CanCreate(int w, int h) { return CanCreate(CurrentRenderer(), w, h); }

}  // namespace Lark
