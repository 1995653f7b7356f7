#pragma once

// Key frames and named frames of a key-frame timeline, and the
// interpolation between key frames.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"

namespace Lark {

enum KeyframeInterpolation : int { kKeyLinear = 0, kKeyHold = 1, kKeySpline = 2 };

// The attribute setters a key frame runs, in the order they run.
enum class KeyframeSetter : std::uint8_t {
    PositionPivot,
    Rotation,
    Scale,
    ImagePath,
    Opacity,
    Text,
    TextColor,
    Sound,
    Show,
};

// One "KeyFrame": its frame, its interpolation kind and the values it sets.
struct TKeyframeAttributes {
    int time = 0;
    int interpolation = kKeyLinear;
    std::optional<bool> show;
    std::optional<LarkVector2> scale;
    std::optional<LarkVector2> position;
    std::optional<LarkVector2> pivot;
    // Radians.
    std::optional<float> rotation;
    // 0 transparent, 1 opaque.
    std::optional<float> opacity;
    std::optional<std::string> imagePath;
    // True plays the sound, false stops it.
    std::optional<bool> state;
    std::optional<std::string> file;
    std::optional<float> volume;
    std::optional<std::string> text;
    std::optional<Color> textColor;
    // Filled when the key frame is given to a timeline.
    std::vector<KeyframeSetter> setters;
};

// The key frames of one animated clip; id names the clip inside its
// "PIVOT_" + id wrapper.
struct TKeyframeTrack {
    std::string id;
    std::vector<TKeyframeAttributes> keyframes;
};

enum class NamedFrameCommand : int { None = -1, Play = 0, Stop = 1, Goto = 2, GotoAndPlay = 3, GotoAndStop = 4 };

// "play", "stop", "goto", "gotoandplay", "gotoandstop" (exact); anything else
// is None.
NamedFrameCommand ParseCommandWord(const std::string& word);

// A mark on a timeline with an optional command and an optional repeat.
struct TNamedFrame {
    std::string name;
    int time = -1;
    NamedFrameCommand command = NamedFrameCommand::None;
    // The target named frame of the goto commands.
    std::string parameter;
    // Repeat period in frames; the record repeats when it is above 0.
    int delay = 0;
    // Passes left before the record fires again; -1 until first armed.
    int counter = -1;
    bool delayed = false;
    bool randomDelay = false;
};

// The position of 'frame' in the segment from a key frame at curTime to one
// at nextTime: 0 at curTime, 1 on the frame before nextTime. 0 when the two
// key frames are one frame apart or the same.
float KeySegmentT(int frame, int curTime, int nextTime);

float CatmullRom1D(float p0, float p1, float p2, float p3, float t);
LarkVector2 CatmullRom2D(const LarkVector2& p0, const LarkVector2& p1, const LarkVector2& p2,
                         const LarkVector2& p3, float t);
// The value between p1 (at the current key frame, of kind 'a') and p2 (at
// the next one, of kind 'b'); p0 and p3 stand before and after them.
float InterpolateKey1D(float p0, float p1, float p2, float p3, int a, int b, float t);
LarkVector2 InterpolateKey2D(const LarkVector2& p0, const LarkVector2& p1, const LarkVector2& p2,
                             const LarkVector2& p3, int a, int b, float t);

}  // namespace Lark
