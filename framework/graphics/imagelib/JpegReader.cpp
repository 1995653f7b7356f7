// JPEG reader through libjpeg: a source manager over a byte stream with a
// 4096-byte buffer and an error exit that returns to the reader.

#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>
#include <jerror.h>

#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace ImageLib {
namespace {

constexpr size_t kBufferSize = 4096;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

struct SourceManager {
    jpeg_source_mgr pub;
    ByteSource* src;
    JOCTET buffer[kBufferSize];
    bool startOfFile;
    bool atEnd;
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo)
{
    auto* sm = reinterpret_cast<SourceManager*>(cinfo->src);
    sm->startOfFile = true;
    sm->atEnd = false;
}

// Supplies a fake end-of-image marker once the data runs out, so that a
// truncated file ends the decode instead of waiting for more bytes.
void SupplyEoi(SourceManager* sm)
{
    sm->pub.next_input_byte = kFakeEoi;
    sm->pub.bytes_in_buffer = 2;
    sm->atEnd = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* sm = reinterpret_cast<SourceManager*>(cinfo->src);
    const size_t n = sm->atEnd ? 0 : sm->src->Read(sm->buffer, kBufferSize);
    if (n == 0) {
        if (sm->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        SupplyEoi(sm);
    } else {
        sm->pub.next_input_byte = sm->buffer;
        sm->pub.bytes_in_buffer = n;
    }
    sm->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* sm = reinterpret_cast<SourceManager*>(cinfo->src);
    if (count <= 0)
        return;
    size_t left = static_cast<size_t>(count);
    while (left > sm->pub.bytes_in_buffer) {
        left -= sm->pub.bytes_in_buffer;
        sm->pub.bytes_in_buffer = 0;
        // Past the end of the data there is nothing to skip: stop at the fake
        // marker instead of refilling it over and over.
        if (sm->atEnd) {
            SupplyEoi(sm);
            return;
        }
        FillInputBuffer(cinfo);
        if (sm->atEnd)
            return;
    }
    sm->pub.next_input_byte += left;
    sm->pub.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

// Everything the decode touches after setjmp lives outside that frame.
struct JpegState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    SourceManager source;
    Image* image = nullptr;
    JSAMPLE* row = nullptr;
};

bool Decode(ByteSource& src, const DecodeLimits& limits, JpegState& st)
{
    if (setjmp(st.err.jump))
        return false;

    jpeg_create_decompress(&st.cinfo);
    st.cinfo.src = &st.source.pub;
    st.source.pub.init_source = InitSource;
    st.source.pub.fill_input_buffer = FillInputBuffer;
    st.source.pub.skip_input_data = SkipInputData;
    st.source.pub.resync_to_restart = jpeg_resync_to_restart;
    st.source.pub.term_source = TermSource;
    st.source.pub.bytes_in_buffer = 0;
    st.source.pub.next_input_byte = nullptr;
    st.source.src = &src;
    st.source.startOfFile = true;
    st.source.atEnd = false;

    jpeg_read_header(&st.cinfo, TRUE);
    if (!limits.Allows(st.cinfo.image_width, st.cinfo.image_height))
        return false;
    jpeg_start_decompress(&st.cinfo);

    const int width = static_cast<int>(st.cinfo.output_width);
    const int height = static_cast<int>(st.cinfo.output_height);
    const int components = st.cinfo.output_components;
    if (!limits.Allows(width, height) || (components != 1 && components != 3))
        return false;

    st.image = new Image(width, height);
    st.row = new JSAMPLE[size_t(width) * components];
    while (st.cinfo.output_scanline < st.cinfo.output_height) {
        const int y = static_cast<int>(st.cinfo.output_scanline);
        JSAMPROW rows[1] = {st.row};
        // The source never suspends, so no row read means a broken decoder
        // state: stop rather than ask again.
        if (jpeg_read_scanlines(&st.cinfo, rows, 1) != 1)
            return false;
        uint32_t* out = st.image->bits.get() + size_t(y) * width;
        const JSAMPLE* in = st.row;
        if (components == 1) {
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | (uint32_t(in[x]) * 0x010101u);
        } else {
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = 0xFF000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
        }
    }
    jpeg_finish_decompress(&st.cinfo);
    return true;
}

} // namespace

std::unique_ptr<Image> ReadJpeg(ByteSource& src, const DecodeLimits& limits)
{
    auto st = std::make_unique<JpegState>();
    st->cinfo.err = jpeg_std_error(&st->err.pub);
    st->err.pub.error_exit = ErrorExit;
    st->err.pub.output_message = OutputMessage;

    const bool ok = Decode(src, limits, *st);
    jpeg_destroy_decompress(&st->cinfo);
    delete[] st->row;

    std::unique_ptr<Image> image(st->image);
    if (!ok)
        return nullptr;
    return image;
}

} // namespace ImageLib
