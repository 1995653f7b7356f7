/*
 * Mixes PCM voices and decoded streams into 16-bit stereo and keeps the process's one output
 * device. Voices and streams register with a shared Mixer, whose MixLocked sums them into a float
 * accumulator while the mixer's lock is held. Their calls mostly come in through Mixer::Enter,
 * which on a headless mixer first mixes the time that has passed on the clock, so that a change
 * takes effect at the moment it is made. OpenDevice makes the device, or takes over the one that
 * StartOpeningDevice began to open on another thread. CloseDevice stops the SDL output and allows
 * a new opening.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/Platform.h"
#include "platform/audio/Mixer.h"

namespace Platform::Audio {

namespace {

// One whole frame in 32.32 fixed point: the high 32 bits of a position are the frame, the low 32
// the fraction between frames.
constexpr uint64_t kOne = uint64_t{1} << 32;
// Turns the low 32 bits of a position into a fraction from 0 to 1.
constexpr float kFraction = 1.0f / 4294967296.0f;
// Frames mixed per pass, and per refill of a stream.
constexpr int kBlockFrames = 1024;
constexpr int kStreamChunkFrames = 4096;
// The headless device mixes at most this much of a clock jump.
constexpr uint64_t kMaxCatchUpFrames = uint64_t{60} * kOutputRate;
// Recording keeps at most this many samples (about three minutes).
constexpr size_t kMaxRecordedSamples = size_t{180} * kOutputRate * 2;

// Source frames to advance per output frame, in 32.32, rounded down. A source at kOutputRate gives
// exactly kOne, one at half that rate kOne / 2. The rate must not be zero, since MixLocked divides
// by the step.
uint64_t StepOf(uint32_t rate) { return (static_cast<uint64_t>(rate) << 32) / kOutputRate; }

// Brings both sample widths to the 16-bit range. Eight-bit samples are unsigned around 128: 0
// gives -32768, 128 gives 0 and 255 gives 32512.
template <int Bits>
inline float Sample(const uint8_t* bytes, size_t index)
{
    if constexpr (Bits == 8) {
        return static_cast<float>(static_cast<int>(bytes[index]) - 128) * 256.0f;
    } else {
        int16_t value;
        // Copied bytewise, because the byte buffer promises no alignment for int16_t.
        std::memcpy(&value, bytes + index * 2, 2);
        return static_cast<float>(value);
    }
}

// Mixes n frames of a voice from position pos (32.32) stepping by step;
// every frame read lies before the end (next is the frame after the last).
template <int Bits, int Channels>
void MixRun(const uint8_t* bytes, size_t frames, bool looping, uint64_t pos, uint64_t step, int n,
            float gl, float gr, float* acc)
{
    // At the output's own rate and on a whole frame the fraction stays zero, so the samples are
    // added without interpolation.
    if (step == kOne && (pos & (kOne - 1)) == 0) {
        size_t first = static_cast<size_t>(pos >> 32);
        for (int i = 0; i < n; ++i) {
            size_t f = first + static_cast<size_t>(i);
            if constexpr (Channels == 1) {
                float s = Sample<Bits>(bytes, f);
                acc[2 * i] += s * gl;
                acc[2 * i + 1] += s * gr;
            } else {
                acc[2 * i] += Sample<Bits>(bytes, 2 * f) * gl;
                acc[2 * i + 1] += Sample<Bits>(bytes, 2 * f + 1) * gr;
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i, pos += step) {
        size_t f = static_cast<size_t>(pos >> 32);
        // The neighbour to interpolate towards. After the last frame it is frame 0 for a loop,
        // which joins the seam, and otherwise the last frame itself, so nothing past the end is
        // read.
        size_t g = f + 1 < frames ? f + 1 : (looping ? 0 : f);
        float t = static_cast<float>(pos & (kOne - 1)) * kFraction;
        if constexpr (Channels == 1) {
            float a = Sample<Bits>(bytes, f);
            // Linear interpolation: between 100 and 200 at t = 0.25 it gives 125.
            float s = a + (Sample<Bits>(bytes, g) - a) * t;
            acc[2 * i] += s * gl;
            acc[2 * i + 1] += s * gr;
        } else {
            float l = Sample<Bits>(bytes, 2 * f);
            float r = Sample<Bits>(bytes, 2 * f + 1);
            acc[2 * i] += (l + (Sample<Bits>(bytes, 2 * g) - l) * t) * gl;
            acc[2 * i + 1] += (r + (Sample<Bits>(bytes, 2 * g + 1) - r) * t) * gr;
        }
    }
}

using RunFunction = void (*)(const uint8_t*, size_t, bool, uint64_t, uint64_t, int, float, float, float*);

// Relies on PcmFormat::IsValid having been checked in CreateBuffer: whatever is not 8 bits counts
// as 16, and whatever is not one channel as two.
RunFunction RunFor(const PcmFormat& format)
{
    if (format.bitsPerSample == 8) {
        return format.channels == 1 ? MixRun<8, 1> : MixRun<8, 2>;
    }
    return format.channels == 1 ? MixRun<16, 1> : MixRun<16, 2>;
}

// Locks, in the order they are taken: the opening thread's lock, then the
// state's lock, then SDL's start lock (platform/SdlServices.h); a mixer's
// lock is taken alone.
struct DeviceState {
    // Guards the device, tried, the forced kind and sdlMixer.
    std::mutex lock;
    std::shared_ptr<Device> device;
    // Set by the first attempt, also by one that fails, so that a failure is not repeated at each
    // request; CloseDevice clears it.
    bool tried = false;
    bool forced = false;
    DeviceKind forcedKind = DeviceKind::None;
    // The mixer whose SDL output was started (opened or not), until
    // CloseDevice stops it.
    std::shared_ptr<Mixer> sdlMixer;
    // The thread that opens the output (StartOpeningDevice), the mixer it
    // opens, until its result is taken (FinishOpening), and the thread that
    // started it, the program's; under their own lock.
    std::mutex openerLock;
    std::thread opener;
    // Atomic because the exit handler polls it without a lock. It starts true, as no opening is
    // running.
    std::atomic<bool> openerDone{true};
    std::shared_ptr<Mixer> opening;
    std::thread::id programThread;
    OpeningHooks hooks;
};

DeviceState& State()
{
    static DeviceState* state = new DeviceState;  // lives to the end of the process
    return *state;
}

}  // namespace

// Hundredths of a decibel to a linear factor: -2000 gives 0.1 and -600 about 0.5. From kSilence
// down the result is exactly zero instead of a tiny remainder.
float GainOfAttenuation(int millibels)
{
    if (millibels <= kSilence) {
        return 0.0f;
    }
    return std::pow(10.0f, static_cast<float>(millibels) / 2000.0f);
}

bool PcmFormat::IsValid() const
{
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           samplesPerSecond >= 1 && samplesPerSecond <= kMaxFrequency;
}

// ------------------------------------------------------------------- mixer

Mixer::Mixer(DeviceKind k) : kind(k) {}

// The SDL output was stopped before (CloseDevice): the device state keeps
// the mixer until then.
Mixer::~Mixer() = default;

// Returns with the lock held; the caller's reads and changes are covered as long as the guard
// lives. Elapsed headless time is mixed first, with the settings that held during it.
std::unique_lock<std::mutex> Mixer::Enter()
{
    std::unique_lock<std::mutex> guard(lock);
    CatchUpLocked();
    return guard;
}

// The caller holds the lock, and out has room for two samples per frame. Mixing moves the
// positions of voices and streams forward, so the same stretch cannot be mixed twice.
void Mixer::MixLocked(int16_t* out, int frames)
{
    while (frames > 0) {
        int n = std::min(frames, kBlockFrames);
        accumulator_.assign(static_cast<size_t>(n) * 2, 0.0f);
        float* acc = accumulator_.data();
        for (Voice* voice : voices) {
            if (!voice->playing_) {
                continue;
            }
            const SampleData& data = *voice->data_;
            // A buffer smaller than one frame has no frames. Without this test, end would be zero
            // and the modulo below would divide by it.
            if (data.frames == 0) {
                voice->playing_ = false;
                continue;
            }
            RunFunction run = RunFor(data.format);
            uint64_t step = StepOf(voice->frequency_);
            uint64_t end = static_cast<uint64_t>(data.frames) << 32;
            int done = 0;
            while (done < n) {
                // The end is noticed when the next frame is wanted: a voice whose last frame just
                // fills the block still counts as playing until the next pass. Once finished it is
                // rewound, so a later Play starts at the beginning.
                if (voice->position_ >= end) {
                    if (!voice->looping_) {
                        voice->playing_ = false;
                        voice->position_ = 0;
                        break;
                    }
                    // Keeps the overshoot, so that a loop does not drift: with 100 frames,
                    // position 100.5 goes on at 0.5.
                    voice->position_ %= end;
                }
                // The steps that still start before the end, rounded up: 10 frames at step 1.5
                // give 7, the last one reading at 9.0. This keeps MixRun free of end checks for
                // each frame.
                uint64_t left = (end - voice->position_ + step - 1) / step;
                // The minimum is taken in 64 bits, as left may not fit an int; afterwards it is at
                // most n.
                int run_n = static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(n - done)));
                run(data.bytes.data(), data.frames, voice->looping_, voice->position_, step, run_n, voice->gainLeft_,
                    voice->gainRight_, acc + 2 * done);
                voice->position_ += step * static_cast<uint64_t>(run_n);
                done += run_n;
            }
        }
        for (Stream* stream : streams) {
            if (!stream->playing_) {
                continue;
            }
            uint64_t step = StepOf(stream->rate_);
            float gain = stream->volume_;
            for (int i = 0; i < n; ++i) {
                size_t f = static_cast<size_t>(stream->chunkPos_ >> 32);
                bool more = true;
                // A loop, because a source may deliver a short chunk that a large step has already
                // passed. Refill moves chunkPos_, so the frame is worked out again.
                while (more && f >= stream->chunkFrames_) {
                    more = stream->Refill();
                    f = static_cast<size_t>(stream->chunkPos_ >> 32);
                }
                // The stream has ended inside this block; the rest of the block gets nothing from
                // it.
                if (!more) {
                    break;
                }
                float t = static_cast<float>(stream->chunkPos_ & (kOne - 1)) * kFraction;
                const int16_t* cur = stream->chunk_.data() + f * static_cast<size_t>(stream->channels_);
                // Streams interpolate from the previous frame to the current one, one frame late,
                // so that no frame of a chunk not yet read is needed. At a chunk's start the
                // previous frame is the one Refill saved.
                const int16_t* prev =
                    f == 0 ? stream->last_ : cur - stream->channels_;
                float l = prev[0] + (cur[0] - prev[0]) * t;
                float r = l;
                if (stream->channels_ == 2) {
                    r = prev[1] + (cur[1] - prev[1]) * t;
                }
                acc[2 * i] += l * gain;
                acc[2 * i + 1] += r * gain;
                stream->chunkPos_ += step;
            }
        }
        for (int i = 0; i < 2 * n; ++i) {
            // Sums can leave the 16-bit range, and converting such a float to int16_t is
            // undefined: 30000 + 10000 is held at 32767.
            float v = std::clamp(acc[i], -32768.0f, 32767.0f);
            out[i] = static_cast<int16_t>(v);
        }
        out += 2 * n;
        frames -= n;
    }
}

// Called with the lock held. It stands in for the callback of a real output: the headless mixer
// advances by as many frames as the clock has moved since the last call.
void Mixer::CatchUpLocked()
{
    if (kind != DeviceKind::Headless) {
        return;
    }
    uint32_t now = Platform::TimeGetTime();
    // The signed difference copes with the 32-bit clock wrapping: from 0xFFFFFFF0 to 0x10 is 32
    // ms. A clock set back gives a negative value, and counting restarts there without mixing.
    if (!clockStarted || static_cast<int32_t>(now - lastClock) < 0) {
        clockStarted = true;
        lastClock = now;
        frameRemainder = 0;
        return;
    }
    // Counts in thousandths of a frame and carries the rest over, so that small steps lose
    // nothing. At a rate of 44100, for example, 1 ms makes 44 frames and leaves 100.
    uint64_t total = static_cast<uint64_t>(now - lastClock) * kOutputRate + frameRemainder;
    lastClock = now;
    frameRemainder = total % 1000;
    // What lies beyond the cap is dropped, not mixed later, since lastClock has already moved on.
    uint64_t frames = std::min<uint64_t>(total / 1000, kMaxCatchUpFrames);
    // A recording counts as active even when nothing plays, so that silence is recorded and the
    // timing of the sounds is kept.
    bool active = recording;
    for (Voice* voice : voices) {
        active = active || voice->playing_;
    }
    for (Stream* stream : streams) {
        active = active || stream->playing_;
    }
    if (!active) {
        return;
    }
    while (frames > 0) {
        int n = static_cast<int>(std::min<uint64_t>(frames, kBlockFrames));
        scratch_.resize(static_cast<size_t>(n) * 2);
        MixLocked(scratch_.data(), n);
        // The size is tested before a block is added, so the recording can pass the limit by less
        // than one block.
        if (recording && recorded.size() < kMaxRecordedSamples) {
            recorded.insert(recorded.end(), scratch_.begin(), scratch_.end());
        }
        frames -= static_cast<uint64_t>(n);
    }
}

// ------------------------------------------------------------------ buffers

SoundBuffer::SoundBuffer(std::shared_ptr<SampleData> data) : data_(std::move(data)) {}

const PcmFormat& SoundBuffer::GetFormat() const { return data_->format; }

size_t SoundBuffer::GetSize() const { return data_->bytes.size(); }

uint8_t* SoundBuffer::Lock()
{
    // Refuses a second Lock until Unlock. The bytes are shared with the voices that Duplicate
    // makes, so what is written here is what they play.
    if (locked_) {
        return nullptr;
    }
    locked_ = true;
    return data_->bytes.data();
}

void SoundBuffer::Unlock() { locked_ = false; }

// ------------------------------------------------------------------- voices

Voice::Voice(std::shared_ptr<Mixer> mixer, std::shared_ptr<SampleData> data)
    : mixer_(std::move(mixer)), data_(std::move(data)), frequency_(data_->format.samplesPerSecond)
{
}

// The mixer holds plain pointers, so the voice must leave the list before its memory goes. Takes
// the lock directly, without catching up: time not yet mixed is no longer heard from this voice.
Voice::~Voice()
{
    std::lock_guard<std::mutex> guard(mixer_->lock);
    auto& list = mixer_->voices;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Leaves the position alone, so a stopped voice goes on where it was; SetPosition(0) restarts it.
void Voice::Play(bool looping)
{
    auto guard = mixer_->Enter();
    looping_ = looping;
    playing_ = true;
}

void Voice::Stop()
{
    auto guard = mixer_->Enter();
    playing_ = false;
}

bool Voice::IsPlaying() const
{
    // Entering matters for the answer: on a headless mixer a voice reaches its end just through
    // the catch-up mixing done here.
    auto guard = mixer_->Enter();
    return playing_;
}

size_t Voice::GetPosition() const
{
    auto guard = mixer_->Enter();
    return static_cast<size_t>(position_ >> 32) * static_cast<size_t>(data_->format.BlockAlign());
}

void Voice::SetPosition(size_t bytes)
{
    auto guard = mixer_->Enter();
    // Rounds down to a whole frame and stops at the end: byte 10 at four bytes a frame is frame 2.
    // At the end itself, a voice without looping finishes at the next mix.
    size_t frame = std::min(bytes / static_cast<size_t>(data_->format.BlockAlign()), data_->frames);
    position_ = static_cast<uint64_t>(frame) << 32;
}

namespace {

// Pan weakens the far side and leaves the near one: a pan of 1000 multiplies the left gain by
// about 0.32 and keeps the right. Computed when volume or pan changes, so that mixing needs no
// pow.
void Gains(int volume, int pan, float& left, float& right)
{
    float gain = GainOfAttenuation(volume);
    left = gain * (pan > 0 ? GainOfAttenuation(-pan) : 1.0f);
    right = gain * (pan < 0 ? GainOfAttenuation(pan) : 1.0f);
}

}  // namespace

void Voice::SetVolume(int millibels)
{
    auto guard = mixer_->Enter();
    volume_ = std::clamp(millibels, kSilence, 0);
    Gains(volume_, pan_, gainLeft_, gainRight_);
}

int Voice::GetVolume() const
{
    auto guard = mixer_->Enter();
    return volume_;
}

void Voice::SetPan(int pan)
{
    auto guard = mixer_->Enter();
    pan_ = std::clamp(pan, kPanLeft, kPanRight);
    Gains(volume_, pan_, gainLeft_, gainRight_);
}

int Voice::GetPan() const
{
    auto guard = mixer_->Enter();
    return pan_;
}

void Voice::SetFrequency(uint32_t hz)
{
    auto guard = mixer_->Enter();
    frequency_ = std::clamp(hz, kMinFrequency, kMaxFrequency);
}

uint32_t Voice::GetFrequency() const
{
    auto guard = mixer_->Enter();
    return frequency_;
}

const PcmFormat& Voice::GetFormat() const { return data_->format; }

size_t Voice::GetSize() const { return data_->bytes.size(); }

// ------------------------------------------------------------------ streams

Stream::Stream(std::shared_ptr<Mixer> mixer, std::unique_ptr<SampleSource> source)
    : mixer_(std::move(mixer)), source_(std::move(source))
{
    // A source that does not report two channels is read as mono.
    channels_ = source_->GetChannels() == 2 ? 2 : 1;
    rate_ = std::clamp(source_->GetSampleRate(), kMinFrequency, kMaxFrequency);
    length_ = source_->GetLength();
    chunk_.resize(static_cast<size_t>(kStreamChunkFrames) * static_cast<size_t>(channels_));
}

Stream::~Stream()
{
    std::lock_guard<std::mutex> guard(mixer_->lock);
    auto& list = mixer_->streams;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Called while mixing, under the mixer's lock, when the position has passed the chunk. Returns
// false when the source has ended and the stream has been stopped and rewound.
bool Stream::Refill()
{
    if (chunkFrames_ > 0) {
        // Saved before Read overwrites the chunk, as the next frame interpolates from it. For mono
        // both entries get the same sample.
        const int16_t* tail = chunk_.data() + (chunkFrames_ - 1) * static_cast<size_t>(channels_);
        last_[0] = tail[0];
        last_[1] = tail[channels_ - 1];
    }
    chunkStart_ += static_cast<int64_t>(chunkFrames_);
    // Makes the position relative to the new chunk and keeps the overshoot: after 4096 frames,
    // 4096.5 becomes 0.5. The min prevents the unsigned value from going below zero.
    chunkPos_ -= std::min<uint64_t>(chunkPos_, static_cast<uint64_t>(chunkFrames_) << 32);
    chunkFrames_ = 0;
    int got = source_->Read(chunk_.data(), kStreamChunkFrames);
    // Rewinds once per refill; a source that still gives nothing ends the stream instead of
    // looping forever. The saved last frame stays, so a repeat interpolates across the seam.
    if (got <= 0 && repeat_) {
        if (source_->SetPosition(0)) {
            chunkStart_ = 0;
            got = source_->Read(chunk_.data(), kStreamChunkFrames);
        }
    }
    if (got <= 0) {
        // The end: a later Play starts again from the beginning.
        playing_ = false;
        chunkPos_ = 0;
        chunkStart_ = 0;
        last_[0] = last_[1] = 0;
        source_->SetPosition(0);
        return false;
    }
    chunkFrames_ = static_cast<size_t>(std::min(got, kStreamChunkFrames));
    return true;
}

void Stream::Play()
{
    auto guard = mixer_->Enter();
    playing_ = true;
}

void Stream::Stop()
{
    auto guard = mixer_->Enter();
    playing_ = false;
}

bool Stream::IsPlaying() const
{
    auto guard = mixer_->Enter();
    return playing_;
}

// Rewinds without stopping: a playing stream goes on from the beginning.
void Stream::Reset() { SetPosition(0); }

void Stream::SetRepeat(bool repeat)
{
    auto guard = mixer_->Enter();
    repeat_ = repeat;
}

bool Stream::GetRepeat() const
{
    auto guard = mixer_->Enter();
    return repeat_;
}

void Stream::SetVolume(float volume)
{
    auto guard = mixer_->Enter();
    // NaN is handled apart because clamp would let it through, and it would then spread into the
    // mixed sum.
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

float Stream::GetVolume() const
{
    auto guard = mixer_->Enter();
    return volume_;
}

void Stream::SetPosition(int64_t frame)
{
    auto guard = mixer_->Enter();
    if (frame < 0) {
        frame = 0;
    }
    // A length of zero or less sets no upper limit.
    if (length_ > 0 && frame > length_) {
        frame = length_;
    }
    // If the source refuses the position, the chunk and counters stay as they were and playback
    // goes on from the old place.
    if (!source_->SetPosition(frame)) {
        return;
    }
    chunkStart_ = frame;
    // An empty chunk makes the next mix call Refill, which reads from the new position.
    chunkFrames_ = 0;
    chunkPos_ = 0;
    last_[0] = last_[1] = 0;
}

int64_t Stream::GetPosition() const
{
    auto guard = mixer_->Enter();
    // Capped at the chunk's length, since the position may already overshoot a chunk that the next
    // mix will replace.
    return chunkStart_ + static_cast<int64_t>(std::min<uint64_t>(chunkPos_ >> 32, chunkFrames_));
}

// Set in the constructor and not changed by the methods here, so it is read without the lock.
int64_t Stream::GetLength() const { return length_; }

uint32_t Stream::GetSampleRate() const { return rate_; }

int Stream::GetChannels() const { return channels_; }

// ------------------------------------------------------------------- device

Device::Device(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

Device::~Device() = default;

DeviceKind Device::GetKind() const { return mixer_->kind; }

std::shared_ptr<SoundBuffer> Device::CreateBuffer(const PcmFormat& format, size_t size)
{
    if (!format.IsValid() || size == 0) {
        return nullptr;
    }
    auto data = std::make_shared<SampleData>();
    data->format = format;
    try {
        // Fills with silence, which is the midpoint 0x80 for unsigned 8-bit samples and 0 for
        // 16-bit ones. A size that cannot be allocated gives null rather than an exception.
        data->bytes.assign(size, format.bitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
    // Rounded down: 10 bytes at four a frame make 2 frames, and the last 2 bytes are not played.
    data->frames = size / static_cast<size_t>(format.BlockAlign());
    return std::shared_ptr<SoundBuffer>(new SoundBuffer(std::move(data)));
}

// The new voice shares the buffer's samples but has its own position and settings. The caller owns
// it; the mixer just lists it until its destructor takes it out.
std::unique_ptr<Voice> Device::Duplicate(const SoundBuffer& buffer)
{
    std::unique_ptr<Voice> voice(new Voice(mixer_, buffer.data_));
    auto guard = mixer_->Enter();
    mixer_->voices.push_back(voice.get());
    return voice;
}

std::unique_ptr<Stream> Device::OpenStream(std::unique_ptr<SampleSource> source)
{
    if (!source) {
        return nullptr;
    }
    std::unique_ptr<Stream> stream(new Stream(mixer_, std::move(source)));
    auto guard = mixer_->Enter();
    mixer_->streams.push_back(stream.get());
    return stream;
}

struct DeviceAccess {
    static std::shared_ptr<Device> Make(std::shared_ptr<Mixer> mixer)
    {
        return std::shared_ptr<Device>(new Device(std::move(mixer)));
    }
};

namespace {

DeviceKind KindToOpen(const DeviceState& state)
{
    return state.forced ? state.forcedKind : (Platform::IsHeadless() ? DeviceKind::Headless : DeviceKind::SDL2);
}

// Waits for the opening thread, if one was started, and makes the process's
// device of the output it opened. When the started driver's output did not
// open, the program's thread tries the next drivers here (SDL's subsystems
// change on that thread only), unless the program is closing
// (tryNextDrivers false). Another thread cannot: for it the opening ends
// without a device, which in the program does not happen, since the sound
// manager's start asks for the device on the program's thread first.
void FinishOpening(DeviceState& state, bool tryNextDrivers)
{
    std::lock_guard<std::mutex> openerGuard(state.openerLock);
    if (state.opener.joinable()) {
        if (state.hooks.waiting) {
            state.hooks.waiting();
        }
        // Joined under the opener's lock, so another caller waits until the result is settled, but
        // not under the state's lock, which is taken further down.
        state.opener.join();
    }
    // Taking the mixer out leaves nothing for later calls, which return at the test below.
    std::shared_ptr<Mixer> opened = std::move(state.opening);
    state.opening.reset();
    if (!opened) {
        return;
    }
    if (opened->sdlDevice == 0 && tryNextDrivers) {
        if (std::this_thread::get_id() == state.programThread) {
            OpenSdlOutputOfNextDrivers(*opened);
        } else {
            NoSound();
        }
    }
    if (opened->sdlDevice != 0) {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.device) {
            state.device = DeviceAccess::Make(std::move(opened));
        }
    }
}

// The device of the kind to open, made on the calling thread. Under the
// state's lock.
std::shared_ptr<Device> OpenNowLocked(DeviceState& state)
{
    // After a failed attempt this returns the null device without trying again.
    if (state.device || state.tried) {
        return state.device;
    }
    state.tried = true;
    const DeviceKind kind = KindToOpen(state);
    if (kind == DeviceKind::None) {
        return nullptr;
    }
    auto mixer = std::make_shared<Mixer>(kind);
    if (kind == DeviceKind::SDL2) {
        if (!StartSdlAudio(*mixer)) {
            return nullptr;
        }
        // Kept before the output is opened, so that CloseDevice also stops the subsystem when no
        // driver's output opens.
        state.sdlMixer = mixer;
        if (!OpenSdlOutput(*mixer) && !OpenSdlOutputOfNextDrivers(*mixer)) {
            return nullptr;
        }
    }
    state.device = DeviceAccess::Make(std::move(mixer));
    return state.device;
}

// At the process's end through exit from any point of the run (a
// library's error handler), registered with the first opening: the
// opening's thread is waited for or let go (JoinOrLetGoAtExit). Without the
// opener's lock: the exiting thread may hold it.
void WaitForOpenerAtExit()
{
    DeviceState& state = State();
    JoinOrLetGoAtExit(state.opener, [&state] { return state.openerDone.load(); });
}

}  // namespace

void StartOpeningDevice()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> openerGuard(state.openerLock);
    std::lock_guard<std::mutex> guard(state.lock);
    // Other kinds are left to OpenDevice, which makes them on the calling thread; just the SDL
    // output is worth opening in the background.
    if (state.device || state.tried || KindToOpen(state) != DeviceKind::SDL2) {
        return;
    }
    state.tried = true;
    // SDL is started here, on the program's thread; only the device opens
    // on the new one.
    auto mixer = std::make_shared<Mixer>(DeviceKind::SDL2);
    if (!StartSdlAudio(*mixer)) {
        return;
    }
    state.sdlMixer = mixer;
    state.opening = mixer;
    state.programThread = std::this_thread::get_id();
    // The static is initialised once, so repeated openings do not register the exit handler again.
    static const bool waitedForAtExit = std::atexit(WaitForOpenerAtExit) == 0;
    (void)waitedForAtExit;
    // Must come before the thread starts; set afterwards, it could overwrite the thread's true,
    // and the exit handler would wait its full time for a thread already done.
    state.openerDone.store(false);
    // Assigning over a joinable std::thread would end the process. That cannot happen here: tried
    // is cleared just by CloseDevice, after it has joined the earlier thread.
    state.opener = std::thread([mixer, before = state.hooks.beforeOpening, &done = state.openerDone] {
        if (before) {
            before();
        }
        OpenSdlOutput(*mixer);
        done.store(true);
    });
}

std::shared_ptr<Device> OpenDevice()
{
    // An opening that has started on its own thread is waited for: its
    // result is the process's.
    DeviceState& state = State();
    // Comes before the state's lock is taken, because FinishOpening takes that lock itself and the
    // mutex is not recursive.
    FinishOpening(state, true);
    std::lock_guard<std::mutex> guard(state.lock);
    return OpenNowLocked(state);
}

// Affects the next opening; a device already open stays until CloseDevice.
void ForceDeviceKind(DeviceKind kind)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.forced = true;
    state.forcedKind = kind;
}

void ClearForcedDeviceKind()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.forced = false;
}

void SetOpeningHooks(const OpeningHooks& hooks)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> openerGuard(state.openerLock);
    state.hooks = hooks;
}

void CloseDevice()
{
    DeviceState& state = State();
    FinishOpening(state, false);
    std::shared_ptr<Device> old;
    std::shared_ptr<Mixer> sdlMixer;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // Moved out under the lock, so that the slow stop below runs without it. Voices and others
        // still holding the old device keep its mixer alive, without an output.
        old = std::move(state.device);
        state.device.reset();
        sdlMixer = std::move(state.sdlMixer);
        state.sdlMixer.reset();
        state.tried = false;
    }
    // SDL's output closes now, whoever still holds the old device: its
    // callback no longer runs, and the subsystem is stopped on this thread.
    // (Not under the mixer's lock: closing waits for a callback that takes
    // it.)
    if (sdlMixer) {
        StopSdlOutput(*sdlMixer);
    }
}

void MixInto(Device& device, int16_t* out, int frames)
{
    Mixer& mixer = device.GetMixer();
    // Locks directly instead of through Enter, so the clock adds no mixing of its own and the
    // caller gets exactly the next frames.
    std::lock_guard<std::mutex> guard(mixer.lock);
    mixer.MixLocked(out, frames);
}

namespace Headless {

namespace {

// The process's device when it is headless.
std::shared_ptr<Device> HeadlessDevice()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.device && state.device->GetKind() == DeviceKind::Headless) {
        return state.device;
    }
    return nullptr;
}

}  // namespace

void StartRecording()
{
    if (auto device = HeadlessDevice()) {
        // Entering first mixes the time before the recording, so that it is not recorded. Samples
        // not yet taken from an earlier recording stay in front of the new ones.
        auto guard = device->GetMixer().Enter();
        device->GetMixer().recording = true;
    }
}

void StopRecording()
{
    if (auto device = HeadlessDevice()) {
        auto guard = device->GetMixer().Enter();
        device->GetMixer().recording = false;
    }
}

std::vector<int16_t> TakeRecording()
{
    std::vector<int16_t> taken;
    if (auto device = HeadlessDevice()) {
        // Entering brings the recording up to the present before it is taken; a running recording
        // goes on with an empty list.
        auto guard = device->GetMixer().Enter();
        taken.swap(device->GetMixer().recorded);
    }
    return taken;
}

void CatchUp()
{
    if (auto device = HeadlessDevice()) {
        // Entering is the whole work: it mixes the elapsed time, and the guard lets the lock go at
        // once.
        auto guard = device->GetMixer().Enter();
    }
}

}  // namespace Headless

}  // namespace Platform::Audio
