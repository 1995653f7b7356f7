#pragma once
// What a clip shows or runs: one object behind TClipContent. The clip hands
// it the draw with its world transform, the per-frame update, the colour it
// inherits and every change of its world transform. The plain contents live
// here too: a filled rectangle and a frame with border and corner pictures.

#include <memory>
#include <string>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"

namespace Lark {

class Graphics;
class Image;

class TClipContent {
public:
    virtual ~TClipContent() = default;
    // A fresh heap copy; empty for kinds that are not copied.
    virtual std::shared_ptr<TClipContent> Clone() const = 0;
    virtual void Draw(Graphics* /*g*/, const LarkMatrix3& /*world*/) {}
    virtual void SetParentColor(const Color& /*colour*/) {}
    // dt in seconds.
    virtual void Update(float /*dt*/) {}
    virtual void SetWorldTransform(const LarkMatrix3& /*world*/) {}
};

// Intermediate bases; they add nothing. A clip's GetRenderable looks for
// TRenderable.
class TTimeUpdatable : public TClipContent {};
class TRenderable : public TTimeUpdatable {};
class TUpdatable : public TRenderable {};

// A filled rectangle centred on the clip origin.
class TRectRenderable : public TRenderable {
public:
    TRectRenderable(float width, float height);

    std::shared_ptr<TClipContent> Clone() const override;
    void Draw(Graphics* g, const LarkMatrix3& world) override;
    void SetParentColor(const Color& colour) override { inherited = colour; }

    void SetColor(const Color& colour) { own = colour; }
    const Color& GetColor() const { return own; }
    const Color& GetParentColor() const { return inherited; }
    void SetVisible(bool value) { visible = value; }
    bool IsVisible() const { return visible; }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    void SetSize(float w, float h)
    {
        width = w;
        height = h;
    }

protected:
    // The own colour times the inherited one.
    Color EffectiveColor() const { return MultiplyColors(own, inherited); }

    Color own{0xAA000000u};
    Color inherited{255, 255, 255, 255};
    bool visible = true;
    float width;
    float height;
};

// A rectangle with a border strip along its four edges and a picture in each
// corner. The border and corners take only the inherited colour. A border or
// corner picture that does not exist is left out.
class TFrameRenderable : public TRectRenderable {
public:
    TFrameRenderable(float width, float height, const std::string& borderImageId,
                     const std::string& cornerImageId);

    std::shared_ptr<TClipContent> Clone() const override;
    void Draw(Graphics* g, const LarkMatrix3& world) override;

    Image* GetBorderImage() const { return border; }
    Image* GetCornerImage() const { return corner; }

private:
    Image* border = nullptr;
    Image* corner = nullptr;
};

}  // namespace Lark
