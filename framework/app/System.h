#pragma once
// The one process-wide object that creates, owns and releases every platform
// manager, and the free accessors through which the rest of the program
// reaches them.

#include <memory>
#include <string>
#include <vector>

namespace Lark {

class IApplication;
class OSServices;
class InputManager;
class ICursorManager;
class IMainLoop;
class MusicInterface;
class SoundManager;
class IZoomManager;
class Renderer;
class ResourceManager;
class ProfileManager;

// Holder of a debug-console window; nothing in this program creates one.
class DebugConsole {
public:
    virtual ~DebugConsole() = default;
};

// Exit code of a run that ended with values the player had not on the disk:
// the last save of some file (the quit's included) failed, so that a
// launcher can tell.
constexpr int kExitSaveFailed = 4;

class System {
public:
    System() = default;
    virtual ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // The whole life of the program after the entry: start-up, main loop,
    // shutdown. 0 after a normal run, -1 when no application could be made,
    // 1 when start-up failed, kExitSaveFailed when a run ended with a file
    // whose last save failed.
    virtual int Run(int argc, char** argv, int keyPrefix);
    // Platform start-up: creates the platform managers and the renderer.
    virtual void Init() = 0;
    // Shuts the managers down; the application and the main loop save what
    // a quit saves as they go. Notes whether a file's last save failed.
    virtual void Shutdown();
    // What a quit saves, with nothing taken down: the application's and the
    // main loop's (SaveAtEnd), written before it returns, with whatever the
    // open batches of saves hold (the display lost inside one). The start of
    // Shutdown, and the end when the display is lost.
    void SaveAtEnd();

    std::shared_ptr<IApplication> application;
    std::shared_ptr<OSServices> osServices;
    std::shared_ptr<InputManager> inputManager;
    std::shared_ptr<ICursorManager> cursorManager;
    std::shared_ptr<IMainLoop> mainLoop;
    std::shared_ptr<MusicInterface> musicInterface;
    std::shared_ptr<SoundManager> soundManager;
    std::shared_ptr<IZoomManager> zoomManager;
    std::shared_ptr<Renderer> renderer;
    std::shared_ptr<ResourceManager> resourceManager;
    std::shared_ptr<ProfileManager> profileManager;
    std::shared_ptr<DebugConsole> debugConsole;
    char** argv = nullptr;
    int argc = 0;
    // Set by Shutdown: the last save of some file had failed.
    bool endedUnsaved = false;
};

class WinSystem : public System {
public:
    void Init() override;
};

// The singleton (never null while the process runs).
System* GetSystem();

int RunSystem(int argc, char** argv, int keyPrefix);

std::shared_ptr<IApplication> GetApplication();
std::shared_ptr<OSServices> GetOSServices();
std::shared_ptr<InputManager> GetInputManager();
std::shared_ptr<ICursorManager> GetCursorManager();
std::shared_ptr<IMainLoop> GetMainLoop();
std::shared_ptr<MusicInterface> GetMusicInterface();
std::shared_ptr<SoundManager> GetSoundManager();
std::shared_ptr<IZoomManager> GetZoomManager();
std::shared_ptr<Renderer> GetRenderer();
std::shared_ptr<ResourceManager> GetResourceManager();
std::shared_ptr<ProfileManager> GetProfileManager();
std::shared_ptr<DebugConsole> GetDebugConsole();

// The Direct3D library handle (null: none loaded) and its release; 0 when
// nothing was loaded.
void* GetD3DLibraryHandle();
int FreeD3DLibrary();
// Opens a Direct3D library ("d3d9.dll", "d3d8.dll") in place of the one held;
// false when the name is none of them.
bool LoadD3DLibrary(const std::string& fileName);

// Renderer factories; empty when the device library does not load.
std::shared_ptr<Renderer> CreateD3D9Renderer();
std::shared_ptr<Renderer> CreateD3D8RendererIfAvailable();
std::shared_ptr<Renderer> CreateDefaultRenderer();

// The renderer the command line asks for: the last whole word of the
// arguments after the program path that names one ("-dx9", "-dx8", "-gl",
// "-null_renderer"), else the automatic choice. A named renderer whose
// library does not load falls back to the automatic choice.
std::shared_ptr<Renderer> ChooseRenderer(int argc, char** argv);

// Initialises the System's renderer for the window; when that fails, the
// next renderer of the automatic order takes its place (the null renderer
// always succeeds). False only when even that failed.
struct OsData;
bool InitRendererWithFallback(OsData* windowData, int width, int height);
// "d3d9", "d3d8", "gl" or "null": the kind of the renderer chosen last.
std::string GetRendererChoiceName();

// Makes the OpenGL renderer: the installed maker when there is one (tests,
// or the OpenGL module itself), else the OpenGL renderer of the main window;
// without a display OpenGL counts as not available.
using RendererFactory = std::shared_ptr<Renderer> (*)();
void SetGlRendererFactory(RendererFactory factory);
RendererFactory GetGlRendererFactory();
std::shared_ptr<Renderer> CreateGlRenderer();

// Whether the device library of a renderer kind loads ("d3d9", "d3d8"):
// where the platform backend can give a GL context for our Direct3D layer.
bool IsRendererLibraryAvailable(const std::string& kind);

}  // namespace Lark

using Lark::GetApplication;
using Lark::GetCursorManager;
using Lark::GetDebugConsole;
using Lark::GetInputManager;
using Lark::GetMainLoop;
using Lark::GetMusicInterface;
using Lark::GetOSServices;
using Lark::GetProfileManager;
using Lark::GetRenderer;
using Lark::GetResourceManager;
using Lark::GetSoundManager;
using Lark::GetZoomManager;
