#pragma once
// Everything that can be bound as a texture is a Material.

#include <string>

#include "framework/data/Maths.h"

namespace Lark {

class Material {
public:
    Material() = default;
    virtual ~Material() = default;

    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Returns the material to its empty values.
    virtual int Reset() = 0;
    // Prepares the current renderer to draw with this material on the stage.
    virtual bool ApplyToStage(int stage) = 0;
    // True when the argument is this very object (never for null).
    virtual bool IsSameMaterial(const Material* other) const { return other != nullptr && other == this; }
    virtual float GetWidth() const { return static_cast<float>(width); }
    virtual float GetHeight() const { return static_cast<float>(height); }
    virtual int GetWidthInt() const { return width; }
    virtual int GetHeightInt() const { return height; }
    virtual Quad* GetTexCoords() { return &texCoords; }

    const Quad* GetTexCoords() const { return &texCoords; }
    int GetAlphaMode() const { return alphaMode; }
    void SetAlphaMode(int mode) { alphaMode = mode; }
    const std::string& GetFileName() const { return fileName; }
    const std::string& GetAlphaFileName() const { return alphaFileName; }
    int GetPixelWidth() const { return width; }
    int GetPixelHeight() const { return height; }

protected:
    int alphaMode = 0;
    int width = 1;
    int height = 1;
    std::string fileName;
    std::string alphaFileName;
    Quad texCoords;
    unsigned char pow2OwnTexture = 0;
    short stageCount = 0;
};

}  // namespace Lark
