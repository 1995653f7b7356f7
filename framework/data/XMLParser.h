#pragma once
// Pull parser for the program's XML dialect.
//
// The whole file is loaded into memory; each call of NextElement hands out one
// start element (with its attributes), end element or run of text. Names and
// attribute values are not copied: the parser writes terminating zeros into
// its buffer and hands out pointers into it, valid until the parser is
// destroyed. Markup is scanned as 8-bit bytes; text is decoded in the file's
// encoding. No validation of nesting, no document type, no entities in
// attribute values; text knows the entities quot, apos, amp, lt, gt, nbsp
// (a space), cr (a line feed) and numeric ones.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/data/FileSystem.h"
#include "framework/data/UTFReader.h"

namespace Lark {

class XMLElement {
 public:
  enum Type : std::int32_t { kNone = 0, kStart = 1, kEnd = 2, kText = 3 };

  // Attribute names compare ignoring case when ignoreCase is true.
  explicit XMLElement(bool ignoreCase = true);
  ~XMLElement();
  // Copies share the name and attribute strings, which stay in the parser.
  XMLElement(const XMLElement& other);
  XMLElement& operator=(const XMLElement& other);
  XMLElement(XMLElement&&) noexcept = default;
  XMLElement& operator=(XMLElement&&) noexcept = default;

  // Makes this an empty element whose attribute names compare ignoring case.
  void Init();
  // Empties the element (type none, no name, no attributes, empty text); the
  // attribute comparison stays.
  void Clear();

  const char* GetName() const { return name; }
  // True if the name equals text byte for byte.
  bool NameEquals(const char* text) const;
  std::int32_t GetType() const { return type; }
  const std::wstring& GetText() const { return text; }

  // On success stores the value pointer and returns true; else out is left.
  bool GetAttribute(const char* attrName, const char*& out) const;
  bool GetAttributeString(const char* attrName, std::string& out) const;
  // Sets or replaces an entry; the caller keeps both strings alive.
  void SetAttribute(const char* attrName, const char* value);
  // Adds an entry unless one with the same name exists already.
  void InsertAttribute(const char* attrName, const char* value);
  // The same for a name whose length is known (a zero byte within it ends
  // the name).
  void InsertAttribute(const char* attrName, std::size_t nameLength, const char* value);
  std::size_t GetAttributeCount() const { return attrs_.size(); }
  // The (name, value) pairs in the order they were added; no two names
  // compare equal as the element compares them.
  const std::vector<std::pair<const char*, const char*>>& GetAttributes() const { return attrs_; }
  bool IgnoresCase() const { return ignoreCase_; }
  // The (name, value) pairs ordered by name, compared as the element
  // compares attribute names.
  std::vector<std::pair<const char*, const char*>> GetAttributesByName() const;

  // Name inside the parser's buffer; null for text.
  const char* name = nullptr;
  // Decoded text of a text element.
  std::wstring text;
  std::int32_t type = kNone;

 private:
  struct Less {
    bool ignoreCase;
    bool operator()(const char* a, const char* b) const;
  };
  std::size_t Find(const char* attrName) const;
  void BuildIndex();

  bool ignoreCase_;
  // Entries in the order they were added; a name index is kept once there
  // are many of them.
  std::vector<std::pair<const char*, const char*>> attrs_;
  std::unique_ptr<std::map<const char*, std::size_t, Less>> index_;
  // One bit per name key (NameKey) of the entries: a name whose key bit is
  // clear is not among them.
  std::uint64_t nameKeys_ = 0;
};

class XMLParser {
 public:
  XMLParser();
  virtual ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // Opens a file of the file layer and loads it whole. The name's bytes are
  // taken as Latin-1 characters. A byte-order mark overrides the encoding
  // unless force is set. False (and the error flag set) when the file does
  // not open.
  bool OpenFile(const std::string& fileName, std::int32_t encoding = UTFReader::kSingleByte,
                bool force = true);
  bool OpenFile(const std::wstring& fileName, std::int32_t encoding = UTFReader::kSingleByte,
                bool force = true);
  // Parses a copy of the given bytes as if they were a file of that name.
  bool OpenMemory(const std::string& name, const void* data, std::size_t size,
                  std::int32_t encoding, bool force);

  // Clears the element and fills it with the next item. False at the end of
  // the data or on an error (the error flag is then set).
  bool NextElement(XMLElement& element);
  bool NextElement(XMLElement* element) { return element && NextElement(*element); }
  // Reads elements until the end element of that name; false if the data
  // ends first.
  bool SkipToEndElement(const char* name);

  bool HasFailed() const { return failed_; }
  // 1 plus the number of line feeds before the read position.
  std::int32_t GetCurrentLineNum() const;
  std::string GetFileName() const { return fileName_; }
  void SetSkipAttributes(bool skip) { skipAttributes_ = skip ? 1 : 0; }

 private:
  bool OpenHandle(const std::string& name, FsHandle file, std::int32_t encoding, bool force);
  bool Dispatch(XMLElement& element);
  // The scanners work on the loaded buffer through pos_, which NextElement
  // takes from the reader and gives back to it; they leave the position
  // where the reader's scanners of the same name would.
  bool SkipToByte(unsigned char b);
  bool ReadByte(unsigned char& out);
  bool SkipToAnyByteOf(const UTFReader::ByteSet& set, unsigned char& out);
  bool SkipBytesInSet(const UTFReader::ByteSet& set, unsigned char& out);
  bool SkipToByteString(const char* text);
  bool ReadChar(wchar_t& out);
  bool SkipCharsInSet(const wchar_t* set, wchar_t& out);
  void StepBack() {
    if (pos_ > 0) --pos_;
  }
  void PutByteAt(std::int32_t index, char byte) {
    if (index >= 0 && index < size_) buf_[index] = byte;
  }
  bool ReadTag(XMLElement& element);
  bool ReadStartTag(XMLElement& element);
  bool ReadEndTag(XMLElement& element);
  bool ReadAttribute(XMLElement& element);
  bool ReadText(XMLElement& element);
  void AppendEntity(XMLElement& element, const char* entity);

  UTFReader reader_;
  std::string fileName_;
  FsHandle file_ = nullptr;
  bool failed_ = false;
  const char* pendingName_ = nullptr;
  std::int32_t skipAttributes_ = 0;
  std::int32_t state_ = 0;
  // Scanner state while NextElement runs.
  char* buf_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t pos_ = 0;
  // Text is read byte by byte (UTF-8 or single-byte), not as UTF-16.
  bool bytewise_ = true;
};

}  // namespace Lark
