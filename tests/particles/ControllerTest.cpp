// The particle and widget contents of clips.
#include "ParticleTestSupport.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ParticleControler.h"
#include "framework/widgets/Widget.h"

namespace {

using Lark::ClipPtr;
using Lark::CreateClip;
using PFX::pfxParticleSystem;
// Drives clips that carry a particle system or a widget as their content and checks what reaches
// that content. Emitter supplies a started system with long-lived particles; a test wraps it in a
// controler, hands that to a clip, then moves, tints, updates or clones the clip and reads the
// result from the system itself. Box plays the same part for widgets, counting draws and noting
// where they land. Particle counts follow from the elapsed steps, so the time given to UpdateTree
// matters.
constexpr float kStep = pfxParticleSystem::kStep;

// At 30 particles a second the tests below see one new particle per step plus one extra, so two
// steps leave 3 alive. QuietInfo gives each 100 seconds of life, so none dies during a test.
std::shared_ptr<pfxParticleSystem> Emitter() {
    auto s = std::make_shared<pfxParticleSystem>();
    s->GetInfo() = particletest::QuietInfo();
    s->GetInfo().nEmission = 30.0f;
    s->Start();
    return s;
}

TEST(ParticleControler, ClonedClipsRunTheirOwnSystems) {
    ClipPtr root = CreateClip("_root");
    ClipPtr clip = CreateClip("Sparkles");
    root->AddChild(clip);
    clip->SetContent(std::make_shared<Lark::TParticleControler>(Emitter(), true));
    root->UpdateTree(kStep * 2);

    ClipPtr copy = clip->CloneTree();
    auto original = Lark::ClipContentAs<Lark::TParticleControler>(clip);
    auto cloned = Lark::ClipContentAs<Lark::TParticleControler>(copy);
    ASSERT_TRUE(original && cloned);
    ASSERT_TRUE(cloned->GetParticleSystem());
    EXPECT_NE(cloned->GetParticleSystem(), original->GetParticleSystem());
    EXPECT_TRUE(cloned->GetMoveParticles());
    EXPECT_EQ(cloned->GetParticleSystem()->GetLiveCount(), 3);
    // The copy is not part of root's tree, so each side gets its own update. Both go from 3 to 4;
    // a shared system would have reached 5.
    root->UpdateTree(kStep);
    copy->UpdateTree(kStep);
    EXPECT_EQ(original->GetParticleSystem()->GetLiveCount(), 4);
    EXPECT_EQ(cloned->GetParticleSystem()->GetLiveCount(), 4);

    // Without a system every operation does nothing, and so does its clone.
    Lark::TParticleControler empty(nullptr, false);
    empty.Update(1.0f);
    empty.SetWorldTransform(Lark::LarkMatrix3());
    empty.SetParentColor(Lark::Color(1, 2, 3, 4));
    auto emptyClone = std::dynamic_pointer_cast<Lark::TParticleControler>(empty.Clone());
    ASSERT_TRUE(emptyClone);
    EXPECT_FALSE(emptyClone->GetParticleSystem());
}

TEST(ParticleControler, ClipPlacesTheEmitterAndTintsIt) {
    for (bool move : {false, true}) {
        SCOPED_TRACE(move);
        ClipPtr clip = CreateClip("Sparkles");
        auto system = Emitter();
        clip->SetContent(std::make_shared<Lark::TParticleControler>(system, move));
        clip->SetPosition(10.0f, 0.0f);
        clip->UpdateTree(kStep);
        ASSERT_EQ(system->GetLiveCount(), 2);
        EXPECT_EQ(system->GetTransform().GetTranslation().x, 10.0f);
        clip->SetPosition(50.0f, 0.0f);
        // No time passes here, so the jump to 50 can come from nothing but the new placement.
        clip->UpdateTree(0.0f);
        EXPECT_EQ(system->GetTransform().GetTranslation().x, 50.0f);
        // Flying particles stay where they are unless the flag drags them.
        EXPECT_EQ(system->GetParticle(0).transform.GetTranslation().x, move ? 50.0f : 10.0f);
    }
    ClipPtr clip = CreateClip("Tinted");
    auto system = Emitter();
    clip->SetContent(std::make_shared<Lark::TParticleControler>(system, false));
    clip->SetColor(Lark::Color(255, 255, 255, 51));
    // 51 / 255 is 0.2. No update runs in between, so setting the clip's colour must itself reach
    // the system.
    EXPECT_NEAR(system->GetRenderColor().a, 0.2f, 1e-6f);
}

class Box : public Lark::Widget {
public:
    void Draw(Lark::Graphics* g) override {
        Lark::Widget::Draw(g);
        ++draws;
        drawnAt = {g->GetTransX(), g->GetTransY()};
    }
    int draws = 0;
    Lark::LarkVector2 drawnAt;
};

TEST(WidgetControler, CentresItsWidgetOnTheClipAndIsNotCloned) {
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host{&renderer};
    Lark::Graphics g;
    auto box = std::make_shared<Box>();
    box->Resize(0.0f, 0.0f, 100, 40);
    ClipPtr root = CreateClip("_root");
    ClipPtr clip = CreateClip("QuitButton");
    root->AddChild(clip);
    clip->SetPosition(300.0f, 200.0f);
    auto controler = std::make_shared<Lark::TWidgetControler>(box);
    clip->SetContent(controler);
    // The clip's position is the widget's centre: 300 - 100 / 2 = 250 and 200 - 40 / 2 = 180.
    EXPECT_EQ(box->x, 250.0f);
    EXPECT_EQ(box->y, 180.0f);
    EXPECT_EQ(box->width, 100);

    root->Draw(&g);
    EXPECT_EQ(box->draws, 1);
    // It draws in its own space, as its container would give it.
    EXPECT_EQ(box->drawnAt, Lark::LarkVector2(250.0f, 180.0f));
    controler->SetEnabled(false);
    root->Draw(&g);
    EXPECT_EQ(box->draws, 1);

    ClipPtr copy = clip->CloneTree();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->GetContent());

    // A widget that is gone is skipped.
    box.reset();
    // Enabled again so that the draw is not skipped merely because the flag is off; moving and
    // drawing then only have to return.
    controler->SetEnabled(true);
    clip->SetPosition(0.0f, 0.0f);
    root->Draw(&g);
}

}  // namespace
