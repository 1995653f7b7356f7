#pragma once
// Binds two materials together for multi-texturing.

#include "framework/graphics/Material.h"

namespace Lark {

class Combiner : public Material {
public:
    Combiner() { alphaMode = 2; }
    ~Combiner() override = default;

    int Reset() override {
        first = nullptr;
        second = nullptr;
        colourMode = 0;
        alphaMode = 2;
        return 0;
    }
    // True for the combiner itself and for anything either of its materials
    // counts as the same material.
    bool IsSameMaterial(const Material* other) const override;

    Material* GetFirst() const { return first; }
    Material* GetSecond() const { return second; }
    void SetFirst(Material* m) { first = m; }
    void SetSecond(Material* m) { second = m; }
    void SetMaterials(Material* a, Material* b) { first = a; second = b; }
    int GetColourMode() const { return colourMode; }
    void SetColourMode(int mode) { colourMode = mode; }

protected:
    Material* first = nullptr;
    Material* second = nullptr;
    int colourMode = 0;
};

}  // namespace Lark
