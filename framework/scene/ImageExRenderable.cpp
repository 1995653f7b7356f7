/*
 * Draws one cell of an image as clip content, with animation, texture panning and tinting. Update
 * only advances the clock and the pan offsets; Draw turns the time into a cell, runs the end
 * callback, sets up the graphics state and picks the source rectangle. The image is held weakly
 * and fetched again by id when the link has expired, while the cell grid taken from it is kept in
 * the content. Draw also compares successive transforms to decide when the image has stood still
 * long enough to snap to pixels.
 */
#include "framework/scene/ImageExRenderable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/app/System.h"
#include "framework/graphics/FloatRect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/SceneMemory.h"

namespace Lark {

namespace {

bool forceFiltering = false;

std::shared_ptr<Image> FetchImage(const std::string& id)
{
    if (id.empty()) return nullptr;
    std::shared_ptr<ResourceManager> resources = GetResourceManager();
    return resources ? resources->GetImage(id) : nullptr;
}

// How many cells of size part fit in whole: at least 1, at most what a
// short holds.
short CellsAcross(float whole, float part)
{
    // The negated comparisons also catch NaN, which would pass a plain "<= 0" test. A whole of 100
    // with parts of 32 gives 3.
    if (!(part > 0.0f) || !(whole > 0.0f)) return 1;
    const float n = std::trunc(whole / part);
    if (!(n >= 1.0f)) return 1;
    return static_cast<short>(std::min(n, static_cast<float>(std::numeric_limits<short>::max())));
}

// Seconds to hundredths, truncated and kept within an int.
int Hundredths(float seconds)
{
    const float t = std::trunc(seconds * 100.0f);
    // 2147483520 is the largest float below 2^31, so smaller positive values can be cast; NaN
    // fails the test too and yields the maximum. 1.239 seconds gives 123.
    if (!(t < 2147483520.0f)) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

// d brought back within one span of 0, keeping its sign.
float Wrapped(float d, float span)
{
    if (span == 0.0f) return 0.0f;
    // With a span of 64, 70 becomes 6 and -70 becomes -6.
    return d - span * std::trunc(d / span);
}

}  // namespace

void SetSceneForceFiltering(bool force) { forceFiltering = force; }

TImageExRenderable::TImageExRenderable(const std::shared_ptr<Image>& img)
{
    lastTransform.Clear();
    SetImage(img);
}

TImageExRenderable::TImageExRenderable(const std::string& id) : TImageExRenderable(id, FetchImage(id)) {}

TImageExRenderable::TImageExRenderable(const std::string& id, const std::shared_ptr<Image>& image) : imageId(id)
{
    lastTransform.Clear();
    SetImage(image);
}

std::shared_ptr<TClipContent> TImageExRenderable::Clone() const
{
    return MakeSceneObject<TImageExRenderable>(*this);
}

void TImageExRenderable::ResetFields()
{
    cell = 0;
    tint = false;
    animating = false;
    visible = true;
    reversed = false;
    sourceX = 0.0f;
    sourceY = 0.0f;
    time = 0.0f;
    startCell = 0;
    uOffset = 0.0f;
    vOffset = 0.0f;
    uSpeed = 0.0f;
    vSpeed = 0.0f;
    paused = false;
    linearFilter = true;
    alphaBlend = true;
    // A value above 10 marks that no transform has been recorded yet; the next Draw then takes its
    // own as the reference and counts as steady at once.
    steadyDraws = 100000;
    drawMode = 0;
    ownColor = Color(255, 255, 255, 255);
    inheritedColor = ownColor;
    effectiveColor = ownColor;
}

void TImageExRenderable::TakeGrid(Image* img)
{
    if (img) {
        cellWidth = img->GetCellWidth();
        cellHeight = img->GetCellHeight();
        rows = CellsAcross(img->GetHeight(), cellHeight);
        columns = CellsAcross(img->GetWidth(), cellWidth);
    } else {
        cellWidth = 1.0f;
        cellHeight = 1.0f;
        rows = 1;
        columns = 1;
    }
    // The product is formed as int and capped, since 300 columns by 200 rows is 60000, more than a
    // short holds.
    cellCount = static_cast<short>(std::min(static_cast<int>(columns) * rows,
                                            static_cast<int>(std::numeric_limits<short>::max())));
    sourceX = 0.0f;
    sourceY = 0.0f;
    sourceWidth = cellWidth;
    sourceHeight = cellHeight;
}

void TImageExRenderable::SetImage(const std::weak_ptr<Image>& img)
{
    image = img;
    ResetFields();
    // The temporary shared pointer lives until the end of this statement, which keeps the image
    // alive while TakeGrid reads it.
    TakeGrid(image.lock().get());
}

void TImageExRenderable::SetImageId(const std::string& id)
{
    imageId = id;
    std::shared_ptr<Image> img = FetchImage(id);
    image = img;
    // When the fetch fails the old grid stays and the link is empty, so the next GetImageShared
    // tries the new id again.
    if (img) TakeGrid(img.get());
}

std::shared_ptr<Image> TImageExRenderable::GetImageShared()
{
    std::shared_ptr<Image> img = image.lock();
    if (!img) {
        // Only the link is renewed here; the grid, source rectangle and animation state carry on
        // unchanged.
        img = FetchImage(imageId);
        image = img;
    }
    return img;
}

Image* TImageExRenderable::GetImage() { return GetImageShared().get(); }

int TImageExRenderable::GetImageWidth() { return GetImageShared() ? static_cast<int>(cellWidth) : 0; }

int TImageExRenderable::GetImageHeight() { return GetImageShared() ? static_cast<int>(cellHeight) : 0; }

void TImageExRenderable::SetColor(const Color& colour)
{
    ownColor = colour;
    UpdateEffectiveColor();
}

void TImageExRenderable::SetParentColor(const Color& colour)
{
    inheritedColor = colour;
    UpdateEffectiveColor();
}

void TImageExRenderable::SetStartCell(int start)
{
    time = 0.0f;
    animating = true;
    paused = false;
    startCell = static_cast<short>(start);
    cell = startCell;
    // Columns and rows must already come from the image, so call this after the image has been
    // set.
    if (columns <= 1 && rows <= 1) animating = false;
}

void TImageExRenderable::RestartAnimation()
{
    time = 0.0f;
    cell = startCell;
}

// The forced flag is folded in at the call, so changing it later leaves this content as it is
// until the next call.
void TImageExRenderable::SetFiltering(bool linear) { linearFilter = linear || forceFiltering; }

void TImageExRenderable::SetSourceRect(float x, float y, float w, float h)
{
    sourceX = x;
    sourceY = y;
    sourceWidth = w;
    sourceHeight = h;
}

void TImageExRenderable::Update(float dt)
{
    if (animating && !paused) time += dt;
    // Panning goes on while the animation is paused, as the pause only stops the clock above.
    if (uSpeed == 0.0f && vSpeed == 0.0f) return;
    uOffset = Wrapped(uOffset + dt * uSpeed, sourceWidth);
    vOffset = Wrapped(vOffset + dt * vSpeed, sourceHeight);
}

void TImageExRenderable::Draw(Graphics* g, const LarkMatrix3& world)
{
    // The local shared pointer keeps the image alive to the end of the draw, even if the callback
    // below replaces this content's image.
    std::shared_ptr<Image> img = GetImageShared();
    if (!g || !visible || !img) return;
    if (time < 0.0f) time = 0.0f;

    int shown = cell;
    if (animating) {
        const int units = Hundredths(time);
        // The sum may pass the last cell; the modulo steps below bring it back into the grid.
        shown = img->GetAnimCell(units) + startCell;
        const AnimInfo* anim = img->GetAnimInfo();
        if (endCallback && anim && anim->totalTime > 0 && static_cast<float>(anim->totalTime) <= time * 100.0f &&
            !paused) {
            // The callback may replace itself.
            const std::function<void()> callback = endCallback;
            callback();
        }
        // With 8 cells, cell 2 is shown as 5, and so is cell 10, which first wraps to 2.
        if (reversed) shown = cellCount - (shown % cellCount) - 1;
        cell = static_cast<short>(shown);
        shown = cell;
    }
    // Cells are numbered row by row: in a grid of 4 columns and 2 rows, cell 6 is column 2 of row
    // 1, and cell 9 wraps to column 1 of row 0.
    const int column = shown % columns;
    const int row = (shown / columns) % rows;

    if (steadyDraws > 10) {
        lastTransform = world;
        steadyDraws = 10;
    }
    if (world.Equals(lastTransform)) {
        // Stopping at 10 keeps the counter out of the range above 10 that marks a missing
        // reference transform.
        if (steadyDraws < 10) ++steadyDraws;
    } else {
        steadyDraws = 0;
    }
    lastTransform = world;

    g->SetColor(effectiveColor);
    g->SetDrawMode(drawMode);
    g->SetRenderFlag(tint);
    g->SetAlphaBlend(alphaBlend);
    g->SetLinearFilter(linearFilter);
    g->SetPixelSnap(steadyDraws == 10);

    // Shifts the image by half the difference between source and cell width: a source 64 wide on a
    // cell of 32 gives 16.
    const float x = (sourceWidth - static_cast<float>(static_cast<int>(cellWidth))) * 0.5f;
    FloatRect src(cellWidth * static_cast<float>(column) + sourceX, cellHeight * static_cast<float>(row) + sourceY,
                  sourceWidth, sourceHeight);
    // Without a power-of-two texture of its own the image ignores the pan offsets and is drawn
    // unshifted.
    if ((uOffset != 0.0f || vOffset != 0.0f) && img->HasPow2OwnTexture()) {
        g->SetWrapMode(0);
        src.x -= uOffset;
        src.y -= vOffset;
        g->DrawImageTransformedSrcRect(img.get(), &world, src, x, 0.0f);
        return;
    }
    g->SetWrapMode(1);
    // Here a source origin left of or above the image draws nothing, while the panning branch
    // accepts negative origins.
    if (src.x >= 0.0f && src.y >= 0.0f) g->DrawImageTransformedSrcRect(img.get(), &world, src, x, 0.0f);
}

bool TImageExRenderable::HitTest(float x, float y)
{
    std::shared_ptr<Image> img = GetImageShared();
    if (!img) return false;
    // Moves the origin from the centre to the top left corner: for a cell 64 wide, x = -32 becomes
    // 0. The shown cell and visibility play no part in the test.
    const float w = static_cast<float>(static_cast<int>(cellWidth));
    const float h = static_cast<float>(static_cast<int>(cellHeight));
    return img->HitTest(x + w * 0.5f, y + h * 0.5f);
}

}  // namespace Lark
