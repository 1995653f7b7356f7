#include "framework/data/UTFReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Lark {

UTFReader::UTFReader() = default;

UTFReader::UTFReader(FsHandle file, std::int32_t encoding) { Attach(file, encoding); }

UTFReader::~UTFReader() = default;

void UTFReader::Attach(FsHandle file, std::int32_t encoding) {
  buffer_.reset();
  size_ = 0;
  byteSwap_ = false;
  file_ = file;
  if (file_) {
    encoding_ = encoding;
    atStart_ = FsTell(file_) == 0;
    DetectBOM();
    position_ = 0;
  } else {
    position_ = 0;
    atStart_ = true;
  }
}

void UTFReader::AttachMemory(const void* data, std::size_t size, std::int32_t encoding) {
  file_ = nullptr;
  byteSwap_ = false;
  encoding_ = encoding;
  const std::size_t n = std::min<std::size_t>(size, INT32_MAX - 1);
  buffer_.reset(new char[n + 1]);
  if (n) std::memcpy(buffer_.get(), data, n);
  buffer_[n] = '\0';
  size_ = static_cast<std::int32_t>(n);
  position_ = 0;
  atStart_ = true;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer_.get());
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) encoding_ = kUtf8;
  else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) encoding_ = kUtf16BE;
  else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) encoding_ = kUtf16LE;
}

bool UTFReader::DetectBOM() {
  if (!file_) return false;
  const std::int64_t saved = FsTell(file_);
  FsSeek(file_, 0, 0);
  unsigned char b[3] = {0, 0, 0};
  const std::int64_t n = FsRead(b, 1, 3, file_);
  bool found = false;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    encoding_ = kUtf8;
    found = true;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    encoding_ = kUtf16BE;
    found = true;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    encoding_ = kUtf16LE;
    found = true;
  }
  FsSeek(file_, static_cast<std::int32_t>(saved < 0 ? 0 : saved), 0);
  return found;
}

void UTFReader::LoadIntoMemory() {
  if (file_) {
    if (!buffer_) {
      FsSeek(file_, 0, 2);
      const std::int64_t len = FsTell(file_);
      FsSeek(file_, 0, 0);
      std::int32_t got = 0;
      if (len > 0 && len < INT32_MAX) {
        buffer_.reset(new (std::nothrow) char[static_cast<std::size_t>(len) + 1]);
        if (buffer_) {
          const std::int64_t n = FsRead(buffer_.get(), 1, static_cast<std::size_t>(len), file_);
          got = n > 0 ? static_cast<std::int32_t>(n) : 0;
        }
      }
      if (!buffer_) buffer_.reset(new char[1]);
      buffer_[got] = '\0';
      size_ = got;
    }
    FsSeek(file_, 0, 0);
    position_ = 0;
    file_ = nullptr;
  }
}

void UTFReader::Close() {
  buffer_.reset();
  size_ = 0;
  position_ = 0;
  file_ = nullptr;
  byteSwap_ = false;
}

std::int32_t UTFReader::FilePosition() const {
  const std::int64_t p = FsTell(file_);
  return p < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(p, INT32_MAX));
}

void UTFReader::Seek(std::int32_t offset, int whence) {
  if (buffer_ || !file_) {
    std::int64_t p = position_;
    if (whence == 0) p = offset;
    else if (whence == 1) p = static_cast<std::int64_t>(position_) + offset;
    else if (whence == 2) p = static_cast<std::int64_t>(size_) + offset;
    position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(p, 0, size_));
    return;
  }
  FsSeek(file_, offset, whence);
}

std::int32_t UTFReader::ReadBytes(void* destination, std::int32_t count) {
  if (count <= 0 || !destination) return 0;
  if (buffer_ || !file_) {
    const std::int32_t n = std::min(count, size_ - position_);
    if (n <= 0) return 0;
    std::memcpy(destination, buffer_.get() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  const std::int64_t n = FsRead(destination, 1, static_cast<std::size_t>(count), file_);
  return n < 0 ? 0 : static_cast<std::int32_t>(n);
}

bool UTFReader::RawGet(unsigned char& b) {
  if (buffer_ || !file_) {
    if (position_ >= size_) return false;
    b = static_cast<unsigned char>(buffer_[position_++]);
    return true;
  }
  return FsRead(&b, 1, 1, file_) == 1;
}

void UTFReader::RawUnget(std::int32_t count) {
  if (count <= 0) return;
  if (buffer_ || !file_) {
    position_ = std::max(0, position_ - count);
    return;
  }
  FsSeek(file_, -count, 1);
}

bool UTFReader::SkipByteBOM() {
  unsigned char b[3];
  std::int32_t n = 0;
  while (n < 3 && RawGet(b[n])) ++n;
  if (n == 3) {
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return true;
    if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)) {
      RawUnget(1);
      return true;
    }
  }
  RawUnget(n);
  return false;
}

bool UTFReader::ReadByte(unsigned char& out, bool& malformed) {
  out = 0;
  malformed = false;
  SkipBomIfAtStart();
  return RawGet(out);
}

bool UTFReader::SkipToByte(unsigned char b) {
  SkipBomIfAtStart();
  if (buffer_) return ScanToByte(buffer_.get(), size_, position_, b);
  if (!file_) return false;
  unsigned char c;
  while (RawGet(c)) {
    if (c == b) return true;
  }
  return false;
}

bool UTFReader::SkipToAnyByteOf(const char* set, unsigned char& out) {
  return SkipToAnyByteOf(ByteSet(set), out);
}

bool UTFReader::SkipToAnyByteOf(const ByteSet& set, unsigned char& out) {
  SkipBomIfAtStart();
  if (buffer_) return ScanToAnyByteOf(buffer_.get(), size_, position_, set, out);
  if (!file_) return false;
  unsigned char c;
  while (RawGet(c)) {
    if (set.Has(c)) {
      out = c;
      return true;
    }
  }
  return false;
}

bool UTFReader::SkipBytesInSet(const char* set, unsigned char& out) {
  return SkipBytesInSet(ByteSet(set), out);
}

bool UTFReader::SkipBytesInSet(const ByteSet& set, unsigned char& out) {
  SkipBomIfAtStart();
  if (buffer_) return ScanBytesInSet(buffer_.get(), size_, position_, set, out);
  if (!file_) return false;
  unsigned char c;
  while (RawGet(c)) {
    out = c;
    if (!set.Has(c)) return true;
  }
  return false;
}

bool UTFReader::SkipToByteString(const char* text) {
  SkipBomIfAtStart();
  if (!text || !*text) return true;
  std::size_t matched = 0;
  unsigned char c;
  while (RawGet(c)) {
    if (c == static_cast<unsigned char>(text[matched])) {
      if (text[++matched] == '\0') return true;
    } else {
      matched = 0;
    }
  }
  return false;
}

bool UTFReader::ReadUtf8(wchar_t& out, bool& malformed) {
  for (;;) {
    malformed = true;
    unsigned char b0;
    if (!RawGet(b0)) {
      malformed = false;
      return false;
    }
    std::uint32_t value;
    if (b0 < 0x80) {
      value = b0;
    } else {
      int extra;
      if ((b0 & 0xC0) == 0x80) return false;
      if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        value = b0 & 0x1F;
      } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        value = b0 & 0x0F;
      } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        value = b0 & 0x07;
      } else if ((b0 & 0xFC) == 0xF8) {
        extra = 4;
        value = b0 & 0x03;
      } else {
        return false;
      }
      unsigned char b1 = 0;
      for (int i = 0; i < extra; ++i) {
        unsigned char b;
        if (!RawGet(b) || (b & 0xC0) != 0x80) return false;
        if (i == 0) b1 = b;
        value = (value << 6) | (b & 0x3F);
      }
      if (extra == 1 && (b0 == 0xC0 || b0 == 0xC1)) return false;
      if (extra == 2 && b0 == 0xE0 && b1 < 0xA0) return false;
      if (extra == 3 && b0 == 0xF0 && b1 < 0x90) return false;
      if (extra == 4 && b0 == 0xF8 && b1 < 0x88) return false;
    }
    // Surrogates, the two non-characters U+FFFE and U+FFFF and values beyond
    // Unicode are no characters.
    if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF || value > 0x10FFFF) {
      return false;
    }
    if (value == 0xFEFF && atStart_) {
      atStart_ = false;
      continue;
    }
    out = static_cast<wchar_t>(value);
    malformed = false;
    return true;
  }
}

bool UTFReader::ReadUtf16(wchar_t& out) {
  for (;;) {
    unsigned char b[2];
    if (!RawGet(b[0])) return false;
    if (!RawGet(b[1])) return false;
    std::uint32_t unit = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8);
    if (atStart_) {
      atStart_ = false;
      if (unit == 0xFEFF) {
        byteSwap_ = false;
        continue;
      }
      if (unit == 0xFFFE) {
        byteSwap_ = true;
        continue;
      }
    }
    if (byteSwap_) unit = ((unit & 0xFF) << 8) | (unit >> 8);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate followed by a low one forms one code point.
      unsigned char c[2];
      std::int32_t got = 0;
      while (got < 2 && RawGet(c[got])) ++got;
      if (got == 2) {
        std::uint32_t low = static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8);
        if (byteSwap_) low = ((low & 0xFF) << 8) | (low >> 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          return true;
        }
      }
      RawUnget(got);
    }
    out = static_cast<wchar_t>(unit);
    return true;
  }
}

bool UTFReader::ReadChar(wchar_t& out, bool& malformed) {
  malformed = false;
  bool ok;
  switch (encoding_) {
    case kSingleByte: {
      unsigned char b;
      bool m;
      ok = ReadByte(b, m);
      if (ok) out = static_cast<wchar_t>(b);
      break;
    }
    case kDefault:
    case kUtf8:
      if (!atStart_ && buffer_ && position_ < size_ &&
          static_cast<unsigned char>(buffer_[position_]) < 0x80) {
        out = static_cast<wchar_t>(buffer_[position_++]);
        return true;
      }
      ok = ReadUtf8(out, malformed);
      break;
    case kUtf16LE:
    case kUtf16:
    case kUtf16BE:
      ok = ReadUtf16(out);
      break;
    default:
      return false;
  }
  if (ok) atStart_ = false;
  return ok;
}

bool UTFReader::SkipToChar(wchar_t c) {
  wchar_t ch;
  bool m;
  while (ReadChar(ch, m)) {
    if (ch == c) return true;
  }
  return false;
}

namespace {
bool InSet(const wchar_t* set, wchar_t c) {
  if (!set) return false;
  for (; *set; ++set) {
    if (*set == c) return true;
  }
  return false;
}
}  // namespace

bool UTFReader::SkipToAnyOf(const wchar_t* set, wchar_t& out) {
  wchar_t ch;
  bool m;
  while (ReadChar(ch, m)) {
    if (InSet(set, ch)) {
      out = ch;
      return true;
    }
  }
  return false;
}

bool UTFReader::SkipCharsInSet(const wchar_t* set, wchar_t& out) {
  wchar_t ch;
  bool m;
  while (ReadChar(ch, m)) {
    out = ch;
    if (!InSet(set, ch)) return true;
  }
  return false;
}

bool UTFReader::SkipToString(const wchar_t* text) {
  if (!text || !*text) return true;
  std::size_t matched = 0;
  wchar_t ch;
  bool m;
  while (ReadChar(ch, m)) {
    if (ch == text[matched]) {
      if (text[++matched] == L'\0') return true;
    } else {
      matched = 0;
    }
  }
  return false;
}

bool UTFReader::ReadToAnyOf(std::wstring& result, wchar_t& out, const wchar_t* set) {
  wchar_t ch;
  bool m;
  while (ReadChar(ch, m)) {
    if (InSet(set, ch)) {
      out = ch;
      return true;
    }
    result.push_back(ch);
  }
  return false;
}

}  // namespace Lark
