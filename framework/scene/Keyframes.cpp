/*
 * Turns command words into frame commands and computes values between two key frames. A caller
 * first gets the position t from KeySegmentT, then passes it with four neighbouring values and the
 * kinds of the two inner keys to an InterpolateKey function.
 */
#include "framework/scene/Keyframes.h"

namespace Lark {

NamedFrameCommand ParseCommandWord(const std::string& word)
{
    if (word == "play") return NamedFrameCommand::Play;
    if (word == "stop") return NamedFrameCommand::Stop;
    if (word == "goto") return NamedFrameCommand::Goto;
    if (word == "gotoandplay") return NamedFrameCommand::GotoAndPlay;
    if (word == "gotoandstop") return NamedFrameCommand::GotoAndStop;
    return NamedFrameCommand::None;
}

float KeySegmentT(int frame, int curTime, int nextTime)
{
    // Widened because the difference of two ints may overflow. With keys at 10 and 15, frame 10
    // gives 0, frame 12 gives 0.5 and frame 14 gives 1; a gap of 1 would divide by zero.
    const long long d = static_cast<long long>(nextTime) - curTime;
    if (d == 1 || d == 0) return 0.0f;
    return static_cast<float>(static_cast<long long>(frame) - curTime) / static_cast<float>(d - 1);
}

float CatmullRom1D(float p0, float p1, float p2, float p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights make the curve pass through p1 at t = 0 and p2 at t = 1.
    return p0 * ((-t3 + 2.0f * t2 - t) * 0.5f) + p1 * ((3.0f * t3 - 5.0f * t2 + 2.0f) * 0.5f) +
           p2 * ((-3.0f * t3 + 4.0f * t2 + t) * 0.5f) + p3 * ((t3 - t2) * 0.5f);
}

LarkVector2 CatmullRom2D(const LarkVector2& p0, const LarkVector2& p1, const LarkVector2& p2,
                         const LarkVector2& p3, float t)
{
    return {CatmullRom1D(p0.x, p1.x, p2.x, p3.x, t), CatmullRom1D(p0.y, p1.y, p2.y, p3.y, t)};
}

float InterpolateKey1D(float p0, float p1, float p2, float p3, int a, int b, float t)
{
    if (a == kKeyHold || b == kKeyHold) return p1;
    if (a == kKeySpline && b == kKeySpline) return CatmullRom1D(p0, p1, p2, p3, t);
    // With a spline at one end only, the outer point on the other side is mirrored: p1 = 10 and p2
    // = 20 give 30 for p3.
    if (a == kKeySpline) return CatmullRom1D(p0, p1, p2, 2.0f * p2 - p1, t);
    if (b == kKeySpline) return CatmullRom1D(2.0f * p1 - p2, p1, p2, p3, t);
    return p1 + (p2 - p1) * t;
}

LarkVector2 InterpolateKey2D(const LarkVector2& p0, const LarkVector2& p1, const LarkVector2& p2,
                             const LarkVector2& p3, int a, int b, float t)
{
    return {InterpolateKey1D(p0.x, p1.x, p2.x, p3.x, a, b, t), InterpolateKey1D(p0.y, p1.y, p2.y, p3.y, a, b, t)};
}

}  // namespace Lark
