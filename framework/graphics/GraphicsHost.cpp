/*
 * Keeps one process-wide host pointer that supplies the renderer and screen size, with fixed
 * answers when none is installed. A scoped host puts back the pointer it replaced, so nested ones
 * must end in reverse order.
 */
#include "framework/graphics/GraphicsHost.h"

namespace Lark {

namespace {
GraphicsHost* g_host = nullptr;
}

void SetGraphicsHost(GraphicsHost* host) { g_host = host; }
GraphicsHost* GetGraphicsHost() { return g_host; }

Renderer* CurrentRenderer() { return g_host ? g_host->GetRendererPtr() : nullptr; }
int CurrentScreenWidth() { return g_host ? g_host->GetScreenWidth() : 1024; }
int CurrentScreenHeight() { return g_host ? g_host->GetScreenHeight() : 768; }

ScopedGraphicsHost::ScopedGraphicsHost(Renderer* r, int w, int h)
    : renderer(r), width(w), height(h), previous(GetGraphicsHost())
{
    SetGraphicsHost(this);
}

ScopedGraphicsHost::~ScopedGraphicsHost() { SetGraphicsHost(previous); }

}  // namespace Lark
