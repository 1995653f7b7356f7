#pragma once

// Sound output: one device per process with our own mixer.
//
//   SDL2      the mixer runs on SDL's audio callback (its own thread).
//   Headless  the same mixer runs into memory, driven by the fake clock: each
//             call catches the output up to the clock's time, so a test that
//             steps the clock hears (and can record) what played meanwhile.
//   None      no output: OpenDevice answers null and callers run silent.
//             Taken when no SDL device opens, or when asked for.
//
// The device mixes static PCM buffers (8-bit unsigned or 16-bit signed, mono
// or stereo, any rate) through voices, and streams decoded on demand. The
// output is 44100 Hz, 16-bit stereo. Every call may come from any thread;
// calls lock against the mixer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Platform::Audio {

enum class DeviceKind { None, Headless, SDL2 };

constexpr int kOutputRate = 44100;

// Attenuation in hundredths of a decibel: 0 is full volume, -10000 silence.
constexpr int kSilence = -10000;
// Pan: -10000 (right silent) to 10000 (left silent).
constexpr int kPanLeft = -10000;
constexpr int kPanRight = 10000;
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 100000;

// Linear gain of an attenuation: 10^(mB / 2000); 0 at kSilence or below.
float GainOfAttenuation(int millibels);

struct PcmFormat {
    int channels = 1;            // 1 or 2
    uint32_t samplesPerSecond = 22050;
    int bitsPerSample = 16;      // 8 (unsigned) or 16 (signed)

    int BlockAlign() const { return channels * bitsPerSample / 8; }
    uint32_t AverageBytesPerSecond() const { return static_cast<uint32_t>(BlockAlign()) * samplesPerSecond; }
    // 1 or 2 channels, 8 or 16 bits, a rate of 1 Hz to kMaxFrequency.
    bool IsValid() const;
};

class Mixer;
struct SampleData;

// A static buffer of PCM samples. Made empty, filled through Lock/Unlock
// (from any thread), then played through voices duplicated from it. Voices
// share its samples: they play on when the buffer itself is dropped.
class SoundBuffer {
public:
    const PcmFormat& GetFormat() const;
    size_t GetSize() const;
    // The samples to fill; null when already locked. Voices made while the
    // buffer is locked play the samples as they stand at Unlock.
    uint8_t* Lock();
    void Unlock();

private:
    friend class Device;
    friend class Voice;
    explicit SoundBuffer(std::shared_ptr<SampleData> data);
    std::shared_ptr<SampleData> data_;
    bool locked_ = false;
};

// One playing copy of a buffer: position, volume, pan and frequency of its
// own over the buffer's shared samples.
class Voice {
public:
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Starts (or continues) at the current position.
    void Play(bool looping);
    // Halts, keeping the position.
    void Stop();
    // False once a voice that does not loop has played its last sample.
    bool IsPlaying() const;
    // Play position in bytes; SetPosition is cut to the buffer's size and
    // to whole frames.
    size_t GetPosition() const;
    void SetPosition(size_t bytes);
    // Attenuation, clamped to [kSilence, 0].
    void SetVolume(int millibels);
    int GetVolume() const;
    // Pan, clamped to [kPanLeft, kPanRight]: positive values attenuate the
    // left channel, negative the right, by the same rule as the volume.
    void SetPan(int pan);
    int GetPan() const;
    // Samples per second played, clamped to [kMinFrequency, kMaxFrequency].
    void SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;
    const PcmFormat& GetFormat() const;
    size_t GetSize() const;

private:
    friend class Device;
    friend class Mixer;
    Voice(std::shared_ptr<Mixer> mixer, std::shared_ptr<SampleData> data);
    std::shared_ptr<Mixer> mixer_;
    std::shared_ptr<SampleData> data_;
    // Mixer state, under the mixer's lock.
    uint64_t position_ = 0;  // frames, 32.32 fixed point
    uint32_t frequency_ = 0;
    int volume_ = 0;
    int pan_ = 0;
    float gainLeft_ = 1.0f;
    float gainRight_ = 1.0f;
    bool playing_ = false;
    bool looping_ = false;
};

// The file a sample source reads: supplied by the program (over its own
// file layer). Seek answers success.
class SourceFile {
public:
    enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };
    virtual ~SourceFile() = default;
    // Bytes read, 0 at the end or on failure.
    virtual int Read(void* buffer, int size) = 0;
    virtual bool Seek(int64_t position, Origin origin) = 0;
    // Current position, -1 on failure.
    virtual int64_t Tell() = 0;
};

// Decoded PCM on demand: 16-bit signed, interleaved.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual int GetChannels() const = 0;
    virtual uint32_t GetSampleRate() const = 0;
    // Up to frames frames into out (frames x channels samples); fewer only
    // at the end of the source (0 there) or on a decoding error.
    virtual int Read(int16_t* out, int frames) = 0;
    // Moves to a frame; false when the source cannot.
    virtual bool SetPosition(int64_t frame) = 0;
    virtual int64_t GetPosition() = 0;
    // Frames in the whole source; 0 when unknown.
    virtual int64_t GetLength() = 0;
};

// An Ogg Vorbis source over the file; null when the file holds no stream
// that decodes. Opening reads only the headers.
std::unique_ptr<SampleSource> OpenOggSource(std::shared_ptr<SourceFile> file);

// A playing stream over a source, decoded while it plays.
class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void Play();
    // Halts, keeping the position.
    void Stop();
    bool IsPlaying() const;
    // Back to the start.
    void Reset();
    // At the end a repeating stream goes on from the start without a gap;
    // one that does not repeat stops.
    void SetRepeat(bool repeat);
    bool GetRepeat() const;
    // 0 to 1; above 1 counts as 1, below 0 as 0.
    void SetVolume(float volume);
    float GetVolume() const;
    void SetPosition(int64_t frame);
    int64_t GetPosition() const;
    int64_t GetLength() const;
    uint32_t GetSampleRate() const;
    int GetChannels() const;

private:
    friend class Device;
    friend class Mixer;
    Stream(std::shared_ptr<Mixer> mixer, std::unique_ptr<SampleSource> source);
    // Decodes the next chunk; false at the end (after wrapping when repeating).
    bool Refill();
    std::shared_ptr<Mixer> mixer_;
    std::unique_ptr<SampleSource> source_;
    int channels_ = 1;
    uint32_t rate_ = kOutputRate;
    int64_t length_ = 0;
    std::vector<int16_t> chunk_;
    size_t chunkFrames_ = 0;
    uint64_t chunkPos_ = 0;   // frames into the chunk, 32.32 fixed point
    int64_t chunkStart_ = 0;  // frame of the source where the chunk begins
    int16_t last_[2] = {0, 0};  // the frame before the chunk, for interpolation
    float volume_ = 1.0f;
    bool playing_ = false;
    bool repeat_ = false;
};

class Device {
public:
    ~Device();
    DeviceKind GetKind() const;

    // A buffer of size bytes of the format, zero-filled (8-bit: 0x80); null
    // for an invalid format, a size of 0 or one that cannot be held.
    std::shared_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, size_t size);
    // A voice over the buffer's samples: stopped at position 0, full volume,
    // centred, at the buffer's rate.
    std::unique_ptr<Voice> Duplicate(const SoundBuffer& buffer);
    // A stopped stream at full volume that does not repeat.
    std::unique_ptr<Stream> OpenStream(std::unique_ptr<SampleSource> source);

    // The layer's own mixer (opaque outside it).
    Mixer& GetMixer() const { return *mixer_; }

private:
    friend struct DeviceAccess;
    explicit Device(std::shared_ptr<Mixer> mixer);
    std::shared_ptr<Mixer> mixer_;
};

// The process's device, opened on first call by the platform backend (SDL2
// or headless) unless a kind was forced; null when there is no output.
std::shared_ptr<Device> OpenDevice();
// Starts opening the SDL2 output: SDL's audio subsystem starts with the
// first driver that starts on the calling thread, which must be the one that
// runs the program (SDL changes its hints and subsystems there only), and
// the device opens on a thread of its own (that takes a while), so that the
// program goes on meanwhile. OpenDevice then waits for that thread and gives
// its result; when the driver's device did not open and OpenDevice runs on
// the program's thread, it tries the next drivers there, each started and
// opened in turn (on another thread the output stays closed, so the program
// asks on its own thread first: the sound manager's start). Nothing for the
// other kinds, which open at once.
void StartOpeningDevice();

// Tests and tools: the kind the next OpenDevice makes (SDL2, Headless or
// None).
void ForceDeviceKind(DeviceKind kind);
void ClearForcedDeviceKind();
// Closes what the output opened: waits for the opening thread (trying no
// further driver), closes SDL's output and stops its audio subsystem (on the
// calling thread, the one that started it), and drops the process's device,
// so that the next call opens a new one. Objects made on the old device keep it alive, silent, until
// they go. The program's shutdown calls it.
void CloseDevice();

// Headless device controls (the fake clock drives its mixer).
namespace Headless {

// Output made since recording began (interleaved stereo), taken and cleared.
// Recording is off until StartRecording; the mixer runs either way.
void StartRecording();
void StopRecording();
std::vector<int16_t> TakeRecording();
// Catches the headless device up to the fake clock now.
void CatchUp();

}  // namespace Headless

// Mixes frames of the device's voices and streams into out (stereo), as the
// output callback does. For benchmarks: a device of kind None never mixes on
// its own, so this is the only mixing it sees.
void MixInto(Device& device, int16_t* out, int frames);

}  // namespace Platform::Audio
