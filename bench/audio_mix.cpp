// Sound output, side by side with references:
//
//   Mix/Lark, Mix/SDL      32 voices of 16-bit stereo at their own rate mixed
//                          into 10 s of output, in blocks of 1024 frames as
//                          the output callback asks: our mixer against
//                          SDL_MixAudioFormat over the same buffers.
//   Ogg/FileLayer, Ogg/Direct
//                          a 30 s Ogg Vorbis stream decoded whole: through
//                          the file layer (as music plays) against vorbisfile
//                          reading the same file itself.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/audio/MusicInterface.h"
#include "framework/data/FileSystem.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "tools/common/SoundWriters.h"

namespace {

constexpr int kVoices = 32;
constexpr int kBlock = 1024;
// Counted in stereo frames, not samples. Both mixing loops advance by whole blocks, so they round
// the last one up alike.
constexpr int kOutputFrames = 10 * Platform::Audio::kOutputRate;
constexpr size_t kVoiceFrames = 44100;  // 1 s each, looping

// Built once, on the first call, and shared by both mixers so that they work on equal input.
std::vector<std::vector<int16_t>>& VoiceSamples() {
    static std::vector<std::vector<int16_t>> samples = [] {
        std::vector<std::vector<int16_t>> all(kVoices);
        for (int v = 0; v < kVoices; ++v) {
            // Two interleaved samples per frame: 44100 frames give 88200 values.
            all[v].resize(kVoiceFrames * 2);
            // Each voice has its own pitch through v + 1. With an amplitude of 1000, all 32 voices
            // together reach at most 32000, which still fits 16 bits, so the sum does not clip.
            for (size_t i = 0; i < all[v].size(); ++i)
                all[v][i] = static_cast<int16_t>(1000 * std::sin(0.001 * static_cast<double>(i) * (v + 1)));
        }
        return all;
    }();
    return samples;
}

void MixLark(benchmark::State& state) {
    // The backend and device kind are chosen, and the current device closed, before OpenDevice, so
    // that the voices are made on a headless device. All this setup stays outside the timed loop.
    Platform::SetBackend(Platform::Backend::Headless);
    Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
    Platform::Audio::CloseDevice();
    auto device = Platform::Audio::OpenDevice();
    std::vector<std::unique_ptr<Platform::Audio::Voice>> voices;
    for (auto& samples : VoiceSamples()) {
        // The size is in bytes: 88200 samples of 2 bytes are 176400, one second of sound.
        auto buffer = device->CreateBuffer(Platform::Audio::PcmFormat{2, 44100, 16}, samples.size() * 2);
        std::memcpy(buffer->Lock(), samples.data(), samples.size() * 2);
        buffer->Unlock();
        voices.push_back(device->Duplicate(*buffer));
        // Looping keeps all the voices sounding for the 10 s of output, though each holds only 1
        // s.
        voices.back()->Play(true);
    }
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (int done = 0; done < kOutputFrames; done += kBlock) {
            Platform::Audio::MixInto(*device, out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Reports the rate in output frames per second, the same unit as the SDL side.
    state.SetItemsProcessed(state.iterations() * kOutputFrames);
}

void MixSdl(benchmark::State& state) {
    std::vector<int16_t> out(kBlock * 2);
    // Read position of each voice in frames. It carries over from block to block and between
    // iterations, as a playing voice's would.
    std::vector<size_t> positions(kVoices, 0);
    for (auto _ : state) {
        for (int done = 0; done < kOutputFrames; done += kBlock) {
            // SDL_MixAudioFormat adds to what the buffer holds, so each block must start from
            // silence or the previous one would be mixed in again.
            std::memset(out.data(), 0, out.size() * 2);
            for (int v = 0; v < kVoices; ++v) {
                const std::vector<int16_t>& samples = VoiceSamples()[v];
                size_t left = kBlock;
                uint8_t* at = reinterpret_cast<uint8_t*>(out.data());
                while (left > 0) {
                    // Stops at the end of the loop and goes round again for the rest. After 43
                    // blocks a voice is at frame 44032, so the next block takes 68 frames, wraps
                    // to 0 and takes the other 956 from the start.
                    size_t n = std::min(left, kVoiceFrames - positions[v]);
                    SDL_MixAudioFormat(at, reinterpret_cast<const uint8_t*>(samples.data() + positions[v] * 2),
                                       AUDIO_S16SYS, static_cast<Uint32>(n * 4), SDL_MIX_MAXVOLUME);
                    at += n * 4;
                    left -= n;
                    positions[v] = (positions[v] + n) % kVoiceFrames;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kOutputFrames);
}

// Returns the temporary folder, not the file; tune.ogg lies inside it. The first call writes the
// file and mounts the folder, and later calls only return the path.
std::string& OggPath() {
    static std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lark_bench_audio_XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so pattern holds the real folder name
        // from here on.
        if (!mkdtemp(pattern.data())) abort();
        std::vector<int16_t> tune(30 * 22050);
        for (size_t i = 0; i < tune.size(); ++i)
            tune[i] = static_cast<int16_t>(9000 * std::sin(0.05 * static_cast<double>(i)) *
                                           std::sin(0.0001 * static_cast<double>(i)));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the folder is mounted.
        std::ofstream(pattern + "/tune.ogg", std::ios::binary) << soundfiles::OggVorbis(1, 22050, tune, 0.0f);
        if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(pattern.c_str(), nullptr, false)) abort();
        return pattern;
    }();
    return path;
}

void OggFileLayer(benchmark::State& state) {
    // Called for its effect: the folder must be mounted before "tune" can be opened by name.
    OggPath();
    std::vector<int16_t> chunk(4096);
    for (auto _ : state) {
        // Opening is timed along with decoding, as in OggDirect.
        auto source = Platform::Audio::OpenOggSource(std::make_shared<Lark::TAudiereFile>("tune"));
        int64_t frames = 0;
        for (int got; (got = source->Read(chunk.data(), 4096)) > 0;) frames += got;
        benchmark::DoNotOptimize(frames);
    }
}

void OggDirect(benchmark::State& state) {
    std::string path = OggPath() + "/tune.ogg";
    std::vector<char> chunk(8192);
    for (auto _ : state) {
        OggVorbis_File vf;
        if (ov_fopen(path.c_str(), &vf) != 0) abort();
        int64_t bytes = 0;
        int link = 0;
        // Asks for little-endian, 2-byte, signed samples. ov_read may return less than the buffer
        // holds, so the loop runs until 0 at the end of the stream or a negative error.
        for (long got; (got = ov_read(&vf, chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, &link)) > 0;)
            bytes += got;
        // Frees the decoder and closes the file that ov_fopen opened, once per iteration.
        ov_clear(&vf);
        benchmark::DoNotOptimize(bytes);
    }
}

// The part before the slash groups a pair, so a filter such as "Mix/" runs both sides together.
BENCHMARK(MixLark)->Name("Mix/Lark")->Unit(benchmark::kMillisecond);
BENCHMARK(MixSdl)->Name("Mix/SDL")->Unit(benchmark::kMillisecond);
BENCHMARK(OggFileLayer)->Name("Ogg/FileLayer")->Unit(benchmark::kMillisecond);
BENCHMARK(OggDirect)->Name("Ogg/Direct")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
