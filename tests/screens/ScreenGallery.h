#pragma once
// The screen gallery: a visitor of the screen walk that draws each screen
// with the OpenGL renderer and writes it as a PNG. The walk runs headless on
// the fake clock; each frame it records (every triangle list the program
// submitted, with the pictures' own pixels) is drawn again by the OpenGL
// renderer on a window of the display, 1024 x 768, read back and written to
// "NNN-name.png" in the gallery's folder. At the end an "index.html" shows
// them all as thumbnails with their names; tools/screen-gallery.sh adds a
// contact sheet through ImageMagick's montage.
//
// All OpenGL work runs on one thread of the gallery's own, which holds the
// context from start to end; the window is made while the platform layer
// is switched to SDL2 for a moment, before the program starts headless.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "screens/ScreenWalk.h"

namespace Lark {
class GlWinRenderer;
class Image;
}  // namespace Lark

namespace Platform {
struct Window;
}

namespace screencheck {

class ScreenGallery : public ScreenVisitor {
public:
    explicit ScreenGallery(const std::string& folder);
    ~ScreenGallery() override;

    // The window and the renderer were made.
    bool IsOpen() const { return open; }
    void Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions& options) override;
    const std::vector<std::string>& Written() const { return written; }

private:
    void Work();
    bool OpenWindow();
    void Paint(const std::string& name, const DrawnFrame& frame);
    Lark::Image* ImageOf(const Lark::HeadlessTexture* texture, float& uScale, float& vScale);
    void WriteIndex();

    std::string folder;
    bool open = false;
    std::vector<std::string> written;

    Platform::Window* window = nullptr;
    std::shared_ptr<Lark::GlWinRenderer> renderer;
    // Pictures uploaded, by texture, size and a sample of their pixels.
    using TextureKey = std::tuple<const void*, int, int, uint64_t>;
    std::map<TextureKey, std::shared_ptr<Lark::Image>> images;

    // The job handed to the thread, and its end.
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool quit = false;
    const DrawnFrame* job = nullptr;
    std::string jobName;
};

}  // namespace screencheck
