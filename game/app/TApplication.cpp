#include "game/app/TApplication.h"

#include <algorithm>

#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "game/app/InterimScreen.h"

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

bool TApplication::Initialize() {
    description = GetCurrentGameDescription();
    if (!description) return false;
    SetProductName(description->productTitle.empty() ? description->title : description->productTitle);
    SetCompanyName("Ossimbra");
    logicalWidth = 1024;
    logicalHeight = 768;
    return true;
}

std::shared_ptr<Lark::IApplication> CreateApplication() {
    if (!GetCurrentGameDescription()) return nullptr;
    auto app = std::make_shared<TApplication>();
    if (!app->Initialize()) return nullptr;
    return app;
}

void TApplication::Init() { LarkAppBase::Init(); }

void TApplication::Shutdown() { LarkAppBase::Shutdown(); }

void TApplication::Update(float seconds) { LarkAppBase::Update(seconds); }

void TApplication::RequestQuit() { LarkAppBase::RequestQuit(); }

void TApplication::OnCloseRequest() {
    // Asking before quitting is off for this game: a close request quits.
    if (description && description->askBeforeQuitting) return;
    RequestQuit();
}

void TApplication::OnForegroundLost() { LarkAppBase::OnForegroundLost(); }

bool TApplication::MountDataPaks() { return LarkAppBase::MountDataPaks(); }

std::string TApplication::GetDataFolderName() {
    return description ? description->dataFolder : LarkAppBase::GetDataFolderName();
}

std::string TApplication::GetProductName() {
    return description ? description->title : LarkAppBase::GetProductName();
}

std::vector<std::pair<std::string, bool>> TApplication::TextTablePaths(const TGameDescription& desc,
                                                                       const std::string& language) {
    std::string folder = desc.localisedTextFolder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::vector<std::pair<std::string, bool>> paths;
    for (const TextTableEntry& table : desc.textTables) {
        bool report = (table.flags & 1) == 0;
        bool variant = !language.empty() && (table.flags & 2) != 0;
        paths.emplace_back(folder + table.name + ".xml", report);
        if (variant) paths.emplace_back(folder + table.name + "_" + language + ".xml", report);
        if (table.flags & 4) {
            paths.emplace_back(table.name + ".xml", report);
            if (variant) paths.emplace_back(table.name + "_" + language + ".xml", report);
        }
    }
    return paths;
}

void TApplication::LoadPropertyFiles() {
    if (!description) return;
    std::shared_ptr<Lark::OSServices> os = Lark::GetOSServices();
    std::string language = os ? os->GetLanguageOverride() : std::string();
    if (language.empty() && os) language = os->GetLanguage();
    for (const auto& [path, report] : TextTablePaths(*description, language))
        if (FsExists(path.c_str())) LoadProperties(path, report);
}

void TApplication::LoadResourceManifests() {
    if (!LoadResourceManifest("properties/ResourceManifest.xml")) return;
    if (!LoadResourceManifest("properties/ResourceManifest_fonts.xml")) return;
    LoadResourceManifest("properties/ResourceManifest_platform_images.xml");
}

void TApplication::ShowFirstScreen() { AddScreen(std::make_shared<InterimScreen>(this), true); }

void TApplication::ReadTitle(std::wstring& title) { title = GetText("COMMON_TITLE"); }

std::shared_ptr<Lark::Widget> TApplication::BeginLoading(bool firstLoad) {
    // The game's loading display comes with its menus; until then there is
    // nothing to show.
    firstLoadPending = firstLoad;
    return nullptr;
}

void TApplication::EndLoading() { firstLoadPending = false; }

void TApplication::ListStartupResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    groups = {"Init", "TitleScreen", "TitleScreenLocalized"};
    atlases = groups;
}

void TApplication::ListPersistentResources(std::vector<std::string>& groups,
                                           std::vector<std::string>& atlases) {
    groups = {"Init",
              "TitleScreen",
              "TitleScreenLocalized",
              "CommonGame",
              "CommonGameLocalized",
              "CommonGameBackgrounds",
              "CharacterAnimationHighQuality",
              "CharacterAnimation",
              "CharacterAnimationFullVerion"};
    atlases = groups;
}
