/*
 * Shows a title scene with a Quit button and a particle burst, and leaves the screen stack on
 * request. The constructor builds the button first and then loads the scene, which takes the
 * button over if it has a clip for it. From then on a flag decides whether the scene or the widget
 * tree draws the button. Each update advances the scene and then the particles, which the scene's
 * timeline feeds through a frame callback. Both ways out meet in Close.
 */
#include "game/app/InterimScreen.h"

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/graphics/Graphics.h"
#include "framework/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/TimeAnimation.h"
#include "framework/widgets/WidgetContainer.h"

namespace {

constexpr int kVkEscape = 27;

// The button's size; its clip gives its centre.
constexpr int kButtonWidth = 220;
// With these sizes the fallback rectangle starts at x = (1024 - 220) / 2 = 402 and y = 600 - 52 /
// 2 = 574.
constexpr int kButtonHeight = 52;

void PlaySoundOnce(const char* id) {
    if (Lark::AppInstance) Lark::AppInstance->PlaySoundNamedOnce(id);
}

}  // namespace

InterimScreen::InterimScreen(Lark::ScreenManager* screens) : screens(screens) {
    SetWantsFocus(true);
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();

    quitButton = std::make_shared<Lark::ButtonWidget>(kQuitButtonId, this);
    quitButton->SetFont(resources ? resources->GetDefaultFont() : nullptr);
    if (screens) quitButton->SetLabel(screens->GetText("INTERIM_QUIT"));
    quitButton->SetColor(Lark::ButtonWidget::kColorLabel, Lark::Color(255, 255, 255));
    quitButton->SetColor(Lark::ButtonWidget::kColorLabelOver, Lark::Color(255, 236, 180));
    // The normal picture decides for the whole set: without it the other two are not tried, and
    // with it each of them may still be missing.
    if (resources && resources->IsImageDefined(kButtonNormalImage)) {
        quitButton->normalImage = kButtonNormalImage;
        if (resources->IsImageDefined(kButtonOverImage)) quitButton->overImage = kButtonOverImage;
        if (resources->IsImageDefined(kButtonDownImage)) quitButton->downImage = kButtonDownImage;
    } else {
        // Without its pictures the button draws its own frame.
        quitButton->SetColor(Lark::ButtonWidget::kColorFace, Lark::Color(176, 32, 42));
        quitButton->SetColor(Lark::ButtonWidget::kColorLightEdge, Lark::Color(232, 96, 100));
        quitButton->SetColor(Lark::ButtonWidget::kColorMiddleEdge, Lark::Color(120, 20, 28));
        quitButton->SetColor(Lark::ButtonWidget::kColorDarkEdge, Lark::Color(60, 8, 12));
    }
    quitButton->SetHandCursorOnHover(true);
    // Centred low on the logical screen until its clip places it.
    quitButton->SetButtonRect((1024 - kButtonWidth) / 2, 600 - kButtonHeight / 2, kButtonWidth, kButtonHeight);
    AddWidget(quitButton.get());
    // Comes last because the scene's controller needs the finished button.
    LoadScene();
}

void InterimScreen::LoadScene() {
    particles = std::make_shared<PFX::pfxParticleManager>();
    scene = Lark::Scene::Create();
    // Given before the load, so that the scene builds its particle clips.
    scene->SetParticleManager(particles);
    // After a failed load the flag quitButtonInScene stays false, so DrawAll draws the button as
    // an ordinary child.
    if (!scene->LoadFromFile(kSceneFile)) {
        Lark::ReportDataProblem("Scene %s: %s", kSceneFile, scene->GetLastError().c_str());
        return;
    }
    if (Lark::ClipPtr clip = scene->FindClip(kQuitButtonClip)) {
        // The controller centres the button on the clip at once.
        clip->SetContent(std::make_shared<Lark::TWidgetControler>(quitButton));
        // Makes DrawAll leave out the child widgets; otherwise the button would be drawn twice.
        quitButtonInScene = true;
    }
    if (auto intro = scene->GetClipContentCast<Lark::TTimeAnimation>(kIntroClip))
        intro->SetNamedFrameCallback(kLaunchFrame, [this] { SpawnBurst(); });
}

// The launch point is looked up when the burst starts, so a clip that has moved gives its current
// position. Without the clip the burst starts at the top centre, (512, 0).
void InterimScreen::SpawnBurst() {
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    if (!resources || !particles) return;
    std::shared_ptr<PFX::pfxParticleSystem> burst = resources->CreateParticleSystem(kBurstParticle);
    if (!burst) return;
    Lark::LarkVector2 at(512.0f, 0.0f);
    if (Lark::ClipPtr point = scene ? scene->FindClip(kLaunchPointClip) : nullptr) at = point->GetWorldPosition();
    particles->Spawn(burst, at.x, at.y);
}

InterimScreen::~InterimScreen() {
    // The scene's controller must not place the button any more.
    if (scene) scene->Clear();
    // The widget list was given a plain pointer, so the button is taken out before the shared
    // pointer lets it go.
    if (quitButton) RemoveWidget(quitButton.get());
}

void InterimScreen::Draw(Lark::Graphics* g) {
    if (!g) return;
    Lark::Widget::Draw(g);
    if (scene) scene->Draw(g);
    // Rendered last, so the burst lies over the scene.
    if (particles) particles->Render(g);
}

void InterimScreen::DrawAll(Lark::Graphics* g) {
    if (quitButtonInScene)
        Draw(g);
    else
        Lark::Widget::DrawAll(g);
}

void InterimScreen::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    Lark::Widget::ListResourceGroups(groups, atlases);
    groups.push_back(kCommonGroup);
}

void InterimScreen::KeyDown(int vk) {
    if (vk == kVkEscape) Close();
}

void InterimScreen::ButtonDown(int id, int button, int clicks) {
    if (id == kQuitButtonId && button == 0) PlaySoundOnce(kClickSound);
    Lark::ButtonListener::ButtonDown(id, button, clicks);
}

void InterimScreen::ButtonUp(int id, int button) {
    // The press only makes the sound; the screen closes on release, and only for button 0.
    if (id == kQuitButtonId && button == 0) Close();
}

void InterimScreen::Close() {
    // The flag keeps a second Escape or click from asking for the removal again.
    if (closing || !screens) return;
    closing = true;
    screens->RemoveScreen(this);
}

void InterimScreen::UpdateElapsed(float seconds) {
    ++updates;
    // The scene goes first, so a burst its timeline spawns in this step is already advanced by the
    // particle update below.
    if (scene) scene->Update(seconds);
    if (particles) particles->Update(seconds);
    Lark::Widget::UpdateElapsed(seconds);
}
