#pragma once

// The content of a clip-level variable ("int", "float", "bool" and
// "string" elements among the clips): one value held as text, int and float
// at once. It lives in the clip tree and is copied with its clip.

#include <memory>
#include <string>

#include "framework/scene/ClipContent.h"

namespace Lark {

class TClipVar : public TClipContent {
public:
    // Text "%d".
    explicit TClipVar(int value);
    // Text "%f"; the int is truncated toward zero (0 when out of range).
    explicit TClipVar(float value);
    // Text "true" or "false", 1 or 0.
    explicit TClipVar(bool value);
    // The text only; the numbers are 0.
    explicit TClipVar(const std::string& value);
    TClipVar(const TClipVar& other) = default;

    std::shared_ptr<TClipContent> Clone() const override;

    const std::string& GetText() const { return text; }
    int GetInt() const { return intValue; }
    float GetFloat() const { return floatValue; }

    std::string text;
    int intValue = 0;
    float floatValue = 0.0f;
};

}  // namespace Lark
