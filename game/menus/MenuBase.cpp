/*
 * Runs a menu screen as a widget that owns a scene, a particle manager and a list of buttons. Init
 * just prepares these; the layout is loaded when the screen first joins a widget manager, and the
 * buttons' widgets join after it. A button's widget is shown while the screen is attached and
 * visible and the button's clip and its ancestors are visible, and this is worked out again on
 * updates and draws because clips can change between them. Leaving the manager takes the widgets
 * out but keeps the loaded scene for the next time.
 */
#include "game/menus/MenuBase.h"

#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"

TMenuBase::TMenuBase() = default;

TMenuBase::~TMenuBase() {
    // The buttons go first: their widgets leave the tree while the screen
    // and its scene still stand.
    buttons.clear();
    scene.reset();
    particles.reset();
}

bool IsClipShown(const std::shared_ptr<Lark::ClipBase>& clip) {
    // One hidden ancestor hides the clip. A null clip skips the loop and counts as not shown.
    for (Lark::ClipPtr c = clip; c; c = c->GetParent())
        if (!c->IsVisible()) return false;
    return clip != nullptr;
}

// ------------------------------------------------------------ life

void TMenuBase::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                     const std::string& path) {
    self = selfPtr;
    application = app;
    particles = std::make_shared<PFX::pfxParticleManager>();
    scene = Lark::Scene::Create();
    // Given before the load, so that the scene builds its particle clips.
    scene->SetParticleManager(particles);
    // Numbering and the loaded flag start afresh, so the next SetManager loads the path given
    // here.
    nextButtonId = 1;
    loaded = false;
    propertiesPath = path;
}

bool TMenuBase::Load() {
    // A screen without a layout file is valid: it counts as loaded and has no buttons from a
    // scene.
    if (propertiesPath.empty()) return true;
    // Fills in what is missing, so that the scene has its particle manager before the file is
    // read.
    if (!particles) particles = std::make_shared<PFX::pfxParticleManager>();
    if (!scene) scene = Lark::Scene::Create();
    if (!scene->GetParticleManager()) scene->SetParticleManager(particles);
    if (!scene->LoadFromFile(propertiesPath)) {
        // A load given up for the program's end is no fault of the file.
        if (scene->WasAbandoned()) return false;
        Lark::ReportDataProblem("menu layout \"%s\" cannot be loaded: %s", propertiesPath.c_str(),
                                scene->GetLastError().c_str());
        return false;
    }
    // Buttons are made from the loaded scene first, then the layouts are read and applied once, so
    // the screen is in place before its first update.
    CreateButtonsFromScene();
    LoadLayouts();
    ApplyLayouts();
    return true;
}

std::shared_ptr<TApplication> TMenuBase::GetApplication() const { return application.lock(); }

std::shared_ptr<Lark::Scene> TMenuBase::GetScene() const { return scene; }

void TMenuBase::ListResourceGroups(std::vector<std::string>& /*groups*/, std::vector<std::string>& /*atlases*/) {}

void ListMenuScreenGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    const std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    for (const char* group : {"Menu", "MainMenuBackground", "MainMenuLocalized", "MenuSelectLevel",
                              "MenuSelectLevelHQ", "MenuSelectLevelLocalized", "MenuSimpleButtons"}) {
        // Groups with no resources are left out, and without a resource manager nothing is added.
        // The same name goes into both lists; the lists are appended to, not cleared.
        if (!resources || resources->CountGroupResources(group) == 0) continue;
        groups.push_back(group);
        atlases.push_back(group);
    }
}

// ------------------------------------------------------------ visibility

void TMenuBase::ApplyButtonVisibility(const ButtonPtr& button) {
    if (!button || !button->widget) return;
    const bool show = manager != nullptr && IsShown() && IsClipShown(button->GetClip());
    // The qualified call sets the flag of the widget alone and bypasses any override. The clip's
    // own visibility is an input to this rule and must not be changed by it.
    button->widget->Widget::SetVisible(show);
}

void TMenuBase::ApplyButtonVisibility() {
    for (const ButtonPtr& button : buttons) ApplyButtonVisibility(button);
}

void TMenuBase::Show() {
    // Must be the base class's version: this class's SetVisible calls Show, so an unqualified call
    // would recurse without end.
    Widget::SetVisible(true);
    ApplyButtonVisibility();
}

void TMenuBase::Hide() {
    Widget::SetVisible(false);
    ApplyButtonVisibility();
}

bool TMenuBase::IsShown() const { return visible; }

void TMenuBase::SetVisible(bool v) {
    if (v)
        Show();
    else
        Hide();
}

// ------------------------------------------------------------ widget tree

void TMenuBase::SetManager(Lark::WidgetManager* m) {
    if (!m) return;
    Widget::SetManager(m);
    if (!loaded) {
        // Set before Load, so a hook that attaches the screen again does not load twice. A failed
        // load is not repeated on a later attach either.
        loaded = true;
        Load();
        if (onLoaded) onLoaded();
    }
    // A hook above may have taken the screen out of the tree again.
    if (manager != m) return;
    // Copy: a button's widget joining the tree runs no screen code, but the
    // list must not change under the walk.
    std::vector<ButtonPtr> list = buttons;
    for (const ButtonPtr& button : list) {
        if (!button->widget) continue;
        m->AddWidget(button->widget.get());
        ApplyButtonVisibility(button);
        // A background button is placed relative to the screen's own widget instead of staying
        // where AddWidget put it. The manager check makes sure the widget did join this tree.
        if (button->background && button->widget->GetManager() == m) m->PutInFront(button->widget.get(), this);
    }
}

void TMenuBase::RemovedFromManager(Lark::WidgetManager* m) {
    if (!m) return;
    Widget::RemovedFromManager(m);
    // The screen is leaving: the visibility rule sees it detached.
    manager = nullptr;
    std::vector<ButtonPtr> list = buttons;
    for (const ButtonPtr& button : list) {
        if (button->widget) m->RemoveWidget(button->widget.get());
        ApplyButtonVisibility(button);
    }
}

void TMenuBase::CountUpdate() {
    ApplyButtonVisibility();
    ApplyLayouts();
    Widget::CountUpdate();
}

void TMenuBase::UpdateElapsed(float seconds) {
    // Visibility and layouts are brought up to date before the scene advances; the particles move
    // after the scene that holds their clips.
    ApplyButtonVisibility();
    ApplyLayouts();
    if (scene) scene->Update(seconds);
    if (particles) particles->Update(seconds);
    MarkDirty();
}

void TMenuBase::Draw(Lark::Graphics* g) {
    // Clips may have changed since the last update, so the rule runs again even when the screen
    // itself is hidden and the drawing below is skipped.
    ApplyButtonVisibility();
    Widget::Draw(g);
    if (!IsShown()) return;
    if (scene && scene->GetRoot()) scene->Draw(g);
    // Drawn after the scene, so these particles lie on top of it.
    DrawParticles(g);
}

void TMenuBase::DrawParticles(Lark::Graphics* g) {
    if (particles) particles->Render(g);
}

void TMenuBase::KeyDown(int vk) { OnKeyDown(vk); }

void TMenuBase::KeyUp(int vk) { OnKeyUp(vk); }

// ------------------------------------------------------------ hooks

void TMenuBase::OnButtonClick(const ButtonPtr& /*button*/) {}
void TMenuBase::OnCheckButtonClick(const ButtonPtr& /*button*/) {}
void TMenuBase::OnSlideBegin(const ButtonPtr& /*button*/) {}
void TMenuBase::OnSlide(const ButtonPtr& /*button*/) {}
void TMenuBase::OnSlideEnd(const ButtonPtr& /*button*/) {}
void TMenuBase::OnButtonEnter(const ButtonPtr& /*button*/) {}
void TMenuBase::OnButtonLeave(const ButtonPtr& /*button*/) {}
void TMenuBase::OnKeyDown(int /*vk*/) {}
void TMenuBase::OnKeyUp(int /*vk*/) {}

// ------------------------------------------------------------ game screens

void TMenuGame::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                     const std::string& /*path*/) {
    // The path is dropped on purpose of the empty string: Load then succeeds without reading a
    // file, and a path given to CreateMenuGame has no effect.
    TMenuBase::Init(selfPtr, app, std::string());
}

bool TMenuGame::Load() { return TMenuBase::Load(); }

// ------------------------------------------------------------ creators

std::shared_ptr<TMenuBase> CreateMenuBase(const std::shared_ptr<TApplication>& application, const std::string& path) {
    auto screen = std::make_shared<TMenuBase>();
    // Init needs the shared pointer to the screen itself, which it stores in self, so the object
    // is made first and initialised in a second step. No file is read until the screen joins a
    // manager.
    screen->Init(screen, application, path);
    return screen;
}

std::shared_ptr<TMenuGame> CreateMenuGame(const std::shared_ptr<TApplication>& application, const std::string& path) {
    auto screen = std::make_shared<TMenuGame>();
    screen->Init(screen, application, path);
    return screen;
}
