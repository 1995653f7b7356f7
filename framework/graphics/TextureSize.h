#pragma once
// Size rules for device textures, shared by every renderer's textures.

namespace Lark {

class Renderer;

// False when w or h is not positive, exceeds the renderer's largest texture
// edge or, unless allowNonPow2, is not a power of two. False without a renderer.
bool CheckTextureSize(Renderer* renderer, int w, int h, bool allowNonPow2);
// CheckTextureSize with the renderer's own SupportsNonPow2.
bool CanCreate(Renderer* renderer, int w, int h);

// The same against the current renderer (CurrentRenderer in GraphicsHost.h).
bool CheckTextureSize(int w, int h, bool allowNonPow2);
bool CanCreate(int w, int h);

bool IsPowerOfTwo(int v);
// The smallest power of two not below v (1 for v <= 1).
int NextPowerOfTwo(int v);

}  // namespace Lark
