/*
 * Fills a variable's text, int and float together at construction, so a later read in one of these
 * forms converts nothing.
 */
#include "framework/scene/ClipVar.h"

#include <cmath>
#include <cstdio>

#include "framework/scene/SceneMemory.h"

namespace Lark {

TClipVar::TClipVar(int value) : text(std::to_string(value)), intValue(value), floatValue(static_cast<float>(value)) {}

TClipVar::TClipVar(float value) : floatValue(value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    text = buffer;
    // Casting NaN, an infinity or 2^31 to int is undefined, so the range is tested first; 2.9f
    // gives 2 and -2.9f gives -2.
    intValue = (std::isfinite(value) && std::fabs(value) < 2147483648.0f) ? static_cast<int>(value) : 0;
}

TClipVar::TClipVar(bool value)
    : text(value ? "true" : "false"), intValue(value ? 1 : 0), floatValue(value ? 1.0f : 0.0f)
{
}

TClipVar::TClipVar(const std::string& value) : text(value) {}

std::shared_ptr<TClipContent> TClipVar::Clone() const
{
    return MakeSceneObject<TClipVar>(*this);
}

}  // namespace Lark
