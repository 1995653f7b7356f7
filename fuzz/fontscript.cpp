// Feeds arbitrary bytes to the image-font descriptor-script reader, with and
// without width correction, and measures a text with what it built.

#include <cstddef>
#include <cstdint>

#include "framework/graphics/SimpleFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool correct : {false, true}) {
        Lark::SimpleFont font;
        font.SetCorrectCharWidths(correct);
        font.SetUpperCase(correct);
        if (font.ParseScriptMemory(data, size)) {
            volatile float width = font.StringWidth(L"The quick brown fox 0123 \u00e9");
            volatile float height = font.GetHeight() + font.GetDescent() + font.GetLineSpacing();
            (void)width;
            (void)height;
        }
    }
    return 0;
}
