// The sound file readers on files written here: WAV chunk orders, odd chunks,
// "xor " and "dep ", AU encodings, Ogg Vorbis made with libvorbisenc, and
// damaged files of each kind.

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "audio/AudioTestSupport.h"

namespace {

using audiotest::SoundFolderTest;
using namespace soundfiles;

using SoundReadersTest = SoundFolderTest;

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST_F(SoundReadersTest, WaveChunksInAnyOrder) {
    const std::string data = Pcm16({100, -100, 200, -200});
    std::string xored = data;
    for (char& c : xored) c = static_cast<char>(c ^ 0x5A);
    struct Case {
        const char* name;
        std::string file;
        int channels;
        uint32_t rate;
        std::string samples;
    };
    const Case cases[] = {
        {"plain", PcmWave(2, 44100, {100, -100, 200, -200}), 2, 44100, data},
        // "data" before "fmt ": the defaults (mono, 22050 Hz, 16 bits).
        {"data first", Wave({Chunk("data", data), FmtChunk(2, 44100, 16)}), 1, 22050, data},
        // Odd chunks are followed after their pad byte.
        {"odd chunks", Wave({Chunk("junk", "abc"), FmtChunk(1, 8000, 16), Chunk("LIST", "x"), Chunk("data", data)}), 1,
         8000, data},
        {"xor", Wave({FmtChunk(1, 11025, 16), Chunk("xor ", "\x5A"), Chunk("data", xored)}), 1, 11025, data},
        {"xor missing", Wave({FmtChunk(1, 11025, 16), Chunk("data", xored)}), 1, 11025, xored},
        {"xor after data", Wave({FmtChunk(1, 11025, 16), Chunk("data", xored), Chunk("xor ", "\x5A")}), 1, 11025,
         xored},
        {"8-bit stereo", Wave({FmtChunk(2, 8000, 8), Chunk("data", Bytes({0x80, 0xFF, 0x00, 0x7F}))}), 2, 8000,
         Bytes({0x80, 0xFF, 0x00, 0x7F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("s.wav", c.file);
        ASSERT_TRUE(manager->LoadSound(0, "s"));
        auto buffer = manager->GetSoundBuffer(0);
        EXPECT_EQ(buffer->GetFormat().channels, c.channels);
        EXPECT_EQ(buffer->GetFormat().samplesPerSecond, c.rate);
        ASSERT_EQ(buffer->GetSize(), c.samples.size());
        EXPECT_EQ(std::memcmp(buffer->Lock(), c.samples.data(), c.samples.size()), 0);
        buffer->Unlock();
    }
}

// A "dep " chunk naming a file with its last-write time.
std::string DepChunk(const std::string& name, uint64_t time, size_t nameLength) {
    std::string c;
    PutLe16(c, static_cast<uint16_t>(nameLength));
    std::string stored = name;
    stored.resize(nameLength, 'z');
    c += stored;
    PutLe32(c, static_cast<uint32_t>(time));
    PutLe32(c, static_cast<uint32_t>(time >> 32));
    return Chunk("dep ", c);
}

TEST_F(SoundReadersTest, DependencyChunkMustMatchTheFilesTime) {
    // The name is taken relative to the working folder: an absolute path
    // names our file wherever that is.
    std::string dependency = (folder / "dep.txt").string();
    Write("dep.txt", "x");
    uint64_t stamp = 0;
    ASSERT_TRUE(Lark::GetFileLastWriteTime(dependency, stamp));
    // A Windows file time: 100 ns units since 1601.
    struct stat info {};
    ::stat(dependency.c_str(), &info);
    EXPECT_EQ(stamp / 10000000ull - 11644473600ull, static_cast<uint64_t>(info.st_mtim.tv_sec));
    const std::string data = Pcm16({1, 2});
    // An AU file to fall back on.
    Write("s.au", Au(2, 8000, 1, "\x01\x02"));
    struct Case {
        const char* name;
        std::string dep;
        bool wav;
    };
    const Case cases[] = {
        {"same time", DepChunk(dependency, stamp, dependency.size()), true},
        {"one unit later", DepChunk(dependency, stamp + 1, dependency.size()), false},
        {"same low word, another high word", DepChunk(dependency, stamp ^ (1ull << 32), dependency.size()), false},
        {"missing file, time 0", DepChunk(dependency + "x", 0, dependency.size() + 1), true},
        {"missing file", DepChunk(dependency + "x", stamp, dependency.size() + 1), false},
        // A name past 255 bytes is cut; its rest is skipped before the time.
        {"long name", DepChunk(dependency + "x", 0, 300), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("s.wav", Wave({FmtChunk(1, 22050, 16), c.dep, Chunk("data", data)}));
        ASSERT_TRUE(manager->LoadSound(0, "s"));
        // Without the WAV, the AU file is read: 8 bits.
        EXPECT_EQ(manager->GetSoundBuffer(0)->GetFormat().bitsPerSample, c.wav ? 16 : 8);
    }
}

TEST_F(SoundReadersTest, AuEncodings) {
    Write("mu.au", Au(1, 8000, 1, Bytes({0xFF, 0x7F, 0x81, 0x01, 0x80, 0x90})));
    ASSERT_TRUE(manager->LoadSound(0, "mu"));
    EXPECT_EQ(Samples16(0), (std::vector<int16_t>{0, 0, 30592, -30592, 1020, 15744}));
    EXPECT_EQ(manager->GetSoundBuffer(0)->GetFormat().bitsPerSample, 16);
    Write("lin.au", Au(2, 11025, 2, Bytes({0x10, 0xF0}), 32));
    ASSERT_TRUE(manager->LoadSound(1, "lin"));
    auto buffer = manager->GetSoundBuffer(1);
    EXPECT_EQ(buffer->GetFormat().bitsPerSample, 8);
    EXPECT_EQ(buffer->GetFormat().channels, 2);
    EXPECT_EQ(buffer->GetFormat().samplesPerSecond, 11025u);
    EXPECT_EQ(buffer->Lock()[1], 0xF0);
    buffer->Unlock();
}

TEST_F(SoundReadersTest, OggVorbisDecodesWhole) {
    std::vector<int16_t> tone(2 * 4410);
    for (size_t i = 0; i < 4410; ++i) {
        tone[2 * i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
        tone[2 * i + 1] = static_cast<int16_t>(-tone[2 * i]);
    }
    Write("tone.ogg", OggVorbis(2, 44100, tone));
    // An Ogg file wins over a WAV of the same name.
    Write("tone.wav", PcmWave(1, 8000, {1, 2}));
    ASSERT_TRUE(manager->LoadSound(0, "tone"));
    auto buffer = manager->GetSoundBuffer(0);
    EXPECT_EQ(buffer->GetFormat().channels, 2);
    EXPECT_EQ(buffer->GetFormat().BlockAlign(), 4);
    EXPECT_EQ(buffer->GetFormat().AverageBytesPerSecond(), 4u * 44100u);
    EXPECT_EQ(buffer->GetSize(), 4410u * 4u);
    std::vector<int16_t> samples = Samples16(0);
    double error = 0;
    for (size_t i = 1000; i < 3000; ++i) error = std::max(error, std::fabs(samples[i] - static_cast<double>(tone[i])));
    EXPECT_LT(error, 2000.0);
}

TEST_F(SoundReadersTest, DamagedFilesFailAndTheNextFormatIsTried) {
    std::string good = PcmWave(1, 22050, std::vector<int16_t>(64, 5));
    std::string longData = good;
    longData[40] = static_cast<char>(0xFF);  // the data length claims far more than the file has
    std::string ogg = OggVorbis(1, 22050, std::vector<int16_t>(22050, 1000));
    const std::pair<const char*, std::string> cases[] = {
        {"empty.wav", ""},
        {"riff.wav", "RIFF"},
        {"notwave.wav", "RIFF\x04\0\0\0AVI "},
        {"float.wav", Wave({FmtChunk(1, 22050, 32, 3), Chunk("data", "abcd")})},
        {"bits.wav", Wave({FmtChunk(1, 22050, 24), Chunk("data", "abcdef")})},
        {"nodata.wav", Wave({FmtChunk(1, 22050, 16)})},
        {"short.wav", good.substr(0, good.size() - 10)},
        {"long.wav", longData},
        {"huge.wav", Wave({Chunk("junk", "") .replace(4, 4, "\xF0\xFF\xFF\x7F")})},
        {"headers.ogg", ogg.substr(0, 200)},
        {"noise.ogg", "OggS" + std::string(200, '\x11')},
        {"magic.au", "snd." + std::string(40, '\0')},
        {"encoding.au", Au(3, 8000, 1, "ab")},
        {"channels.au", Au(2, 8000, 7, "ab")},
        {"size.au", Au(2, 8000, 1, "ab").replace(8, 4, "\x7F\xFF\xFF\xFF")},
        {"offset.au", Au(2, 8000, 1, "ab").replace(4, 4, "\x7F\xFF\xFF\xFF")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Write(name, bytes);
        std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
        EXPECT_FALSE(manager->LoadSound(0, stem));
        EXPECT_EQ(manager->GetSoundBuffer(0), nullptr);
    }
    // A damaged Ogg file falls through to the WAV beside it.
    Write("noise.wav", good);
    EXPECT_TRUE(manager->LoadSound(0, "noise"));
    EXPECT_EQ(manager->GetSoundBuffer(0)->GetSize(), 128u);
}

}  // namespace
