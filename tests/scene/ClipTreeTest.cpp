// The clip tree: transforms down the tree, colours, masking, draw and update
// order, picking, the child family, paths and deep copies.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/graphics/GuiGraphics.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "tests/scene/SceneTestSupport.h"

using namespace Lark;
using scenetest::Drawing;
using scenetest::Probe;

namespace {

float Length(const LarkVector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Puts a recording content into the clip and hands it back, so that a test can read what the clip
// passed to it. The log is only pointed to and has to outlive the drawing; without one the probe
// is read through its fields alone.
std::shared_ptr<Probe> AddProbe(const ClipPtr& clip, const std::string& name = "", std::vector<std::string>* log = nullptr)
{
    auto probe = std::make_shared<Probe>();
    probe->name = name;
    probe->log = log;
    clip->SetContent(probe);
    return probe;
}

// Lists the names in child order, which is also the drawing order: the first name is at the back
// and the last one in front.
std::vector<std::string> ChildNames(const ClipPtr& clip)
{
    std::vector<std::string> names;
    for (const ClipPtr& child : clip->GetChildren()) names.push_back(child->GetName());
    return names;
}

// Writes one line to the log before and one after the drawing of the clip it is set on. A clone is
// a plain copy that keeps the same log pointer, so it writes to the same list as its source.
class RecordingModifier : public TRenderModifer {
public:
    explicit RecordingModifier(std::vector<std::string>* log) : log(log) {}
    void BeginDraw(ClipBase* clip, Graphics*) override { log->push_back("begin " + clip->GetName()); }
    void EndDraw(ClipBase* clip, Graphics*) override { log->push_back("end " + clip->GetName()); }
    std::shared_ptr<TRenderModifer> Clone() const override { return std::make_shared<RecordingModifier>(*this); }
    std::vector<std::string>* log;
};

}  // namespace

// Checks the ways to set a transform on single clips, and where the stored value differs from what
// a caller might expect: wrapping of angles, the order of turn and scale, and the limits of
// SetWorldPosition.
TEST(ClipTransform, RotationScaleAndPositionCases)
{
    ClipPtr clip = CreateClip("c");
    // A relative turn wraps into one full circle, so -0.5 is read back as about 5.783. SetRotation
    // stores the angle as given: 7.0 stays 7.0 although it is more than a full turn.
    clip->Rotate(-0.5f);
    EXPECT_FLOAT_EQ(clip->GetRotation(), 6.2831855f - 0.5f);
    clip->SetRotation(7.0f);
    EXPECT_FLOAT_EQ(clip->GetRotation(), 7.0f);
    clip->SetRotation(0.0f);
    clip->RotateDegrees(90.0f);
    EXPECT_FLOAT_EQ(clip->GetRotation(), 90.0f * 3.1415927f * 0.0055555557f);

    // Rotation first, then the scale along the parent's axes.
    clip->SetScale(2.0f, 1.0f);
    // The quarter turn lays the clip's x axis along the parent's y axis, where the scale is 1, and
    // its y axis along the parent's x axis, where it is 2. Scaling before turning would swap the
    // two lengths. Subtracting the transformed origin leaves only turn and scale in the
    // measurement.
    const LarkMatrix3 local = clip->GetLocalTransform();
    const LarkVector2 origin = local.TransformPoint(0, 0);
    EXPECT_NEAR(Length(local.TransformPoint(1, 0) - origin), 1.0f, 1e-5f);
    EXPECT_NEAR(Length(local.TransformPoint(0, 1) - origin), 2.0f, 1e-5f);

    // Only the parent's translation is undone.
    ClipPtr parent = CreateClip("p");
    // The expected local position is (100 - 10, 50 - 10) = (90, 40). Undoing the parent's scale as
    // well would have given (45, 20).
    parent->SetScale(2.0f, 2.0f);
    parent->SetPosition(10.0f, 10.0f);
    ClipPtr child = parent->CreateChild(nullptr, "child");
    child->SetWorldPosition(100.0f, 50.0f);
    EXPECT_EQ(child->GetPosition(), LarkVector2(90.0f, 40.0f));

    // MultiplyScale flips.
    child->MultiplyScale(LarkVector2(-1.0f, 1.0f));
    EXPECT_EQ(child->GetScale(), LarkVector2(-1.0f, 1.0f));
}

// Moves and turns the root only, then reads the leaf and its content two levels below. No update
// or draw comes in between, so the setters themselves have to push the new world transform down.
TEST(ClipTransform, ChangesReachContentAndEveryDescendant)
{
    ClipPtr root = CreateClip("_root");
    ClipPtr mid = root->CreateChild(nullptr, "mid");
    mid->SetPosition(5.0f, 0.0f);
    ClipPtr leaf = mid->CreateChild(nullptr, "leaf");
    leaf->SetPosition(1.0f, 2.0f);
    auto probe = AddProbe(leaf);
    // The offsets add up down the tree: (5, 0) of mid and (1, 2) of leaf give (6, 2). The root's
    // later move by (100, 50) makes that (106, 52).
    EXPECT_EQ(probe->world.GetTranslation(), LarkVector2(6.0f, 2.0f));

    root->SetPosition(100.0f, 50.0f);
    EXPECT_EQ(leaf->GetWorldPosition(), LarkVector2(106.0f, 52.0f));
    EXPECT_EQ(probe->world.GetTranslation(), LarkVector2(106.0f, 52.0f));

    // A quarter turn of the root turns the subtree around the root's origin.
    root->SetRotation(kLarkPi / 2.0f);
    // The leaf sits at (6, 2) in the root's frame, so the root's own transform tells where it has
    // to land, whichever way a positive angle turns. Its distance from the root must stay sqrt(36
    // + 4), about 6.32.
    const LarkVector2 expected = root->GetWorldTransform().TransformPoint(6.0f, 2.0f);
    EXPECT_NEAR(leaf->GetWorldPosition().x, expected.x, 1e-4f);
    EXPECT_NEAR(leaf->GetWorldPosition().y, expected.y, 1e-4f);
    EXPECT_NEAR(Length(leaf->GetWorldPosition() - LarkVector2(100.0f, 50.0f)), std::sqrt(40.0f), 1e-4f);

    // A child added later takes the parent's world transform at once.
    ClipPtr late = mid->CreateChild(nullptr, "late");
    EXPECT_TRUE(late->GetParentTransform().Equals(mid->GetWorldTransform()));

    // GetTransform shares the clip itself.
    std::shared_ptr<TTransform> t = leaf->GetTransform();
    // Comparing raw pointers shows that the result refers to the clip's own transform part and not
    // to a copy of it.
    EXPECT_EQ(t.get(), static_cast<TTransform*>(leaf.get()));
}

// Shows that a transform modifier acts while drawing and leaves the stored position alone, until
// ApplyTransModifier writes its effect into the local transform.
TEST(ClipTransform, DrawingAppliesTheModifierToTheSubtreeOnly)
{
    Drawing d;
    ClipPtr root = CreateClip("_root");
    ClipPtr waving = root->CreateChild(nullptr, "waving");
    waving->SetPosition(100.0f, 0.0f);
    auto own = AddProbe(waving);
    ClipPtr child = waving->CreateChild(nullptr, "child");
    child->SetPosition(5.0f, 0.0f);
    auto childProbe = AddProbe(child);

    auto waver = std::make_shared<TWaver>();
    waver->SetXAmplitude(10.0f);
    waver->SetXSpeed(2.0f * kLarkPi);
    waving->SetTransModifier(waver);
    root->UpdateTree(0.25f);  // sin(pi / 2): the full 10 pixels
    root->DrawAt(&d.g, 0.0f, 7.0f);

    // The clip's 100 plus the 10 of the waver gives 110, and the child follows with its own 5 to
    // 115. The 7 comes from DrawAt and reaches both. The next two checks make sure that none of
    // this was stored in the clip.
    EXPECT_NEAR(own->drawnWith.GetTranslation().x, 110.0f, 1e-3f);
    EXPECT_NEAR(own->drawnWith.GetTranslation().y, 7.0f, 1e-3f);
    EXPECT_NEAR(childProbe->drawnWith.GetTranslation().x, 115.0f, 1e-3f);
    EXPECT_NEAR(childProbe->drawnWith.GetTranslation().y, 7.0f, 1e-3f);
    EXPECT_EQ(waving->GetPosition(), LarkVector2(100.0f, 0.0f));
    EXPECT_EQ(waving->GetLocalTransform().GetTranslation(), LarkVector2(100.0f, 0.0f));

    // Baking makes it permanent.
    waving->ApplyTransModifier();
    // After baking, the local transform and the position disagree on purpose: the matrix says 110
    // while GetPosition still returns the 100 that was set.
    EXPECT_NEAR(waving->GetLocalTransform().GetTranslation().x, 110.0f, 1e-3f);
    EXPECT_EQ(waving->GetPosition(), LarkVector2(100.0f, 0.0f));
}

// Pins down the rounding of the colour product, which is a * b / 255 with the fraction dropped.
TEST(ClipColour, MultiplyColorsExactValues)
{
    struct Case {
        int a, b, product;
    };
    // The pairs tell similar formulas apart. 200 x 200 is 40000 / 255 = 156.86, so 156 shows that
    // nothing is rounded up, and 128 x 255 giving 128 rules out a division by 256, which would
    // give 127.
    const Case cases[] = {
        {255, 255, 255}, {128, 255, 128}, {0, 200, 0}, {255, 0, 0}, {128, 128, 64},
        {1, 255, 1},     {254, 254, 253}, {100, 51, 20}, {200, 200, 156},
    };
    for (const Case& c : cases) {
        // The two factors alternate between the channels, so one comparison covers all four
        // channels and both orders of the operands.
        const Color out = MultiplyColors(Color(c.a, c.b, c.a, c.b), Color(c.b, c.a, c.b, c.a));
        EXPECT_EQ(out, Color(c.product, c.product, c.product, c.product)) << c.a << " x " << c.b;
    }
}

// Colours are handed down when SetColor is called, not when a clip or a content is attached. The
// test first checks the product of parent and child, then the two cases in which something
// attached later has not been given it yet.
TEST(ClipColour, EffectiveColourGoesDownTheTreeOnChange)
{
    ClipPtr parent = CreateClip("p");
    ClipPtr child = parent->CreateChild(nullptr, "c");
    auto probe = AddProbe(child);
    child->SetColor(Color(255, 0, 0, 255));
    parent->SetColor(Color(255, 255, 255, 128));
    EXPECT_EQ(probe->colour, Color(255, 0, 0, 128));
    // GetColor returns the effective colour, already multiplied by the parent's, and not the one
    // that was set: the child's own alpha of 255 reads as 128 under the half transparent parent.
    EXPECT_EQ(child->GetColor(), Color(255, 0, 0, 128));

    // The packed form has alpha in its top byte, so this is an opaque grey of 128. The child's
    // white then becomes that same grey.
    parent->SetColor(static_cast<int>(0xFF808080u));
    child->SetColor(Color(255, 255, 255, 255));
    EXPECT_EQ(probe->colour, Color(128, 128, 128, 255));

    // A content set after the change keeps its colour until the next change.
    auto late = std::make_shared<Probe>();
    late->colour = Color(1, 2, 3, 4);
    child->SetContent(late);
    EXPECT_EQ(late->colour, Color(1, 2, 3, 4));
    // Setting the same white again is enough to reach the new content: the call passes the
    // effective colour on even though the clip's own colour is unchanged.
    child->SetColor(Color(255, 255, 255, 255));
    EXPECT_EQ(late->colour, Color(128, 128, 128, 255));

    // A clip added later keeps its own inherited colour too.
    ClipPtr added = parent->CreateChild(nullptr, "added");
    auto addedProbe = AddProbe(added);
    // The parent is still grey here, so a colour taken over on attaching would have read 128 in
    // the first three channels.
    EXPECT_EQ(added->GetColor(), Color(255, 255, 255, 255));
}

TEST(ClipColour, EffectiveColourPassesDownThreeLevelsWhicheverIsSetFirst)
{
    // Half alpha on top, red below it, half grey below that: the content at
    // the bottom gets the product of all three.
    const Color own[3] = {Color(255, 255, 255, 128), Color(255, 0, 0, 255), Color(128, 128, 128, 255)};
    // The bottom clip's red is 255 x 255 x 128 scaled back to 128, its green and blue are wiped
    // out by the red clip above, and its alpha is the 128 from the top.
    const Color expected[3] = {Color(255, 255, 255, 128), Color(255, 0, 0, 128), Color(128, 0, 0, 128)};
    for (bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "top first" : "bottom first");
        ClipPtr clips[3];
        clips[0] = CreateClip("top");
        clips[1] = clips[0]->CreateChild(nullptr, "middle");
        clips[2] = clips[1]->CreateChild(nullptr, "bottom");
        std::shared_ptr<Probe> probes[3];
        for (int i = 0; i < 3; ++i) probes[i] = AddProbe(clips[i]);
        for (int n = 0; n < 3; ++n) {
            // Counts 0, 1, 2 from the top or 2, 1, 0 from the bottom. In the second order every
            // clip has its own colour before its parent's changes, so the parent's change has to
            // be multiplied with stored own colours and not with earlier products.
            const int i = topFirst ? n : 2 - n;
            clips[i]->SetColor(own[i]);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(clips[i]->GetColor(), expected[i]) << i;
            EXPECT_EQ(probes[i]->colour, expected[i]) << i;
        }
    }
}

// Compares the two ways to keep a clip from being drawn. A group that shares no bit with the
// scene's mask stops updates and drawing for the whole subtree, while an invisible clip and its
// children go on being updated.
TEST(ClipTree, GroupMaskHidesAndFreezesVisibilityOnlyHides)
{
    Drawing d;
    auto scene = Scene::Create();
    scene->SetGroupMask(0b0011);
    ClipPtr root = CreateSceneClip("_root", scene);
    ClipPtr masked = root->CreateChild(nullptr, "masked");
    // 0100 and the mask 0011 have no bit in common, so this clip is masked. The group 0110 further
    // down shares the bit 0010, and one common bit is enough to be shown.
    masked->SetGroup(0b0100);
    auto maskedProbe = AddProbe(masked);
    auto maskedChild = AddProbe(masked->CreateChild(nullptr, "child"));
    auto maskedWaver = std::make_shared<TWaver>();
    masked->SetTransModifier(maskedWaver);

    ClipPtr shown = root->CreateChild(nullptr, "shown");
    shown->SetGroup(0b0110);
    auto shownProbe = AddProbe(shown);

    ClipPtr hidden = root->CreateChild(nullptr, "hidden");
    hidden->SetVisible(false);
    auto hiddenProbe = AddProbe(hidden);
    auto hiddenChild = AddProbe(hidden->CreateChild(nullptr, "child"));
    auto hiddenWaver = std::make_shared<TWaver>();
    hidden->SetTransModifier(hiddenWaver);

    root->UpdateTree(0.5f);
    root->Draw(&d.g);
    // The counters are added up because all four must be zero. The child has no group of its own
    // set, so its zeros come from the masked parent.
    EXPECT_EQ(maskedProbe->updates + maskedProbe->draws + maskedChild->updates + maskedChild->draws, 0);
    // The modifier's clock stands still as well, so a masked clip would resume its motion where it
    // stopped. The hidden clip's modifier below has moved on by the full 0.5.
    EXPECT_EQ(maskedWaver->GetTime(), 0.0f);
    EXPECT_EQ(shownProbe->updates, 1);
    EXPECT_EQ(shownProbe->draws, 1);
    EXPECT_EQ(hiddenProbe->updates, 1);
    EXPECT_EQ(hiddenChild->updates, 1);
    EXPECT_EQ(hiddenWaver->GetTime(), 0.5f);
    EXPECT_EQ(hiddenProbe->draws + hiddenChild->draws, 0);

    // Without a scene nothing is masked.
    ClipPtr loose = CreateClip("loose");
    // Group 0 has no bit in common with any mask, so it would be hidden in every scene that
    // applied one.
    loose->SetGroup(0);
    auto looseProbe = AddProbe(loose);
    loose->Draw(&d.g);
    EXPECT_EQ(looseProbe->draws, 1);
}

TEST(ClipTree, DrawOrderAndRenderModifier)
{
    Drawing d;
    // The probes and the modifier keep a pointer to this list, so it is declared before the clips
    // and is destroyed after them.
    std::vector<std::string> log;
    ClipPtr root = CreateClip("_root");
    AddProbe(root, "root", &log);
    root->SetRenderModifier(std::make_shared<RecordingModifier>(&log));
    ClipPtr a = root->CreateChild(nullptr, "a");
    AddProbe(a, "a", &log);
    AddProbe(a->CreateChild(nullptr, "a1"), "a1", &log);
    AddProbe(root->CreateChild(nullptr, "b"), "b", &log);
    root->Draw(&d.g);
    // A clip draws its own content first and then each child with its whole subtree, so a1 comes
    // before b. The modifier encloses the root's entire subtree and is called once, not for each
    // descendant.
    EXPECT_EQ(log, (std::vector<std::string>{"begin _root", "root", "a", "a1", "b", "end _root"}));

    log.clear();
    // Front means last in the child list. The clip takes its subtree along, so a1 still follows a
    // directly.
    root->BringChildToFront(a);
    root->Draw(&d.g);
    EXPECT_EQ(log, (std::vector<std::string>{"begin _root", "root", "b", "a", "a1", "end _root"}));
}

TEST(ClipTree, AbsoluteDrawingAndSizing)
{
    // Drawn absolute: through the shared GUI context, children too.
    Drawing d;
    ClipPtr root = CreateClip("_root");
    auto plain = AddProbe(root);
    ClipPtr absolute = root->CreateChild(nullptr, "absolute");
    absolute->SetDrawAbsolute(true);
    auto probe = AddProbe(absolute);
    auto below = AddProbe(absolute->CreateChild(nullptr, "below"));
    root->Draw(&d.g);
    EXPECT_EQ(plain->drawnOn, &d.g);
    EXPECT_EQ(probe->drawnOn, GetGuiGraphics(d.g));
    EXPECT_EQ(below->drawnOn, GetGuiGraphics(d.g));

    // Absolute size: the zoom's horizontal factor on both axes, at every update.
    struct FixedZoom : IZoomManager {
        // The two factors differ so that the test can tell which one is used.
        FixedZoom() { transform = MakeScaleLarkMatrix3(2.0f, 1.5f); }
        void GetLogicalSize(int& w, int& h) override
        {
            w = 1024;
            h = 768;
        }
        ZoomTransform GetDefaultTransform() override { return {}; }
    };
    // The zoom manager belongs to the shared system object and is put back at the end. The checks
    // in between are EXPECTs, which do not leave the function, so the restoring line is always
    // reached after a failed check.
    const std::shared_ptr<IZoomManager> previous = GetSystem()->zoomManager;
    GetSystem()->zoomManager = std::make_shared<FixedZoom>();
    ClipPtr sized = CreateClip("sized");
    sized->SetScale(1.0f, 3.0f);
    sized->UpdateTree(0.0f);
    EXPECT_EQ(sized->GetScale(), LarkVector2(1.0f, 3.0f));
    sized->SetAbsoluteSize(true);
    sized->UpdateTree(0.0f);
    // The clip's own (1, 3) is replaced and not multiplied, which would have given (2, 6). The
    // vertical 1.5 does not appear. The step of 0 seconds shows that the size is set even when no
    // time passes.
    EXPECT_EQ(sized->GetScale(), LarkVector2(2.0f, 2.0f));
    GetSystem()->zoomManager = previous;
}

// Follows one list of three through each operation, from back to front. A clip that is not a child
// is neither adopted nor allowed to disturb the order.
TEST(ClipTree, ReorderingOperations)
{
    ClipPtr root = CreateClip("_root");
    ClipPtr a = root->CreateChild(nullptr, "a");
    ClipPtr b = root->CreateChild(nullptr, "b");
    ClipPtr c = root->CreateChild(nullptr, "c");
    ClipPtr stranger = CreateClip("x");
    root->SendChildToBack(c);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "a", "b"}));
    // Above means directly after the sibling in the list, so c lands between a and b and not at
    // the end.
    root->MoveChildAbove(c, a);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "c", "b"}));
    root->MoveChildAbove(a, stranger);  // the sibling is not a child: to the top
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "b", "a"}));
    root->BringChildToFront(stranger);
    root->MoveChildAbove(stranger, a);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "b", "a"}));
}

// The search asks a clip before its children, and a child with its subtree before the next
// sibling. This is not the reverse of the drawing order, so a child drawn over its parent is found
// only where the parent's mask is empty.
TEST(ClipTree, PickingPrefersTheClipBeforeItsChildren)
{
    auto big = scenetest::MakeImage(40, 40);
    auto small = scenetest::MakeImage(10, 10);
    // Only the left half of the big image is solid; the small one is solid
    // all over (an image without a mask is hit everywhere).
    scenetest::SetMaskRect(*big, 40, 40, 0, 0, 20, 40);
    scenetest::SetMaskRect(*small, 10, 10, 0, 0, 10, 10);

    ClipPtr root = CreateClip("_root");
    // Images are centred on their clip. The parent covers x from 80 to 120 and is solid up to 100,
    // the child covers 95 to 105, and the clip named later covers 100 to 110. At 104 both small
    // images are under the point, and the child wins because its parent's subtree is searched
    // first.
    ClipPtr parent = root->CreateChild(std::make_shared<TImageExRenderable>(big), "parent");
    parent->SetPosition(100.0f, 100.0f);
    ClipPtr child = parent->CreateChild(std::make_shared<TImageExRenderable>(small), "child");
    ClipPtr later = root->CreateChild(std::make_shared<TImageExRenderable>(small), "later");
    later->SetPosition(105.0f, 100.0f);
    later->SetVisible(false);

    struct Case {
        float x, y;
        const char* expected;
    };
    const Case cases[] = {
        {95.0f, 100.0f, "parent"},  // both images cover it: the parent first
        {104.0f, 100.0f, "child"},  // the parent's mask is empty there
        {108.0f, 100.0f, "later"},  // hidden clips are found as well
        {130.0f, 100.0f, nullptr},
    };
    for (const Case& c : cases) {
        ClipPtr found = root->FindClipAt(c.x, c.y);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr) << c.x;
        } else {
            ASSERT_NE(found, nullptr) << c.x;
            EXPECT_EQ(found->GetName(), c.expected) << c.x;
        }
    }

    // Hit tests convert the world point into the clip's frame.
    parent->SetScale(2.0f, 2.0f);
    EXPECT_TRUE(parent->HitTest(65.0f, 100.0f));   // local -17.5: left half
    EXPECT_FALSE(parent->HitTest(125.0f, 100.0f)); // local 12.5: right half
    EXPECT_TRUE(parent->HitTestLocal(-10.0f, 0.0f));
    // The local search includes the clip it is called on. Local -10 is in the parent's solid left
    // half and outside the child, which reaches only from -5 to 5.
    ClipPtr found = parent->FindClipAtLocal(-10.0f, 0.0f);
    EXPECT_EQ(found, parent);
    // A clip without an image content is never hit.
    ClipPtr empty = root->CreateChild(std::make_shared<TRectRenderable>(50.0f, 50.0f), "rect");
    // The point is the centre of the rectangle, so a test by size alone would have reported a hit.
    EXPECT_FALSE(empty->HitTest(0.0f, 0.0f));
}

// Runs each forbidden operation on its own tree and then checks that the tree is untouched, so a
// refusal must come before the first change to any list or parent link.
TEST(ClipTree, ChildFamilyRefusals)
{
    // root: a (b), "" ; every case starts from a fresh tree.
    struct Tree {
        ClipPtr root = CreateClip("_root");
        ClipPtr a, b, unnamed;
        Tree()
        {
            a = root->CreateChild(nullptr, "a");
            b = a->CreateChild(nullptr, "b");
            unnamed = root->CreateChild(nullptr, "");
        }
    };
    struct Case {
        const char* what;
        // Returns true if the call was refused. The family reports this in two ways, false from
        // the calls that return a bool and a null pointer from those that return a clip, and each
        // lambda turns its own into one answer.
        std::function<bool(Tree&)> refused;
    };
    const Case cases[] = {
        {"AddChild of an ancestor", [](Tree& t) { return !t.b->AddChild(t.root); }},
        {"AddChild of the clip itself", [](Tree& t) { return !t.a->AddChild(t.a); }},
        {"InsertChildBefore of an ancestor",
         [](Tree& t) { return !t.a->InsertChildBefore(t.b, t.root); }},
        {"InsertChildAfter of an ancestor", [](Tree& t) { return !t.a->InsertChildAfter(t.b, t.root); }},
        {"AddChild of a taken name", [](Tree& t) { return !t.root->AddChild(CreateClip("a")); }},
        {"AddChild of an empty clip", [](Tree& t) { return !t.root->AddChild(nullptr); }},
        {"CreateChild with a taken name", [](Tree& t) { return t.root->CreateChild(nullptr, "a") == nullptr; }},
        {"CreateChildAfter with a taken name",
         [](Tree& t) { return t.root->CreateChildAfter(t.a, nullptr, "a") == nullptr; }},
        {"AddChildCopy with a taken name", [](Tree& t) { return t.a->AddChildCopy(t.b) == nullptr; }},
        {"AddChildCopy of nothing", [](Tree& t) { return t.root->AddChildCopy(nullptr) == nullptr; }},
        {"InsertChildBefore of an unnamed clip beside an unnamed child",
         [](Tree& t) { return !t.root->InsertChildBefore(t.a, CreateClip("")); }},
        {"InsertChildAfter of a taken name",
         [](Tree& t) { return !t.root->InsertChildAfter(t.a, CreateClip("a")); }},
        {"InsertChildBefore a sibling that is no child",
         [](Tree& t) { return !t.root->InsertChildBefore(t.b, CreateClip("x")); }},
        {"ReplaceChild of a missing name",
         [](Tree& t) { return t.root->ReplaceChild(nullptr, "zz", false) == nullptr; }},
        {"ReplaceChild with an empty name", [](Tree& t) { return t.root->ReplaceChild(nullptr, "", false) == nullptr; }},
        {"ReplaceChildWithCopy of an unnamed source",
         [](Tree& t) { return t.root->ReplaceChildWithCopy(t.unnamed, "a", false) == nullptr; }},
        {"RemoveChild of an empty name", [](Tree& t) { return !t.root->RemoveChild(std::string()); }},
        {"RemoveChild of a clip that is no child", [](Tree& t) { return !t.root->RemoveChild(t.b); }},
    };
    for (const Case& c : cases) {
        Tree t;
        EXPECT_TRUE(c.refused(t)) << c.what;
        // Both child lists and all parent links are compared, because a call that detached a clip
        // before refusing it would still return the right value.
        EXPECT_EQ(ChildNames(t.root), (std::vector<std::string>{"a", ""})) << c.what;
        EXPECT_EQ(ChildNames(t.a), (std::vector<std::string>{"b"})) << c.what;
        EXPECT_EQ(t.b->GetParent(), t.a) << c.what;
        EXPECT_EQ(t.a->GetParent(), t.root) << c.what;
        EXPECT_EQ(t.root->GetParent(), nullptr) << c.what;
    }

    // SetParent ignores a parent inside the clip's own subtree.
    Tree t;
    // b is a child of a, so accepting this would close a loop between the two and cut both off
    // from the root. A clip as its own parent is the shortest such loop.
    t.a->SetParent(t.b);
    EXPECT_EQ(t.a->GetParent(), t.root);
    t.a->SetParent(t.a);
    EXPECT_EQ(t.a->GetParent(), t.root);
}

// Each way to add, remove, rename, replace or move away a child is followed by an attempt to use
// the old or the new name, so names remembered from before the change would make a check fail.
TEST(ClipTree, ManyChildrenKeepTheirNamesUnique)
{
    // Enough children for the clip to index their names; every change of
    // the children or of a name is seen by the next check.
    ClipPtr root = CreateClip("_root");
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(root->AddChild(CreateClip("c" + std::to_string(i))));
    ClipPtr last = root->GetChild(79);
    EXPECT_FALSE(root->AddChild(CreateClip("c79")));
    EXPECT_EQ(root->CreateChild(nullptr, "c0"), nullptr);
    ASSERT_TRUE(root->AddChild(CreateClip("new")));
    EXPECT_FALSE(root->AddChild(CreateClip("new")));

    ASSERT_TRUE(root->RemoveChild(std::string("c5")));
    EXPECT_TRUE(root->AddChild(CreateClip("c5")));

    // The rename goes through the child and not through the parent, yet the parent has to free c79
    // and refuse the new name from then on.
    last->SetName("renamed");
    EXPECT_TRUE(root->AddChild(CreateClip("c79")));
    EXPECT_FALSE(root->AddChild(CreateClip("renamed")));

    const ClipPtr seven = root->ReplaceChild(nullptr, "c7", false);
    ASSERT_NE(seven, nullptr);
    EXPECT_FALSE(root->AddChild(CreateClip("c7")));
    // A clip that came in by replacement must be followed through a rename just like one that was
    // added.
    seven->SetName("seven");
    EXPECT_TRUE(root->AddChild(CreateClip("c7")));

    // A child taken by another parent frees its name here.
    ClipPtr other = CreateClip("other");
    ASSERT_TRUE(other->AddChild(root->GetChild(0)));
    EXPECT_TRUE(root->AddChild(CreateClip("c0")));
    // 80 at first, plus new, c79 and c7 makes 83. Removing c5 and giving c0 away are each made up
    // for by a new clip of that name, and replacing leaves the count as it is.
    EXPECT_EQ(root->GetChildCount(), 83);
}

TEST(ClipTree, ChildFamilyPlacesAndMoves)
{
    ClipPtr root = CreateClip("_root");
    root->SetPosition(10.0f, 0.0f);
    ClipPtr a = root->CreateChild(nullptr, "a");
    ClipPtr c = root->CreateChild(nullptr, "c");
    EXPECT_NE(root->CreateChildAfter(a, nullptr, "b"), nullptr);
    // A sibling that is no child does not stop CreateChildAfter, which then appends at the end.
    // InsertChildBefore refuses in the same situation.
    EXPECT_NE(root->CreateChildAfter(CreateClip("stranger"), nullptr, "d"), nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Two unnamed clips may be added; a clip moves from its old parent.
    EXPECT_TRUE(a->AddChild(CreateClip("")));
    EXPECT_TRUE(a->AddChild(CreateClip("")));
    ClipPtr mover = c->CreateChild(nullptr, "mover");
    mover->SetPosition(1.0f, 0.0f);
    // The mover leaves c without an explicit removal, and its world position follows the new
    // parent: 10 of the root plus its own 1 gives 11.
    EXPECT_TRUE(root->InsertChildBefore(a, mover));
    EXPECT_EQ(c->GetChildCount(), 0);
    EXPECT_EQ(mover->GetParent(), root);
    EXPECT_EQ(mover->GetWorldPosition(), LarkVector2(11.0f, 0.0f));
    ClipPtr after = CreateClip("after");
    EXPECT_TRUE(root->InsertChildAfter(a, after));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"mover", "a", "after", "b", "c", "d"}));
    EXPECT_EQ(root->GetChild(0), mover);
    // There are six children, so 6 is the first index past the end. An index out of range on
    // either side gives null.
    EXPECT_EQ(root->GetChild(6), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);

    // Replacing keeps the place; with keep the new clip takes the old transform.
    ClipPtr old = root->FindChild("b");
    old->SetPosition(3.0f, 4.0f);
    ClipPtr replaced = root->ReplaceChild(std::make_shared<Probe>(), "b", true);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(root->GetChild(3), replaced);
    EXPECT_EQ(replaced->GetPosition(), LarkVector2(3.0f, 4.0f));
    EXPECT_EQ(replaced->GetWorldPosition(), LarkVector2(13.0f, 4.0f));
    // The old clip is still alive through the local pointer, but its link to the parent has been
    // cut.
    EXPECT_EQ(old->GetParent(), nullptr);
    ClipPtr copied = root->ReplaceChildWithCopy(a, "c", false);
    ASSERT_NE(copied, nullptr);
    // The copy takes the name of the clip it replaces and not that of its source, so paths to c
    // still work. The two unnamed children of a are copied with it.
    EXPECT_EQ(copied->GetName(), "c");
    EXPECT_EQ(copied->GetChildCount(), 2);
    EXPECT_EQ(copied->GetPosition(), LarkVector2(0.0f, 0.0f));

    // Removal by name, by pointer and by content.
    EXPECT_TRUE(root->RemoveChild(std::string("d")));
    EXPECT_TRUE(root->RemoveChild(after));
    EXPECT_EQ(after->GetParent(), nullptr);
    EXPECT_TRUE(root->RemoveChildByRenderable(replaced->GetRenderable()));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"mover", "a", "c"}));

    // Clearing drops the children's links and the content, not the modifier.
    root->SetContent(std::make_shared<Probe>());
    root->SetTransModifier(std::make_shared<TWaver>());
    root->Clear();
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(root->GetContent(), nullptr);
    EXPECT_NE(root->GetTransModifier(), nullptr);
}

// Checks how a dotted path is resolved: names are compared with case, relative to the clip that is
// asked, and the whole path has to match. One trailing dot is accepted, while an empty part at the
// start or in the middle finds nothing.
TEST(ClipTree, PathsAndFullNames)
{
    ClipPtr root = CreateClip("_root");
    ClipPtr hud = root->CreateChild(nullptr, "HUD");
    ClipPtr bar = hud->CreateChild(nullptr, "TimeProgressBar");
    EXPECT_EQ(bar->GetFullName(), "_root.HUD.TimeProgressBar");
    // Two children of one name: the first wins.
    ClipPtr twin = hud->CreateChild(nullptr, "twin");
    // SetName does not refuse a name that a sibling already has, which is how two children of one
    // name can come about.
    hud->CreateChild(nullptr, "other")->SetName("twin");

    struct Case {
        const char* path;
        ClipPtr expected;
    };
    const Case cases[] = {
        {"HUD", hud},
        {"HUD.TimeProgressBar", bar},
        {"HUD.", hud},
        {"HUD..TimeProgressBar", nullptr},
        {"hud", nullptr},
        {"", nullptr},
        {".HUD", nullptr},
        {"HUD.twin", twin},
        {"HUD.TimeProgressBar.Deeper", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(root->FindChild(c.path), c.expected) << c.path;

    // A chain deeper than the path limit cannot be reached by a path.
    ClipPtr at = root;
    std::string path;
    // The loop runs once more than the limit, so the path has one component too many. Dropping the
    // first "n." leaves exactly the limit, which still resolves: with a limit of 3 the path
    // n.n.n.n fails and n.n.n is found.
    for (size_t i = 0; i <= kMaxPathComponents; ++i) {
        at = at->CreateChild(nullptr, "n");
        path += i == 0 ? "n" : ".n";
    }
    EXPECT_EQ(root->FindChild(path), nullptr);
    EXPECT_NE(root->FindChild(path.substr(2)), nullptr);
}

// A deep copy has its own clips, contents and modifier, but shares the scene and the image with
// the source. The test compares pointers to tell the two apart and values to see that the settings
// came along.
TEST(ClipTree, CloneTreeCopiesEveryContentKind)
{
    auto scene = Scene::Create();
    // The text content is given the address of this font, so the font is declared before the clips
    // and outlives them.
    scenetest::FixedFont font;
    auto image = scenetest::MakeImage(16, 8);

    ClipPtr source = CreateSceneClip("source", scene);
    source->SetPosition(30.0f, 40.0f);
    source->SetColor(Color(255, 128, 255, 255));
    source->SetGroup(6);
    source->SetDrawAbsolute(true);
    source->SetCenterMark(true, 0x12345678);
    auto waver = std::make_shared<TWaver>();
    waver->SetXAmplitude(5.0f);
    source->SetTransModifier(waver);
    auto rect = std::make_shared<TRectRenderable>(10.0f, 20.0f);
    rect->SetColor(Color(1, 2, 3, 4));
    source->SetContent(rect);
    auto imageContent = std::make_shared<TImageExRenderable>(image);
    imageContent->SetPanSpeed(3.0f, 0.0f);
    source->CreateChild(imageContent, "image")->SetPosition(1.0f, 1.0f);
    auto text = std::make_shared<TRenderableString2>("KEY", &font);
    text->SetHAlign(TRenderableString2::kAlignRight);
    source->CreateChild(text, "text");
    source->CreateChild(std::make_shared<TFrameRenderable>(50.0f, 60.0f, "", ""), "frame");
    source->CreateChild(nullptr, "empty");

    ClipPtr copy = source->CloneTree();
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetScene(), scene);
    EXPECT_EQ(copy->GetName(), "source");
    EXPECT_EQ(copy->GetPosition(), LarkVector2(30.0f, 40.0f));
    EXPECT_EQ(copy->GetColor(), Color(255, 128, 255, 255));
    EXPECT_EQ(copy->GetGroup(), 6);
    EXPECT_TRUE(copy->GetDrawAbsolute());
    EXPECT_TRUE(static_cast<Clip*>(copy.get())->HasCenterMark());
    ASSERT_NE(copy->GetTransModifier(), nullptr);
    EXPECT_NE(copy->GetTransModifier(), waver);
    EXPECT_EQ(std::dynamic_pointer_cast<TWaver>(copy->GetTransModifier())->GetXAmplitude(), 5.0f);

    auto rectCopy = ClipContentAs<TRectRenderable>(copy);
    ASSERT_NE(rectCopy, nullptr);
    EXPECT_NE(rectCopy, rect);
    EXPECT_EQ(rectCopy->GetColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(rectCopy->GetWidth(), 10.0f);

    // This has to be an ASSERT, since the checks below fetch the children by index and use them
    // directly.
    ASSERT_EQ(ChildNames(copy), (std::vector<std::string>{"image", "text", "frame", "empty"}));
    for (const ClipPtr& child : copy->GetChildren()) {
        EXPECT_EQ(child->GetParent(), copy);
        EXPECT_EQ(child->GetScene(), scene);
    }
    auto imageCopy = ClipContentAs<TImageExRenderable>(copy->GetChild(0));
    ASSERT_NE(imageCopy, nullptr);
    EXPECT_NE(imageCopy, imageContent);
    EXPECT_EQ(imageCopy->GetImage(), image.get());
    // The copy has no parent, so the child's world position is the copied (30, 40) plus its own
    // (1, 1).
    EXPECT_EQ(copy->GetChild(0)->GetWorldPosition(), LarkVector2(31.0f, 41.0f));
    auto textCopy = ClipContentAs<TRenderableString2>(copy->GetChild(1));
    ASSERT_NE(textCopy, nullptr);
    EXPECT_NE(textCopy, text);
    EXPECT_EQ(textCopy->GetWideText(), L"KEY");
    EXPECT_EQ(textCopy->GetHAlign(), TRenderableString2::kAlignRight);
    auto frameCopy = ClipContentAs<TFrameRenderable>(copy->GetChild(2));
    ASSERT_NE(frameCopy, nullptr);
    EXPECT_EQ(frameCopy->GetHeight(), 60.0f);
    EXPECT_EQ(copy->GetChild(3)->GetContent(), nullptr);
    // Typed access refuses the wrong kind and an empty clip.
    EXPECT_EQ(ClipContentAs<TRenderableString2>(copy->GetChild(0)), nullptr);
    EXPECT_EQ(ClipContentAs<TImageExRenderable>(ClipPtr()), nullptr);

    // The copy moves on its own.
    copy->SetPosition(0.0f, 0.0f);
    EXPECT_EQ(source->GetChild(0)->GetWorldPosition(), LarkVector2(31.0f, 41.0f));
}
