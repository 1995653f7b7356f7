#pragma once
// The game's application on the framework's application base. This form
// starts the program and shows an interim first screen; the game's menus,
// managers and loading display come later.

#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/LarkAppBase.h"

class TApplication : public Lark::LarkAppBase {
public:
    TApplication();
    ~TApplication() override;

    // Names, logical size and company from the current game description;
    // false when there is none.
    bool Initialize();

    // Framework overrides.
    void Init() override;
    void Shutdown() override;
    void Update(float seconds) override;
    void RequestQuit() override;
    void OnCloseRequest() override;
    void OnForegroundLost() override;
    bool MountDataPaks() override;
    void LoadPropertyFiles() override;
    void LoadResourceManifests() override;
    void ShowFirstScreen() override;
    std::string GetGamesFolderName() override { return "Games"; }
    std::string GetDataFolderName() override;
    void ReadTitle(std::wstring& title) override;
    std::string GetAtlasTextureFolder() override { return "properties/atlases/textures"; }
    std::string GetAtlasFolder() override { return "properties/atlases"; }
    std::string GetProductName() override;
    bool ManagesLoadingScreen() override { return false; }
    std::shared_ptr<Lark::Widget> BeginLoading(bool firstLoad) override;
    void EndLoading() override;
    void ListStartupResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void ListPersistentResources(std::vector<std::string>& groups,
                                 std::vector<std::string>& atlases) override;

    // The text-table files LoadPropertyFiles reads for a description and a
    // language, in order (only files that exist are read).
    static std::vector<std::pair<std::string, bool>> TextTablePaths(const TGameDescription& description,
                                                                    const std::string& language);

private:
    TGameDescription* description = nullptr;
    bool firstLoadPending = false;
};

// Makes the game's application; empty when no game description is current.
std::shared_ptr<Lark::IApplication> CreateApplication();

// The game's description (built on first use).
TGameDescription* BuildGameDescription();
