/*
 * Loads a device texture through the subclass's file loader first and its data creator second.
 */
#include "framework/graphics/ImageTexture.h"

namespace Lark {

bool ImageTexture::Load(const std::string& path, int w, int h, int hintValue)
{
    version = stamp;
    hint = hintValue;
    if (LoadFromFile(path, w, h)) return true;
    if (CreateFromData(path, w, h)) return true;
    version = 0;
    return false;
}

}  // namespace Lark
