/*
 * Loads a whole file into one heap buffer and makes it the stream's get area, so reading simply
 * walks memory and ends where the loaded bytes end.
 */
#include "framework/data/ipakstream.h"

#include <climits>
#include <new>

namespace Lark {

ipakstream::ipakstream(FsHandle file) {
  if (file) Load(file);
}

ipakstream::~ipakstream() = default;

void ipakstream::Free() {
  buffer_.reset();
  size_ = 0;
  setg(nullptr, nullptr, nullptr);
}

void ipakstream::Load(FsHandle file) {
  Free();
  FsSeek(file, 0, 2);
  const std::int64_t length = FsTell(file);
  FsSeek(file, 0, 0);
  // The size is kept in 32 bits, so a longer file is refused; the buffer then stays null and Open
  // returns false.
  if (length < 0 || length >= INT32_MAX) return;
  buffer_.reset(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
  if (!buffer_) return;
  std::int64_t got = length > 0 ? FsRead(buffer_.get(), 1, static_cast<std::size_t>(length), file) : 0;
  if (got < 0) got = 0;
  // After a short read the get area covers just the bytes that arrived.
  size_ = static_cast<std::int32_t>(got);
  setg(buffer_.get(), buffer_.get(), buffer_.get() + size_);
}

bool ipakstream::Open(const std::wstring& path) {
  Free();
  FsHandle file = FsOpenWide(path.c_str(), L"rb");
  if (!file) return false;
  Load(file);
  FsClose(file);
  return buffer_ != nullptr;
}

ipakstream::int_type ipakstream::overflow(int_type) { return traits_type::eof(); }

std::streambuf* ipakstream::setbuf(char_type*, std::streamsize) { return nullptr; }

int ipakstream::sync() { return -1; }

}  // namespace Lark
