/*
 * Works on clip trees by looking up the content of each clip and skipping those whose content is
 * of another kind. Two recursive walks carry the tree helpers: one visits every clip, the other
 * stops at the chain clips, whose children are alternative animations. A chain has no object of
 * its own: its state is the children's shown flags and the end callbacks stored in their images,
 * and each callback starts the next step. The text setters pass through one routine that repeats
 * the change on the shadow siblings.
 */
#include "game/app/ClipHelpers.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/data/Maths.h"
#include "framework/data/Random.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonWidgetHitMask.h"

using Lark::ClipPtr;
using Lark::TImageExRenderable;
using Lark::TRenderableString2;

namespace {

// The shadow layers of a text clip, in the order they are set.
const std::string ShadowPartNames[9] = {
    "Shadow",       "ShadowLeft",       "ShadowRight",    "ShadowBottom",      "ShadowTop",
    "ShadowLeftTop", "ShadowLeftBottom", "ShadowRightTop", "ShadowRightBottom",
};

std::shared_ptr<TImageExRenderable> ImageOf(const ClipPtr& clip)
{
    return Lark::ClipContentAs<TImageExRenderable>(clip);
}

std::shared_ptr<TRenderableString2> TextOf(const ClipPtr& clip)
{
    return Lark::ClipContentAs<TRenderableString2>(clip);
}

// True when every child has an image content (true without children).
bool AllChildrenHaveImages(const ClipPtr& clip)
{
    // A clip without children passes too, so the chain helpers can be handed an empty chain and
    // must cope with a count of zero.
    const int count = clip->GetChildCount();
    for (int i = 0; i < count; ++i) {
        if (!ImageOf(clip->GetChild(i))) return false;
    }
    return true;
}

// A child without an image content is passed over silently.
void ClearEndCallback(const ClipPtr& child)
{
    if (auto image = ImageOf(child)) image->SetEndCallback(nullptr);
}

void SetEndCallback(const ClipPtr& child, std::function<void()> callback)
{
    if (auto image = ImageOf(child)) image->SetEndCallback(std::move(callback));
}

// Applies fn to the clip and, recursively, to every child.
template <class Fn>
void ForTree(const ClipPtr& clip, const Fn& fn)
{
    // The child count is read after fn has run on the clip, so fn may change that clip's own
    // children, but it must not remove siblings of the clip it is given: the caller's loop keeps
    // its old count.
    if (!clip) return;
    fn(clip);
    const int count = clip->GetChildCount();
    for (int i = 0; i < count; ++i) ForTree(clip->GetChild(i), fn);
}

// Applies chainFn to every chain clip of the tree (a clip without an image
// content whose children all have one); a clip with an image content of its
// own ends the walk there.
template <class Fn>
void ForEachChain(const ClipPtr& clip, const Fn& chainFn)
{
    // The image test comes first, so a clip with an image is never taken as a chain, and nothing
    // below it is searched.
    if (!clip || ImageOf(clip)) return;
    if (AllChildrenHaveImages(clip)) {
        chainFn(clip);
        return;
    }
    const int count = clip->GetChildCount();
    for (int i = 0; i < count; ++i) ForEachChain(clip->GetChild(i), chainFn);
}

// Clearing the callbacks as well as hiding matters: a hidden child whose animation still reached
// its end would otherwise move the chain on.
void HideChainChildren(const ClipPtr& chain)
{
    const int count = chain->GetChildCount();
    for (int i = 0; i < count; ++i) {
        const ClipPtr child = chain->GetChild(i);
        child->SetShown(false);
        ClearEndCallback(child);
    }
}

// The random chain: see ChainChildAnimationsRandom.
void RestartChildAnimationChain(const std::weak_ptr<Lark::ClipBase>& weakChain);

// Runs from an end callback of the random chain. It plays one child other than the first, whose
// own end then leads back to RestartChildAnimationChain.
void SwitchToRandomChildAnimation(const std::weak_ptr<Lark::ClipBase>& weakChain)
{
    const ClipPtr chain = weakChain.lock();
    if (!chain) return;
    const int count = chain->GetChildCount();
    // With a single child there is no other to choose, and the remainder below would divide by
    // zero.
    if (count < 2) return;
    // Maps the draw onto the indices after the first: with four children a draw of 7 gives 7 % 3 +
    // 1 = 2.
    const int k = LarkRand() % (count - 1) + 1;
    HideChainChildren(chain);
    const ClipPtr child = chain->GetChild(k);
    child->SetShown(true);
    // The callback is stored in a child that the chain holds, so it keeps only a weak pointer; a
    // strong one would form a cycle and keep the chain alive.
    SetEndCallback(child, [weakChain] { RestartChildAnimationChain(weakChain); });
    RestartClipTreeAnimations(child);
}

// Starts a new round with the first child shown. Every child, shown or not, gets its own draw,
// callback and restart.
void RestartChildAnimationChain(const std::weak_ptr<Lark::ClipBase>& weakChain)
{
    const ClipPtr chain = weakChain.lock();
    if (!chain) return;
    const int count = chain->GetChildCount();
    for (int i = 0; i < count; ++i) {
        const ClipPtr child = chain->GetChild(i);
        child->SetShown(i == 0);
        // A lone child has nothing to alternate with, so it keeps its animation as it is, without
        // a callback or a restart.
        if (count < 2) {
            ClearEndCallback(child);
            continue;
        }
        // The draw is made at the start of a run and decides what happens at its end. A draw of
        // 16383 gives 0.5 and repeats the round; draws from 0 to 3931 give at most 0.12 and switch
        // to a random child.
        const float r = static_cast<float>(LarkRand() / 32766.0);
        if (r > 0.12f) {
            SetEndCallback(child, [weakChain] { RestartChildAnimationChain(weakChain); });
        } else {
            SetEndCallback(child, [weakChain] { SwitchToRandomChildAnimation(weakChain); });
        }
        RestartClipTreeAnimations(child);
    }
}

// The sequential chain: shows child index only; at its end the next one
// (the first after the last) takes over.
void ShowChainChild(const std::weak_ptr<Lark::ClipBase>& weakChain, int index)
{
    const ClipPtr chain = weakChain.lock();
    if (!chain) return;
    const int count = chain->GetChildCount();
    // The index was fixed when the callback was set, and children may have been removed since. The
    // chain then simply stops. This also covers a chain without children.
    if (index >= count) return;
    for (int i = 0; i < count; ++i) chain->GetChild(i)->SetShown(i == index);
    const ClipPtr child = chain->GetChild(index);
    if (count < 2) {
        ClearEndCallback(child);
        return;
    }
    // Wraps round at the end: with three children, index 2 is followed by (2 + 1) % 3 = 0.
    const int next = (index + 1) % count;
    SetEndCallback(child, [weakChain, next] { ShowChainChild(weakChain, next); });
    RestartClipTreeAnimations(child);
}

// One step of SetClipTreeTint.
void TintStep(const ClipPtr& clip, const Lark::Color& colour, bool direct)
{
    if (!clip || clip->GetChildCount() == 0) return;
    // Decides between three cases. At a mixed level the walk goes down with direct off. At an
    // all-image level it colours the children if direct is on, and otherwise goes down once more
    // with direct on. So below a mixed level, the first all-image level is passed through
    // uncoloured, and the children of its clips are coloured if they all have images too.
    const bool allImages = AllChildrenHaveImages(clip);
    const int count = clip->GetChildCount();
    for (int i = 0; i < count; ++i) {
        const ClipPtr child = clip->GetChild(i);
        if (!allImages) {
            TintStep(child, colour, false);
        } else if (direct) {
            // The image cannot be missing here, since allImages was checked for this same set of
            // children. The walk does not go below a coloured child.
            ImageOf(child)->SetParentColor(colour);
        } else {
            TintStep(child, colour, true);
        }
    }
}

// The text on the clip, then on the shadow layers beside it.
template <class SetText>
void SetWithShadows(const ClipPtr& clip, const SetText& setText)
{
    setText(clip);
    // The layers are siblings, so they are looked up through the parent: for a clip "Title",
    // "TitleShadow", "TitleShadowLeft" and so on. A clip without a parent gets only its own text.
    const ClipPtr parent = clip->GetParent();
    if (!parent) return;
    for (const std::string& part : ShadowPartNames) {
        if (ClipPtr shadow = parent->FindChild(clip->GetName() + part)) setText(shadow);
    }
}

// Does nothing when the scene, its root or the path is missing, so callers can set texts that a
// given scene lacks.
template <class SetText>
void SetChildWithShadows(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                         const SetText& setText)
{
    if (!scene || !scene->GetRoot()) return;
    if (ClipPtr clip = scene->GetRoot()->FindChild(path)) SetWithShadows(clip, setText);
}

}  // namespace

// ------------------------------------------------- build switch and parsing

bool IsQuickStartBuild() { return false; }

// Here bit is both the next position and the number of digits read, so zero at the end means
// failure. For "1-0 1" the walk sets bit 0, skips the blank, passes bit 1, skips the hyphen and
// sets bit 2: 1 + 4 = 5. A text of zeros such as "00" succeeds with mask 0.
bool ParseBitMask(const std::string& text, int& mask, int defaultMask)
{
    uint32_t bits = 0;
    int bit = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        if (c == '1') {
            bits |= 1u << bit;
            ++bit;
        } else if (c == '0') {
            ++bit;
        } else if (c == ' ' || c == '-') {
            continue;
        } else {
            // Resetting the count discards the digits already read, so one wrong character gives
            // the default instead of a partial mask.
            bit = 0;
            break;
        }
        // A shift by 32 would be undefined. Characters further to the left are not looked at, not
        // even wrong ones.
        if (bit >= 32) break;
    }
    if (bit == 0) {
        mask = defaultMask;
        return false;
    }
    // Bit 31 becomes the sign, so 32 ones give -1.
    mask = static_cast<int>(bits);
    return true;
}

// Two digits are a minimum, not a limit: 100 gives "Level_100".
std::string FormatLevelName(int level) { return FormatToString("Level_%02d", level); }

std::string NewGuidString()
{
    boost::uuids::random_generator generator;
    std::string guid = "{";
    guid += boost::uuids::to_string(generator());
    guid += '}';
    return guid;
}

// ------------------------------------------------------ clip tree structure

void RemoveAllChildClips(const ClipPtr& clip)
{
    if (!clip) return;
    while (clip->GetChildCount() > 0) {
        // A refused removal leaves the count unchanged, so going on would loop for ever.
        if (!clip->RemoveChild(clip->GetChild(0))) break;
    }
}

ClipPtr GetClipAbovePivot(const ClipPtr& clip)
{
    if (!clip) return nullptr;
    const ClipPtr parent = clip->GetParent();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (!parent || parent->GetName().rfind("PIVOT_", 0) != 0) return nullptr;
    return parent->GetParent();
}

ClipPtr FindAnimatedClip(const ClipPtr& clip, bool needAnimated)
{
    if (!clip) return nullptr;
    if (auto image = ImageOf(clip)) {
        if (!needAnimated || image->IsAnimating()) return clip;
    }
    const int count = clip->GetChildCount();
    for (int i = 0; i < count; ++i) {
        // needAnimated applies to the top clip alone. A still image there is passed over when it
        // is set, but the first image below is accepted whether it animates or not.
        if (ClipPtr found = FindAnimatedClip(clip->GetChild(i), false)) return found;
    }
    return nullptr;
}

void ForEachAnimatedClip(const ClipPtr& clip, const std::function<void(const ClipPtr&)>& fn)
{
    // Calling an empty std::function would throw.
    if (!fn) return;
    ForTree(clip, [&](const ClipPtr& c) {
        if (ImageOf(c)) fn(c);
    });
}

// --------------------------------------------------------- image animations

void PauseClipAnimation(const ClipPtr& clip)
{
    auto image = ImageOf(clip);
    if (image && image->IsAnimating()) image->Pause();
}

void RestartClipAnimation(const ClipPtr& clip)
{
    auto image = ImageOf(clip);
    if (image && image->IsAnimating()) {
        image->RestartAnimation();
        image->Resume();
    }
}

void PauseClipTree(const ClipPtr& clip)
{
    ForTree(clip, [](const ClipPtr& c) {
        if (auto image = ImageOf(c)) image->Pause();
    });
}

void RestartClipTreeAnimations(const ClipPtr& clip)
{
    ForTree(clip, [](const ClipPtr& c) {
        if (auto image = ImageOf(c)) image->RestartAnimation();
    });
}

void PlayClipAnimationOnce(const ClipPtr& clip, std::function<void()> onEnd)
{
    auto image = ImageOf(clip);
    if (!image || !image->IsAnimating()) {
        // Without an animation no end would ever come, so onEnd runs at once and a caller waiting
        // for it is not left hanging.
        if (onEnd) onEnd();
        return;
    }
    image->RestartAnimation();
    image->Resume();
    // The closure is stored in the image itself, so a strong pointer would make the image own
    // itself.
    std::weak_ptr<TImageExRenderable> weakImage = image;
    image->SetEndCallback([weakImage, onEnd = std::move(onEnd)] {
        auto content = weakImage.lock();
        if (!content) return;
        // Clearing the callback drops this closure's stored copy only: the
        // content calls a copy of it.
        content->SetEndCallback(nullptr);
        // Runs after the callback has been cleared, so onEnd may set a new one on the same image,
        // for instance by playing it again, without losing it.
        if (onEnd) onEnd();
    });
}

void StopChildAnimationChain(const ClipPtr& clip)
{
    // With the callbacks gone no further step follows. Animations are neither paused nor restarted
    // here.
    ForEachChain(clip, [](const ClipPtr& chain) {
        const int count = chain->GetChildCount();
        for (int i = 0; i < count; ++i) {
            const ClipPtr child = chain->GetChild(i);
            child->SetShown(i == 0);
            ClearEndCallback(child);
        }
    });
}

void ChainChildAnimationsRandom(const ClipPtr& clip)
{
    ForEachChain(clip, [](const ClipPtr& chain) {
        // Clears what an earlier chain left on the children before the new one starts, so the two
        // do not run side by side.
        HideChainChildren(chain);
        RestartChildAnimationChain(chain);
    });
}

void ChainChildAnimations(const ClipPtr& clip)
{
    ForEachChain(clip, [](const ClipPtr& chain) {
        // As in the random chain, old callbacks must go first; ShowChainChild sets one only on the
        // child it shows.
        HideChainChildren(chain);
        ShowChainChild(chain, 0);
    });
}

// ----------------------------------------------------- visibility and colour

void SetClipVisible(const ClipPtr& clip, bool visible)
{
    auto image = ImageOf(clip);
    // A text clip or a plain group keeps its shown flag too.
    if (!image) return;
    image->SetVisible(visible);
    clip->SetShown(visible);
}

void SetClipAlpha(const ClipPtr& clip, float alpha)
{
    // The fraction is cut off, so 0.5 gives 127.5 and then 127. Values outside 0 to 1 end at 0 or
    // 255.
    const int a = static_cast<int>(ClampFloat(alpha * 255.0f, 0.0f, 255.0f));
    const Lark::Color colour(255, 255, 255, a);
    if (auto image = ImageOf(clip)) {
        image->SetParentColor(Lark::Color(image->GetParentColor()));
        image->SetColor(colour);
    } else if (auto text = TextOf(clip)) {
        text->SetParentColor(Lark::Color(text->GetParentColor()));
        text->SetColor(colour);
    }
}

void SetClipTreeAlpha(const ClipPtr& clip, float alpha)
{
    // Each clip gets the same alpha; it is not multiplied down the levels.
    ForTree(clip, [alpha](const ClipPtr& c) { SetClipAlpha(c, alpha); });
}

void SetClipColor(const ClipPtr& clip, const Lark::Color& colour)
{
    const Lark::Color white(255, 255, 255, 255);
    if (auto image = ImageOf(clip)) {
        image->SetColor(colour);
        // Replaces any inherited colour, including one given earlier by SetClipTreeTint.
        image->SetParentColor(white);
    } else if (auto text = TextOf(clip)) {
        text->SetColor(colour);
        text->SetParentColor(white);
    }
}

void SetClipTreeColor(const ClipPtr& clip, const Lark::Color& colour)
{
    ForTree(clip, [&colour](const ClipPtr& c) { SetClipColor(c, colour); });
}

void SetClipTreeTint(const ClipPtr& clip, const Lark::Color& colour)
{
    if (!clip) return;
    // The top level starts with direct on when its own children all have images, so they are
    // coloured at once.
    TintStep(clip, colour, AllChildrenHaveImages(clip));
}

// -------------------------------------------------------------------- texts

void SetClipWideText(const ClipPtr& clip, const std::wstring& text)
{
    auto content = TextOf(clip);
    // An equal text is not set again, and in that case the text key stays as it is.
    if (content && content->GetWideText() != text) content->SetWideText(text);
}

void SetClipTextKey(const ClipPtr& clip, const std::string& key)
{
    auto content = TextOf(clip);
    if (!content) return;
    if (content->GetTextKey() != key) content->SetText(key);
    // Needed even when the key was already empty: a text set through SetClipWideText has no key,
    // so the comparison above would leave it on display.
    if (key.empty()) content->SetWideText(std::wstring());
}

void SetClipTextWithShadows(const ClipPtr& clip, const std::wstring& text)
{
    // Checked up front because the shadow layers would otherwise be changed even though the clip
    // itself shows no text.
    if (!TextOf(clip)) return;
    SetWithShadows(clip, [&text](const ClipPtr& c) { SetClipWideText(c, text); });
}

void SetClipTextKeyWithShadows(const ClipPtr& clip, const std::string& key)
{
    if (!TextOf(clip)) return;
    SetWithShadows(clip, [&key](const ClipPtr& c) { SetClipTextKey(c, key); });
}

void SetClipTextWithShadowsNarrow(const ClipPtr& clip, const std::string& text)
{
    SetClipTextWithShadows(clip, ToWideString(text));
}

void SetChildTextWithShadows(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                             const std::wstring& text)
{
    SetChildWithShadows(scene, path, [&text](const ClipPtr& c) { SetClipWideText(c, text); });
}

void SetChildTextKeyWithShadows(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                                const std::string& key)
{
    SetChildWithShadows(scene, path, [&key](const ClipPtr& c) { SetClipTextKey(c, key); });
}

void SetChildTextWithShadowsNarrow(const std::shared_ptr<Lark::Scene>& scene, const std::string& path,
                                   const std::string& text)
{
    SetChildTextWithShadows(scene, path, ToWideString(text));
}

void UnescapeTextBlock(std::wstring& text) { UnescapePairs(text, false); }

TextBlockSize MeasureTextBlock(Lark::Font* font, const std::wstring& text)
{
    TextBlockSize size;
    if (!font || text.empty()) return size;
    std::wstring block = text;
    // Works on a copy and before the split, so that a written "\n" pair counts as a line break.
    UnescapeTextBlock(block);
    std::vector<std::wstring> lines;
    SplitWideString(block, lines, L"\n", true);
    for (const std::wstring& line : lines) {
        const float width = font->StringWidth(line);
        if (width > size.width) size.width = width;
    }
    // Three lines at a spacing of 20 give a height of 60.
    size.height = static_cast<float>(lines.size()) * font->GetLineSpacing();
    return size;
}

// ---------------------------------------------------------------- hit masks

std::shared_ptr<Lark::HitMask> CreateClipHitMask(const ClipPtr& clip)
{
    if (!clip) return nullptr;
    auto content = ImageOf(FindAnimatedClip(clip, false));
    if (!content) return nullptr;
    Lark::Image* image = content->GetImage();
    if (!image) return nullptr;

    // An animating image is a sheet of cells, so the display size is that of one cell. The mask's
    // pixel counts come separately from the loaded size below.
    const bool animating = content->IsAnimating();
    const float displayWidth = animating ? image->GetCellWidth() : image->GetWidth();
    const float displayHeight = animating ? image->GetCellHeight() : image->GetHeight();
    int w = 0;
    int h = 0;
    if (!image->GetLoadedSize(w, h) || w <= 0 || h <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4u;
    // ReadPixels takes the byte count as an int, so a larger picture is refused before the cast
    // and before the buffer is allocated.
    if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!image->ReadPixels(pixels.data(), static_cast<int>(bytes))) return nullptr;

    int maskWidth = w;
    int maskHeight = h;
    if (animating) {
        // At least one column and row are assumed, which avoids a division by zero. A sheet 512
        // wide with 4 columns gives cells 128 wide.
        maskWidth = w / std::max<int>(1, content->GetColumns());
        maskHeight = h / std::max<int>(1, content->GetRows());
    }
    auto mask = std::make_shared<Lark::HitMask>();
    // Alpha is the fourth byte of each four-byte pixel, so the pointer starts at offset 3 and
    // moves on by 4.
    const auto* alpha = reinterpret_cast<const uint8_t*>(pixels.data()) + 3;
    // The row step stays that of the whole sheet even for one cell: at a width of 512 the next row
    // of the cell lies 2048 bytes further on.
    mask->SetFromPixels(alpha, displayWidth, displayHeight, maskWidth, maskHeight, 4, w * 4);
    mask->SetThreshold(128);
    return mask;
}
