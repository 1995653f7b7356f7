// The image-file dispatcher and the loaders built on it.

#include <chrono>
#include <cstring>
#include <thread>

#include "framework/data/ByteOrder.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/FileSource.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace ImageLib {
namespace {

using Reader = std::unique_ptr<Image> (*)(ByteSource&, const DecodeLimits&);

struct ReaderEntry {
    const char* extension;
    Reader read;
};

// The fixed order in which the readers are tried.
const ReaderEntry kReaders[] = {
    {".tga", ReadTga},
    {".jpg", ReadJpeg},
    {".png", ReadPng},
    {".gif", ReadGif},
};

bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Position of the '.' that starts the extension, when it comes after the last
// path separator; npos otherwise.
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return dot;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > dot)
        return std::string::npos;
    return dot;
}

std::unique_ptr<Image> DecodeFile(const std::string& path, Reader read, bool& opened)
{
    FileSource src(path);
    opened = src.IsOpen();
    if (!opened)
        return nullptr;
    return read(src, DecodeLimits{});
}

// Tries the readers in their fixed order on base + each reader's extension;
// only the reader of extension when it is not empty. jpegOpened: a ".jpg"
// file was there (whether it decoded or not); anyOpened: any file was.
std::unique_ptr<Image> DecodeFirst(const std::string& base, const std::string& extension,
                                   bool* jpegOpened = nullptr, bool* anyOpened = nullptr)
{
    for (const ReaderEntry& entry : kReaders) {
        if (!extension.empty() && !EqualsNoCase(extension, entry.extension))
            continue;
        bool opened = false;
        auto image = DecodeFile(base + entry.extension, entry.read, opened);
        if (jpegOpened && entry.read == ReadJpeg)
            *jpegOpened = opened;
        if (anyOpened && opened)
            *anyOpened = true;
        if (image)
            return image;
    }
    return nullptr;
}

// How often a ".jpg" that exists but does not decode (still being written,
// say) is tried again, 1 ms apart.
constexpr int kJpegRetries = 5;

} // namespace

Image::Image(int w, int h) : width(w), height(h)
{
    if (w > 0 && h > 0)
        bits.reset(new uint32_t[size_t(w) * size_t(h)]);
}

Image::~Image() = default;

void ToRgbaOrder(uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) pixels[i] = SwapRedBlue(pixels[i]);
}

std::unique_ptr<Image> DecodeImageMemory(ImageFormat format, const void* data, size_t size,
                                         const DecodeLimits& limits)
{
    MemorySource src(data, size);
    switch (format) {
    case ImageFormat::Tga: return ReadTga(src, limits);
    case ImageFormat::Gif: return ReadGif(src, limits);
    case ImageFormat::Png: return ReadPng(src, limits);
    case ImageFormat::Jpeg: return ReadJpeg(src, limits);
    }
    return nullptr;
}

std::unique_ptr<Image> LoadImageFile(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    return DecodeFirst(base, extension);
}

namespace {

// LoadImagePixels; found: some file of the path was there (whether it
// decoded or not).
bool LoadPixels(const std::string& path, std::unique_ptr<uint32_t[]>& pixels, int& width, int& height,
                bool rgbaOrder, bool& found)
{
    found = true;
    const size_t lastDot = path.rfind('.');
    if (lastDot != std::string::npos) {
        const std::string extension = path.substr(lastDot);
        if (extension == ".bmp")
            return false;
        if (extension == ".dds") {
            // Read by the textures themselves.
            pixels.reset();
            width = 0;
            height = 0;
            return true;
        }
    }

    const size_t dot = ExtensionDot(path);
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);

    // Every reader is tried on the base, also when the file name holds more
    // dots ("logo.v2.png" tries "logo.v2.tga" first).
    bool jpegThere = false;
    found = false;
    std::unique_ptr<Image> image = DecodeFirst(base, std::string(), &jpegThere, &found);
    for (int retry = 0; !image && jpegThere && retry < kJpegRetries; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        image = DecodeFirst(base, std::string(), &jpegThere);
    }
    if (!image || !image->bits)
        return false;

    if (rgbaOrder)
        ToRgbaOrder(image->bits.get(), size_t(image->width) * image->height);
    width = image->width;
    height = image->height;
    pixels = image->TakeBits();
    return true;
}

} // namespace

bool LoadImagePixels(const std::string& path, std::unique_ptr<uint32_t[]>& pixels, int& width,
                     int& height, bool rgbaOrder)
{
    bool found = false;
    return LoadPixels(path, pixels, width, height, rgbaOrder, found);
}

std::unique_ptr<uint32_t[]> LoadImageWithAlpha(const std::string& path, const std::string& alphaPath,
                                               int& width, int& height, bool rgbaOrder)
{
    std::unique_ptr<uint32_t[]> colour;
    int cw = 0, ch = 0;
    const bool haveColour = LoadImagePixels(path, colour, cw, ch, rgbaOrder);

    // Most pictures have no alpha picture: one found missing is not looked
    // for again (under each reader's extension) until the search path grows.
    std::unique_ptr<uint32_t[]> alpha;
    int aw = 0, ah = 0;
    bool haveAlpha = false;
    if (!alphaPath.empty() && !Lark::FsKnownMissing(alphaPath)) {
        bool found = false;
        haveAlpha = LoadPixels(alphaPath, alpha, aw, ah, rgbaOrder, found) && alpha;
        if (!found)
            Lark::FsRememberMissing(alphaPath);
    }

    // The first byte of a pixel is its lowest in memory: blue, or red in the
    // R, G, B, A order; either way the low byte of the word.
    if (haveColour) {
        if (haveAlpha && colour && aw == cw && ah == ch) {
            const size_t count = size_t(cw) * ch;
            for (size_t i = 0; i < count; ++i)
                colour[i] = (colour[i] & 0x00FFFFFFu) | ((alpha[i] & 0xFFu) << 24);
        }
        width = cw;
        height = ch;
        return colour;
    }
    if (haveAlpha) {
        const size_t count = size_t(aw) * ah;
        for (size_t i = 0; i < count; ++i)
            alpha[i] = (alpha[i] & 0x00FFFFFFu) | ((alpha[i] & 0xFFu) << 24);
        width = aw;
        height = ah;
        return alpha;
    }
    return nullptr;
}

bool LoadHitMaskFile(const std::string& path, HitMask& mask)
{
    FileSource src(path);
    if (!src.IsOpen()) {
        mask = HitMask{};
        return false;
    }
    return ReadHitMaskBmp(src, mask);
}

} // namespace ImageLib
