// Fuzz target: the XML pull parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/data/XMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  ++data;
  --size;
  Lark::XMLParser parser;
  const std::int32_t encoding = options % 6;
  parser.SetSkipAttributes((options & 0x40) != 0);
  parser.OpenMemory("fuzz.xml", data, size, encoding, (options & 0x80) != 0);
  Lark::XMLElement element((options & 0x08) != 0);
  std::string value;
  // The line number is counted from the buffer's start each time: it is
  // taken at the 64th element, the 128th, the 256th and so on, eight times
  // at most, and at the end, so that a run stays linear in the input's size.
  int count = 0;
  int nextLook = 64;
  int looks = 0;
  while (parser.NextElement(element)) {
    if (element.type == Lark::XMLElement::kStart) {
      element.GetAttributeString("id", value);
      element.GetAttributeString(element.GetName(), value);
      if (element.NameEquals("skip")) parser.SkipToEndElement("skip");
    }
    if (++count == nextLook && looks < 8) {
      parser.GetCurrentLineNum();
      nextLook *= 2;
      ++looks;
    }
  }
  parser.GetCurrentLineNum();
  return 0;
}
