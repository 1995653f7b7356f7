// The transform modifiers: the pulse, spin and sway over frames of various
// lengths, damping, limits and the waver's finished callback.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/scene/Transform.h"

using namespace Lark;

namespace {

bool Finite(const LarkMatrix3& m)
{
    for (const auto& row : m.m) {
        for (float v : row) {
            if (!std::isfinite(v)) return false;
        }
    }
    return std::isfinite(m.rotation) && std::isfinite(m.scaleX) && std::isfinite(m.scaleY);
}

}  // namespace

TEST(Modifiers, DampedSwayAndPulseDieOutAtEveryFrameLength)
{
    const float frames[] = {0.001f, 0.01f, 0.016666668f, 0.02f, 0.033f, 0.05f, 0.1f};
    for (float dt : frames) {
        TWaver waver;
        waver.SetXAmplitude(40.0f);
        waver.SetYAmplitude(-25.0f);
        waver.SetRotAmplitude(30.0f);
        waver.SetXSpeed(3.0f);
        waver.SetYSpeed(2.0f);
        waver.SetRotSpeed(5.0f);
        waver.SetXDamping(0.9f);
        waver.SetYDamping(1.0f);
        waver.SetRotDamping(0.6f);
        TScaler scaler;
        scaler.SetXAmplitude(8.0f);
        scaler.SetYAmplitude(3.0f);
        scaler.SetXSpeed(4.0f);
        scaler.SetYSpeed(4.0f);
        scaler.SetXDamping(0.7f);
        scaler.SetYDamping(1.0f);
        float lastX = 40.0f;
        for (int i = 0; i < 2000; ++i) {
            waver.Update(dt);
            scaler.Update(dt);
            // Never wider than before.
            EXPECT_LE(std::fabs(waver.GetXAmplitude()), lastX) << dt;
            lastX = std::fabs(waver.GetXAmplitude());
            ASSERT_TRUE(Finite(waver.GetTransform())) << dt;
            ASSERT_TRUE(Finite(scaler.GetTransform())) << dt;
        }
        EXPECT_EQ(waver.GetXAmplitude(), 0.0f) << dt;
        EXPECT_EQ(waver.GetYAmplitude(), 0.0f) << dt;
        EXPECT_EQ(waver.GetRotAmplitude(), 0.0f) << dt;
        EXPECT_EQ(scaler.GetXAmplitude(), 0.0f) << dt;
        EXPECT_EQ(scaler.GetYAmplitude(), 0.0f) << dt;
        // Settled: identity.
        EXPECT_TRUE(waver.GetTransform().Equals(LarkMatrix3())) << dt;
        EXPECT_TRUE(scaler.GetTransform().Equals(LarkMatrix3())) << dt;
    }
}

TEST(Modifiers, WaverAndScalerCases)
{
    // 0.6 x (1 - 0.5) = 0.3 after one 10 ms frame: below 0.5, so 0.
    TWaver waver;
    waver.SetXAmplitude(0.6f);
    waver.SetXSpeed(1.0f);
    waver.SetXDamping(0.5f);
    waver.Update(0.01f);
    EXPECT_EQ(waver.GetXAmplitude(), 0.0f);

    // Dampings are clamped to [0, 1].
    waver.SetXDamping(-3.0f);
    waver.SetXAmplitude(10.0f);
    waver.Update(0.01f);
    EXPECT_EQ(waver.GetXAmplitude(), 10.0f);

    // An undamped pulse: factor 1 + sin(2 pi t), between 0 and 2.
    TScaler scaler;
    scaler.SetXAmplitude(1.0f);
    scaler.SetXSpeed(2.0f * kLarkPi);
    scaler.Update(0.25f);
    EXPECT_NEAR(scaler.GetTransform().GetScale().x, 2.0f, 1e-5f);
    EXPECT_EQ(scaler.GetTransform().GetScale().y, 1.0f);
    scaler.Update(0.5f);
    EXPECT_NEAR(scaler.GetTransform().GetScale().x, 0.0f, 1e-5f);
    scaler.Reset();
    scaler.Update(0.1f);
    EXPECT_TRUE(scaler.GetTransform().Equals(LarkMatrix3()));
    EXPECT_FLOAT_EQ(scaler.GetTime(), 0.1f);

    // A sway of 10 along x at a quarter period; a disabled modifier keeps
    // its last matrix.
    TWaver sway;
    sway.SetXAmplitude(10.0f);
    sway.SetXSpeed(2.0f * kLarkPi);
    sway.Update(0.25f);
    EXPECT_NEAR(sway.GetTransform().GetTranslation().x, 10.0f, 1e-4f);
    sway.SetEnabled(false);
    sway.Update(0.25f);
    EXPECT_NEAR(sway.GetTransform().GetTranslation().x, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(sway.GetTime(), 0.25f);
}

TEST(Modifiers, WaverFinishedCallbackRunsOnce)
{
    int calls = 0;
    TWaver still;
    still.SetFinishedCallback([&] { ++calls; });
    still.Update(0.016f);
    still.Update(0.016f);
    EXPECT_EQ(calls, 1);

    TWaver fading;
    fading.SetXAmplitude(4.0f);
    fading.SetXSpeed(1.0f);
    fading.SetXDamping(0.2f);
    fading.SetFinishedCallback([&] { ++calls; });
    int frames = 0;
    while (calls == 1 && frames < 1000) {
        fading.Update(0.016f);
        ++frames;
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(fading.GetXAmplitude(), 0.0f);
}

TEST(Modifiers, RotatorSettlesAndStaysFinite)
{
    // Damped down to the minimum speed, where the damping stops.
    TRotator slowing;
    slowing.SetSpeed(90.0f);
    slowing.SetDampingFactor(0.5f);
    slowing.SetMinSpeed(10.0f);
    for (int i = 0; i < 1000; ++i) slowing.Update(0.016f);
    EXPECT_EQ(slowing.GetSpeed(), 10.0f);
    EXPECT_EQ(slowing.GetDampingFactor(), 0.0f);

    // One step of speeding up: 1 + 0.431 x dt.
    TRotator speeding;
    speeding.SetSpeed(100.0f);
    speeding.SetDampingFactor(-0.431f);
    speeding.Update(0.05f);
    EXPECT_FLOAT_EQ(speeding.GetSpeed(), (1.0f + 0.431f * 0.05f) * 100.0f);

    // Damping below -1000 is clamped; the spin tops out at the limit, in its
    // own direction, over any frame length, and every matrix stays finite.
    const float frames[] = {0.016666668f, 0.05f, 0.1f};
    for (float dt : frames) {
        for (float start : {250.0f, -250.0f}) {
            TRotator r;
            r.SetSpeed(start);
            r.SetDampingFactor(-5000.0f);
            EXPECT_EQ(r.GetDampingFactor(), -1000.0f);
            for (int i = 0; i < 5000; ++i) {
                r.Update(dt);
                ASSERT_TRUE(Finite(r.GetTransform())) << dt;
                ASSERT_LT(std::fabs(r.GetAngle()), 360.0f);
            }
            EXPECT_EQ(r.GetSpeed(), std::copysign(TRotator::kSpeedLimit, start)) << dt;
        }
    }
    TRotator wild;
    wild.SetSpeed(INFINITY);
    EXPECT_EQ(wild.GetSpeed(), TRotator::kSpeedLimit);
    wild.SetSpeed(NAN);
    EXPECT_EQ(wild.GetSpeed(), 0.0f);

    // A frame of zero or negative length does not turn it.
    TRotator still;
    still.SetSpeed(90.0f);
    still.Update(0.0f);
    still.Update(-0.5f);
    EXPECT_EQ(still.GetAngle(), 0.0f);
    still.Update(0.5f);
    EXPECT_FLOAT_EQ(still.GetAngle(), 45.0f);
    EXPECT_NEAR(still.GetTransform().GetRotation(), kLarkPi / 4.0f, 1e-5f);
    still.Reset();
    EXPECT_EQ(still.GetAngle(), 0.0f);
}
