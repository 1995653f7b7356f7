#pragma once
// A per-pixel hit mask: one byte per cell (usually an image's alpha), tested
// against a threshold. Buttons use it to be hit only where they are drawn; the
// game tests characters and objects against it.

#include <cstdint>
#include <vector>

namespace Lark {

class Image;

class HitMask {
public:
    // The threshold that buttons give their masks.
    static constexpr uint8_t kDefaultButtonThreshold = 150;

    HitMask() = default;

    // Takes columns x rows bytes, one every step bytes from each row start;
    // rows are stride bytes apart (columns x step when stride is negative).
    // The mask covers displayWidth x displayHeight units. Null data leaves
    // the mask empty.
    void SetFromPixels(const uint8_t* data, float displayWidth, float displayHeight, int columns,
                       int rows, int step, int stride);
    // The alpha of the image's pixels over the image's size; false (and an
    // empty mask) without an image or pixels.
    bool SetFromImage(Image* image);
    void SetThreshold(uint8_t value) { threshold = value; }
    uint8_t GetThreshold() const { return threshold; }
    void Clear() { data.clear(); }
    bool IsEmpty() const { return data.empty(); }

    // True when the cell under (x, y) is above the threshold.
    bool HitTest(float x, float y) const { return HitTest(x, y, threshold); }
    bool HitTest(float x, float y, uint8_t threshold) const;

    int GetColumns() const { return columns; }
    // The size the mask covers, in the units HitTest takes.
    float GetDisplayWidth() const { return displayWidth; }
    float GetDisplayHeight() const { return displayHeight; }
    int GetRows() const { return rows; }

private:
    std::vector<uint8_t> data;
    float displayHeight = 0.0f;
    float displayWidth = 0.0f;
    int rows = 0;
    int columns = 0;
    uint8_t threshold = 48;
};

}  // namespace Lark
