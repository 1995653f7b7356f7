#include "framework/data/XMLParser.h"

#include "framework/data/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace Lark {

namespace {

constexpr std::size_t kIndexThreshold = 16;

const UTFReader::ByteSet kNameEnd("/> \t\r\n");
const UTFReader::ByteSet kTagSpace(" \t\r\n");
const UTFReader::ByteSet kSlashOrClose("/>");
const UTFReader::ByteSet kAttrNameEnd("= \r\n");
const UTFReader::ByteSet kAttrSpace(" \r\n");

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

}  // namespace

// ---------------------------------------------------------------- XMLElement

bool XMLElement::Less::operator()(const char* a, const char* b) const {
  return (ignoreCase ? CompareNoCase(a, b) : std::strcmp(a, b)) < 0;
}

XMLElement::XMLElement(bool ignoreCase) : ignoreCase_(ignoreCase) {}

XMLElement::~XMLElement() = default;

XMLElement::XMLElement(const XMLElement& other)
    : name(other.name), text(other.text), type(other.type), ignoreCase_(other.ignoreCase_), attrs_(other.attrs_) {
  if (other.index_) BuildIndex();
}

XMLElement& XMLElement::operator=(const XMLElement& other) {
  if (this == &other) return *this;
  name = other.name;
  text = other.text;
  type = other.type;
  ignoreCase_ = other.ignoreCase_;
  attrs_ = other.attrs_;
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
  index_.reset();
}

bool XMLElement::NameEquals(const char* other) const {
  return name && other && std::strcmp(name, other) == 0;
}

std::size_t XMLElement::Find(const char* attrName) const {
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
  if (!attrName) return;
  if (Find(attrName) != attrs_.size()) return;
  attrs_.emplace_back(attrName, value);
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

bool XMLParser::ReadTag(XMLElement& element) {
  state_ = 0;
  if (!reader_.SkipToByte('<')) return false;
  for (;;) {
    unsigned char b;
    bool malformed;
    if (!reader_.ReadByte(b, malformed)) return false;
    if (b == '?') {
      if (!reader_.SkipToByte('>')) return false;
      if (!reader_.SkipToByte('<')) return false;
      continue;
    }
    if (b == '!') {
      if (!reader_.SkipToByteString("-->")) {
        failed_ = true;
        return false;
      }
      if (!reader_.SkipToByte('<')) return false;
      continue;
    }
    if (b == '/') return ReadEndTag(element);
    return ReadStartTag(element);
  }
}

bool XMLParser::ReadStartTag(XMLElement& element) {
  char* buf = reader_.GetBuffer();
  element.type = XMLElement::kStart;
  element.name = buf + reader_.GetPosition() - 1;
  unsigned char t;
  if (!reader_.SkipToAnyByteOf(kNameEnd, t)) {
    failed_ = true;
    return false;
  }
  reader_.PutByteAt(reader_.GetPosition() - 1, '\0');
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
      if (!reader_.SkipBytesInSet(kTagSpace, t)) {
        failed_ = true;
        return false;
      }
    } else {
      for (;;) {
        if (!reader_.SkipToAnyByteOf(kSlashOrClose, t)) {
          failed_ = true;
          return false;
        }
        if (t == '>') break;
        unsigned char next;
        bool malformed;
        if (!reader_.ReadByte(next, malformed)) {
          failed_ = true;
          return false;
        }
        if (next == '>') {
          reader_.Seek(-1, 1);
          break;
        }
      }
    }
    if (t == '>' || t == '/') continue;
    reader_.Seek(-1, 1);
    if (!ReadAttribute(element)) {
      failed_ = true;
      return false;
    }
    t = ' ';
  }
}

bool XMLParser::ReadAttribute(XMLElement& element) {
  char* buf = reader_.GetBuffer();
  const char* attrName = buf + reader_.GetPosition();
  unsigned char t;
  if (!reader_.SkipToAnyByteOf(kAttrNameEnd, t)) return false;
  reader_.PutByteAt(reader_.GetPosition() - 1, '\0');
  if (t != '=') {
    if (!reader_.SkipBytesInSet(kAttrSpace, t) || t != '=') return false;
  }
  if (!reader_.SkipBytesInSet(kAttrSpace, t) || (t != '"' && t != '\'')) return false;
  const char* value = buf + reader_.GetPosition();
  if (!reader_.SkipToByte(t)) return false;
  reader_.PutByteAt(reader_.GetPosition() - 1, '\0');
  if (!skipAttributes_) element.InsertAttribute(attrName, value);
  return true;
}

bool XMLParser::ReadEndTag(XMLElement& element) {
  char* buf = reader_.GetBuffer();
  char* name = buf + reader_.GetPosition();
  if (!reader_.SkipToByte('>')) {
    failed_ = true;
    return false;
  }
  reader_.PutByteAt(reader_.GetPosition() - 1, '\0');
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
  const char* buf = reader_.GetBuffer();
  const std::int32_t size = reader_.GetSize();
  const std::int32_t enc = reader_.GetEncoding();
  const bool bytewise = enc == UTFReader::kDefault || enc == UTFReader::kUtf8 || enc == UTFReader::kSingleByte;
  if (bytewise && !reader_.AtStart()) {
    // White space between tags is skipped byte by byte.
    std::int32_t p = reader_.GetPosition();
    while (p < size && (buf[p] == ' ' || buf[p] == '\n' || buf[p] == '\t' || buf[p] == '\r')) ++p;
    reader_.Seek(p, 0);
  }
  wchar_t c = 0;
  if (!reader_.SkipCharsInSet(L" \n\t\r", c)) {
    state_ = 0;
    if (reader_.GetPosition() >= reader_.GetSize()) return false;
    // A byte that is no character ends the text at once.
    element.type = XMLElement::kText;
    return true;
  }
  if (c == L'<') {
    reader_.Seek(-1, 1);
    return ReadTag(element);
  }
  element.type = XMLElement::kText;
  state_ = 0;
  bool inEntity = false;
  std::int32_t entityStart = 0;
  for (;;) {
    if (c == L'<') {
      reader_.Seek(-1, 1);
      return true;
    }
    if (!inEntity) {
      if (c == L'&') {
        inEntity = true;
        entityStart = reader_.GetPosition();
      } else {
        element.text.push_back(c);
      }
    } else if (c == L';') {
      reader_.PutByteAt(reader_.GetPosition() - 1, '\0');
      AppendEntity(element, buf + entityStart);
      inEntity = false;
    }
    if (bytewise && !inEntity) {
      // Plain ASCII runs are copied straight from the buffer.
      std::int32_t p = reader_.GetPosition();
      const std::int32_t start = p;
      while (p < size) {
        const unsigned char b = static_cast<unsigned char>(buf[p]);
        if (b >= 0x80 || b == '<' || b == '&') break;
        ++p;
      }
      if (p > start) {
        element.text.append(buf + start, buf + p);
        reader_.Seek(p, 0);
      }
    }
    bool malformed;
    if (!reader_.ReadChar(c, malformed)) {
      // The text ends with the data (or at a byte that is no character).
      return true;
    }
  }
}

}  // namespace Lark
