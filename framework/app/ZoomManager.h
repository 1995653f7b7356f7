#pragma once
// Relates three spaces: the window in pixels, the logical screen of the game
// and the view, the part of the logical world shown now (zoomed and panned).
// The view is fitted to the window's aspect (cropped, or in fill mode
// widened and clipped to the logical area), placed in the window, and
// pointer positions are converted from window pixels to view units.

#include <memory>

#include "framework/app/InputManager.h"
#include "framework/data/Maths.h"

namespace Lark {

struct ZoomRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    ZoomRect() = default;
    ZoomRect(double x_, double y_, double w_, double h_) : x(x_), y(y_), width(w_), height(h_) {}
    bool operator==(const ZoomRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The part of the world shown at full zoom, then the part shown at zoom 0.
struct ZoomTransform {
    ZoomRect zoomedRect;
    ZoomRect fullRect;

    bool operator==(const ZoomTransform& o) const {
        return zoomedRect == o.zoomedRect && fullRect == o.fullRect;
    }
};

class IZoomManager {
public:
    IZoomManager() = default;
    virtual ~IZoomManager() = default;

    // Installs the default transform and updates.
    virtual void Reset();
    virtual void Shutdown() {}
    virtual void GetLogicalSize(int& width, int& height) = 0;
    virtual ZoomTransform GetDefaultTransform() = 0;

    // Stores the logical size; the pan bounds become (0, 0, w, h).
    void SetLogicalSize(int width, int height);
    // Stores the window size and the fill mode; the next Update refits.
    void SetWindowSize(int width, int height, bool fill);
    void SetZoomTransform(const ZoomTransform& t);
    // z clamped to 0..1.
    void SetZoom(double z);
    void SetCenter(float x, float y);
    void Update();

    double GetZoom() const { return zoom; }
    void GetCenter(float& x, float& y) const {
        x = centerX;
        y = centerY;
    }

    // Records a pointer position in window pixels and its view position.
    void SetPointerPosition(float x, float y);
    void GetLastWindowPoint(float& x, float& y) const {
        x = lastWindowX;
        y = lastWindowY;
    }
    // The last recorded pointer position in view units.
    void GetLastLogicalPoint(float& x, float& y) const {
        x = lastViewX;
        y = lastViewY;
    }
    void WindowToView(float x, float y, float& outX, float& outY) const;
    // The other way: a point in view units to window pixels.
    void ViewToWindow(double x, double y, double& outX, double& outY) const;

    const LarkMatrix3& GetTransformMatrix() const { return transform; }
    const LarkMatrix3& GetInverseTransformMatrix() const { return inverseTransform; }
    // The view cut to the logical area.
    const ZoomRect& GetViewRect() const { return clippedViewRect; }
    // Where that part of the view lands in the window.
    const ZoomRect& GetScreenRect() const { return clipped ? screenRect : targetRect; }
    const ZoomRect& GetOutputRect() const { return outputRect; }

    // Read access for tests and the frame.
    const ZoomRect& GetFullRect() const { return fullRect; }
    const ZoomRect& GetZoomedRect() const { return zoomedRect; }
    const ZoomRect& GetUnclippedViewRect() const { return viewRect; }
    const ZoomRect& GetTargetRect() const { return targetRect; }
    bool IsClipped() const { return clipped; }
    bool NeedsLayout() const { return needsLayout; }
    int GetWindowWidth() const { return windowWidth; }
    int GetWindowHeight() const { return windowHeight; }
    const ZoomTransform& GetLastTransform() const { return lastTransform; }

protected:
    void SizeViewFromZoom();

    int logicalWidth = -1;
    int logicalHeight = -1;
    int windowWidth = -1;
    int windowHeight = -1;
    bool needsLayout = true;
    float boundsLeft = 0.0f;
    float boundsTop = 0.0f;
    float boundsRight = 0.0f;
    float boundsBottom = 0.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    double zoom = 1.0;
    ZoomRect fullRect{0, 0, -1, -1};
    ZoomRect zoomedRect{0, 0, -1, -1};
    ZoomRect viewRect{0, 0, -1, -1};
    ZoomRect clippedViewRect{0, 0, -1, -1};
    ZoomRect targetRect{0, 0, -1, -1};
    bool clipped = false;
    ZoomRect screenRect{0, 0, -1, -1};
    ZoomRect outputRect{0, 0, 0, 0};
    float lastWindowX = 0.0f;
    float lastWindowY = 0.0f;
    float lastViewX = 0.0f;
    float lastViewY = 0.0f;
    bool applyTransform = false;
    LarkMatrix3 transform;
    LarkMatrix3 inverseTransform;
    ZoomTransform lastTransform;
    bool fillWindow = false;
};

class WinZoomManager : public IZoomManager {
public:
    // Turns the view transform on, then resets.
    void Reset() override;
    void GetLogicalSize(int& width, int& height) override {
        width = 1024;
        height = 768;
    }
    ZoomTransform GetDefaultTransform() override {
        ZoomTransform t;
        t.zoomedRect = ZoomRect(0, 0, 1024, 768);
        t.fullRect = ZoomRect(0, 0, 1024, 768);
        return t;
    }
};

// The zoom manager's input listener; it ignores all input.
class WinZoomInputListener : public InputListenerInterface {
public:
    explicit WinZoomInputListener(IZoomManager* zoom) : zoom(zoom) {}
    IZoomManager* GetZoomManager() const { return zoom; }

private:
    IZoomManager* zoom;
};

}  // namespace Lark
