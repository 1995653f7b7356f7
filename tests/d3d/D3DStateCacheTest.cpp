// The render-state cache of both Direct3D renderers on the headless device:
// which device calls a setter makes, and which it skips.

#include "tests/d3d/D3DTestRig.h"

using namespace d3dtest;
using Strings = std::vector<std::string>;

// Each case gets a rig of its own, so it starts from the states Init leaves in the cache and from
// an empty log. The whole list is compared, so an extra, missing or reordered call fails the case.
TEST(D3DStateCache, SettersSendOnlyChangedValuesThroughTheTables)
{
    // act is a plain function pointer, so the lambdas in the table must not capture anything.
    struct Case {
        int version;
        const char* what;
        void (*act)(Lark::D3DRendererBase&);
        Strings expected;
    };
    // Expected entries hold the device's own values, not the indices passed in. The cache starts
    // at the blend pair 4, 5, so SetBlendFunc(4, 6) sends only the destination. One bad index
    // stops the whole pair: with 12, 0 the valid 0 is not sent either. On version 8 the pair 10,
    // 11 has no device value and goes out as 4294967295, which is -1 as an unsigned number.
    const Case cases[] = {
        {9, "blend pair changes only the destination", [](Lark::D3DRendererBase& r) { r.SetBlendFunc(4, 6); },
         {"SetRenderState 20 7"}},
        {9, "index above 11", [](Lark::D3DRendererBase& r) { r.SetBlendFunc(12, 0); }, {}},
        {9, "blend factor pair", [](Lark::D3DRendererBase& r) { r.SetBlendFunc(10, 11); },
         {"SetRenderState 19 14", "SetRenderState 20 15"}},
        {8, "blend factor pair without blend factors",
         [](Lark::D3DRendererBase& r) { r.SetBlendFunc(10, 11); },
         {"SetRenderState 19 4294967295", "SetRenderState 20 4294967295"}},
        {9, "indices out of range",
         [](Lark::D3DRendererBase& r) {
             // These values lie above the accepted range or, with -1, below it. Each must be
             // dropped without a device call.
             r.SetAlphaFunc(8);
             r.SetAlphaFunc(-1);
             r.SetFillMode(3);
             r.SetMinFilter(3);
             r.SetAddressU(2);
             r.SetColorOp(5);
             r.SetAlphaOp(-1);
         },
         {}},
        {9, "filter sequence",
         [](Lark::D3DRendererBase& r) {
             // The stage already holds filter 1, so the first call is skipped. Then 2 goes out as
             // device value 2 and 0 as device value 1, which leaves two entries for three calls.
             r.SetMinFilter(1);
             r.SetMinFilter(2);
             r.SetMinFilter(0);
         },
         {"SetSamplerState 0 6 2", "SetSamplerState 0 6 1"}},
        {8, "filter sequence as stage states",
         [](Lark::D3DRendererBase& r) {
             // Same steps and same values as on version 9, but version 8 has no sampler states, so
             // the filter travels as texture stage state 17.
             r.SetMinFilter(1);
             r.SetMinFilter(2);
             r.SetMinFilter(0);
         },
         {"SetTextureStageState 0 17 2", "SetTextureStageState 0 17 1"}},
        {9, "states on the chosen stage",
         [](Lark::D3DRendererBase& r) {
             // Choosing a stage makes no device call; it only decides the stage number that the
             // following setters send. The repeated SetColorOp is skipped, so two entries remain.
             r.SetTextureStage(2);
             r.SetAddressV(0);
             r.SetColorOp(3);
             r.SetColorOp(3);
         },
         {"SetSamplerState 2 2 1", "SetTextureStageState 2 1 2"}},
        {9, "render states",
         [](Lark::D3DRendererBase& r) {
             // Indices are translated (fill mode 1 becomes 2, alpha function 4 becomes 5), while
             // the alpha reference and the blend factor pass through unchanged: 0x80 is 128 and
             // 0x11223344 is 287454020. Seven setters give five calls.
             r.SetFillMode(1);
             r.SetAlphaTestEnabled(true);
             r.SetAlphaRef(0x80);
             r.SetAlphaFunc(4);
             r.SetBlendEnabled(true);  // already on
             r.SetLighting(false);     // already off
             r.SetBlendFactor(0x11223344u);
         },
         {"SetRenderState 8 2", "SetRenderState 15 1", "SetRenderState 24 128", "SetRenderState 25 5",
          "SetRenderState 193 287454020"}},
        {8, "no blend factor", [](Lark::D3DRendererBase& r) { r.SetBlendFactor(0x11223344u); }, {}},
    };
    for (const Case& c : cases) {
        Rig rig(c.version);
        // A failed start ends the whole test here, before act could use a renderer without a
        // device.
        ASSERT_TRUE(rig.initialised);
        c.act(*rig.renderer);
        EXPECT_EQ(rig.Calls(), c.expected) << c.version << ": " << c.what;
    }
}

// The getter reports the pair that was asked for, while the device goes on blending with the
// values it had before. Code that needs the real device state can't rely on GetBlendFunc here.
TEST(D3DStateCache, RefusedBlendValueKeepsTheDevicesState)
{
    Rig rig(8);
    rig.renderer->SetBlendFunc(10, 11);
    int src = 0, dst = 0;
    rig.renderer->GetBlendFunc(src, dst);
    EXPECT_EQ(src, 10);
    EXPECT_EQ(dst, 11);
    EXPECT_EQ(rig.Device()->GetRenderStateValue(d3d::kRsSrcBlend), d3d::kBlendSrcAlpha);
    EXPECT_EQ(rig.Device()->GetRenderStateValue(d3d::kRsDestBlend), d3d::kBlendInvSrcAlpha);
    EXPECT_EQ(rig.renderer->GetBlendFactor(), 0u);
}

TEST(D3DStateCache, TextureBindsOncePerMaterialWithItsAddressing)
{
    // Marks the image as owner of its whole texture, the condition for wrap addressing, without
    // going through an atlas.
    struct OwnSquare : Lark::D3D9Image {
        OwnSquare() { pow2OwnTexture = 1; }
    };
    Rig rig(9);
    auto square = std::make_shared<OwnSquare>();  // a whole power-of-two texture of its own: wrap
    std::vector<uint32_t> px(64, 0xFF102030u);
    ASSERT_TRUE(square->CreateFromPixels(8, 8, px.data()));
    auto cell = rig.Image(8, 8);
    static_cast<Lark::D3DImage*>(cell.get())->SetAtlasPlacement(0, 0, false, 4, 4);  // a cell: clamp
    // Drops the calls made while the images were created, so that only binding is counted below.
    rig.Calls();
    rig.renderer->SetTexture(square.get());
    rig.renderer->SetTexture(square.get());
    const Strings first = rig.Calls();
    // Two identical SetTexture calls must reach the device once. The match is on the prefix
    // because the texture's own value in the log isn't known beforehand.
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const std::string& s) { return s.rfind("SetTexture 0 ", 0) == 0; }), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "SetSamplerState 0 1 1"), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "SetSamplerState 0 2 1"), 1);
    rig.renderer->SetTexture(cell.get());
    const Strings second = rig.CallsOf("SetSamplerState");
    // Going from wrap (1) to clamp (3) changes both address states. The list is compared whole, so
    // a filter state sent again with the new texture would fail here.
    EXPECT_EQ(second, (Strings{"SetSamplerState 0 1 3", "SetSamplerState 0 2 3"}));
}

TEST(D3DStateCache, StagesBeyondTheDeviceCountAreRefused)
{
    // With four stages on the device, 3 is the last one accepted. It is chosen first, so the final
    // check also shows that a refused number leaves the current stage alone.
    Rig rig(9, d3d::Caps{d3d::kDevTypeHal, 0, 2048, 2048, 4});
    EXPECT_TRUE(rig.renderer->SetTextureStage(3));
    EXPECT_FALSE(rig.renderer->SetTextureStage(8));
    EXPECT_FALSE(rig.renderer->SetTextureStage(4));
    EXPECT_EQ(rig.renderer->GetCurrentStage(), 3);
}

TEST(D3DStateCache, SettersWhileLostChangeNothingAndEqualValuesStaySkippedAfterwards)
{
    for (int version : {9, 8}) {
        Rig rig(version);
        rig.FrameWith(d3d::kErrDeviceLost);
        ASSERT_TRUE(rig.renderer->IsDeviceLost());
        rig.Calls();
        // Each setter here gets a value that differs from the cached one, so the silence comes
        // from the lost device and not from the usual skipping of equal values.
        rig.renderer->SetBlendFunc(0, 1);
        rig.renderer->SetMinFilter(2);
        rig.renderer->SetFillMode(0);
        rig.renderer->SetAlphaRef(9);
        rig.renderer->DisableStagesFrom(0);
        EXPECT_TRUE(rig.Calls().empty()) << version;
        EXPECT_EQ(rig.renderer->GetFillMode(), 2);
        EXPECT_EQ(rig.renderer->GetAlphaRef(), 0);
        EXPECT_EQ(rig.renderer->GetStageCache(0).minFilter, 1);
        // Starting at -1 makes sure the getter really writes both results.
        int src = -1;
        int dst = -1;
        rig.renderer->GetBlendFunc(src, dst);
        EXPECT_EQ(src, 4) << version;
        EXPECT_EQ(dst, 5) << version;

        rig.FrameWith(d3d::kOk);
        EXPECT_FALSE(rig.renderer->IsDeviceLost());
        // Discards whatever the recovering frame sent, so that the next check sees only the two
        // setters.
        rig.Calls();
        // Fill mode 2 and filter 1 are the values from before the loss. Had the setters stored 0
        // and 2 while the device was lost, these calls would count as changes and be sent.
        rig.renderer->SetFillMode(2);
        rig.renderer->SetMinFilter(1);
        EXPECT_TRUE(rig.Calls().empty()) << version;
        // The blend asked for while lost reaches the device now.
        rig.renderer->SetBlendFunc(0, 1);
        EXPECT_EQ(rig.Calls(), (Strings{"SetRenderState 19 1", "SetRenderState 20 2"})) << version;
        rig.renderer->GetBlendFunc(src, dst);
        EXPECT_EQ(src, 0) << version;
        EXPECT_EQ(dst, 1) << version;
    }
}

TEST(D3DStateCache, DisableStagesFromUnbindsOnlyBoundStages)
{
    Rig rig(9);
    d3d::Texture* a = nullptr;
    d3d::Texture* b = nullptr;
    ASSERT_EQ(rig.Device()->CreateTexture(4, 4, 1, 0, d3d::kFmtA8R8G8B8, d3d::kPoolManaged, &a), d3d::kOk);
    ASSERT_EQ(rig.Device()->CreateTexture(4, 4, 1, 0, d3d::kFmtA8R8G8B8, d3d::kPoolManaged, &b), d3d::kOk);
    // SetStageTexture binds to the stage chosen last, so each bind needs its SetTextureStage
    // first.
    rig.renderer->SetTextureStage(0);
    rig.renderer->SetStageTexture(a);
    rig.renderer->SetTextureStage(1);
    rig.renderer->SetStageTexture(b);
    rig.Calls();
    rig.renderer->DisableStagesFrom(0);
    // Unbinding starts at the argument and not at the current stage, which is 1 here. The rig's
    // device has eight stages, yet only the two bound ones cause a call.
    EXPECT_EQ(rig.Calls(), (Strings{"SetTexture 0 0", "SetTexture 1 0"}));
    rig.renderer->DisableStagesFrom(0);
    EXPECT_TRUE(rig.Calls().empty());
    // The test holds its own reference from CreateTexture and gives it up once the stages are
    // unbound.
    a->Release();
    b->Release();
}

TEST(D3DStateCache, RestoreSendsStageZeroOnDirect3D9AndEveryStageOnDirect3D8)
{
    const d3d::Caps four{d3d::kDevTypeHal, 0, 2048, 2048, 4};
    {
        Rig rig(9, four);
        // Nothing has changed since Init, so these calls show that a restore sends its states even
        // where the cache already holds the same values.
        rig.renderer->RestoreDeviceStates();
        const Strings calls = rig.Calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& s) { return s.rfind("SetSamplerState 0 ", 0) == 0; }),
                  4);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& s) { return s.rfind("SetSamplerState 1 ", 0) == 0; }),
                  0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetRenderState 193 0"), 1);
        EXPECT_EQ(calls.back(), "SetFVF 322");
    }
    {
        Rig rig(8, four);
        rig.renderer->RestoreDeviceStates();
        const Strings calls = rig.Calls();
        for (int stage = 0; stage < 4; ++stage) {
            // The trailing space keeps the stage number whole, so a prefix for stage 1 can't match
            // a number that merely begins with 1.
            const std::string prefix = "SetTextureStageState " + std::to_string(stage) + " ";
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }),
                      11)
                << stage;
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetTexture " + std::to_string(stage) + " 0"), 1);
        }
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& s) { return s.rfind("SetRenderState 193", 0) == 0; }),
                  0);
        // Version 8 passes the vertex format code through SetVertexShader, so the last call
        // carries the same 322 as SetFVF does on version 9.
        EXPECT_EQ(calls.back(), "SetVertexShader 322");
    }
}
