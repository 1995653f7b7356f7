/*
 * Draws the two plain contents, a filled rectangle and a framed one, with the world transform
 * handed in by the caller. A frame looks its pictures up once, when it is constructed, and keeps
 * raw pointers that a clone copies along with size, colours and visibility. Its draw fills first,
 * then lays the border strips and the corners on top. Neither draw puts back the colour and modes
 * it sets.
 */
#include "framework/scene/ClipContent.h"

#include "framework/app/System.h"
#include "framework/graphics/FloatRect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/SceneMemory.h"

namespace Lark {

namespace {

Image* ImageById(const std::string& id)
{
    // An empty id means no picture and skips the lookup; the null result makes the frame leave
    // that part out.
    if (id.empty()) return nullptr;
    std::shared_ptr<ResourceManager> resources = GetResourceManager();
    return resources ? resources->GetImagePtr(id) : nullptr;
}

}  // namespace

// ------------------------------------------------------------ rectangle

TRectRenderable::TRectRenderable(float w, float h) : width(w), height(h) {}

std::shared_ptr<TClipContent> TRectRenderable::Clone() const { return MakeSceneObject<TRectRenderable>(*this); }

void TRectRenderable::Draw(Graphics* g, const LarkMatrix3& world)
{
    if (!visible || !g) return;
    g->SetColor(EffectiveColor());
    g->SetDrawMode(0);
    g->SetAlphaBlend(true);
    g->FillRectTransformed(&world, width, height);
}

// ---------------------------------------------------------------- frame

TFrameRenderable::TFrameRenderable(float w, float h, const std::string& borderImageId,
                                   const std::string& cornerImageId)
    : TRectRenderable(w, h), border(ImageById(borderImageId)), corner(ImageById(cornerImageId))
{
}

std::shared_ptr<TClipContent> TFrameRenderable::Clone() const { return MakeSceneObject<TFrameRenderable>(*this); }

void TFrameRenderable::Draw(Graphics* g, const LarkMatrix3& world)
{
    if (!visible || !g) return;
    const float w = width;
    const float h = height;
    g->SetColor(EffectiveColor());
    g->SetDrawMode(0);
    g->SetRenderFlag(false);
    g->SetAlphaBlend(true);
    g->SetLinearFilter(true);
    g->SetPixelSnap(false);
    g->SetWrapMode(1);
    g->FillRectTransformed(&world, w, h);

    // The border and the corners take the clip's colour, not the frame's own.
    g->SetColor(inherited);
    LarkMatrix3 placed;
    const float bw = border ? border->GetWidth() : 0.0f;
    const float bh = border ? border->GetHeight() : 0.0f;
    // A null border has zero size here, so this test covers it too, and it keeps half from being
    // zero in the divisions below.
    if (bw > 0.0f && bh > 0.0f) {
        // The middle half of the border picture, stretched along each edge.
        const float half = bw / 2.0f;
        // For a picture 64 wide, half is 32 and the source starts at 16; a height of 200 then
        // scales the strip by 6.25.
        const FloatRect src(bw / 4.0f, 0.0f, half, bh);
        LarkMatrix3 t;
        t.Scale(h / half, 1.0f);
        t.RotateDegrees(90.0f);
        t.Translate(-w / 2.0f, 0.0f);
        t.Multiply(world, placed);
        g->DrawImageTransformedSrcRect(border, &placed, src, 0.0f, 0.0f);
        // Half a turn about the clip origin carries the placed strip to the opposite edge.
        t.RotateDegrees(180.0f);
        t.Multiply(world, placed);
        g->DrawImageTransformedSrcRect(border, &placed, src, 0.0f, 0.0f);

        // t still holds the steps for the side edges, so the horizontal pair starts afresh.
        t.LoadIdentity();
        t.Scale(w / half, 1.0f);
        t.Translate(0.0f, -h / 2.0f);
        t.Multiply(world, placed);
        g->DrawImageTransformedSrcRect(border, &placed, src, 0.0f, 0.0f);
        t.RotateDegrees(180.0f);
        t.Multiply(world, placed);
        g->DrawImageTransformedSrcRect(border, &placed, src, 0.0f, 0.0f);
    }
    if (corner) {
        // Top right, bottom right, bottom left, top left, each turned a
        // further quarter.
        LarkMatrix3 t = MakeTranslationLarkMatrix3(w / 2.0f, -h / 2.0f);
        t.Multiply(world, placed);
        g->DrawImageTransformed(corner, &placed, 0.0f, 0.0f);
        // Offsets add up while angles are absolute: from (w/2, -h/2) the steps reach (w/2, h/2),
        // (-w/2, h/2) and (-w/2, -h/2).
        const float steps[3][3] = {{0.0f, h, -90.0f}, {-w, 0.0f, -180.0f}, {0.0f, -h, -270.0f}};
        for (const auto& step : steps) {
            t.Translate(step[0], step[1]);
            t.SetRotationDegrees(step[2]);
            t.Multiply(world, placed);
            g->DrawImageTransformed(corner, &placed, 0.0f, 0.0f);
        }
    }
}

}  // namespace Lark
