// The render-state cache of the Direct3D renderers: renderer-neutral indices
// turned into device values through the constant tables, and a device call
// only when a value changes. While the device is lost the setters change
// neither the device nor the cache.

#include "Renderer/Renderer/DirectX/D3D9Image.h"
#include "Renderer/Renderer/DirectX/D3D9Renderer.h"

namespace Lark {

namespace d3d = Platform::D3D;

// Sends one sampling value by the call the version has. Direct3D 8 keeps filters and addressing
// among its texture-stage states, so the sampler names are translated for it. There is no device
// check here; the callers test Usable() first.
void D3DRendererBase::SendSampling(int stage, uint32_t samplerState, uint32_t value)
{
    const auto s = static_cast<uint32_t>(stage);
    if (version == 9) {
        device->SetSamplerState(s, samplerState, value);
        return;
    }
    // Starts as the min filter, so kSampMinFilter needs no case of its own; a sampler state not
    // listed below would also be sent as this one.
    uint32_t stageState = d3d::kTssMinFilter;
    switch (samplerState) {
        case d3d::kSampAddressU: stageState = d3d::kTssAddressU; break;
        case d3d::kSampAddressV: stageState = d3d::kTssAddressV; break;
        case d3d::kSampMagFilter: stageState = d3d::kTssMagFilter; break;
        default: break;
    }
    device->SetTextureStageState(s, stageState, value);
}

void D3DRendererBase::SetLighting(bool on)
{
    const uint8_t v = on ? 1 : 0;
    if (!Usable() || v == lightingOn) return;
    lightingOn = v;
    device->SetRenderState(d3d::kRsLighting, v);
}

void D3DRendererBase::SetBlendEnabled(bool on)
{
    const uint8_t v = on ? 1 : 0;
    if (!Usable() || v == blendOn) return;
    blendOn = v;
    device->SetRenderState(d3d::kRsAlphaBlendEnable, v);
}

void D3DRendererBase::SetAlphaTestEnabled(bool on)
{
    const uint8_t v = on ? 1 : 0;
    if (!Usable() || v == alphaTestOn) return;
    alphaTestOn = v;
    device->SetRenderState(d3d::kRsAlphaTestEnable, v);
}

void D3DRendererBase::SetAlphaRef(uint8_t ref)
{
    if (!Usable() || ref == alphaRef) return;
    alphaRef = ref;
    device->SetRenderState(d3d::kRsAlphaRef, ref);
}

void D3DRendererBase::SetAlphaFunc(int index)
{
    // The range test guards the eight-entry table. The cache holds the neutral index, and the
    // device gets the table value.
    if (index < 0 || index > 7 || !Usable() || index == alphaFunc) return;
    alphaFunc = index;
    device->SetRenderState(d3d::kRsAlphaFunc, alphaFuncTable[index]);
}

void D3DRendererBase::SetBlendFactor(uint32_t colour)
{
    // Direct3D 8 has no blend-factor render state, so version 8 leaves here with the cached factor
    // unchanged.
    if (version == 8 || !Usable() || colour == blendFactor) return;
    blendFactor = colour;
    device->SetRenderState(d3d::kRsBlendFactor, colour);
}

void D3DRendererBase::SetFillMode(int mode)
{
    if (mode < 0 || mode > 2 || !Usable() || mode == fillMode) return;
    fillMode = mode;
    // Modes 0, 1 and 2 become 1, 2 and 3, which are point, wireframe and solid in Direct3D.
    device->SetRenderState(d3d::kRsFillMode, static_cast<uint32_t>(mode + 1));
}

void D3DRendererBase::SetBlendFunc(int src, int dst)
{
    if (src < 0 || dst < 0 || src > 11 || dst > 11 || !Usable()) return;
    // Each half is compared on its own: going from 4, 5 to 4, 1 makes a single call, for the
    // destination. The cache is written after both tests, which need the old values.
    if (src != srcBlend) device->SetRenderState(d3d::kRsSrcBlend, blendTable[src]);
    if (dst != dstBlend) device->SetRenderState(d3d::kRsDestBlend, blendTable[dst]);
    srcBlend = src;
    dstBlend = dst;
}

void D3DRendererBase::GetBlendFunc(int& src, int& dst)
{
    src = srcBlend;
    dst = dstBlend;
}

bool D3DRendererBase::SetTextureStage(int stage)
{
    // Negative stages are refused before the cast, which would turn them into large numbers. A
    // refusal leaves the current stage as it was. Because currentStage stays below kMaxStages, the
    // stage setters can index stages without a check of their own.
    if (stage < 0 || static_cast<uint32_t>(stage) >= caps.MaxSimultaneousTextures || stage >= kMaxStages)
        return false;
    currentStage = static_cast<uint8_t>(stage);
    return true;
}

void D3DRendererBase::SetMinFilter(int index)
{
    StageCache& s = stages[currentStage];
    if (index < 0 || index > 2 || !Usable() || index == s.minFilter) return;
    s.minFilter = index;
    SendSampling(currentStage, d3d::kSampMinFilter, filterTable[index]);
}

void D3DRendererBase::SetMagFilter(int index)
{
    StageCache& s = stages[currentStage];
    if (index < 0 || index > 2 || !Usable() || index == s.magFilter) return;
    s.magFilter = index;
    SendSampling(currentStage, d3d::kSampMagFilter, filterTable[index]);
}

void D3DRendererBase::SetAddressU(int index)
{
    StageCache& s = stages[currentStage];
    if (index < 0 || index > 1 || !Usable() || index == s.addressU) return;
    s.addressU = index;
    SendSampling(currentStage, d3d::kSampAddressU, addressTable[index]);
}

void D3DRendererBase::SetAddressV(int index)
{
    StageCache& s = stages[currentStage];
    if (index < 0 || index > 1 || !Usable() || index == s.addressV) return;
    s.addressV = index;
    SendSampling(currentStage, d3d::kSampAddressV, addressTable[index]);
}

void D3DRendererBase::SetColorOp(int index)
{
    StageCache& s = stages[currentStage];
    if (index < 0 || index > 4 || !Usable() || index == s.colourOp) return;
    s.colourOp = index;
    device->SetTextureStageState(currentStage, d3d::kTssColorOp, opTable[index]);
}

void D3DRendererBase::SetAlphaOp(int index)
{
    StageCache& s = stages[currentStage];
    if (index < 0 || index > 4 || !Usable() || index == s.alphaOp) return;
    s.alphaOp = index;
    device->SetTextureStageState(currentStage, d3d::kTssAlphaOp, opTable[index]);
}

void D3DRendererBase::SetTexCoordIndex(int index)
{
    StageCache& s = stages[currentStage];
    if (!Usable() || index == s.texCoordIndex) return;
    s.texCoordIndex = index;
    // Goes out untranslated and with no range test, so the caller must pass an index the device
    // accepts.
    device->SetTextureStageState(currentStage, d3d::kTssTexCoordIndex, static_cast<uint32_t>(index));
}

// Shares the cached pointer with SetTexture, so the two can be mixed on one stage. Unlike
// SetTexture, it leaves the addressing modes and the frame's texture count alone; null unbinds the
// stage.
void D3DRendererBase::SetStageTexture(d3d::Texture* texture)
{
    StageCache& s = stages[currentStage];
    if (!Usable() || texture == s.texture) return;
    s.texture = texture;
    device->SetTexture(currentStage, texture);
}

void D3DRendererBase::ApplyMaterial()
{
    if (device == nullptr || (version == 8 && deviceLost)) return;
    const d3d::Material* wanted = &DefaultD3DMaterial(version);
    // Compares addresses, not contents, so it relies on DefaultD3DMaterial returning the same
    // object for a version each time. InitDeviceStates stores that same address, so a call right
    // after it sends nothing.
    if (material == wanted) return;
    material = wanted;
    device->SetMaterial(material);
}

void D3DRendererBase::SetTexture(Material* m)
{
    auto* image = dynamic_cast<D3DImage*>(m);
    if (image != nullptr) {
        const std::shared_ptr<D3DTexture>& held = image->GetTextureShared();
        // Counts a texture once per frame: later binds in the same frame meet the stamp left by
        // the first. This comes before the Usable() test, so a texture can be counted even when
        // nothing is bound.
        if (held && held->IsUploaded() && held->GetFrameStamp() != frameCount) {
            held->SetFrameStamp(frameCount);
            // held is a reference and adds no owner, so a use count above 1 means something else
            // shares the texture. Copying the pointer here, or fetching the texture local below
            // first, could raise the count and make an unshared texture look shared.
            CountFrameTexture(held->GetMemorySize(), held.use_count() > 1);
        }
    }
    // Pending pixels are uploaded here.
    std::shared_ptr<ImageTexture> texture = image != nullptr ? image->GetTexture() : nullptr;
    auto* d3dTexture = dynamic_cast<D3DTexture*>(texture.get());
    d3d::Texture* deviceTexture = d3dTexture != nullptr ? d3dTexture->GetDeviceTexture() : nullptr;
    StageCache& s = stages[currentStage];
    if (!Usable() || deviceTexture == s.texture) return;
    if (m != nullptr) {
        // 0 goes to an image with its own power-of-two texture, 1 to any other material; 1 is the
        // index InitDeviceStates pairs with clamp. Both setters act on the current stage, the one
        // s refers to.
        const int mode = image != nullptr && image->HasPow2OwnTexture() ? 0 : 1;
        SetAddressU(mode);
        SetAddressV(mode);
    }
    s.texture = deviceTexture;
    device->SetTexture(currentStage, deviceTexture);
}

void D3DRendererBase::DisableStagesFrom(int first)
{
    if (!Usable() || first < 0 || static_cast<uint32_t>(first) >= caps.MaxSimultaneousTextures) return;
    // Finds the highest bound stage first, so the second loop ends there. With textures on stages
    // 1 and 3 and first at 1, last becomes 3, two calls are made and stage 2 is skipped. With
    // nothing bound, last stays -1 and that loop does not run.
    int last = -1;
    const int count = std::min<int>(static_cast<int>(caps.MaxSimultaneousTextures), kMaxStages);
    for (int i = first; i < count; ++i)
        if (stages[i].texture != nullptr) last = i;
    for (int i = first; i <= last; ++i) {
        if (stages[i].texture == nullptr) continue;
        device->SetTexture(static_cast<uint32_t>(i), nullptr);
        stages[i].texture = nullptr;
    }
}

// Brings cache and device to the starting state together. It needs a device, filled caps and
// filled tables beforehand: the stage count comes from caps, and the version 9 loop uses the
// device without testing it.
void D3DRendererBase::InitDeviceStates()
{
    const int count = std::min<int>(static_cast<int>(caps.MaxSimultaneousTextures), kMaxStages);
    for (int i = 0; i < count; ++i) {
        StageCache& s = stages[i];
        s = StageCache{};
        if (version == 8) continue;  // everything goes out with RestoreDeviceStates
        const auto st = static_cast<uint32_t>(i);
        device->SetSamplerState(st, d3d::kSampMagFilter, d3d::kFilterPoint);
        device->SetSamplerState(st, d3d::kSampMinFilter, d3d::kFilterPoint);
        device->SetSamplerState(st, d3d::kSampAddressU, d3d::kAddressClamp);
        device->SetSamplerState(st, d3d::kSampAddressV, d3d::kAddressClamp);
        device->SetTextureStageState(st, d3d::kTssTexCoordIndex, 0);
        device->SetTextureStageState(st, d3d::kTssColorArg1, d3d::kTaCurrent);
        device->SetTextureStageState(st, d3d::kTssColorArg2, d3d::kTaTexture);
        device->SetTextureStageState(st, d3d::kTssAlphaArg1, d3d::kTaCurrent);
        device->SetTextureStageState(st, d3d::kTssAlphaArg2, d3d::kTaTexture);
        device->SetTexture(st, nullptr);
    }
    blendFactor = 0;
    alphaTestOn = 0;
    // Must be cleared before the RestoreDeviceStates call at the end, which returns at once
    // through Usable() while this is set.
    deviceLost = 0;
    alphaRef = 0;
    material = &DefaultD3DMaterial(version);
    srcBlend = 4;
    dstBlend = 5;
    fillMode = 2;
    blendOn = 1;
    lightingOn = 0;
    currentStage = 0;
    alphaFunc = 7;
    fvf = d3d::kFvfXyz | d3d::kFvfDiffuse | d3d::kFvfTex1;
    RestoreDeviceStates();
}

// Sends the cached state whatever the device holds and leaves the cache unchanged. The setters
// cannot do this job, since they skip values equal to the cached ones. The material must have been
// set before, by InitDeviceStates or ApplyMaterial, as its pointer is passed on untested.
void D3DRendererBase::RestoreDeviceStates()
{
    if (!Usable()) return;
    const int all = std::min<int>(static_cast<int>(caps.MaxSimultaneousTextures), kMaxStages);
    // Version 8 resends each cached stage, version 9 stage 0 alone. The inner min keeps count at 0
    // if caps reports no stages.
    const int count = version == 8 ? all : std::min(all, 1);
    for (int i = 0; i < count; ++i) {
        const StageCache& s = stages[i];
        const auto st = static_cast<uint32_t>(i);
        SendSampling(i, d3d::kSampMinFilter, filterTable[s.minFilter]);
        SendSampling(i, d3d::kSampMagFilter, filterTable[s.magFilter]);
        SendSampling(i, d3d::kSampAddressU, addressTable[s.addressU]);
        SendSampling(i, d3d::kSampAddressV, addressTable[s.addressV]);
        if (version == 8) {
            device->SetTextureStageState(st, d3d::kTssTexCoordIndex, static_cast<uint32_t>(s.texCoordIndex));
            device->SetTextureStageState(st, d3d::kTssColorOp, opTable[s.colourOp]);
            device->SetTextureStageState(st, d3d::kTssColorArg1, d3d::kTaCurrent);
            device->SetTextureStageState(st, d3d::kTssColorArg2, d3d::kTaTexture);
            device->SetTextureStageState(st, d3d::kTssAlphaOp, opTable[s.alphaOp]);
            device->SetTextureStageState(st, d3d::kTssAlphaArg1, d3d::kTaCurrent);
            device->SetTextureStageState(st, d3d::kTssAlphaArg2, d3d::kTaTexture);
            // Binds the cached pointer again, null included, so a texture released in the meantime
            // must have been taken out of the cache first.
            device->SetTexture(st, s.texture);
        } else {
            device->SetTextureStageState(st, d3d::kTssColorOp, opTable[s.colourOp]);
            device->SetTextureStageState(st, d3d::kTssAlphaOp, opTable[s.alphaOp]);
        }
    }
    device->SetMaterial(material);
    device->SetRenderState(d3d::kRsSrcBlend, blendTable[srcBlend]);
    device->SetRenderState(d3d::kRsDestBlend, blendTable[dstBlend]);
    device->SetRenderState(d3d::kRsFillMode, static_cast<uint32_t>(fillMode + 1));
    if (version == 9) device->SetRenderState(d3d::kRsBlendFactor, blendFactor);
    device->SetRenderState(d3d::kRsAlphaBlendEnable, blendOn);
    device->SetRenderState(d3d::kRsLighting, lightingOn);
    // Sent as a constant with no cached value behind it. Triangles of either winding are drawn, so
    // a shape mirrored by a negative scale does not vanish.
    device->SetRenderState(d3d::kRsCullMode, d3d::kCullNone);
    device->SetRenderState(d3d::kRsAlphaTestEnable, alphaTestOn);
    device->SetRenderState(d3d::kRsAlphaRef, alphaRef);
    device->SetRenderState(d3d::kRsAlphaFunc, alphaFuncTable[alphaFunc]);
    // Direct3D 8 takes the vertex format through SetVertexShader, where Direct3D 9 has SetFVF for
    // it.
    if (version == 8) device->SetVertexShader(fvf);
    else device->SetFVF(fvf);
}

}  // namespace Lark
