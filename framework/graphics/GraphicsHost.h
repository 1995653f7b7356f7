#pragma once
// Where the drawing code finds the current renderer and the logical screen
// size. The running application supplies them; tests may install their own.

#include <memory>

namespace Lark {

class Renderer;

class GraphicsHost {
public:
    virtual ~GraphicsHost() = default;
    // The renderer drawing goes to, or null.
    virtual Renderer* GetRendererPtr() = 0;
    // The application's logical screen size.
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
};

// Installs a host (null removes it). The host is not owned.
void SetGraphicsHost(GraphicsHost* host);
GraphicsHost* GetGraphicsHost();

// The current renderer: the installed host's, else null.
Renderer* CurrentRenderer();
// The logical screen size: the installed host's, else 1024 x 768.
int CurrentScreenWidth();
int CurrentScreenHeight();

// A host for tests and tools: a fixed renderer and screen size, installed for
// the lifetime of the object (the previous host comes back afterwards).
class ScopedGraphicsHost : public GraphicsHost {
public:
    explicit ScopedGraphicsHost(Renderer* renderer, int width = 1024, int height = 768);
    ~ScopedGraphicsHost() override;
    ScopedGraphicsHost(const ScopedGraphicsHost&) = delete;
    ScopedGraphicsHost& operator=(const ScopedGraphicsHost&) = delete;

    Renderer* GetRendererPtr() override { return renderer; }
    int GetScreenWidth() override { return width; }
    int GetScreenHeight() override { return height; }
    void SetRenderer(Renderer* r) { renderer = r; }

private:
    Renderer* renderer;
    int width;
    int height;
    GraphicsHost* previous;
};

}  // namespace Lark
