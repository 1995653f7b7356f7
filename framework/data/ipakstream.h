#pragma once
// Stream buffer over a whole file of the file layer, read into memory, so
// that standard input streams (and the archive readers built on them) can
// read data files. Read only; no seeking.

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

#include "framework/data/FileSystem.h"

namespace Lark {

class ipakstream : public std::streambuf {
 public:
  // With a handle, loads the whole file from it at once; the caller keeps and
  // closes the handle.
  explicit ipakstream(FsHandle file = nullptr);
  ~ipakstream() override;
  ipakstream(const ipakstream&) = delete;
  ipakstream& operator=(const ipakstream&) = delete;

  // Frees any loaded file, then opens and loads the path. True when a buffer
  // is loaded afterwards (also for an empty file).
  bool Open(const std::wstring& path);
  bool IsLoaded() const { return buffer_ != nullptr; }
  std::int32_t GetSize() const { return size_; }

 protected:
  int_type overflow(int_type c) override;
  std::streambuf* setbuf(char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  void Load(FsHandle file);
  void Free();

  std::unique_ptr<char[]> buffer_;
  std::int32_t size_ = 0;
};

}  // namespace Lark
