/*
 * Builds target images on the virtual CreateImage; a null result from it is returned unmarked.
 */
#include "framework/graphics/Renderer.h"

#include "framework/graphics/Image.h"

namespace Lark {

std::shared_ptr<Image> Renderer::CreateTargetImage()
{
    std::shared_ptr<Image> image = CreateImage();
    if (image) {
        image->SetHasContent(true);
        image->SetHidden(true);
    }
    return image;
}

}  // namespace Lark
