/*
 * Decodes Ogg Vorbis into 16-bit PCM with vorbisfile, which pulls its compressed bytes from the
 * program's SourceFile through three C callbacks. OpenOggSource hands a source out only once its
 * headers are read and its shape accepted. Reading, seeking and position queries then share one
 * decoder state and take no lock, so callers must not overlap them.
 */
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "platform/audio/Audio.h"

namespace Platform::Audio {

namespace {

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    auto* file = static_cast<SourceFile*>(source);
    if (size == 0 || count == 0) {
        return 0;
    }
    size_t bytes = size * count;
    // The division reveals a product that wrapped. The request is cut to what an int holds,
    // rounded down to whole items: for size 4, 2147483644 bytes.
    if (bytes / size != count || bytes > 0x7FFFFFFF) {
        bytes = 0x7FFFFFFF / size * size;
    }
    int got = file->Read(buffer, static_cast<int>(bytes));
    // Counts whole items as fread does: 10 bytes of size 4 give 2.
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}

// 0 on success, -1 on failure, as the library asks.
int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    auto* file = static_cast<SourceFile*>(source);
    if (origin < SEEK_SET || origin > SEEK_END) {
        return -1;
    }
    // The cast relies on Origin having the values of SEEK_SET, SEEK_CUR and SEEK_END.
    return file->Seek(offset, static_cast<SourceFile::Origin>(origin)) ? 0 : -1;
}

long TellCallback(void* source) { return static_cast<long>(static_cast<SourceFile*>(source)->Tell()); }

class OggSource : public SampleSource {
public:
    explicit OggSource(std::shared_ptr<SourceFile> file) : file_(std::move(file)) {}
    ~OggSource() override
    {
        if (open_) {
            ov_clear(&vf_);
        }
    }

    bool Open()
    {
        // No close callback: file_ owns the file, so ov_clear leaves it alone.
        ov_callbacks callbacks{ReadCallback, SeekCallback, nullptr, TellCallback};
        if (ov_open_callbacks(file_.get(), &vf_, nullptr, 0, callbacks) < 0) {
            return false;
        }
        // Set before the shape checks, so that the destructor also clears a stream rejected below.
        open_ = true;
        vorbis_info* info = ov_info(&vf_, -1);
        if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1 ||
            info->rate > static_cast<long>(kMaxFrequency)) {
            return false;
        }
        channels_ = info->channels;
        rate_ = static_cast<uint32_t>(info->rate);
        ogg_int64_t total = ov_pcm_total(&vf_, -1);
        // An unseekable stream gives a negative total, which becomes 0 for unknown.
        length_ = total > 0 ? total : 0;
        return true;
    }

    int GetChannels() const override { return channels_; }
    uint32_t GetSampleRate() const override { return rate_; }

    int Read(int16_t* out, int frames) override
    {
        const int frameBytes = channels_ * 2;
        char* at = reinterpret_cast<char*>(out);
        int left = frames * frameBytes;
        int holes = 0;
        while (left > 0) {
            int link = 0;
            // One call may return less than asked, hence the loop.
            long got = ov_read(&vf_, at, left, 0, 2, 1, &link);
            // Seven gaps in the data are skipped per Read; the eighth ends it.
            if (got == OV_HOLE && ++holes < 8) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            vorbis_info* info = ov_info(&vf_, link);
            if (info == nullptr || info->channels != channels_ || got % frameBytes != 0) {
                // A chained stream of another shape: treated as the end.
                break;
            }
            at += got;
            left -= static_cast<int>(got);
        }
        // Stereo, 1024 frames: 4096 bytes wanted, 1096 left, so 1024 - 274 = 750 frames.
        return frames - left / frameBytes;
    }

    bool SetPosition(int64_t frame) override { return ov_pcm_seek(&vf_, frame) == 0; }
    int64_t GetPosition() override { return ov_pcm_tell(&vf_); }
    int64_t GetLength() override { return length_; }

private:
    std::shared_ptr<SourceFile> file_;
    OggVorbis_File vf_{};
    bool open_ = false;
    int channels_ = 1;
    uint32_t rate_ = kOutputRate;
    int64_t length_ = 0;
};

}  // namespace

std::unique_ptr<SampleSource> OpenOggSource(std::shared_ptr<SourceFile> file)
{
    if (!file) {
        return nullptr;
    }
    auto source = std::make_unique<OggSource>(std::move(file));
    if (!source->Open()) {
        return nullptr;
    }
    return source;
}

}  // namespace Platform::Audio
