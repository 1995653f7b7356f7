// Fuzz target: the text reader's decoders and scanners over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/data/UTFReader.h"

// Turns the first input byte into an encoding code from 0 to 6 and the second into a mode, then
// reads the remaining bytes as text in memory. Bit 0 of the mode sets the encoding again after
// attaching; the higher bits pick one of six read loops, so mode 5 sets it again and runs case 2.
// A loop ends when a reader call returns false. A one-byte input gives mode 0 and an empty text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int32_t encoding = data[0] % 7;  // 6 is an unknown code
  const std::uint8_t mode = size > 1 ? data[1] : 0;
  data += size > 1 ? 2 : 1;
  size -= size > 1 ? 2 : 1;

  Lark::UTFReader reader;
  reader.AttachMemory(data, size, encoding);
  if (mode & 1) reader.SetEncoding(encoding);
  wchar_t c = 0;
  bool malformed = false;
  unsigned char b = 0;
  std::wstring text;
  switch ((mode >> 1) % 6) {
    case 0:
      while (reader.ReadChar(c, malformed)) text.push_back(c);
      break;
    case 1:
      while (reader.SkipToString(L";\n")) {
      }
      break;
    case 2:
      while (reader.ReadToAnyOf(text, c, L"\r\n")) text.clear();
      break;
    case 3:
      while (reader.SkipToByteString("-->")) {
      }
      break;
    case 4:
      while (reader.SkipBytesInSet(" \t", b) && reader.SkipToAnyByteOf("<>", b)) {
      }
      break;
    default:
      while (reader.SkipCharsInSet(L" ", c) && reader.SkipToAnyOf(L"<&", c)) {
        reader.Seek(-1, 1);
        reader.Seek(2, 1);
      }
      break;
  }
  return 0;
}
