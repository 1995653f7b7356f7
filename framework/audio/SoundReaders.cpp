// The sound file readers: Ogg Vorbis, RIFF WAVE (with the "dep " and "xor "
// chunks) and Sun AU, each decoding a whole file into a slot's buffer.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "platform/audio/Audio.h"

namespace Lark {

namespace {

// The most a decoded Ogg sound may take (about six minutes of stereo).
constexpr uint64_t kMaxOggBytes = uint64_t{64} << 20;
// Name bytes of a "dep " chunk that are kept; the rest is skipped.
constexpr uint16_t kMaxDependencyName = 255;

// Closes the file on every path.
struct OpenFile {
    // The handle may be null, so callers check it before reading.
    explicit OpenFile(const std::string& path) : handle(FsOpen(path.c_str(), "rb")) {}
    ~OpenFile() {
        if (handle) FsClose(handle);
    }
    // A copy would close the same handle a second time in its destructor.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // With objects of one byte the result is a byte count, so a short read and FsRead's -1 both
    // give false.
    bool Read(void* buffer, size_t size) { return FsRead(buffer, 1, size, handle) == static_cast<int64_t>(size); }
    bool ReadLe16(uint16_t& v) {
        uint8_t b[2];
        if (!Read(b, 2)) return false;
        // Low byte first: 0x22 0x56 gives 0x5622, which is 22050.
        v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool ReadLe32(uint32_t& v) {
        uint8_t b[4];
        if (!Read(b, 4)) return false;
        // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted
        // by 24 would not fit a signed int.
        v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool ReadBe32(uint32_t& v) {
        uint8_t b[4];
        if (!Read(b, 4)) return false;
        v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
            static_cast<uint32_t>(b[3]);
        return true;
    }
    // Bytes from the current position to the end; -1 when unknown.
    int64_t BytesLeft() {
        int64_t at = FsTell(handle);
        if (at < 0 || !FsSeek(handle, 0, 2)) return -1;
        int64_t end = FsTell(handle);
        // Puts the position back, because the loaders go on reading from it; if that fails, the
        // count is reported as unknown.
        if (FsSeek(handle, static_cast<int32_t>(at), 0) <= 0 || end < at) return -1;
        return end - at;
    }
    bool SeekTo(uint64_t position) {
        // FsSeek takes a signed 32-bit offset, so a larger position is refused here before the
        // cast could change it.
        return position <= 0x7FFFFFFF && FsSeek(handle, static_cast<int32_t>(position), 0) > 0;
    }

    FsHandle handle;
};

// 16-bit sample of one mu-law byte.
int16_t MuLawSample(uint8_t b) {
    // A set top bit means a positive sample. The bit is then forced on, so both signs share one
    // set of ranges: 0x10 is negative and is looked up as 0x90, giving m = 0x5760 - 144 * 128 =
    // 3936 and a sample of -15744.
    int sign = b >= 0x80 ? 1 : -1;
    int u = b | 0x80;
    int m;
    if (u >= 0xF0)
        m = (0xFF - u) * 2;
    else if (u >= 0xE0)
        m = (0xF7 - u) * 4;
    else if (u >= 0xD0)
        m = (0xEB - u) * 8;
    else if (u >= 0xC0)
        m = (0xDD - u) * 16;
    else if (u >= 0xB0)
        m = (0xCE - u) * 32;
    else if (u >= 0xA0)
        m = 0x2FA0 - u * 64;
    else if (u >= 0x90)
        m = 0x5760 - u * 128;
    else if (u >= 0x81)
        m = 0x9EE0 - u * 256;
    else
        m = 255;
    // The largest m is 7648, from 0x81, so the product stays within 30592 and fits 16 bits.
    return static_cast<int16_t>(sign * m * 4);
}

}  // namespace

// Asks the operating system directly, not the mounted search path, and accepts regular files only.
// The time is zeroed first, so a caller that ignores the result still sees 0 on failure.
bool GetFileLastWriteTime(const std::string& path, uint64_t& time) {
    time = 0;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The 100 ns steps from 1601 to 1970, where stat's seconds begin. One second into 1970 gives
    // 116444736010000000.
    constexpr uint64_t kEpochDifference = 116444736000000000ull;
    time = kEpochDifference + static_cast<uint64_t>(info.st_mtim.tv_sec) * 10000000ull +
           static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100ull;
    return true;
}

bool DSoundManager::LoadOggSound(int id, const std::string& path) {
    FsHandle handle = FsOpen(path.c_str(), "rb");
    if (!handle) return false;
    std::unique_ptr<Platform::Audio::SampleSource> source =
        Platform::Audio::OpenOggSource(std::make_shared<TAudiereFile>(handle));
    if (!source) return false;
    Platform::Audio::PcmFormat format;
    format.channels = source->GetChannels();
    format.samplesPerSecond = source->GetSampleRate();
    format.bitsPerSample = 16;
    // A negative length becomes 0 and is refused below through the zero size.
    uint64_t frames = static_cast<uint64_t>(std::max<int64_t>(source->GetLength(), 0));
    uint64_t size = frames * static_cast<uint64_t>(format.BlockAlign());
    if (size == 0 || size > kMaxOggBytes) return false;
    // Decoded first: a stream that ends early never allocates its claimed size.
    std::vector<int16_t> samples;
    // The claimed length is only a hint: at most 1048576 samples (2 MiB) are reserved up front,
    // and the vector grows as data really arrives.
    samples.reserve(static_cast<size_t>(std::min<uint64_t>(size / 2, 1u << 20)));
    std::vector<int16_t> chunk(4096 * static_cast<size_t>(format.channels));
    uint64_t left = frames;
    while (left > 0) {
        int want = static_cast<int>(std::min<uint64_t>(left, 4096));
        int got = source->Read(chunk.data(), want);
        if (got <= 0) break;
        // Read counts frames, not samples, so a stereo read of 4096 frames appends 8192 values.
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * format.channels);
        left -= static_cast<uint64_t>(got);
    }
    // A stream shorter than it claimed is refused, which also guarantees that samples holds the
    // size bytes copied below.
    if (left != 0) return false;
    return MakeSound(id, format, static_cast<size_t>(size), [&](uint8_t* bytes) {
        std::memcpy(bytes, samples.data(), static_cast<size_t>(size));
        return true;
    });
}

// Walks the chunks in file order. The format and key chunks only set state for the data chunk,
// which ends the walk at once, so they count only when they come before it. Without a format chunk
// the data is taken as mono, 16 bits, 22050 Hz; without a data chunk the load fails.
bool DSoundManager::LoadWavSound(int id, const std::string& path) {
    OpenFile file(path);
    if (!file.handle) return false;
    char tag[4];
    uint32_t riffSize = 0;
    if (!file.Read(tag, 4) || std::memcmp(tag, "RIFF", 4) != 0) return false;
    if (!file.ReadLe32(riffSize) || !file.Read(tag, 4) || std::memcmp(tag, "WAVE", 4) != 0) return false;
    Platform::Audio::PcmFormat format;
    format.channels = 1;
    format.samplesPerSecond = 22050;
    format.bitsPerSample = 16;
    uint8_t key = 0;
    while (!FsEof(file.handle)) {
        uint32_t length = 0;
        if (!file.Read(tag, 4)) break;
        if (!file.ReadLe32(length)) return false;
        // Start of the chunk's body, from which the next chunk is located however much of this one
        // gets read.
        int64_t start = FsTell(file.handle);
        if (start < 0) return false;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
            uint32_t rate = 0, average = 0;
            if (!file.ReadLe16(formatTag) || !file.ReadLe16(channels) || !file.ReadLe32(rate) ||
                !file.ReadLe32(average) || !file.ReadLe16(blockAlign) || !file.ReadLe16(bits))
                return false;
            // Format tag 1 is uncompressed PCM; other encodings are refused.
            if (formatTag != 1) return false;
            format.channels = channels;
            format.samplesPerSecond = rate;
            format.bitsPerSample = bits;
        } else if (std::memcmp(tag, "dep ", 4) == 0) {
            uint16_t nameLength = 0;
            if (!file.ReadLe16(nameLength)) return false;
            std::string name(std::min(nameLength, kMaxDependencyName), '\0');
            if (!file.Read(name.data(), name.size())) return false;
            // The stamp follows the full name, so the unkept part must be stepped over: a length
            // of 300 keeps 255 bytes and skips 45.
            if (nameLength > kMaxDependencyName &&
                FsSeek(file.handle, nameLength - kMaxDependencyName, 1) <= 0)
                return false;
            uint32_t low = 0, high = 0;
            if (!file.ReadLe32(low) || !file.ReadLe32(high)) return false;
            uint64_t actual = 0;
            GetFileLastWriteTime(name, actual);
            // The sound loads only if the named file's last-write time equals the stored one, low
            // half first in the file. The result of the call above is not needed: an unreadable
            // file has time 0 and is compared as such.
            if (static_cast<uint32_t>(actual >> 32) != high || static_cast<uint32_t>(actual) != low) return false;
        } else if (std::memcmp(tag, "xor ", 4) == 0) {
            if (!file.Read(&key, 1)) return false;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            int64_t available = file.BytesLeft();
            // Checked before MakeSound, so a damaged length cannot ask for a buffer larger than
            // the file.
            if (available < 0 || length > static_cast<uint64_t>(available)) return false;
            return MakeSound(id, format, length, [&](uint8_t* bytes) {
                // A short read makes the fill fail, and the slot does not receive the sound.
                if (!file.Read(bytes, length)) return false;
                if (key != 0) {
                    for (uint32_t i = 0; i < length; ++i) bytes[i] ^= key;
                }
                return true;
            });
        }
        // RIFF chunks of odd length are followed by a pad byte.
        uint64_t next = static_cast<uint64_t>(start) + length + (length & 1u);
        if (!file.SeekTo(next)) return false;
    }
    return false;
}

// The header is big-endian and the sound data starts at its offset field, counted from the start
// of the file. Encoding 1 is mu-law, expanded to 16 bits; encoding 2 is 8-bit linear, copied as it
// is.
bool DSoundManager::LoadAuSound(int id, const std::string& path) {
    OpenFile file(path);
    if (!file.handle) return false;
    char tag[4];
    if (!file.Read(tag, 4) || std::memcmp(tag, ".snd", 4) != 0) return false;
    uint32_t offset = 0, dataSize = 0, encoding = 0, rate = 0, channels = 0;
    if (!file.ReadBe32(offset) || !file.ReadBe32(dataSize) || !file.ReadBe32(encoding) || !file.ReadBe32(rate) ||
        !file.ReadBe32(channels))
        return false;
    if (!file.SeekTo(offset)) return false;
    if (encoding != 1 && encoding != 2) return false;
    int64_t available = file.BytesLeft();
    if (available < 0 || dataSize > static_cast<uint64_t>(available)) return false;
    Platform::Audio::PcmFormat format;
    format.bitsPerSample = encoding == 1 ? 16 : 8;
    // Counts above 2 become 0 before the cast, so a huge unsigned value never turns into a
    // negative int.
    format.channels = channels <= 2 ? static_cast<int>(channels) : 0;
    format.samplesPerSecond = rate;
    if (!format.IsValid()) return false;
    std::vector<uint8_t> data(dataSize);
    if (!file.Read(data.data(), dataSize)) return false;
    // Each mu-law byte becomes a two-byte sample, so 1000 bytes need 2000; the 64-bit product
    // cannot overflow.
    uint64_t size = encoding == 1 ? uint64_t{dataSize} * 2 : dataSize;
    return MakeSound(id, format, static_cast<size_t>(size), [&](uint8_t* bytes) {
        if (encoding == 1) {
            for (uint32_t i = 0; i < dataSize; ++i) {
                int16_t sample = MuLawSample(data[i]);
                // Copied bytewise, as the output is a plain byte pointer with no promised
                // alignment for 16-bit values.
                std::memcpy(bytes + 2 * static_cast<size_t>(i), &sample, 2);
            }
        } else {
            std::memcpy(bytes, data.data(), dataSize);
        }
        return true;
    });
}

}  // namespace Lark
