// Text-to-number and text-width converters on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/data/StringUtils.h"
#include "platform/Platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    int i = 0;
    const bool intOk = StringToInt(text, i, -1);
    if (text.rfind("0x", 0) == 0 && !intOk) {
        std::abort();  // the hexadecimal form never fails
    }
    if (!intOk && i != -1) {
        std::abort();
    }
    int hex = 5;
    if (!ParseHexInt(text, hex) && hex != 5) {
        std::abort();
    }

    float f = 0.0f;
    if (!StringToFloat(text, f, 2.5f) && f != 2.5f) {
        std::abort();
    }

    bool b = false;
    const bool boolOk = StringToBool(text, b, true);
    if (!boolOk && !b) {
        std::abort();
    }

    // Byte-wise widening is lossless both ways.
    if (ToNarrowString(ToWideString(text)) != text) {
        std::abort();
    }
    // Decoding UTF-8 then encoding it again is stable.
    const std::wstring wide = Platform::Utf8ToWide(text);
    if (Platform::Utf8ToWide(WideToUtf8(wide)) != wide) {
        std::abort();
    }

    std::wstring unescaped = wide;
    UnescapeText(unescaped);
    if (unescaped.size() > wide.size()) {
        std::abort();
    }
    return 0;
}
