// Texture lookup and drawing of a particle system: every live particle is one
// textured quad, and all quads of a system go to the renderer in one batch.
#include <vector>

#include "framework/app/System.h"
#include "framework/data/Color.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/resources/ResourceManager.h"

namespace PFX {

namespace {

// Shared by every system; grows to the most particles drawn at once.
std::vector<Lark::ImageBatchItem>& QuadBuffer() {
    // Keeps its size between calls, so its contents last only until the next system is drawn.
    static std::vector<Lark::ImageBatchItem> buffer;
    return buffer;
}

Lark::Image* FindImage(const std::string& path) {
    // Without a resource manager the lookup counts as not found, the same as a missing image.
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    return resources ? resources->GetImagePtr(path) : nullptr;
}

}  // namespace

std::string pfxParticleSystem::GetTexturePath() const {
    std::string path = textureFolder + info.mTextureName;
    CollapseRelativePath(path);
    return path;
}

// Tries the plain joined path first. If that finds nothing, folder and file are both made absolute
// and the file is looked up again through its path relative to the folder.
void pfxParticleSystem::LoadTexture() {
    const std::string path = GetTexturePath();
    texture = FindImage(path);
    if (texture) return;

    info.mTextureName = path;
    const std::wstring folder = GetFullPathW(ToWideString(textureFolder));
    const std::wstring full = GetFullPathW(ToWideString(path));
    const std::wstring relative = GetRelativePathW(folder, full);
    texture = FindImage(ToNarrowString(folder + relative));
    // The relative name is stored only when it led to an image. Otherwise texture stays null and
    // Render draws nothing.
    if (texture) info.mTextureName = ToNarrowString(relative);
}

void pfxParticleSystem::Render(Lark::Graphics* g) {
    if (!g || !texture || liveCount <= 0) return;

    // Colour and draw state are set once because the batch shares them; each particle's own tint
    // travels in its item.
    g->SetColor(Lark::Color(255, 255, 255, 255));
    g->SetDrawMode(info.mbAdditiveBlend ? 1 : 0);
    g->SetRenderFlag(true);
    g->SetAlphaBlend(true);
    g->SetLinearFilter(true);
    g->SetPixelSnap(false);
    g->SetWrapMode(1);

    std::vector<Lark::ImageBatchItem>& quads = QuadBuffer();
    if (quads.size() < static_cast<size_t>(liveCount)) quads.resize(static_cast<size_t>(liveCount));

    const float w = texture->GetWidth();
    const float h = texture->GetHeight();
    const float ox = info.vecLocation.x;
    const float oy = info.vecLocation.y;
    for (int i = 0; i < liveCount; ++i) {
        const pfxParticle& p = particles[static_cast<size_t>(i)];
        Lark::ImageBatchItem& item = quads[static_cast<size_t>(i)];
        item.colour = ParticleColour(p);
        // The spin adds to the transform's rotation with age: at age 2 and spin 0.5 the quad has
        // turned 1 further.
        Matrix3x3 m = MakeRotationMatrix3(p.transform.rotation + p.age * p.spin);
        m.Scale(p.size * scale, p.size * scale);
        // The emitter's location is taken off first, so the particle's transform acts on an offset
        // from the emitter.
        const Lark::LarkVector2 at = p.transform.TransformPoint(p.x - ox, p.y - oy);
        m.Translate(at.x, at.y);
        item.matrix = m;
        item.width = w;
        item.height = h;
        item.srcX = 0.0f;
        item.srcY = 0.0f;
        item.srcW = 1.0f;
        item.srcH = 1.0f;
    }
    // The count must be liveCount, not the buffer's size: entries beyond it may be left from a
    // larger system.
    g->DrawImageBatch(texture, quads.data(), liveCount);
}

}  // namespace PFX
