#include "framework/data/XMLParser.h"

#include "framework/data/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <cwchar>

namespace Lark {

namespace {

constexpr std::size_t kIndexThreshold = 16;

constexpr UTFReader::ByteSet kNameEnd("/> \t\r\n");
constexpr UTFReader::ByteSet kSlashOrClose("/>");
constexpr UTFReader::ByteSet kAttrNameEnd("= \r\n");
constexpr UTFReader::ByteSet kTagSpace(" \t\r\n");
constexpr UTFReader::ByteSet kAttrSpace(" \r\n");

constexpr unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Byte-wise comparison that ignores the case of ASCII letters.
int CompareNoCase(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && AsciiLower(*x) == AsciiLower(*y)) {
    ++x;
    ++y;
  }
  return static_cast<int>(AsciiLower(*x)) - static_cast<int>(AsciiLower(*y));
}

// A bit chosen by the length of a name and its first two and last letters,
// ignoring their case: names that compare equal (with or without case) share
// it, and names such as "transx" and "transy" seldom do.
inline std::uint64_t NameKey(const char* name, std::size_t length) {
  if (length == 0) return 1;
  const unsigned a = AsciiLower(static_cast<unsigned char>(name[0]));
  const unsigned b = AsciiLower(static_cast<unsigned char>(name[length > 1 ? 1 : 0]));
  const unsigned z = AsciiLower(static_cast<unsigned char>(name[length - 1]));
  return std::uint64_t{1} << ((a * 7u + b * 3u + z * 13u + static_cast<unsigned>(length) * 5u) & 63u);
}

inline std::uint64_t NameKey(const char* name) { return NameKey(name, std::strlen(name)); }

}  // namespace

// ---------------------------------------------------------------- XMLElement

bool XMLElement::Less::operator()(const char* a, const char* b) const {
  return (ignoreCase ? CompareNoCase(a, b) : std::strcmp(a, b)) < 0;
}

XMLElement::XMLElement(bool ignoreCase) : ignoreCase_(ignoreCase) {}

XMLElement::~XMLElement() = default;

XMLElement::XMLElement(const XMLElement& other)
    : name(other.name),
      text(other.text),
      type(other.type),
      ignoreCase_(other.ignoreCase_),
      attrs_(other.attrs_),
      nameKeys_(other.nameKeys_) {
  if (other.index_) BuildIndex();
}

XMLElement& XMLElement::operator=(const XMLElement& other) {
  if (this == &other) return *this;
  name = other.name;
  text = other.text;
  type = other.type;
  ignoreCase_ = other.ignoreCase_;
  attrs_ = other.attrs_;
  nameKeys_ = other.nameKeys_;
  index_.reset();
  if (other.index_) BuildIndex();
  return *this;
}

void XMLElement::BuildIndex() {
  index_ = std::make_unique<std::map<const char*, std::size_t, Less>>(Less{ignoreCase_});
  for (std::size_t i = 0; i < attrs_.size(); ++i) index_->emplace(attrs_[i].first, i);
}

void XMLElement::Init() {
  ignoreCase_ = true;
  Clear();
}

void XMLElement::Clear() {
  name = nullptr;
  text.clear();
  type = kNone;
  attrs_.clear();
  nameKeys_ = 0;
  index_.reset();
}

bool XMLElement::NameEquals(const char* other) const {
  return name && other && std::strcmp(name, other) == 0;
}

std::size_t XMLElement::Find(const char* attrName) const {
  if (!(nameKeys_ & NameKey(attrName))) return attrs_.size();
  if (index_) {
    auto it = index_->find(attrName);
    return it == index_->end() ? attrs_.size() : it->second;
  }
  for (std::size_t i = 0; i < attrs_.size(); ++i) {
    const char* n = attrs_[i].first;
    if (ignoreCase_) {
      if (AsciiLower(static_cast<unsigned char>(*n)) == AsciiLower(static_cast<unsigned char>(*attrName)) &&
          CompareNoCase(n, attrName) == 0) {
        return i;
      }
    } else if (*n == *attrName && std::strcmp(n, attrName) == 0) {
      return i;
    }
  }
  return attrs_.size();
}

bool XMLElement::GetAttribute(const char* attrName, const char*& out) const {
  if (!attrName) return false;
  const std::size_t i = Find(attrName);
  if (i == attrs_.size()) return false;
  out = attrs_[i].second;
  return true;
}

bool XMLElement::GetAttributeString(const char* attrName, std::string& out) const {
  const char* value = nullptr;
  if (!GetAttribute(attrName, value)) return false;
  out = value ? value : "";
  return true;
}

void XMLElement::InsertAttribute(const char* attrName, const char* value) {
  if (attrName) InsertAttribute(attrName, std::strlen(attrName), value);
}

void XMLElement::InsertAttribute(const char* attrName, std::size_t nameLength, const char* value) {
  // The name ends at its first zero byte, as every lookup reads it: a name
  // scanned past a zero is filed under what lookups will see.
  nameLength = strnlen(attrName, nameLength);
  const std::uint64_t key = NameKey(attrName, nameLength);
  if ((nameKeys_ & key) && Find(attrName) != attrs_.size()) return;
  attrs_.emplace_back(attrName, value);
  nameKeys_ |= key;
  if (index_) {
    index_->emplace(attrName, attrs_.size() - 1);
  } else if (attrs_.size() > kIndexThreshold) {
    BuildIndex();
  }
}

std::vector<std::pair<const char*, const char*>> XMLElement::GetAttributesByName() const {
  auto sorted = attrs_;
  const Less less{ignoreCase_};
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
  return sorted;
}

void XMLElement::SetAttribute(const char* attrName, const char* value) {
  if (!attrName) return;
  const std::size_t i = Find(attrName);
  if (i == attrs_.size()) {
    InsertAttribute(attrName, value);
    return;
  }
  if (index_) {
    // The map keeps the name it was first given; store the new one too.
    index_->erase(attrs_[i].first);
    index_->emplace(attrName, i);
  }
  attrs_[i] = {attrName, value};
  nameKeys_ |= NameKey(attrName);
}

// ----------------------------------------------------------------- XMLParser

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() {
  if (file_) FsClose(file_);
  reader_.Close();
}

bool XMLParser::OpenFile(const std::string& fileName, std::int32_t encoding, bool force) {
  // Each byte of the name becomes the character of the same value.
  FsHandle file = FsOpenWide(ToWideString(fileName).c_str(), L"rb");
  return OpenHandle(fileName, file, encoding, force);
}

bool XMLParser::OpenFile(const std::wstring& fileName, std::int32_t encoding, bool force) {
  FsHandle file = FsOpenWide(fileName.c_str(), L"rb");
  return OpenHandle(file ? ToNarrowString(fileName) : std::string(), file, encoding, force);
}

bool XMLParser::OpenHandle(const std::string& name, FsHandle file, std::int32_t encoding, bool force) {
  if (!file) {
    failed_ = true;
    return false;
  }
  if (file_) FsClose(file_);
  file_ = file;
  reader_.Attach(file, encoding);
  if (force) reader_.SetEncoding(encoding);
  reader_.LoadIntoMemory();
  fileName_ = name;
  failed_ = false;
  pendingName_ = nullptr;
  state_ = 0;
  return true;
}

bool XMLParser::OpenMemory(const std::string& name, const void* data, std::size_t size,
                           std::int32_t encoding, bool force) {
  if (file_) {
    FsClose(file_);
    file_ = nullptr;
  }
  reader_.AttachMemory(data, size, encoding);
  if (force) reader_.SetEncoding(encoding);
  fileName_ = name;
  failed_ = false;
  pendingName_ = nullptr;
  state_ = 0;
  return true;
}

std::int32_t XMLParser::GetCurrentLineNum() const {
  const char* buf = reader_.GetBuffer();
  if (!buf) return 1;
  const std::int32_t pos = std::min(reader_.GetPosition(), reader_.GetSize());
  return 1 + static_cast<std::int32_t>(std::count(buf, buf + pos, '\n'));
}

bool XMLParser::NextElement(XMLElement& element) {
  element.Clear();
  if (!reader_.GetBuffer()) return false;
  if (reader_.AtStart()) {
    // The first scan skips a byte-order mark, as every scanner of the
    // reader does first; a set that holds no byte stops at once.
    unsigned char first;
    if (reader_.SkipBytesInSet(UTFReader::ByteSet(), first)) reader_.Seek(-1, 1);
  }
  buf_ = reader_.GetBuffer();
  size_ = reader_.GetSize();
  pos_ = reader_.GetPosition();
  const std::int32_t enc = reader_.GetEncoding();
  bytewise_ = enc == UTFReader::kDefault || enc == UTFReader::kUtf8 || enc == UTFReader::kSingleByte;
  const bool ok = Dispatch(element);
  reader_.Seek(pos_, 0);
  return ok;
}

bool XMLParser::Dispatch(XMLElement& element) {
  switch (state_) {
    case 1:
      return ReadEndTag(element);
    case 2:
      return ReadText(element);
    default:
      return ReadTag(element);
  }
}

bool XMLParser::SkipToEndElement(const char* name) {
  XMLElement element(false);
  while (NextElement(element)) {
    if (element.type == XMLElement::kEnd && element.NameEquals(name)) return true;
  }
  return false;
}

inline bool XMLParser::SkipToByte(unsigned char b) { return UTFReader::ScanToByte(buf_, size_, pos_, b); }

inline bool XMLParser::ReadByte(unsigned char& out) {
  if (pos_ >= size_) {
    out = 0;
    return false;
  }
  out = static_cast<unsigned char>(buf_[pos_++]);
  return true;
}

inline bool XMLParser::SkipToAnyByteOf(const UTFReader::ByteSet& set, unsigned char& out) {
  return UTFReader::ScanToAnyByteOf(buf_, size_, pos_, set, out);
}

inline bool XMLParser::SkipBytesInSet(const UTFReader::ByteSet& set, unsigned char& out) {
  return UTFReader::ScanBytesInSet(buf_, size_, pos_, set, out);
}

bool XMLParser::SkipToByteString(const char* text) {
  reader_.Seek(pos_, 0);
  const bool found = reader_.SkipToByteString(text);
  pos_ = reader_.GetPosition();
  return found;
}

inline bool XMLParser::ReadChar(wchar_t& out) {
  if (bytewise_ && pos_ < size_ && static_cast<unsigned char>(buf_[pos_]) < 0x80) {
    out = static_cast<wchar_t>(buf_[pos_++]);
    return true;
  }
  reader_.Seek(pos_, 0);
  bool malformed;
  const bool ok = reader_.ReadChar(out, malformed);
  pos_ = reader_.GetPosition();
  return ok;
}

bool XMLParser::SkipCharsInSet(const wchar_t* set, wchar_t& out) {
  wchar_t c;
  while (ReadChar(c)) {
    out = c;
    if (!std::wcschr(set, c) || c == L'\0') return true;
  }
  return false;
}

bool XMLParser::ReadTag(XMLElement& element) {
  state_ = 0;
  if (!SkipToByte('<')) return false;
  for (;;) {
    unsigned char b;
    if (!ReadByte(b)) return false;
    if (b == '?') {
      if (!SkipToByte('>')) return false;
      if (!SkipToByte('<')) return false;
      continue;
    }
    if (b == '!') {
      if (!SkipToByteString("-->")) {
        failed_ = true;
        return false;
      }
      if (!SkipToByte('<')) return false;
      continue;
    }
    if (b == '/') return ReadEndTag(element);
    return ReadStartTag(element);
  }
}

bool XMLParser::ReadStartTag(XMLElement& element) {
  element.type = XMLElement::kStart;
  element.name = buf_ + pos_ - 1;
  unsigned char t;
  if (!SkipToAnyByteOf(kNameEnd, t)) {
    failed_ = true;
    return false;
  }
  PutByteAt(pos_ - 1, '\0');
  for (;;) {
    if (t == '>') {
      state_ = 2;
      return true;
    }
    if (t == '/') {
      state_ = 1;
      pendingName_ = element.name;
      return true;
    }
    // White space after the name or an attribute: find what decides next.
    if (!skipAttributes_) {
      if (!SkipBytesInSet(kTagSpace, t)) {
        failed_ = true;
        return false;
      }
    } else {
      for (;;) {
        if (!SkipToAnyByteOf(kSlashOrClose, t)) {
          failed_ = true;
          return false;
        }
        if (t == '>') break;
        unsigned char next;
        if (!ReadByte(next)) {
          failed_ = true;
          return false;
        }
        if (next == '>') {
          StepBack();
          break;
        }
      }
    }
    if (t == '>' || t == '/') continue;
    StepBack();
    if (!ReadAttribute(element)) {
      failed_ = true;
      return false;
    }
    t = ' ';
  }
}

bool XMLParser::ReadAttribute(XMLElement& element) {
  const char* attrName = buf_ + pos_;
  unsigned char t;
  if (!SkipToAnyByteOf(kAttrNameEnd, t)) return false;
  const char* nameEnd = buf_ + pos_ - 1;
  PutByteAt(pos_ - 1, '\0');
  if (t != '=') {
    if (!SkipBytesInSet(kAttrSpace, t) || t != '=') return false;
  }
  if (!SkipBytesInSet(kAttrSpace, t) || (t != '"' && t != '\'')) return false;
  const char* value = buf_ + pos_;
  if (!SkipToByte(t)) return false;
  PutByteAt(pos_ - 1, '\0');
  if (!skipAttributes_) element.InsertAttribute(attrName, static_cast<std::size_t>(nameEnd - attrName), value);
  return true;
}

bool XMLParser::ReadEndTag(XMLElement& element) {
  char* name = buf_ + pos_;
  if (!SkipToByte('>')) {
    failed_ = true;
    return false;
  }
  PutByteAt(pos_ - 1, '\0');
  element.type = XMLElement::kEnd;
  state_ = 0;
  element.name = (*name == '\0' && pendingName_) ? pendingName_ : name;
  return true;
}

void XMLParser::AppendEntity(XMLElement& element, const char* entity) {
  std::wstring& text = element.text;
  if (std::strcmp(entity, "quot") == 0) text.push_back(L'"');
  else if (std::strcmp(entity, "apos") == 0) text.push_back(L'\'');
  else if (std::strcmp(entity, "amp") == 0) text.push_back(L'&');
  else if (std::strcmp(entity, "lt") == 0) text.push_back(L'<');
  else if (std::strcmp(entity, "gt") == 0) text.push_back(L'>');
  else if (std::strcmp(entity, "nbsp") == 0) text.push_back(L' ');
  else if (std::strcmp(entity, "cr") == 0) text.push_back(L'\n');
  else if (entity[0] == '#') {
    int code = 0;
    // Only values that are code points are appended.
    if (StringToInt(entity + 1, code, 0) && code >= 0 && code <= 0x10FFFF &&
        !(code >= 0xD800 && code <= 0xDFFF)) {
      text.push_back(static_cast<wchar_t>(code));
    }
  }
}

bool XMLParser::ReadText(XMLElement& element) {
  if (bytewise_) {
    // White space between tags is skipped byte by byte.
    while (pos_ < size_ && (buf_[pos_] == ' ' || buf_[pos_] == '\n' || buf_[pos_] == '\t' || buf_[pos_] == '\r'))
      ++pos_;
    // Most often the next tag follows at once.
    if (pos_ < size_ && buf_[pos_] == '<') return ReadTag(element);
  }
  wchar_t c = 0;
  if (!SkipCharsInSet(L" \n\t\r", c)) {
    state_ = 0;
    if (pos_ >= size_) return false;
    // A byte that is no character ends the text at once.
    element.type = XMLElement::kText;
    return true;
  }
  if (c == L'<') {
    StepBack();
    return ReadTag(element);
  }
  element.type = XMLElement::kText;
  state_ = 0;
  bool inEntity = false;
  std::int32_t entityStart = 0;
  for (;;) {
    if (c == L'<') {
      StepBack();
      return true;
    }
    if (!inEntity) {
      if (c == L'&') {
        inEntity = true;
        entityStart = pos_;
      } else {
        element.text.push_back(c);
      }
    } else if (c == L';') {
      PutByteAt(pos_ - 1, '\0');
      AppendEntity(element, buf_ + entityStart);
      inEntity = false;
    }
    if (bytewise_ && !inEntity) {
      // Plain ASCII runs are copied straight from the buffer.
      std::int32_t p = pos_;
      const std::int32_t start = p;
      while (p < size_) {
        const unsigned char b = static_cast<unsigned char>(buf_[p]);
        if (b >= 0x80 || b == '<' || b == '&') break;
        ++p;
      }
      if (p > start) {
        element.text.append(buf_ + start, buf_ + p);
        pos_ = p;
      }
    }
    if (!ReadChar(c)) {
      // The text ends with the data (or at a byte that is no character).
      return true;
    }
  }
}

}  // namespace Lark
