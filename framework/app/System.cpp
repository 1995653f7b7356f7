#include "framework/app/System.h"


#include "framework/app/CursorManager.h"
#include "framework/app/GameDescription.h"
#include "framework/app/IApplication.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/WinMainLoop.h"
#include "framework/app/WindowMessages.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/NullRenderer.h"
#include "framework/graphics/Renderer.h"
#include "Renderer/Renderer/DirectX/D3D9Renderer.h"
#include "Renderer/Renderer/DirectX8/D3D8Renderer.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "platform/d3d/D3D.h"
#include "platform/Backend.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "framework/resources/ResourceManager.h"
#include "framework/app/LarkAppBase.h"

namespace Lark {

namespace {

// Created by a static initialiser and never destroyed: a call of exit from
// any point of the run (a library's error handler) leaves the managers that
// the run is using alone, rather than shutting them down, and saving, under
// the run's feet while the process's static objects go.
System* g_system = new WinSystem;

// What a quit saves, when the display is lost and the program ends inside
// the call that noticed it (Platform::SetDisplayLostSave). Nothing is taken
// down and the loads are not waited for: the call may hold what a load
// waits for (the renderer's lock). The saves do not meet the loads, and the
// process then ends without its exit handlers, the loads' thread with it.
void SaveForLostDisplay() {
    if (g_system) g_system->SaveAtEnd();
}

// The automatic order of renderers, and the one chosen last.
const char* const kRendererOrder[] = {"d3d9", "d3d8", "gl", "null"};
int g_rendererIndex = 3;

std::shared_ptr<Renderer> CreateRendererAt(int index) {
    switch (index) {
        case 0: return CreateD3D9Renderer();
        case 1: return CreateD3D8RendererIfAvailable();
        case 2: return CreateGlRenderer();
        default: return std::make_shared<NullRenderer>();
    }
}

std::shared_ptr<ProfileManager> CreateProfileManagerFor(int keyPrefix) {
    auto manager = std::make_shared<ProfileManager>(keyPrefix, std::filesystem::path(GetAppDataFolder()));
    return manager;
}

void* g_d3dLibrary = nullptr;
RendererFactory g_glFactory = nullptr;

// What the profile functions need of the running program.
void InstallProfileServices() {
    ProfileServices services;
    services.profileManager = []() { return GetProfileManager(); };
    services.musicVolume = []() { return AppInstance ? AppInstance->GetMusicVolume() : 1.0f; };
    services.sfxVolume = []() { return AppInstance ? AppInstance->GetSfxVolume() : 1.0f; };
    services.customCursors = []() {
        std::shared_ptr<ICursorManager> cursors = GetCursorManager();
        return cursors ? cursors->UsesCustomCursors() : true;
    };
    services.profileActivated = [](std::shared_ptr<PlayerProfile> profile) {
        if (AppInstance) AppInstance->OnPlayerProfileActivated(std::move(profile));
    };
    SetProfileServices(std::move(services));
}

}  // namespace

System* GetSystem() { return g_system; }

System::~System() {
    if (mainLoop) Shutdown();
    application.reset();
    osServices.reset();
    inputManager.reset();
    cursorManager.reset();
    mainLoop.reset();
    musicInterface.reset();
    soundManager.reset();
    zoomManager.reset();
    renderer.reset();
    resourceManager.reset();
    profileManager.reset();
    debugConsole.reset();
    if (g_system == this) g_system = nullptr;
}

int System::Run(int count, char** vector, int keyPrefix) {
    Platform::SetDisplayLostSave(&SaveForLostDisplay);
    endedUnsaved = false;
    InitFileSystem(count > 0 ? vector[0] : nullptr);
    argc = count;
    argv = vector;
    Init();
    resourceManager = std::make_shared<ResourceManager>();
    SetCurrentDirectoryWide(GetExecutableFolder());

    application = CreateInstalledApplication();
    if (!application) {
        // The argument vector is not ours to keep beyond the run.
        argc = 0;
        argv = nullptr;
        return -1;
    }

    std::wstring folder = GetOsAppDataFolder() + L"/" + ToWideString(application->GetCompanyName()) +
                          L"/" + ToWideString(application->GetProductName());
    MakeDirectoryTree(folder);
    SetAppDataFolder(folder + L"/");

    zoomManager = application->CreateZoomManager();
    profileManager = CreateProfileManagerFor(keyPrefix);
    InstallProfileServices();
    profileManager->LoadGlobalProfile();

    if (osServices) osServices->BeginTimerPeriod();
    if (cursorManager) cursorManager->CreateBuiltinCursors();
    if (zoomManager) zoomManager->Reset();

    int result = 0;
    if (application->ParseArguments(argc, argv) && mainLoop) {
        mainLoop->Init();
        mainLoop->Run();
    }
    // A start-up that failed (a resource manifest that could not be read)
    // has asked to quit and ends with a non-zero code after the normal
    // shutdown.
    if (auto* app = dynamic_cast<LarkAppBase*>(application.get()); app && app->HasStartUpFailed())
        result = 1;

    Shutdown();
    if (result == 0 && endedUnsaved) result = kExitSaveFailed;
    DeinitFileSystem();
    argc = 0;
    argv = nullptr;
    return result;
}

void System::SaveAtEnd() {
    {
        // The application's saves and the main loop's write each file once.
        ProfileSaveBatch saves(profileManager);
        if (application) application->SaveAtEnd();
        if (mainLoop) mainLoop->SaveAtEnd();
    }
    // Called from inside a batch (the display lost while an action or the
    // exit saved, and the process ends here), the batch above only held its
    // saves: what every open batch holds is written now, as their end would
    // have written it.
    if (profileManager) profileManager->WriteHeldSaves();
}

void System::Shutdown() {
    // What a quit saves is on the disk first, before anything of the exit
    // that can meet a lost display (the window goes), wait (the loads) or be
    // cut short by a kill that follows a close request. The shutdown below
    // saves again as it goes; a file whose bytes are unchanged is not
    // written again.
    SaveAtEnd();
    {
        // The application's saves and the main loop's write each file once,
        // before the count of what stays unsaved below.
        ProfileSaveBatch saves(profileManager);
        if (application) {
            application->Shutdown();
            // Only an application starts the resource loader.
            WaitForResourceLoader();
        }
        if (mainLoop) mainLoop->Shutdown();
    }
    if (zoomManager) zoomManager->Shutdown();
    if (cursorManager) cursorManager->DestroyBuiltinCursors();
    if (osServices) osServices->EndTimerPeriod();

    // The saves are over: what the profiles hold that no save could write
    // is lost with them.
    endedUnsaved = profileManager && profileManager->HasUnsavedChanges();
    mainLoop.reset();
    application.reset();
    resourceManager.reset();
    osServices.reset();
    inputManager.reset();
    cursorManager.reset();
    profileManager.reset();
    musicInterface.reset();
    soundManager.reset();
    // The sound output they opened is closed, its opening thread waited for.
    Platform::Audio::CloseDevice();
    zoomManager.reset();
    if (renderer) renderer->Shutdown();
    renderer.reset();
    debugConsole.reset();
}

void WinSystem::Init() {
    osServices = std::make_shared<WinServices>();
    inputManager = CreateWin32InputManager();
    if (inputManager && !inputManager->HasMousePointer() && inputManager->HasTouch())
        inputManager->SetTouchMode(3);
    cursorManager = std::make_shared<WinCursorManager>();
    mainLoop = std::make_shared<WinMainLoop>();
    musicInterface = std::make_shared<AudiereMusicInterface>();
    soundManager = std::make_shared<DSoundManager>();
    renderer = ChooseRenderer(argc, argv);
}

int RunSystem(int argc, char** argv, int keyPrefix) {
    return g_system ? g_system->Run(argc, argv, keyPrefix) : -1;
}

#define LARK_ACCESSOR(Type, Name, member) \
    std::shared_ptr<Type> Name() { return g_system ? g_system->member : nullptr; }

LARK_ACCESSOR(IApplication, GetApplication, application)
LARK_ACCESSOR(OSServices, GetOSServices, osServices)
LARK_ACCESSOR(InputManager, GetInputManager, inputManager)
LARK_ACCESSOR(ICursorManager, GetCursorManager, cursorManager)
LARK_ACCESSOR(IMainLoop, GetMainLoop, mainLoop)
LARK_ACCESSOR(MusicInterface, GetMusicInterface, musicInterface)
LARK_ACCESSOR(SoundManager, GetSoundManager, soundManager)
LARK_ACCESSOR(IZoomManager, GetZoomManager, zoomManager)
LARK_ACCESSOR(Renderer, GetRenderer, renderer)
LARK_ACCESSOR(ResourceManager, GetResourceManager, resourceManager)
LARK_ACCESSOR(ProfileManager, GetProfileManager, profileManager)
LARK_ACCESSOR(DebugConsole, GetDebugConsole, debugConsole)

#undef LARK_ACCESSOR

// ------------------------------------------------------------- renderers

void* GetD3DLibraryHandle() { return g_d3dLibrary; }

int FreeD3DLibrary() {
    if (!g_d3dLibrary) return 0;
    Platform::D3D::FreeLibrary(static_cast<Platform::D3D::Library*>(g_d3dLibrary));
    g_d3dLibrary = nullptr;
    return 1;
}

bool LoadD3DLibrary(const std::string& fileName) {
    FreeD3DLibrary();
    g_d3dLibrary = Platform::D3D::LoadLibrary(fileName);
    return g_d3dLibrary != nullptr;
}

bool IsRendererLibraryAvailable(const std::string& kind) {
    // Our Direct3D layer draws on a GL context, which only a display gives.
    if (kind != "d3d9" && kind != "d3d8") return false;
    return Platform::D3D::IsRealFormAvailable();
}

std::shared_ptr<Renderer> CreateD3D9Renderer() {
    FreeD3DLibrary();
    if (!IsRendererLibraryAvailable("d3d9") || !LoadD3DLibrary("d3d9.dll")) return nullptr;
    return std::make_shared<D3D9Renderer>();
}

std::shared_ptr<Renderer> CreateD3D8RendererIfAvailable() {
    FreeD3DLibrary();
    if (!IsRendererLibraryAvailable("d3d8") || !LoadD3DLibrary("d3d8.dll")) return nullptr;
    return CreateD3D8Renderer();
}

void SetGlRendererFactory(RendererFactory factory) { g_glFactory = factory; }
RendererFactory GetGlRendererFactory() { return g_glFactory; }

std::shared_ptr<Renderer> CreateGlRenderer() {
    // A maker other than the OpenGL module's own (tests) decides alone.
    if (g_glFactory && g_glFactory != &CreateGlWinRenderer) return g_glFactory();
    // Without a display there is no OpenGL context to be had.
    if (Platform::IsHeadless()) return nullptr;
    return CreateGlWinRenderer();
}

// The first candidate from index on whose library loads.
static std::shared_ptr<Renderer> CreateFirstFrom(int index) {
    for (int i = index; i < 4; ++i) {
        if (std::shared_ptr<Renderer> renderer = CreateRendererAt(i)) {
            g_rendererIndex = i;
            return renderer;
        }
    }
    g_rendererIndex = 3;
    return std::make_shared<NullRenderer>();
}

std::shared_ptr<Renderer> CreateDefaultRenderer() { return CreateFirstFrom(0); }

std::string GetRendererChoiceName() { return kRendererOrder[g_rendererIndex]; }

bool InitRendererWithFallback(OsData* windowData, int width, int height) {
    System* system = GetSystem();
    if (!system) return false;
    if (!system->renderer) system->renderer = CreateDefaultRenderer();
    while (!system->renderer->Init(windowData, width, height)) {
        if (g_rendererIndex >= 3) return false;
        system->renderer->Shutdown();
        system->renderer = CreateFirstFrom(g_rendererIndex + 1);
    }
    return true;
}

std::shared_ptr<Renderer> ChooseRenderer(int argc, char** argv) {
    enum class Choice { Automatic, Dx9, Dx8, Gl, Null };
    Choice choice = Choice::Automatic;
    for (int i = 1; i < argc; ++i) {
        if (!argv || !argv[i]) continue;
        std::vector<std::string> words;
        SplitString(argv[i], words, " ", false);
        for (const std::string& word : words) {
            if (word == "-dx9") choice = Choice::Dx9;
            else if (word == "-dx8") choice = Choice::Dx8;
            else if (word == "-gl") choice = Choice::Gl;
            else if (word == "-null_renderer") choice = Choice::Null;
        }
    }
    std::shared_ptr<Renderer> renderer;
    int index = -1;
    switch (choice) {
        case Choice::Dx9: index = 0; break;
        case Choice::Dx8: index = 1; break;
        case Choice::Gl: index = 2; break;
        case Choice::Null: index = 3; break;
        case Choice::Automatic: break;
    }
    if (index >= 0) {
        renderer = CreateRendererAt(index);
        if (renderer) g_rendererIndex = index;
    }
    // A named renderer whose library does not load: the automatic choice.
    if (!renderer) renderer = CreateDefaultRenderer();
    return renderer;
}

}  // namespace Lark
