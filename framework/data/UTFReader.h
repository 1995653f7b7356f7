#pragma once
// Text reader over a file of the file layer.
//
// Reads bytes or characters in one of several encodings, detects a byte-order
// mark, and offers the small scanners on which the XML parser and the font
// scripts are built. Users normally load the whole file into memory first; the
// XML parser then writes terminating zeros into the buffer and hands out
// pointers into it.
//
// Characters are delivered as wchar_t code points (32 bits on this platform):
// UTF-8 sequences up to U+10FFFF and UTF-16 surrogate pairs decode whole.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "framework/data/FileSystem.h"

namespace Lark {

class UTFReader {
 public:
  // Encoding codes.
  enum Encoding : std::int32_t {
    kDefault = 0,   // treated as UTF-8
    kSingleByte = 1,  // each byte is one character (0-255)
    kUtf8 = 2,
    kUtf16LE = 3,
    kUtf16 = 4,     // byte order by its mark, little-endian without one
    kUtf16BE = 5,   // set by a big-endian mark
  };

  // A set of bytes, for the byte-level scanners.
  class ByteSet {
   public:
    constexpr ByteSet() { stops_[0] = true; }
    constexpr explicit ByteSet(const char* bytes) : ByteSet() {
      for (; bytes && *bytes; ++bytes) Add(static_cast<unsigned char>(*bytes));
    }
    constexpr void Add(unsigned char b) {
      has_[b] = true;
      stops_[b] = true;
    }
    constexpr bool Has(unsigned char b) const { return has_[b]; }
    // A member or zero: a scan through a text in memory, which always ends
    // in a zero byte, stops there and only then looks at the end.
    constexpr bool Stops(unsigned char b) const { return stops_[b]; }

   private:
    bool has_[256] = {};
    bool stops_[256] = {};
  };

  // The byte scanners over a text in memory: text[size] must be zero and
  // 0 <= pos <= size. Each moves pos and returns what the reader's scanner of
  // the same name does; the reader uses them once past the byte-order mark,
  // and the XML parser runs them on its own position.
  static bool ScanToByte(const char* text, std::int32_t size, std::int32_t& pos, unsigned char b) {
    if (pos >= size) return false;
    // Most runs in markup are short: a few bytes are looked at here, the
    // rest by memchr.
    const std::int32_t nearEnd = size - pos > 16 ? pos + 16 : size;
    for (std::int32_t i = pos; i < nearEnd; ++i) {
      if (static_cast<unsigned char>(text[i]) == b) {
        pos = i + 1;
        return true;
      }
    }
    const void* hit = nearEnd < size ? std::memchr(text + nearEnd, b, static_cast<std::size_t>(size - nearEnd)) : nullptr;
    if (!hit) {
      pos = size;
      return false;
    }
    pos = static_cast<std::int32_t>(static_cast<const char*>(hit) - text) + 1;
    return true;
  }
  static bool ScanToAnyByteOf(const char* text, std::int32_t size, std::int32_t& pos, const ByteSet& set,
                              unsigned char& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::int32_t i = pos;
    for (;;) {
      while (!set.Stops(p[i])) ++i;
      if (i >= size || set.Has(p[i])) break;
      ++i;  // a zero byte of the data that is no member
    }
    if (i >= size) {
      pos = size;
      return false;
    }
    out = p[i];
    pos = i + 1;
    return true;
  }
  // Reads while bytes belong to the set; see SkipBytesInSet.
  static bool ScanBytesInSet(const char* text, std::int32_t size, std::int32_t& pos, const ByteSet& set,
                             unsigned char& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::int32_t i = pos;
    if (set.Has(0)) {
      while (i < size && set.Has(p[i])) ++i;
    } else {
      while (set.Has(p[i])) ++i;  // the closing zero ends the run
    }
    if (i >= size) {
      if (i > pos) out = p[i - 1];
      pos = size;
      return false;
    }
    out = p[i];
    pos = i + 1;
    return true;
  }

  UTFReader();
  UTFReader(FsHandle file, std::int32_t encoding);
  ~UTFReader();
  UTFReader(const UTFReader&) = delete;
  UTFReader& operator=(const UTFReader&) = delete;

  // Frees any buffer and reads from the file from now on (the reader never
  // closes the file). Detects a byte-order mark, which overrides the encoding.
  void Attach(FsHandle file, std::int32_t encoding);
  // Reads from a copy of the given bytes instead of a file, as if the file had
  // been attached and loaded into memory.
  void AttachMemory(const void* data, std::size_t size, std::int32_t encoding);
  // Looks for a byte-order mark at the start of the file; overrides the
  // encoding when one is found. The file position is kept.
  bool DetectBOM();
  void SetEncoding(std::int32_t encoding) { encoding_ = encoding; }
  std::int32_t GetEncoding() const { return encoding_; }
  // Loads the whole file into memory and forgets the file.
  void LoadIntoMemory();
  void Close();

  char* GetBuffer() const { return buffer_.get(); }
  std::int32_t GetSize() const { return size_; }
  std::int32_t GetPosition() const {
    return (buffer_ || !file_) ? position_ : FilePosition();
  }
  // Writes the byte if 0 <= index < size; returns index.
  std::int32_t PutByteAt(std::int32_t index, char byte) {
    if (buffer_ && index >= 0 && index < size_) buffer_[index] = byte;
    return index;
  }
  // whence: 0 start, 1 current, 2 end. In memory the position is clamped to
  // 0..size.
  void Seek(std::int32_t offset, int whence);
  std::int32_t ReadBytes(void* destination, std::int32_t count);

  // Byte-level reading. Each first skips a byte-order mark while nothing has
  // been read yet.
  bool SkipByteBOM();
  bool ReadByte(unsigned char& out, bool& malformed);
  bool SkipToByte(unsigned char b);
  bool SkipToAnyByteOf(const char* set, unsigned char& out);
  bool SkipToAnyByteOf(const ByteSet& set, unsigned char& out);
  // Reads while bytes belong to the set; the first other byte is returned in
  // out and consumed. False at the end of the data.
  bool SkipBytesInSet(const char* set, unsigned char& out);
  bool SkipBytesInSet(const ByteSet& set, unsigned char& out);
  bool SkipToByteString(const char* text);

  // Character-level reading.
  bool ReadChar(wchar_t& out, bool& malformed);
  bool SkipToChar(wchar_t c);
  bool SkipToAnyOf(const wchar_t* set, wchar_t& out);
  // Reads while characters belong to the set; the first other character is
  // returned in out and consumed. At the end of the data it returns false and
  // out keeps the last character read.
  bool SkipCharsInSet(const wchar_t* set, wchar_t& out);
  bool SkipToString(const wchar_t* text);
  // Appends characters not in the set to result; the first character of the
  // set goes to out (not appended). False at the end of the data.
  bool ReadToAnyOf(std::wstring& result, wchar_t& out, const wchar_t* set);

  bool AtStart() const { return atStart_; }

 private:
  std::int32_t FilePosition() const;
  bool RawGet(unsigned char& b);
  void RawUnget(std::int32_t count);
  void SkipBomIfAtStart() {
    if (atStart_) {
      SkipByteBOM();
      atStart_ = false;
    }
  }
  bool ReadUtf8(wchar_t& out, bool& malformed);
  bool ReadUtf16(wchar_t& out);

  FsHandle file_ = nullptr;
  std::int32_t size_ = 0;
  // The text in memory, followed by a zero byte (buffer_[size_] == 0).
  std::unique_ptr<char[]> buffer_;
  std::int32_t position_ = 0;
  bool atStart_ = false;
  bool byteSwap_ = false;
  std::int32_t encoding_ = 0;
};

}  // namespace Lark
