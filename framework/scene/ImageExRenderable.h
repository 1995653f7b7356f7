#pragma once
// The image content of a clip: one cell of an image, optionally animated
// through the cells of the image resource, optionally panning its texture,
// tinted by its own colour and the clip's, with a hit test against the
// image's hit mask. The image belongs to its resource record; the content
// keeps a weak link and the id, and fetches the image again whenever the
// link has expired.

#include <functional>
#include <memory>
#include <string>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"
#include "framework/scene/ClipContent.h"

namespace Lark {

class Image;

// Whether image contents filter linearly whatever they ask for; read by
// later SetFiltering calls only.
void SetSceneForceFiltering(bool force);

class TImageExRenderable : public TUpdatable {
public:
    explicit TImageExRenderable(const std::shared_ptr<Image>& image);
    explicit TImageExRenderable(const std::string& imageId);
    // The id's image looked up by the caller.
    TImageExRenderable(const std::string& imageId, const std::shared_ptr<Image>& image);

    std::shared_ptr<TClipContent> Clone() const override;
    void Draw(Graphics* g, const LarkMatrix3& world) override;
    void SetParentColor(const Color& colour) override;
    void Update(float dt) override;

    // Takes the image and resets every field but the id, the end callback
    // and the last transform; the cell grid comes from the image resource.
    void SetImage(const std::weak_ptr<Image>& image);
    // Takes the image of the id and its cell grid; the animation, the flags
    // and the colours stay.
    void SetImageId(const std::string& id);
    const std::string& GetImageId() const { return imageId; }
    Image* GetImage();
    std::shared_ptr<Image> GetImageShared();
    // The cell size, truncated; 0 without an image.
    int GetImageWidth();
    int GetImageHeight();

    void SetColor(const Color& colour);
    const Color& GetColor() const { return ownColor; }
    const Color& GetParentColor() const { return inheritedColor; }
    const Color& GetEffectiveColor() const { return effectiveColor; }

    // Starts the animation from the cell (a single-cell image stays still).
    void SetStartCell(int startCell);
    void RestartAnimation();
    void Pause() { paused = true; }
    void Resume() { paused = false; }
    bool IsPaused() const { return paused; }
    bool IsAnimating() const { return animating; }
    void SetDrawMode(int mode) { drawMode = mode; }
    void SetAlphaBlend(bool on) { alphaBlend = on; }
    // Linear when asked for or when the scene forces filtering.
    void SetFiltering(bool linear);
    void SetVisible(bool value) { visible = value; }
    bool IsVisible() const { return visible; }
    void SetReversed(bool value) { reversed = value; }
    void SetTint(bool value) { tint = value; }
    // Texture panning in pixels per second.
    void SetPanSpeed(float u, float v)
    {
        uSpeed = u;
        vSpeed = v;
    }
    // The part of the cell drawn: an origin added to the cell's place and a size.
    void SetSourceRect(float x, float y, float w, float h);
    // Called at every draw while the animation is past its end and not paused.
    void SetEndCallback(std::function<void()> callback) { endCallback = std::move(callback); }
    const std::function<void()>& GetEndCallback() const { return endCallback; }

    // A point relative to the image centre; false without an image.
    bool HitTest(float x, float y);

    int GetCell() const { return cell; }
    int GetStartCell() const { return startCell; }
    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    int GetCellCount() const { return cellCount; }
    float GetCellWidth() const { return cellWidth; }
    float GetCellHeight() const { return cellHeight; }
    float GetTime() const { return time; }
    void SetTime(float seconds) { time = seconds; }
    float GetUOffset() const { return uOffset; }
    float GetVOffset() const { return vOffset; }
    // Draws in a row at an unchanged place, up to 10; at 10 the image snaps
    // to whole pixels.
    int GetSteadyDraws() const { return steadyDraws; }

private:
    void ResetFields();
    // Rows, columns, cell size, cell count and the source rectangle from the
    // image; one cell of size 1 without one.
    void TakeGrid(Image* image);
    void UpdateEffectiveColor() { effectiveColor = MultiplyColors(inheritedColor, ownColor); }

    short cell = 0;
    bool tint = false;
    bool animating = false;
    bool visible = true;
    bool reversed = false;
    std::weak_ptr<Image> image;
    float sourceX = 0.0f;
    float sourceY = 0.0f;
    float sourceWidth = 1.0f;
    float sourceHeight = 1.0f;
    float time = 0.0f;
    short columns = 1;
    short rows = 1;
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    short startCell = 0;
    short cellCount = 1;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uSpeed = 0.0f;
    float vSpeed = 0.0f;
    bool paused = false;
    bool linearFilter = true;
    bool alphaBlend = true;
    LarkMatrix3 lastTransform;
    int steadyDraws = 100000;
    int drawMode = 0;
    Color ownColor{255, 255, 255, 255};
    Color inheritedColor{255, 255, 255, 255};
    Color effectiveColor{255, 255, 255, 255};
    std::function<void()> endCallback;
    std::string imageId;
};

}  // namespace Lark
