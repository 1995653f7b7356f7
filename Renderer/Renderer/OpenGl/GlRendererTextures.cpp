// The OpenGL renderer's textures and frame buffers: binding and sampler
// state, uploads and deletions deferred to the frame end, render targets and
// the objects the renderer makes.

#include "Renderer/Renderer/OpenGl/GlRenderer.h"

// Binds textures and keeps three things in step: the unit records, the sampler values each texture
// remembers, and GL. SetTexture picks the texture, binds it through BindTexture and lets
// ApplySamplerState send the differences between the unit's wishes and what the texture object
// already holds. Texture names are deleted at once with a current context or wait in
// deferredDeletes without one. SetRenderTarget switches between an image and the viewport by
// rebuilding the projection presets and the model view.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include "Renderer/Renderer/OpenGl/GlImage.h"
#include "framework/graphics/GraphicsHost.h"

namespace Lark {

// A null material unbinds the unit. A material that is no GlImage, or whose texture fails to
// upload, gets defaultTexture instead.
void GlRenderer::SetTexture(Material* material)
{
    std::shared_ptr<GlTexture> texture;
    if (material != nullptr) {
        auto* image = dynamic_cast<GlImage*>(material);
        std::shared_ptr<GlTexture> own = image != nullptr ? image->GetGlTextureShared() : nullptr;
        if (own && own->Upload()) {
            if (own->GetCountedFrame() != frameCount) {
                own->SetCountedFrame(frameCount);
                // Held by the image and by own alone unless another image
                // shares it (an atlas page).
                CountFrameTexture(own->GetMemorySize(), own.use_count() > 2);
            }
            texture = own;
        } else {
            texture = defaultTexture;
        }
    }
    const unsigned name = texture ? texture->GetName() : 0;
    Unit& u = units[activeUnit];
    if (name == u.bound) return;
    // Clears an older error first, since BindTexture takes an error found after its call as its
    // own failure.
    glGetError();
    u.texture = texture ? texture->GetSelf() : std::weak_ptr<GlTexture>();
    BindTexture(name);
    if (name != 0 && texture) {
        // Loads what this texture object already holds, so that ApplySamplerState compares the
        // wishes with it and not with the previous texture's values.
        texture->GetSampler(u.appliedMin, u.appliedMag, u.appliedU, u.appliedV);
        ApplySamplerState();
    }
}

void GlRenderer::CountFrameTexture(int memory, bool atlas)
{
    frameCounter1 += memory;
    if (atlas) ++frameCounter2;
}

void GlRenderer::ApplySamplerState()
{
    Unit& u = units[activeUnit];
    auto texture = u.texture.lock();
    if (!texture || u.bound == 0) return;
    // Overwrites the unit's wishes themselves, not just the values sent. Both sides must exceed 4
    // texels: 8 x 8 is forced to index 2, 64 x 4 is left alone.
    if (forceLinear && texture->GetWidth() > 4 && texture->GetHeight() > 4) {
        u.wantMin = 2;
        u.wantMag = 2;
    }
    if (u.wantMin != u.appliedMin || u.wantMag != u.appliedMag) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterTable[u.wantMin]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterTable[u.wantMag]));
        u.appliedMin = u.wantMin;
        u.appliedMag = u.wantMag;
    }
    if (u.wantU != u.appliedU || u.wantV != u.appliedV) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressTable[u.wantU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressTable[u.wantV]));
        u.appliedU = u.wantU;
        u.appliedV = u.wantV;
    }
    texture->RememberSampler(u.appliedMin, u.appliedMag, u.appliedU, u.appliedV);
}

void GlRenderer::DisableStagesFrom(int stage)
{
    if (stage < 0) stage = 0;
    // Finds the highest bound unit first. From stage 1 with only unit 2 bound, last is 2 and units
    // 1 and 2 are both cleared; with nothing bound no GL call is made.
    int last = -1;
    for (int i = stage; i < unitCount; ++i) {
        if (units[i].bound != 0) last = i;
    }
    if (last < 0) return;
    const int previous = activeUnit;
    for (int i = stage; i <= last; ++i) {
        // BindTexture works on the active unit, so each unit is made active before its unbind, and
        // the earlier one is restored after the loop.
        ActiveTexture(i);
        BindTexture(0);
        units[i].texture.reset();
    }
    ActiveTexture(previous);
}

bool GlRenderer::CheckGlError() { return glGetError() == GL_NO_ERROR; }

bool GlRenderer::BindTexture(unsigned name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    // On an error the bound name and the GL_TEXTURE_2D switch stay as they were.
    if (glGetError() != GL_NO_ERROR) return false;
    units[activeUnit].bound = name;
    if (name != 0) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    return true;
}

bool GlRenderer::BindTextureRef(const std::weak_ptr<GlTexture>& texture)
{
    units[activeUnit].texture = texture;
    auto t = texture.lock();
    return BindTexture(t ? t->GetName() : 0);
}

// Sets the filters at once without touching the unit's wishes, so a later ApplySamplerState can
// replace them. glTexParameteri acts on the bound texture, so the call is refused unless this one
// is bound to the active unit.
bool GlRenderer::SetTextureFilter(const std::weak_ptr<GlTexture>& texture, int minIndex, int magIndex)
{
    auto t = texture.lock();
    Unit& u = units[activeUnit];
    if (!t || u.bound != t->GetName() || minIndex < 0 || minIndex > 2 || magIndex < 0 || magIndex > 2) {
        return false;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterTable[minIndex]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterTable[magIndex]));
    u.appliedMin = minIndex;
    u.appliedMag = magIndex;
    int a, b, c, d;
    // RememberSampler takes all four values, so the addressing pair is read back and passed on
    // unchanged.
    t->GetSampler(a, b, c, d);
    t->RememberSampler(minIndex, magIndex, c, d);
    return true;
}

bool GlRenderer::SetTextureAddress(const std::weak_ptr<GlTexture>& texture, int uIndex, int vIndex)
{
    auto t = texture.lock();
    Unit& u = units[activeUnit];
    if (!t || u.bound != t->GetName() || uIndex < 0 || uIndex > 1 || vIndex < 0 || vIndex > 1) {
        return false;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressTable[uIndex]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressTable[vIndex]));
    u.appliedU = uIndex;
    u.appliedV = vIndex;
    int a, b, c, d;
    t->GetSampler(a, b, c, d);
    t->RememberSampler(a, b, uIndex, vIndex);
    return true;
}

void GlRenderer::LockCurrentRenderer()
{
    if (Renderer* r = CurrentRenderer()) r->Lock();
}

void GlRenderer::UnlockCurrentRenderer()
{
    if (Renderer* r = CurrentRenderer()) r->Unlock();
}

// ----------------------------------------------------- texture housekeeping

void GlRenderer::QueueTextureUpload(const std::weak_ptr<GlTexture>& texture)
{
    Lock();
    uploadQueue.push_back(texture);
    Unlock();
}

void GlRenderer::ReleaseTextureName(GlTexture* texture)
{
    if (texture == nullptr) return;
    Lock();
    unsigned name = texture->GetName();
    if (name != 0) {
        // glDeleteTextures needs a current context; without one the name is queued. The texture
        // gives up its name in both cases.
        if (HasCurrentContext()) {
            glDeleteTextures(1, &name);
            ForgetBoundName(name);
        } else {
            deferredDeletes.push_back(name);
        }
    }
    texture->SetName(0);
    Unlock();
}

// A deleted name is no longer bound anywhere, and the driver may hand it out
// again: no unit may keep it, or the next frame would bind it back as an
// empty texture object.
void GlRenderer::ForgetBoundName(unsigned name)
{
    for (Unit& u : units) {
        if (u.bound == name) {
            u.bound = 0;
            u.texture.reset();
        }
    }
}

void GlRenderer::CancelTextureUpload(GlTexture* texture)
{
    Lock();
    for (auto it = uploadQueue.begin(); it != uploadQueue.end(); ++it) {
        auto t = it->lock();
        // A texture being destroyed can no longer be locked, so an expired entry is taken for it
        // when its own self reference has expired too. The loop stops at the first match, as erase
        // invalidates the iterator.
        if (t.get() == texture || (!t && texture->GetSelf().expired())) {
            uploadQueue.erase(it);
            break;
        }
    }
    Unlock();
}

GlImage* GlRenderer::CurrentTargetImage()
{
    // The local owner ends with the call, so the pointer lasts only as long as someone else holds
    // the image.
    auto image = target.lock();
    return image.get();
}

bool GlRenderer::SetRenderTarget(Image* image)
{
    // Refused within a frame. Null, or an image that is no GlImage, selects the viewport.
    if (inFrame) return false;
    if (auto current = target.lock()) {
        if (current->GetGlTexture() != nullptr) current->GetGlTexture()->SetActiveTarget(false);
    }
    auto* gl = dynamic_cast<GlImage*>(image);
    target = gl != nullptr ? gl->GetSelf() : std::weak_ptr<GlImage>();
    auto live = target.lock();
    if (live) {
        const float w = static_cast<float>(live->GetWidthInt());
        const float h = static_cast<float>(live->GetHeightInt());
        // A height of zero skips the perspective preset, whose aspect divides by it; 512 x 256
        // gives an aspect of 2.
        if (h > 0) BuildPerspectivePreset(45.0f, w / h);
        BuildOrthoPreset(w, h);
        if (live->GetGlTexture() != nullptr) live->GetGlTexture()->SetActiveTarget(true);
        static const Matrix4 identity;
        extraMatrix = &identity;
    } else {
        if (viewportH > 0) {
            BuildPerspectivePreset(45.0f, static_cast<float>(viewportW) / static_cast<float>(viewportH));
        }
        BuildOrthoPreset(static_cast<float>(viewportW), static_cast<float>(viewportH));
        extraMatrix = &rotationMatrix;
    }
    RebuildModelView();
    // Sends the current projection again and forgets the preset in use, so
    // that the next draw selects the rebuilt one.
    const Matrix4 current = projectionMatrix;
    SetProjection(&current);
    return true;
}

// --------------------------------------------------------------- objects

std::shared_ptr<Image> GlRenderer::CreateImage()
{
    auto image = std::make_shared<GlImage>(this);
    // The object cannot get a shared reference to itself in its constructor, so it is handed over
    // here; SetRenderTarget reads it through GetSelf.
    image->SetSelf(image);
    return image;
}

std::shared_ptr<Combiner> GlRenderer::CreateCombiner() { return std::make_shared<GlCombiner>(this); }

std::shared_ptr<ImageTexture> GlRenderer::CreateTexture()
{
    auto texture = std::make_shared<GlTexture>(this);
    texture->SetSelf(texture);
    return texture;
}

}  // namespace Lark
