#pragma once

// A byte stream over an open file of the file layer.

#include "framework/data/FileSystem.h"
#include "framework/graphics/imagelib/ByteSource.h"

namespace ImageLib {

class FileSource : public ByteSource {
public:
    // Opens the path through the file layer; check IsOpen.
    explicit FileSource(const std::string& path);
    ~FileSource() override;

    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    size_t Read(void* dest, size_t count) override;
    int64_t Length() const override { return length_; }
    int64_t Position() const override { return pos_; }

private:
    Lark::FsHandle file_ = nullptr;
    int64_t length_ = -1;
    int64_t pos_ = 0;
};

} // namespace ImageLib
