#include "framework/graphics/NullRenderer.h"

namespace Lark {

namespace {
// The one matrix the null renderer hands out; the identity from the start.
Matrix4 g_nullIdentity;
}  // namespace

LarkVector2 NullRenderer::GetViewOffset() { return LarkVector2(1.0f, 1.0f); }
LarkVector2 NullRenderer::GetViewScale() { return LarkVector2(1.0f, 1.0f); }

Matrix4* NullRenderer::GetView() { return &g_nullIdentity; }
Matrix4* NullRenderer::GetProjection() { return &g_nullIdentity; }
Matrix4* NullRenderer::GetWorld() { return &g_nullIdentity; }

std::shared_ptr<Image> NullRenderer::CreateImage() { return std::make_shared<NullImage>(); }
std::shared_ptr<Combiner> NullRenderer::CreateCombiner() { return std::make_shared<NullCombiner>(); }

}  // namespace Lark
