/*
 * Works out which part of the logical world is seen and where it lands in the window.
 * SetZoomTransform fits the two given rectangles to the window's aspect, SetZoom blends between
 * them and SetCenter holds the centre within the pan bounds. Update then places the view in the
 * window, cuts it to the logical area and builds the matrices. A new window size takes effect only
 * in Update, and a new centre moves the view rectangle only when SizeViewFromZoom next runs, so
 * call Update before reading results.
 */
#include "framework/app/ZoomManager.h"

#include <algorithm>

namespace Lark {

namespace {

// Fits r to the aspect a (width over height) around its centre, computing in
// single precision with a tolerance of 0.01. Growing widens or heightens r;
// shrinking narrows or flattens it.
void FitToAspect(ZoomRect& r, float a, bool grow)
{
    const float width = static_cast<float>(r.width);
    const float height = static_cast<float>(r.height);
    if (height == 0.0f) return;
    const float c = width / height;
    const float cx = static_cast<float>(r.x) + width * 0.5f;
    const float cy = static_cast<float>(r.y) + height * 0.5f;
    float w = width;
    float h = height;
    // Example with r 1024 by 768 at the origin and a = 16/9: shrinking gives height 576 and y 96,
    // growing gives width 1365.3 and x -170.7. The centre stays at (512, 384).
    if (a > c + 0.01f) {
        if (grow)
            w = height * a;
        else
            h = width / a;
    } else if (a < c - 0.01f) {
        if (grow)
            h = width / a;
        else
            w = height * a;
    } else {
        return;
    }
    r.width = w;
    r.height = h;
    r.x = cx - w * 0.5f;
    r.y = cy - h * 0.5f;
}

}  // namespace

void IZoomManager::Reset()
{
    SetZoomTransform(GetDefaultTransform());
    Update();
}

void WinZoomManager::Reset()
{
    // Must come before the base Reset, whose Update builds the matrices according to this flag.
    applyTransform = true;
    IZoomManager::Reset();
}

void IZoomManager::SetLogicalSize(int width, int height)
{
    logicalWidth = width;
    logicalHeight = height;
    // These bounds hold until SetZoomTransform replaces them with those of its full rectangle.
    boundsLeft = 0.0f;
    boundsTop = 0.0f;
    boundsRight = static_cast<float>(width);
    boundsBottom = static_cast<float>(height);
}

void IZoomManager::SetWindowSize(int width, int height, bool fill)
{
    windowWidth = width;
    windowHeight = height;
    fillWindow = fill;
    needsLayout = true;
}

void IZoomManager::SetZoomTransform(const ZoomTransform& t)
{
    // The rectangles are kept as given, so that Update can refit them to a new window size without
    // cropping an already cropped result.
    lastTransform = t;
    ZoomRect full = t.fullRect;
    ZoomRect zoomed;
    // A window without area (minimised) has no aspect: the rectangles are
    // kept as given until it has one again.
    const bool hasAspect = windowHeight != 0 && windowWidth != 0;
    const float a = hasAspect ? static_cast<float>(windowWidth) / static_cast<float>(windowHeight)
                              : 0.0f;
    if (fillWindow) {
        if (hasAspect) FitToAspect(full, a, true);
        // Both ends of the zoom range are now the same rectangle, so zooming does not change the
        // view in fill mode.
        zoomed = full;
    } else {
        zoomed = t.zoomedRect;
        if (hasAspect) {
            FitToAspect(full, a, false);
            FitToAspect(zoomed, a, false);
        }
    }
    fullRect = full;
    viewRect = full;
    zoomedRect = zoomed;
    // The bounds come from the unfitted rectangle, so parts cropped away can still be reached by
    // panning: a 576 high view of a 768 high world lets the centre run from y 288 to 480.
    boundsLeft = static_cast<float>(t.fullRect.x);
    boundsTop = static_cast<float>(t.fullRect.y);
    boundsRight = static_cast<float>(t.fullRect.x + t.fullRect.width);
    boundsBottom = static_cast<float>(t.fullRect.y + t.fullRect.height);
    // Zoom comes first because SetCenter clamps against the view size that SetZoom works out.
    SetZoom(0.0);
    SetCenter(static_cast<float>(t.fullRect.x + t.fullRect.width * 0.5),
              static_cast<float>(t.fullRect.y + t.fullRect.height * 0.5));
}

void IZoomManager::SizeViewFromZoom()
{
    // Linear blend: with full width 1024 and zoomed width 512, zoom 0.5 gives 768.
    viewRect.width = fullRect.width + zoom * (zoomedRect.width - fullRect.width);
    viewRect.height = fullRect.height + zoom * (zoomedRect.height - fullRect.height);
    viewRect.x = centerX - viewRect.width * 0.5;
    viewRect.y = centerY - viewRect.height * 0.5;
}

void IZoomManager::SetZoom(double z)
{
    zoom = std::clamp(z, 0.0, 1.0);
    SizeViewFromZoom();
    // A view that has grown may now stick out of the bounds, so the old centre is clamped again.
    SetCenter(centerX, centerY);
}

void IZoomManager::SetCenter(float x, float y)
{
    const float viewWidth = static_cast<float>(viewRect.width);
    const float viewHeight = static_cast<float>(viewRect.height);
    // The clamp is valid only when the view is smaller than the bounds, as otherwise its lower
    // limit would pass the upper one; a larger view is centred instead. Bounds 0 to 1024 with a
    // view of 512 allow 256 to 768.
    if (boundsRight - boundsLeft > viewWidth)
        x = std::clamp(x, boundsLeft + viewWidth * 0.5f, boundsRight - viewWidth * 0.5f);
    else
        x = (boundsLeft + boundsRight) * 0.5f;
    if (boundsBottom - boundsTop > viewHeight)
        y = std::clamp(y, boundsTop + viewHeight * 0.5f, boundsBottom - viewHeight * 0.5f);
    else
        y = (boundsTop + boundsBottom) * 0.5f;
    centerX = x;
    centerY = y;
}

void IZoomManager::Update()
{
    const bool layout = needsLayout;
    // Refitting also puts the zoom back to 0 and the view in the middle.
    if (layout) SetZoomTransform(lastTransform);
    SizeViewFromZoom();

    if (layout) {
        const double a = viewRect.width / viewRect.height;
        const double windowW = windowWidth;
        const double windowH = windowHeight;
        const double windowAspect = windowW / windowH;
        double w = windowW;
        double h = windowH;
        // FitToAspect leaves aspect differences of up to 0.01 alone; what remains becomes narrow
        // bars here, split evenly between the two sides.
        if (a + 0.001 < windowAspect)
            w = windowH * a;
        else if (windowAspect < a - 0.001)
            h = windowW / a;
        targetRect = ZoomRect((windowW - w) * 0.5, (windowH - h) * 0.5, w, h);
        needsLayout = false;
    }

    screenRect = targetRect;
    clippedViewRect = viewRect;
    clipped = false;
    // A view without area (no sizes given yet) has no scale: the clipping
    // below moves nothing in the window, and every rectangle stays finite.
    const double scaleX = viewRect.width > 0.0 ? targetRect.width / viewRect.width : 0.0;
    const double scaleY = viewRect.height > 0.0 ? targetRect.height / viewRect.height : 0.0;
    const double right = viewRect.x + viewRect.width;
    // Example in fill mode, 1365.3 wide view at x -170.7, logical width 1024, window width 1920:
    // the scale is 1.40625, each side loses 170.7 units or 240 pixels, and the screen rectangle
    // runs from 240 to 1680. The 0.001 absorbs rounding.
    if (right > logicalWidth + 0.001) {
        const double e = right - logicalWidth;
        clipped = true;
        clippedViewRect.width -= e;
        screenRect.width -= e * scaleX;
    }
    if (viewRect.x < -0.001) {
        const double e = -viewRect.x;
        clipped = true;
        clippedViewRect.x = 0.0;
        clippedViewRect.width -= e;
        screenRect.x += e * scaleX;
        screenRect.width -= e * scaleX;
    }
    const double bottom = viewRect.y + viewRect.height;
    if (bottom > logicalHeight + 0.001) {
        const double e = bottom - logicalHeight;
        clipped = true;
        clippedViewRect.height -= e;
        screenRect.height -= e * scaleY;
    }
    if (viewRect.y < -0.001) {
        const double e = -viewRect.y;
        clipped = true;
        clippedViewRect.y = 0.0;
        clippedViewRect.height -= e;
        screenRect.y += e * scaleY;
        screenRect.height -= e * scaleY;
    }
    outputRect = screenRect;

    transform = LarkMatrix3();
    inverseTransform = LarkMatrix3();
    // The matrix takes logical screen points into the unclipped view: x 0 goes to the view's left
    // edge, x logicalWidth to its right edge.
    if (applyTransform) {
        const float sx = static_cast<float>(viewRect.width / logicalWidth);
        const float sy = static_cast<float>(viewRect.height / logicalHeight);
        const float tx = static_cast<float>(viewRect.x);
        const float ty = static_cast<float>(viewRect.y);
        // Scale, then translate (row vectors: the translation is the last row).
        transform.m[0][0] = sx;
        transform.m[1][1] = sy;
        transform.m[2][0] = tx;
        transform.m[2][1] = ty;
        transform.scaleX = sx;
        transform.scaleY = sy;
        // Solving v = p * s + t for p gives v / s - t / s, hence the negative last row. A zero
        // scale cannot be inverted.
        if (sx != 0.0f && sy != 0.0f) {
            inverseTransform.m[0][0] = 1.0f / sx;
            inverseTransform.m[1][1] = 1.0f / sy;
            inverseTransform.m[2][0] = -tx / sx;
            inverseTransform.m[2][1] = -ty / sy;
            inverseTransform.scaleX = 1.0f / sx;
            inverseTransform.scaleY = 1.0f / sy;
        }
    }
}

void IZoomManager::WindowToView(float x, float y, float& outX, float& outY) const
{
    // The point becomes a fraction of the target rectangle, then of the view. With a target 1080
    // high at 0 and a view 576 high at 96, window y 540 gives 384.
    outX = static_cast<float>((x - targetRect.x) / targetRect.width * viewRect.width + viewRect.x);
    outY = static_cast<float>((y - targetRect.y) / targetRect.height * viewRect.height + viewRect.y);
}

void IZoomManager::ViewToWindow(double x, double y, double& outX, double& outY) const
{
    outX = (x - viewRect.x) / viewRect.width * targetRect.width + targetRect.x;
    outY = (y - viewRect.y) / viewRect.height * targetRect.height + targetRect.y;
}

void IZoomManager::SetPointerPosition(float x, float y)
{
    lastWindowX = x;
    lastWindowY = y;
    // Converted with the view of this moment; a later zoom or pan does not update the stored
    // point.
    WindowToView(x, y, lastViewX, lastViewY);
}

}  // namespace Lark
