#pragma once
// Base of the device textures that images hold.

#include <string>

namespace Lark {

class ImageTexture {
public:
    ImageTexture() = default;
    virtual ~ImageTexture() = default;

    ImageTexture(const ImageTexture&) = delete;
    ImageTexture& operator=(const ImageTexture&) = delete;

    virtual int GetWidth() const { return width; }
    virtual int GetHeight() const { return height; }
    virtual int GetMemorySize() const { return memorySize; }
    virtual bool IsUploaded() const = 0;
    virtual bool Upload() = 0;
    // Sets the version from the stamp and stores the hint, then tries
    // LoadFromFile and, when that fails, CreateFromData with the same
    // arguments. When both fail the version becomes 0 and the result is false.
    virtual bool Load(const std::string& path, int w, int h, int hint);
    virtual bool DumpToBmp(const std::string& /*path*/) { return false; }
    virtual void SetStamp(int s) { stamp = s; }
    virtual int GetStamp() const { return stamp; }
    virtual int GetVersion() const { return version; }
    virtual int NextVersion() { return ++version; }
    virtual void SetVersion(int v) { version = v; }
    virtual int GetType() const { return type; }
    virtual bool ResizeTo(int w, int h) { return Resize(w, h); }
    virtual bool Resize(int w, int h) = 0;
    virtual bool LoadFromFile(const std::string& path, int w, int h) = 0;
    virtual bool CreateFromData(const std::string& path, int w, int h) = 0;

    int GetHint() const { return hint; }

protected:
    int stamp = 0;
    int version = 0;
    int width = 1;
    int height = 1;
    int memorySize = 0;
    int hint = 0;
    int type = 0;  // pixel-format code: 0 for 32-bit ARGB
};

}  // namespace Lark
