/*
 * Runs a level as a screen. Init fixes modeName, from which the level file, the resource group and
 * the atlas are named, so it has to come before StartLevel. StartLevel reads the scene and creates
 * the level from it; after that the input handlers, the update and the bars reach the level
 * through GetMedvale and skip it when there is none. A level that could not be made raises
 * levelFailed, which the next update turns into a change to the level selection.
 */
#include "game/level/MedvaleGame.h"

#include <algorithm>

#include <boost/lexical_cast.hpp>

#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/graphics/FloatRect.h"
#include "framework/graphics/Graphics.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/level/IGame.h"
#include "game/level/MedvaleImpl.h"
#include "game/menus/MenuManager.h"

namespace {

// A bar picture of the HUD (a hidden picture clip), drawn where it stands
// in the scene (a picture clip's position is the picture's centre), from
// its left end to the share of its width.
void DrawBar(Lark::Graphics* g, const Lark::ClipPtr& clip, float share) {
    auto bar = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
    Lark::Image* image = bar ? bar->GetImage() : nullptr;
    if (!image) return;
    const float width = static_cast<float>(bar->GetImageWidth());
    const float drawn = std::clamp(width * share, 0.0f, width);
    g->SetColor(Lark::Color(255, 255, 255, 255));
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    Lark::LarkMatrix3 transform;
    // For a picture 200 wide at x 500 with 50 to draw, the matrix moves to the left end at 400 and
    // the offset drawn / 2 puts the piece's middle at 425. It covers 400 to 450, so the left end
    // stays put as the bar grows.
    transform.Translate(at.x - width / 2.0f, at.y);
    const Lark::FloatRect source(0.0f, 0.0f, drawn, static_cast<float>(bar->GetImageHeight()));
    g->DrawImageTransformedSrcRect(image, &transform, source, drawn / 2.0f, 0.0f);
}

// A text of the HUD drawn again at its clip's world position.
void DrawTextAt(Lark::Graphics* g, const Lark::ClipPtr& clip) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip);
    if (!text) return;
    Lark::LarkMatrix3 transform;
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    transform.Translate(at.x, at.y);
    text->Draw(g, transform);
}

// A whole number comes out without decimals, 1500.0f as "1500"; a fraction shows the digits
// lexical_cast keeps for a float, 0.1f as "0.100000001".
std::wstring PointsText(float points) { return boost::lexical_cast<std::wstring>(points); }

}  // namespace

std::string TMedvaleGame::LevelFilePath(const std::string& levelName) {
    return "properties\\level\\" + levelName + ".xml";
}

int TMedvaleGame::StageGroupMask(int stage, bool endless) {
    if (endless) return 1024;
    // Stages 0 to 30 have a bit each (stage 3 gives 8); 31 would reach the sign bit of a 32-bit
    // int, and a stage outside the range gives 0. The endless mask 1024 is the same bit as stage
    // 10's.
    return stage >= 0 && stage < 31 ? 1 << stage : 0;
}

TMedvaleGame::~TMedvaleGame() {
    // The level is released before the resource group it may still use is deleted. The screen's
    // last shared pointer is already gone here, so a level destroyed now cannot lock its screen
    // and skips removing its buttons.
    level.reset();
    if (!modeName.empty()) {
        if (std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager())
            resources->DeleteResources(modeName);
    }
}

// A null level, or one that is not a TMedvale, gives null. The returned pointer also keeps the
// level alive through a call that makes this screen drop it.
std::shared_ptr<TMedvale> TMedvaleGame::GetMedvale() const { return std::dynamic_pointer_cast<TMedvale>(level); }

void TMedvaleGame::SetManager(Lark::WidgetManager* m) { TGameBase::SetManager(m); }

void TMedvaleGame::RemovedFromManager(Lark::WidgetManager* m) {
    TGameBase::RemovedFromManager(m);
    // The screen still exists here, so the level's destructor can take its buttons off it.
    // levelFailed is not raised: a level released this way does not lead to the level selection.
    level.reset();
}

void TMedvaleGame::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                        const std::string& path) {
    TGameBase::Init(selfPtr, app, path);
    modeName = FormatLevelName(app ? app->GetCurrentLevel() : 0);
}

bool TMedvaleGame::Load() { return StartLevel(); }

bool TMedvaleGame::StartLevel() {
    TGameBase::Load();
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<Lark::Scene> levelScene = GetScene();
    const std::string path = LevelFilePath(modeName);
    bool loaded = false;
    if (levelScene) {
        // Set before the load, so that the file is read with the stage's group already chosen.
        // Without an application this is StageGroupMask(0, false), which is 1.
        levelScene->SetGroupMask(
            StageGroupMask(app ? app->GetCurrentStage() : 0, app && app->IsEndlessMode()));
        loaded = levelScene->LoadFromFile(path);
        // A load given up for the program's end is no fault of the file.
        if (!loaded && !levelScene->WasAbandoned())
            Lark::ReportDataProblem("level \"%s\" cannot be loaded: %s", path.c_str(),
                                    levelScene->GetLastError().c_str());
    }
    if (loaded) {
        CreateButtonsFromScene();
        level = TMedvaleImpl::Create(LockSelf<TGameBase>());
    }
    // The returned value tells only whether the file was read. A scene that loads but gives no
    // level still returns true, and levelFailed alone carries that failure to UpdateElapsed.
    levelFailed = !level;
    return loaded;
}

void TMedvaleGame::UpdateElapsed(float seconds) {
    TGameBase::UpdateElapsed(seconds);
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) {
        medvale->Update(seconds);
    } else if (levelFailed) {
        // A level that could not be made leaves for the level selection
        // rather than staying blank without a way out.
        levelFailed = false;
        // The flag is already cleared, so this is tried once, even when no menu manager is found.
        std::shared_ptr<TApplication> app = GetApplication();
        if (std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr)
            menus->ShowMenu(ID_SELECT_LEVEL);
    }
}

void TMedvaleGame::Draw(Lark::Graphics* g) {
    TGameBase::Draw(g);
    std::shared_ptr<TApplication> app = GetApplication();
    if (app && app->IsEndlessMode()) return;
    DrawTimeBar(g);
    DrawPointsBar(g);
}

void TMedvaleGame::DrawTimeBar(Lark::Graphics* g) {
    std::shared_ptr<TMedvale> medvale = GetMedvale();
    std::shared_ptr<Lark::Scene> levelScene = GetScene();
    if (!medvale || !levelScene) return;
    const float shiftTime = medvale->GetShiftTime();
    // Without a shift time there is no share to show: the bar is full.
    const float spent = shiftTime > 0.0f ? 1.0f - medvale->GetTimeLeft() / shiftTime : 1.0f;
    // With a shift of 120 and 30 left the share is 0.75. In overtime, with -12 left, it is 1.1,
    // which DrawBar cuts to the full width.
    DrawBar(g, levelScene->FindClip("_root.HUD.TimeProgressBar"), spent);
}

void TMedvaleGame::DrawPointsBar(Lark::Graphics* g) {
    std::shared_ptr<TMedvale> medvale = GetMedvale();
    std::shared_ptr<Lark::Scene> levelScene = GetScene();
    if (!medvale || !levelScene) return;
    const float goal = medvale->GetGoalPoints();
    const float expert = medvale->GetExpertPoints();
    const float points = medvale->GetLevelPointsValue();

    Lark::ClipPtr root = levelScene->GetRoot();
    Lark::ClipPtr goalTexts = root ? root->FindChild("HUD.GoalTextContainer") : nullptr;
    Lark::ClipPtr expertTexts = root ? root->FindChild("HUD.ExpertTextContainer") : nullptr;
    Lark::ClipPtr goalPoints = goalTexts ? goalTexts->FindChild("GoalPointsText") : nullptr;
    Lark::ClipPtr goalLabel = goalTexts ? goalTexts->FindChild("GoalText") : nullptr;
    Lark::ClipPtr expertPoints = expertTexts ? expertTexts->FindChild("ExpertPointsText") : nullptr;
    Lark::ClipPtr expertLabel = expertTexts ? expertTexts->FindChild("ExpertText") : nullptr;
    const bool textsComplete = goalPoints && goalLabel && expertPoints && expertLabel;
    if (!textsComplete && !missingTextsReported) {
        missingTextsReported = true;
        Lark::ReportDataProblem("level \"%s\": the HUD's goal and expert texts are missing; they are not drawn",
                                LevelFilePath(modeName).c_str());
    }
    // Both containers are hidden and one is shown again below, on each draw; the end of the method
    // reads their visibility to pick the texts it draws.
    if (goalTexts) goalTexts->SetVisible(false);
    if (expertTexts) expertTexts->SetVisible(false);

    // Points equal to the goal still show the goal bar, then full; the expert bar takes over once
    // the points pass the goal.
    const bool goalShown = goal >= points;
    float share = 0.0f;
    const char* barPath = nullptr;
    if (goalShown) {
        share = goal != 0.0f ? points / goal : 0.0f;
        barPath = "_root.HUD.GoalPointsProgressBar";
        if (goalTexts) goalTexts->SetVisible(true);
        if (auto text = Lark::ClipContentAs<Lark::TRenderableString2>(goalPoints)) text->SetWideText(PointsText(goal));
    } else {
        // Here the points are above the goal, so whenever they are also within the expert score
        // the divisor is above 0. With goal 1000, expert 1500 and 1200 points the share is 200 /
        // 500 = 0.4; beyond the expert score the bar is full.
        share = points <= expert ? (expert != 0.0f ? (points - goal) / (expert - goal) : 0.0f) : 1.0f;
        barPath = "_root.HUD.ExpertPointsProgressBar";
        if (expertTexts) expertTexts->SetVisible(true);
        if (auto text = Lark::ClipContentAs<Lark::TRenderableString2>(expertPoints))
            text->SetWideText(PointsText(expert));
    }

    // The visible container and its number are set by now, so these states leave out only the
    // drawing over the scene.
    const EMedvaleState::TYPE state = medvale->GetState();
    if (state == EMedvaleState::Paused || state == EMedvaleState::UpgradeDialog) return;
    const Lark::ClipPtr bar = levelScene->FindClip(barPath);
    if (!Lark::ClipContentAs<Lark::TImageExRenderable>(bar)) return;
    DrawBar(g, bar, share);
    // Past this line both containers exist, because their texts were found inside them, so
    // IsVisible needs no null check.
    if (!textsComplete) return;
    if (expertTexts->IsVisible()) {
        DrawTextAt(g, expertPoints);
        DrawTextAt(g, expertLabel);
    } else if (goalTexts->IsVisible()) {
        DrawTextAt(g, goalPoints);
        DrawTextAt(g, goalLabel);
    }
}

void TMedvaleGame::MouseMove(int x, int y) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnMouseMove(x, y);
}

void TMedvaleGame::MouseDown(int x, int y, int button, int clicks) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnMouseDown(x, y, button);
    TGameBase::MouseDown(x, y, button, clicks);
}

void TMedvaleGame::MouseUp(int x, int y, int button, int /*clicks*/) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnMouseUp(x, y, button);
}

void TMedvaleGame::MouseCancel(int x, int y, int code) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnMouseCancel(x, y, ButtonOfCode(code));
}

void TMedvaleGame::MouseDrag(int x, int y) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnMouseMove(x, y);
}

void TMedvaleGame::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TGameBase::ListResourceGroups(groups, atlases);
    groups.push_back(modeName);
    atlases.push_back(modeName);
}

void TMedvaleGame::OnButtonClick(const ButtonPtr& button) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnRetryButton(button);
}

void TMedvaleGame::OnKeyDown(int key) {
    TGameBase::OnKeyDown(key);
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnKeyDown(key);
}

void TMedvaleGame::OnKeyUp(int key) {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnKeyUp(key);
}

void TMedvaleGame::OnRightButtonDown() {
    if (std::shared_ptr<TMedvale> medvale = GetMedvale()) medvale->OnRightButtonDown();
}

std::shared_ptr<TMenuBase> CreateMedvaleGame(const std::shared_ptr<TApplication>& application,
                                             const std::string& path) {
    auto screen = std::make_shared<TMedvaleGame>();
    // Init takes a shared pointer to the screen itself, which does not exist yet inside the
    // constructor, hence the two steps.
    screen->Init(screen, application, path);
    return screen;
}
