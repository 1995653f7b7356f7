/*
 * Fills a grid of bytes from raw memory or an image's alpha and looks points up in it.
 * SetFromImage hands its pixels to SetFromPixels, which copies them, so the source may go
 * afterwards. HitTest scales display units to cells, so the two sizes may differ.
 */
#include "framework/widgets/ButtonWidgetHitMask.h"

#include <memory>

#include "framework/graphics/Image.h"

namespace Lark {

void HitMask::SetFromPixels(const uint8_t* source, float width, float height, int cols, int rowCount,
                            int step, int stride)
{
    // Bad arguments leave the mask empty but keep the old size and counts, so HitTest must check
    // for data too.
    data.clear();
    if (!source || cols <= 0 || rowCount <= 0 || step <= 0) return;
    displayWidth = width;
    displayHeight = height;
    columns = cols;
    rows = rowCount;
    const size_t rowBytes = stride < 0 ? size_t(cols) * size_t(step) : size_t(stride);
    data.resize(size_t(cols) * size_t(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        const uint8_t* row = source + size_t(r) * rowBytes;
        for (int c = 0; c < cols; ++c) data[size_t(r) * size_t(cols) + size_t(c)] = row[size_t(c) * size_t(step)];
    }
}

bool HitMask::SetFromImage(Image* image)
{
    data.clear();
    if (!image) return false;
    int w = 0, h = 0;
    if (!image->GetLoadedSize(w, h) || w <= 0 || h <= 0) return false;
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(w) * size_t(h)]);
    if (!image->ReadPixels(pixels.get(), w * h * 4)) return false;
    // Each pixel is 0xAARRGGBB stored little-endian: the alpha is its fourth byte.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels.get());
    SetFromPixels(bytes + 3, image->GetWidth(), image->GetHeight(), w, h, 4, -1);
    return true;
}

bool HitMask::HitTest(float x, float y, uint8_t limit) const
{
    if (displayWidth <= 0.0f || displayHeight <= 0.0f) return false;
    // With 32 columns over 64 units, x = 10 falls in column 5.
    const float fx = (x / displayWidth) * float(columns);
    const float fy = (y / displayHeight) * float(rows);
    // Truncation toward zero: points less than one cell left of or above the
    // mask fall into the first cell.
    if (!(fx > -1.0f && fx < float(columns)) || !(fy > -1.0f && fy < float(rows))) return false;
    // Converted only after the range test, whose negated form also refuses NaN.
    const int column = int(fx);
    const int row = int(fy);
    if (column < 0 || column >= columns || row < 0 || row >= rows) return false;
    if (data.empty()) return false;
    // Strictly above: at a limit of 150, a cell of 150 misses and 151 hits.
    return limit < data[size_t(row) * size_t(columns) + size_t(column)];
}

}  // namespace Lark
