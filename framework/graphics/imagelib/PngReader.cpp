// PNG reader through libpng: palette, low-depth grey and transparency are
// expanded to full channels, an opaque alpha byte is added after colour-only
// pixels, grey becomes RGB and the order is switched to B, G, R, A, so every
// row comes out as 32-bit 0xAARRGGBB pixels.

#include <png.h>

#include <csetjmp>

#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace ImageLib {
namespace {

void ReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    auto* src = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (src->Read(data, length) != length)
        png_error(png, "Read Error");
}

void ErrorCallback(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp) {}

// Everything that must survive a long jump out of libpng lives here, outside
// the frame that calls setjmp.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Image* image = nullptr;
};

bool Decode(ByteSource& src, const DecodeLimits& limits, PngState& st)
{
    if (setjmp(png_jmpbuf(st.png)))
        return false;

    png_set_read_fn(st.png, &src, ReadCallback);
    png_set_user_limits(st.png, static_cast<png_uint_32>(limits.maxSide),
                        static_cast<png_uint_32>(limits.maxSide));
    png_read_info(st.png, st.info);

    const png_uint_32 width = png_get_image_width(st.png, st.info);
    const png_uint_32 height = png_get_image_height(st.png, st.info);
    if (!limits.Allows(width, height))
        return false;

    const int colourType = png_get_color_type(st.png, st.info);
    const int depth = png_get_bit_depth(st.png, st.info);

    png_set_expand(st.png);
    // Sixteen-bit channels are cut to eight, so that a row always fits the
    // 32-bit pixels it is read into.
    if (depth == 16)
        png_set_strip_16(st.png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(st.png, 0xFF, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(st.png);
    png_set_bgr(st.png);
    const int passes = png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);

    if (png_get_rowbytes(st.png, st.info) != size_t(width) * 4)
        return false;

    st.image = new Image(static_cast<int>(width), static_cast<int>(height));
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<png_bytep>(st.image->bits.get() + size_t(y) * width);
            png_read_row(st.png, row, nullptr);
        }
    }
    png_read_end(st.png, nullptr);
    return true;
}

} // namespace

std::unique_ptr<Image> ReadPng(ByteSource& src, const DecodeLimits& limits)
{
    PngState st;
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (!st.png)
        return nullptr;
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        return nullptr;
    }

    const bool ok = Decode(src, limits, st);
    png_destroy_read_struct(&st.png, &st.info, nullptr);

    std::unique_ptr<Image> image(st.image);
    if (!ok)
        return nullptr;
    return image;
}

} // namespace ImageLib
