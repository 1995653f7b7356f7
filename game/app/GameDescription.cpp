#include "framework/app/GameDescription.h"

#include "game/app/TApplication.h"
#include "game/level/Clinic.h"
#include "game/level/MedvaleGame.h"
#include "game/menus/MenuBuyDialog.h"
#include "game/menus/MenuProfileDialogs.h"

namespace {

const char* const kBuyDialogLayout = "properties/menu/MenuBuyDialog.xml";
const char* const kSaveFailedDialogLayout = "properties/menu/MenuSaveFailedDialog.xml";
const char* const kDeleteFailedDialogLayout = "properties/menu/MenuDeleteFailedDialog.xml";

// The level screen for the running application.
std::shared_ptr<Lark::Widget> MakeMedvaleGame(Lark::IApplication* application, const std::string& path) {
    auto* game = dynamic_cast<TApplication*>(application);
    return game ? CreateMedvaleGame(game->GetSelf(), path) : nullptr;
}

// The clinic screen for the running application.
std::shared_ptr<Lark::Widget> MakeClinicGame(Lark::IApplication* application, const std::string& path) {
    auto* game = dynamic_cast<TApplication*>(application);
    return game ? CreateClinicGame(game->GetSelf(), path) : nullptr;
}

// The clinic's buy dialog over the layout asked for (its own by default).
std::shared_ptr<Lark::Widget> MakeBuyDialog(Lark::IApplication* application, const std::string& path) {
    auto* game = dynamic_cast<TApplication*>(application);
    return game ? CreateMenuBuyDialog(game->GetSelf(), path) : nullptr;
}

// A notice that a save or a deletion failed: a report that closes on OK, as
// the report of unreadable profiles does.
std::shared_ptr<Lark::Widget> MakeNoticeDialog(Lark::IApplication* application, const std::string& path) {
    auto* game = dynamic_cast<TApplication*>(application);
    return game ? CreateMenuReportProfileCorruptionDialog(game->GetSelf(), path) : nullptr;
}

}  // namespace

TGameDescription* BuildGameDescription() {
    static TGameDescription description;
    description = TGameDescription();
    description.title = "Medvale Brisko";
    description.productTitle = "Medvale Brisko";
    description.publisher = "Tarnwick Games";
    description.dataFolder = "data/medvale";
    description.keyPrefix = 1;
    description.localisedTextFolder = "properties/localized/";
    AddTextTable(&description, "Text", 4);
    AddTextTable(&description, "TextPlatformSpecific", 5);
    AddTextTable(&description, "Url", 7);
    // The game modes' screens: the level, the clinic, the clinic's buy
    // dialog and the notices that a save or a deletion failed.
    AddGameMode(&description, TApplication::kMedvaleGameId, "ID_MEDVALE_GAME", "", 3, &MakeMedvaleGame);
    AddGameMode(&description, TApplication::kClinicGameId, "ID_CLINIC_GAME", "", 2, &MakeClinicGame);
    AddGameMode(&description, TApplication::kBuyDialogId, "ID_BUY_DIALOG", kBuyDialogLayout, 0, &MakeBuyDialog);
    AddGameMode(&description, TApplication::kSaveFailedDialogId, "ID_SAVE_FAILED_DIALOG", kSaveFailedDialogLayout, 2,
                &MakeNoticeDialog);
    AddGameMode(&description, TApplication::kDeleteFailedDialogId, "ID_DELETE_FAILED_DIALOG",
                kDeleteFailedDialogLayout, 2, &MakeNoticeDialog);
    description.defaultGameId = 0x10001;
    description.maxProfileNameLength = 11;
    description.allowSpacesInProfileNames = false;
    description.escapeClosesDialogs = false;
    description.askBeforeQuitting = false;
    description.iconPath = "../Games/data/medvale/Icon/Icon.ico";
    return &description;
}

namespace {

// Registers the description and the application's maker before the
// program entry runs.
struct InitGameDescription {
    InitGameDescription() {
        RegisterGameDescription(BuildGameDescription());
        SetApplicationFactory(&CreateApplication);
    }
} g_initGameDescription;

}  // namespace
