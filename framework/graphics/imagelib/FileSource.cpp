/*
 * Serves sequential reads from a file-layer handle, measuring the length once on opening and
 * counting the bytes delivered.
 */
#include "framework/graphics/imagelib/FileSource.h"

namespace ImageLib {

FileSource::FileSource(const std::string& path)
{
    file_ = Lark::FsOpen(path.c_str());
    if (!file_)
        return;
    if (Lark::FsSeek(file_, 0, 2) != 0)
        length_ = Lark::FsTell(file_);
    // Measuring left the position at the end; without this rewind the first Read would find no
    // data.
    if (Lark::FsSeek(file_, 0, 0) == 0) {
        Lark::FsClose(file_);
        file_ = nullptr;
        length_ = -1;
    }
}

FileSource::~FileSource()
{
    if (file_)
        Lark::FsClose(file_);
}

size_t FileSource::Read(void* dest, size_t count)
{
    if (!file_ || count == 0)
        return 0;
    const int64_t n = Lark::FsRead(dest, 1, count, file_);
    if (n <= 0)
        return 0;
    pos_ += n;
    return static_cast<size_t>(n);
}

} // namespace ImageLib
