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
    constexpr ByteSet() = default;
    constexpr explicit ByteSet(const char* bytes) {
      for (; bytes && *bytes; ++bytes) Add(static_cast<unsigned char>(*bytes));
    }
    constexpr void Add(unsigned char b) { has_[b] = true; }
    constexpr bool Has(unsigned char b) const { return has_[b]; }

   private:
    bool has_[256] = {};
  };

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
  std::unique_ptr<char[]> buffer_;
  std::int32_t position_ = 0;
  bool atStart_ = false;
  bool byteSwap_ = false;
  std::int32_t encoding_ = 0;
};

}  // namespace Lark
