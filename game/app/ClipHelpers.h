#pragma once
// Free helpers over clip trees and texts that the menus, the level and the
// configuration share: show, hide, colour and fade a clip and its subtree;
// set a text together with its shadow layers; play, pause, restart and chain
// the image animations of a tree; build a hit mask from a clip's image;
// measure a block of text; parse a bit mask; make a GUID text; name a level.
//
// A clip's image content is its TImageExRenderable, its text content its
// TRenderableString2 (ClipContentAs). Children are visited in child order,
// depth first, a clip before its children. An empty clip makes every helper
// do nothing unless it says otherwise. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "framework/data/Color.h"
#include "framework/scene/Clip.h"

namespace Lark {
class Font;
class HitMask;
class Scene;
}  // namespace Lark

// ------------------------------------------------- build switch and parsing

// Always false: the quick-start path of the callers is never taken.
bool IsQuickStartBuild();

// Reads a text of '0' and '1' from its last character (bit 0) to its first;
// blanks and hyphens are skipped, and the walk stops after 32 bits. False,
// with mask = defaultMask, when no bit was read or a character other than
// '0', '1', ' ' or '-' comes first: "0110" gives 6, "1-0 1" gives 5, "12"
// the default.
bool ParseBitMask(const std::string& text, int& mask, int defaultMask);

// "Level_%02d": 3 gives "Level_03". Names a level's configuration row and the
// level part of profile keys.
std::string FormatLevelName(int level);

// A new random UUID in braces, lower-case: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
std::string NewGuidString();

// ------------------------------------------------------ clip tree structure

// Removes the first child while there is one.
void RemoveAllChildClips(const Lark::ClipPtr& clip);

// The clip above the "PIVOT_" wrapper that a timeline animates the clip
// through: the grandparent when the parent's name begins with "PIVOT_" and
// has a parent itself; otherwise empty. Callers take its timeline.
Lark::ClipPtr GetClipAbovePivot(const Lark::ClipPtr& clip);

// The clip itself when it has an image content (animating, when
// needAnimated); otherwise the first clip below it, depth first, with any
// image content. Empty when none.
Lark::ClipPtr FindAnimatedClip(const Lark::ClipPtr& clip, bool needAnimated);

// Calls fn with every clip of the tree that has an image content. Nothing
// for an empty function.
void ForEachAnimatedClip(const Lark::ClipPtr& clip, const std::function<void(const Lark::ClipPtr&)>& fn);

// --------------------------------------------------------- image animations

// Pauses the clip's image animation when it is animating.
void PauseClipAnimation(const Lark::ClipPtr& clip);
// Restarts and resumes the clip's image animation when it is animating.
void RestartClipAnimation(const Lark::ClipPtr& clip);
// Pauses every image content of the tree, animating or not.
void PauseClipTree(const Lark::ClipPtr& clip);
// Restarts (without resuming) every image content of the tree.
void RestartClipTreeAnimations(const Lark::ClipPtr& clip);

// Plays the clip's image animation once from its start and calls onEnd at
// its first end (not at all when the content is gone by then). Without an
// animating image content onEnd runs at once.
void PlayClipAnimationOnce(const Lark::ClipPtr& clip, std::function<void()> onEnd);

// A chain clip has no image content of its own and only children with image
// contents (or none): its children are alternative animations, one shown at
// a time. The chain helpers below act on every chain clip of the tree.

// Shows only the first child of each chain and clears the children's end
// callbacks.
void StopChildAnimationChain(const Lark::ClipPtr& clip);
// Each chain plays its first child again and again; at each end it switches,
// with a chance of about 0.12 (LarkRand), to one random other child for one
// run and then returns to the first.
void ChainChildAnimationsRandom(const Lark::ClipPtr& clip);
// Each chain plays its children one after another in child order, the first
// again after the last.
void ChainChildAnimations(const Lark::ClipPtr& clip);

// ----------------------------------------------------- visibility and colour

// Only for a clip with an image content: that content's visible flag and
// the clip's shown flag.
void SetClipVisible(const Lark::ClipPtr& clip, bool visible);
// The image or text content's own colour becomes white with alpha
// trunc(clamp(alpha x 255, 0, 255)); the clip's own colour is not touched.
void SetClipAlpha(const Lark::ClipPtr& clip, float alpha);
void SetClipTreeAlpha(const Lark::ClipPtr& clip, float alpha);
// The image or text content's own colour becomes the colour and its
// inherited colour white; the clip's own colour is not touched.
void SetClipColor(const Lark::ClipPtr& clip, const Lark::Color& colour);
void SetClipTreeColor(const Lark::ClipPtr& clip, const Lark::Color& colour);
// Gives the colour as the inherited colour to the image contents at the
// bottom of the tree: to the children of every clip whose children all have
// image contents, reached through clips with such children only from the
// top (see the source for the exact walk).
void SetClipTreeTint(const Lark::ClipPtr& clip, const Lark::Color& colour);

// -------------------------------------------------------------------- texts

// Sets the display text of the text content when it differs (the key is
// cleared).
void SetClipWideText(const Lark::ClipPtr& clip, const std::wstring& text);
// Sets the text key of the text content when it differs; an empty key also
// empties the display text.
void SetClipTextKey(const Lark::ClipPtr& clip, const std::string& key);

// A text clip named N may have sibling clips named N + "Shadow",
// "ShadowLeft", "ShadowRight", "ShadowBottom", "ShadowTop", "ShadowLeftTop",
// "ShadowLeftBottom", "ShadowRightTop" and "ShadowRightBottom": its shadow
// layers, showing the same text. These set the text on the clip and on each
// layer that exists.

// Only when the clip has a text content.
void SetClipTextWithShadows(const Lark::ClipPtr& clip, const std::wstring& text);
void SetClipTextKeyWithShadows(const Lark::ClipPtr& clip, const std::string& key);
// The text widened byte by byte.
void SetClipTextWithShadowsNarrow(const Lark::ClipPtr& clip, const std::string& text);
// The clip at the dotted path below the scene's root (without "_root"); the
// shadow layers are set even when that clip has no text content.
void SetChildTextWithShadows(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                             const std::wstring& text);
void SetChildTextKeyWithShadows(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                                const std::string& key);
void SetChildTextWithShadowsNarrow(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                                   const std::string& text);

// In place, in one pass (UnescapePairs without "\N"): "\\" becomes "\", "\n"
// a line feed, and a pair of blanks one blank. Each pair is taken once, so a
// run of n blanks (or backslashes) becomes ceil(n / 2) of them.
void UnescapeTextBlock(std::wstring& text);

struct TextBlockSize {
    float width = 0.0f;
    float height = 0.0f;
};
// The unescaped text split at line feeds (lines trimmed): the widest line's
// width and the number of lines times the font's line spacing. (0, 0)
// without a font or text.
TextBlockSize MeasureTextBlock(Lark::Font* font, const std::wstring& text);

// ---------------------------------------------------------------- hit masks

// A hit mask (threshold 128) from the alpha of the image of
// FindAnimatedClip (clip, false): the first cell's pixels over the cell's
// size for an animating image, the whole picture otherwise. Empty without an
// image or when its pixels cannot be read.
std::shared_ptr<Lark::HitMask> CreateClipHitMask(const Lark::ClipPtr& clip);
