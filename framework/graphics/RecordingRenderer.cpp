/*
 * Logs renderer calls and the geometry they produce in memory instead of drawing, so that a run
 * can be inspected afterwards. A public draw call first adds a RecordedCall with its arguments,
 * then hands over to RendererCommon. The emitters build vertices in scratchQuad, and
 * RecordTriangles stores them together with the blend, clip, texture and target state of that
 * moment. State setters log the value as given and keep it in a member, some only after a range
 * check. With keepRecords off the logs stop growing, but the state is still updated.
 */
#include "framework/graphics/RecordingRenderer.h"

namespace Lark {

namespace {
// Flags and integers are logged as floats beside the coordinates; integers above 2^24 lose
// exactness, so 16777217 is stored as 16777216.
float F(int v) { return static_cast<float>(v); }
float F(bool v) { return v ? 1.0f : 0.0f; }
}  // namespace

// Until SetViewScale is called, GetViewScale answers (1, 1).
RecordingRenderer::RecordingRenderer()
{
    viewScale = LarkVector2(1.0f, 1.0f);
    clipRect.Set(0.0f, 0.0f, 0.0f, 0.0f);
}

// Empties the three logs only. Render state, bound textures, the world stack and frameCount carry
// on, so records made afterwards still reflect earlier setters.
void RecordingRenderer::ClearRecords()
{
    calls.clear();
    triangles.clear();
    lines.clear();
}

// The pointers refer to elements of calls itself, so use them before the log is cleared or grows.
std::vector<const RecordedCall*> RecordingRenderer::CallsNamed(const std::string& name) const
{
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls)
        if (c.op == name) out.push_back(&c);
    return out;
}

size_t RecordingRenderer::CountCalls(const std::string& name) const
{
    size_t n = 0;
    for (const RecordedCall& c : calls)
        if (c.op == name) ++n;
    return n;
}

// Names come out in call order. With topLevelOnly, records made at a depth other than 0 are left
// out.
std::vector<std::string> RecordingRenderer::CallNames(bool topLevelOnly) const
{
    std::vector<std::string> out;
    for (const RecordedCall& c : calls)
        if (!topLevelOnly || c.depth == 0) out.push_back(c.op);
    return out;
}

// Returns the record for the caller to fill in. Do that before forwarding to RendererCommon:
// further calls append to the same log, or overwrite the same scratch record when keepRecords is
// off.
RecordedCall& RecordingRenderer::Record(const std::string& op)
{
    // The shared scratch record lets callers assign their fields without testing keepRecords
    // themselves. It never enters calls, so CountCalls does not see it.
    if (!keepRecords) {
        scratch.depth = depth;
        return scratch;
    }
    calls.emplace_back();
    RecordedCall& c = calls.back();
    c.op = op;
    c.depth = depth;
    return c;
}

// Null means either that nothing is bound or that the stage is out of range.
Material* RecordingRenderer::GetStageTexture(int stage) const
{
    if (stage < 0 || stage >= kMaxStages) return nullptr;
    return stages[stage].texture;
}

// ---------------------------------------------------------------- device state

void RecordingRenderer::RestoreDeviceStates() { Record("RestoreDeviceStates"); }

void RecordingRenderer::SetViewOffset(float x, float y)
{
    Record("SetViewOffset").args = {x, y};
    viewOffset = LarkVector2(x, y);
}

void RecordingRenderer::SetViewScale(float sx, float sy)
{
    Record("SetViewScale").args = {sx, sy};
    viewScale = LarkVector2(sx, sy);
}

LarkVector2 RecordingRenderer::GetViewOffset() { return viewOffset; }
LarkVector2 RecordingRenderer::GetViewScale() { return viewScale; }

void RecordingRenderer::SetScreenRotation(int quarterTurns)
{
    // The log keeps the raw value, while the member is brought into 0..3. The added 4 handles
    // negative turns: -1 % 4 is -1, plus 4 is 3, and 3 % 4 stays 3; 5 becomes 1.
    Record("SetScreenRotation").args = {F(quarterTurns)};
    screenRotation = ((quarterTurns % 4) + 4) % 4;
}

void RecordingRenderer::SetViewport(int x, int y, int w, int h)
{
    Record("SetViewport").args = {F(x), F(y), F(w), F(h)};
    Nested n(*this);
    viewportX = x;
    viewportY = y;
    viewportW = w;
    viewportH = h;
    // Takes no arguments, so the four viewport members must be set before it runs.
    RebuildPresetsFromViewport();
}

void RecordingRenderer::SetFullscreen(bool on, int w, int h)
{
    Record("SetFullscreen").args = {F(on), F(w), F(h)};
    fullscreen = on;
}

void RecordingRenderer::SetVSync(bool on)
{
    Record("SetVSync").args = {F(on)};
    vsync = on;
}

void RecordingRenderer::SetPixelSnap(bool on)
{
    Record("SetPixelSnap").args = {F(on)};
    pixelSnap = on;
}

void RecordingRenderer::SetClipRect(float x, float y, float w, float h)
{
    Record("SetClipRect").args = {x, y, w, h};
    RendererCommon::SetClipRect(x, y, w, h);
}

void RecordingRenderer::ResetClipRect()
{
    Record("ResetClipRect");
    RendererCommon::ResetClipRect();
}

// The call is logged even when it is refused. A second BeginFrame inside an open frame returns
// false before Lock, which keeps one Lock for each Unlock in EndFrame.
bool RecordingRenderer::BeginFrame()
{
    Record("BeginFrame");
    if (inFrame) return false;
    Lock();
    inFrame = 1;
    return true;
}

// Without an open frame this returns false and neither counts a frame nor unlocks.
bool RecordingRenderer::EndFrame()
{
    Record("EndFrame");
    if (!inFrame) return false;
    inFrame = 0;
    ++frameCount;
    Unlock();
    return true;
}

bool RecordingRenderer::Init(OsData* /*windowData*/, int w, int h)
{
    Record("Init").args = {F(w), F(h)};
    // SetViewport and ResetClipRect add records of their own after the one for Init.
    Nested n(*this);
    SetViewport(0, 0, w, h);
    ResetClipRect();
    return true;
}

bool RecordingRenderer::Shutdown()
{
    Record("Shutdown");
    return true;
}

// ---------------------------------------------------------------- drawing

void RecordingRenderer::DrawLineList(const LineVertex* vertices, int count)
{
    Record("DrawLineList").args = {F(count)};
    // An empty or null list still leaves its call in the log, but adds no entry to lines.
    if (!vertices || count <= 0 || !keepRecords) return;
    RecordedLines l;
    l.vertices.assign(vertices, vertices + count);
    lines.push_back(std::move(l));
}

void RecordingRenderer::DrawLineList3D(const LineVertex* vertices, int count)
{
    Record("DrawLineList3D").args = {F(count)};
    if (!vertices || count <= 0 || !keepRecords) return;
    RecordedLines l;
    l.vertices.assign(vertices, vertices + count);
    // Sets these apart from the entries that DrawLineList adds to the same vector.
    l.is3D = true;
    lines.push_back(std::move(l));
}

void RecordingRenderer::DrawLine(float x1, float y1, float x2, float y2, uint32_t colour)
{
    RecordedCall& c = Record("DrawLine");
    c.args = {x1, y1, x2, y2};
    c.colour = colour;
    // The record is complete by now; c must not be touched once the forwarded call can record
    // more.
    Nested n(*this);
    RendererCommon::DrawLine(x1, y1, x2, y2, colour);
}

void RecordingRenderer::DrawRect(float x, float y, float w, float h, uint32_t colour)
{
    RecordedCall& c = Record("DrawRect");
    c.args = {x, y, w, h};
    c.colour = colour;
    Nested n(*this);
    RendererCommon::DrawRect(x, y, w, h, colour);
}

void RecordingRenderer::DrawRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    RecordedCall& c = Record("DrawRectTransformed");
    c.args = {w, h};
    c.colour = colour;
    // The matrix is copied, so the caller may change it afterwards. A null one leaves hasMatrix
    // unset and is still passed on to RendererCommon.
    if (m) {
        c.hasMatrix = true;
        c.matrix = *m;
    }
    Nested n(*this);
    RendererCommon::DrawRectTransformed(m, w, h, colour);
}

void RecordingRenderer::FillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    RecordedCall& c = Record("FillRectTransformed");
    c.args = {w, h};
    c.colour = colour;
    if (m) {
        c.hasMatrix = true;
        c.matrix = *m;
    }
    Nested n(*this);
    RendererCommon::FillRectTransformed(m, w, h, colour);
}

void RecordingRenderer::FillRect(float x, float y, float w, float h, uint32_t colour)
{
    RecordedCall& c = Record("FillRect");
    c.args = {x, y, w, h};
    c.colour = colour;
    Nested n(*this);
    RendererCommon::FillRect(x, y, w, h, colour);
}

void RecordingRenderer::DrawImageBatch(Image* image, const ImageBatchItem* items, int count)
{
    RecordedCall& c = Record("DrawImageBatch");
    c.image = image;
    c.args = {F(count)};
    // Items are copied, whereas the image is kept as a pointer only. For a null list or a count of
    // 0 or less the record holds the count but no items.
    if (items && count > 0) c.batchItems.assign(items, items + count);
    Nested n(*this);
    RendererCommon::DrawImageBatch(image, items, count);
}

void RecordingRenderer::DrawImageQuads(Image* image, const ImageQuadItem* items, int count)
{
    RecordedCall& c = Record("DrawImageQuads");
    c.image = image;
    c.args = {F(count)};
    if (items && count > 0) c.quadItems.assign(items, items + count);
    Nested n(*this);
    RendererCommon::DrawImageQuads(image, items, count);
}

void RecordingRenderer::DrawImageTransformedColor(Image* image, const Matrix3x3* m, uint32_t colour)
{
    RecordedCall& c = Record("DrawImageTransformedColor");
    c.image = image;
    c.colour = colour;
    if (m) {
        c.hasMatrix = true;
        c.matrix = *m;
    }
    Nested n(*this);
    RendererCommon::DrawImageTransformedColor(image, m, colour);
}

void RecordingRenderer::DrawImageTransformed(Image* image, const Matrix3x3* m,
                                             const ImageDrawParams* params)
{
    RecordedCall& c = Record("DrawImageTransformed");
    c.image = image;
    if (m) {
        c.hasMatrix = true;
        c.matrix = *m;
    }
    if (params) {
        c.hasParams = true;
        c.params = *params;
        // The colour is repeated outside params so that it can be read in the same place as for
        // DrawImageColor. Without params neither field is assigned.
        c.colour = params->colour;
    }
    Nested n(*this);
    RendererCommon::DrawImageTransformed(image, m, params);
}

void RecordingRenderer::DrawImageColor(Image* image, float x, float y, uint32_t colour)
{
    RecordedCall& c = Record("DrawImageColor");
    c.image = image;
    c.args = {x, y};
    c.colour = colour;
    Nested n(*this);
    RendererCommon::DrawImageColor(image, x, y, colour);
}

void RecordingRenderer::DrawImage(Image* image, float x, float y, const ImageDrawParams* params)
{
    RecordedCall& c = Record("DrawImage");
    c.image = image;
    c.args = {x, y};
    if (params) {
        c.hasParams = true;
        c.params = *params;
        c.colour = params->colour;
    }
    Nested n(*this);
    RendererCommon::DrawImage(image, x, y, params);
}

// Null is stored like any other target. The pointer ends up in each RecordedTriangles made until
// the next change.
bool RecordingRenderer::SetRenderTarget(Image* target)
{
    Record("SetRenderTarget").image = target;
    renderTarget = target;
    return true;
}

// ---------------------------------------------------------------- render states

void RecordingRenderer::SetClearColor(uint32_t colour)
{
    Record("SetClearColor").colour = colour;
    clearColour = colour;
}

// Logs the colour in force at this moment, so a later SetClearColor does not alter the record.
void RecordingRenderer::ClearColorBuffer() { Record("ClearColorBuffer").colour = clearColour; }
void RecordingRenderer::ClearDepthBuffer() { Record("ClearDepthBuffer"); }

void RecordingRenderer::SetBlendFactor(uint32_t colour)
{
    Record("SetBlendFactor").colour = colour;
    blendFactor = colour;
}

void RecordingRenderer::SetAlphaFunc(int index)
{
    Record("SetAlphaFunc").args = {F(index)};
    // Only 0 to 7 take effect. An index such as 8 appears in the log while alphaFunc keeps its
    // earlier value.
    if (index >= 0 && index <= 7) alphaFunc = index;
}

void RecordingRenderer::SetAlphaRef(uint8_t ref)
{
    Record("SetAlphaRef").args = {F(static_cast<int>(ref))};
    alphaRef = ref;
}

void RecordingRenderer::SetLighting(bool on)
{
    Record("SetLighting").args = {F(on)};
    lighting = on;
}

void RecordingRenderer::SetBlendEnabled(bool on)
{
    Record("SetBlendEnabled").args = {F(on)};
    blendEnabled = on;
}

void RecordingRenderer::SetAlphaTestEnabled(bool on)
{
    Record("SetAlphaTestEnabled").args = {F(on)};
    alphaTest = on;
}

void RecordingRenderer::SetBlendFunc(int src, int dst)
{
    Record("SetBlendFunc").args = {F(src), F(dst)};
    // The pair is taken or refused as a whole: (3, 12) leaves both old factors in place, even
    // though 3 alone is in range.
    if (src < 0 || dst < 0 || src > 11 || dst > 11) return;
    blendSrc = src;
    blendDst = dst;
}

void RecordingRenderer::GetBlendFunc(int& src, int& dst)
{
    src = blendSrc;
    dst = blendDst;
}

void RecordingRenderer::SetFillMode(int mode)
{
    Record("SetFillMode").args = {F(mode)};
    // Modes outside 0 to 2 are logged and otherwise ignored.
    if (mode >= 0 && mode <= 2) fillMode = mode;
}

bool RecordingRenderer::SetTextureStage(int stage)
{
    Record("SetTextureStage").args = {F(stage)};
    // The filter, address, op and texture setters index stages with currentStage unchecked, so a
    // bad stage must be refused here. With a stageCount of 2, stage 2 returns false and stage 0 or
    // 1 stays selected.
    if (stage < 0 || stage >= stageCount || stage >= kMaxStages) return false;
    currentStage = stage;
    return true;
}

void RecordingRenderer::SetMinFilter(int index)
{
    Record("SetMinFilter").args = {F(index)};
    stages[currentStage].minFilter = index;
}

void RecordingRenderer::SetMagFilter(int index)
{
    Record("SetMagFilter").args = {F(index)};
    stages[currentStage].magFilter = index;
}

void RecordingRenderer::SetAddressU(int index)
{
    Record("SetAddressU").args = {F(index)};
    stages[currentStage].addressU = index;
}

void RecordingRenderer::SetAddressV(int index)
{
    Record("SetAddressV").args = {F(index)};
    stages[currentStage].addressV = index;
}

void RecordingRenderer::SetColorOp(int index)
{
    Record("SetColorOp").args = {F(index)};
    stages[currentStage].colorOp = index;
}

void RecordingRenderer::SetAlphaOp(int index)
{
    Record("SetAlphaOp").args = {F(index)};
    stages[currentStage].alphaOp = index;
}

void RecordingRenderer::SetForceLinearFilter(bool on)
{
    Record("SetForceLinearFilter").args = {F(on)};
    forceLinear = on;
}

void RecordingRenderer::SetTexture(Material* material)
{
    Record("SetTexture").material = material;
    // Binds to the selected stage, whereas RecordTriangles reads stage 0; a texture set while
    // stage 1 is selected does not show up in the triangle records.
    stages[currentStage].texture = material;
}

void RecordingRenderer::DisableStagesFrom(int stage)
{
    Record("DisableStagesFrom").args = {F(stage)};
    // A negative stage clears from 0, and one at or past kMaxStages clears nothing. Only the
    // textures go; filters, address modes and ops stay.
    for (int s = stage < 0 ? 0 : stage; s < kMaxStages; ++s) stages[s].texture = nullptr;
}

void RecordingRenderer::PopWorldMatrix()
{
    Record("PopWorldMatrix");
    // The bottom matrix cannot be popped, so worldTop never drops below 0 and GetWorld-style
    // access always has an entry.
    if (worldTop > 0) --worldTop;
}

void RecordingRenderer::PushWorldMatrix()
{
    Record("PushWorldMatrix");
    // The new top starts as a copy of the old one, so drawing is unchanged until SetWorld replaces
    // it. The highest index is kWorldStackSize - 1; a push from there is logged but has no effect.
    if (worldTop + 1 < kWorldStackSize) {
        world[worldTop + 1] = world[worldTop];
        ++worldTop;
    }
}

void RecordingRenderer::SetView(const Matrix4* m)
{
    Record("SetView");
    // Null keeps the current view, and the record does not hold the matrix.
    if (m) view = *m;
}

void RecordingRenderer::SetProjection(const Matrix4* m)
{
    Record("SetProjection");
    RendererCommon::SetProjection(m);
}

void RecordingRenderer::SetWorld(const Matrix4* m)
{
    Record("SetWorld");
    // Replaces only the top entry, so PopWorldMatrix brings back the matrix below it.
    if (m) world[worldTop] = *m;
}

// The three factory methods leave no record in calls.
std::shared_ptr<Image> RecordingRenderer::CreateImage() { return std::make_shared<HeadlessImage>(); }

std::shared_ptr<Combiner> RecordingRenderer::CreateCombiner()
{
    return std::make_shared<HeadlessCombiner>();
}

std::shared_ptr<ImageTexture> RecordingRenderer::CreateTexture()
{
    return std::make_shared<HeadlessTexture>();
}

void RecordingRenderer::ApplyPresentSettings() { Record("ApplyPresentSettings"); }

// ---------------------------------------------------------------- emitters

void RecordingRenderer::ApplyMaterial() { Record("ApplyMaterial"); }

// Takes a snapshot of the state along with a copy of the vertices, because the emitters reuse
// scratchQuad for the next quad. It does not check its input; callers pass a valid pointer and a
// positive count.
void RecordingRenderer::RecordTriangles(const RenderVertex* vertices, int count, bool direct)
{
    if (!keepRecords) return;
    RecordedTriangles t;
    t.vertices.assign(vertices, vertices + count);
    t.texture = stages[0].texture;
    t.blend = blendEnabled;
    t.blendSrc = blendSrc;
    t.blendDst = blendDst;
    t.clipped = clipActive != 0;
    // Copied even when clipping is off, so read clip only where clipped is true.
    t.clip = clipRect;
    t.direct = direct;
    t.target = renderTarget;
    triangles.push_back(std::move(t));
}

// Geometry arriving here is marked as not direct, unlike that of the two EmitQuadDirect methods.
void RecordingRenderer::DrawTriangles(const RenderVertex* vertices, int count)
{
    if (!vertices || count <= 0) return;
    RecordTriangles(vertices, count, false);
}

void RecordingRenderer::EmitFilledQuad(float x, float y, float w, float h, uint32_t colour)
{
    BuildQuad(scratchQuad, x, y, w, h, colour, defaultUV, kColourBoth);
    // A quad is two triangles, hence 6 vertices.
    SubmitTriangles(scratchQuad, 6);
}

void RecordingRenderer::EmitFilledQuadTransformed(const Matrix3x3* m, float w, float h,
                                                  uint32_t colour)
{
    // Without a matrix nothing is emitted, though the public call that led here may already be in
    // the log.
    if (!m) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, defaultUV, kColourBoth);
    SubmitTriangles(scratchQuad, 6);
}

void RecordingRenderer::EmitTexturedQuad(Image* /*image*/, float x, float y, float w, float h,
                                         uint32_t colour, const Quad* uv)
{
    // Null coordinates fall back to defaultUV. The image is not consulted, so the caller must pass
    // its coordinates and bind its texture.
    BuildQuad(scratchQuad, x, y, w, h, colour, uv ? *uv : defaultUV, kColourBoth);
    SubmitTriangles(scratchQuad, 6);
}

void RecordingRenderer::EmitTexturedQuadTransformed(Image* /*image*/, const Matrix3x3* m, float w,
                                                    float h, uint32_t colour, const Quad* uv)
{
    if (!m) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv ? *uv : defaultUV, kColourBoth);
    SubmitTriangles(scratchQuad, 6);
}

void RecordingRenderer::EmitImageBatch(const Quad* imageUV, const ImageBatchItem* items, int count)
{
    // BatchImageItems does the vertex work; the image's own coordinates are passed as the base for
    // the items.
    BatchImageItems(imageUV ? *imageUV : defaultUV, items, count, kColourBoth);
}

void RecordingRenderer::EmitImageQuads(const Quad* imageUV, const ImageQuadItem* items, int count)
{
    BatchImageQuads(imageUV ? *imageUV : defaultUV, items, count, kColourBoth);
}

void RecordingRenderer::EmitQuadDirect(float x, float y, float w, float h, uint32_t colour,
                                       const Quad* uv, int /*n*/)
{
    BuildQuad(scratchQuad, x, y, w, h, colour, uv ? *uv : defaultUV, kColourBoth);
    // Goes straight to RecordTriangles instead of SubmitTriangles, and the direct flag keeps that
    // path recognisable in the log.
    RecordTriangles(scratchQuad, 6, true);
}

void RecordingRenderer::EmitQuadDirectTransformed(const Matrix3x3* m, float w, float h,
                                                  uint32_t colour, const Quad* uv, int /*n*/)
{
    if (!m) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv ? *uv : defaultUV, kColourBoth);
    RecordTriangles(scratchQuad, 6, true);
}

}  // namespace Lark
