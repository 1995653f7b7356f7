// Synthesises the game's sample sounds and music into a folder:
//
//   sounds/click.ogg   a short click (Ogg Vorbis)
//   sounds/hover.ogg   a soft rising blip, for the pointer entering a button (Ogg Vorbis)
//   sounds/chime.wav   a bell chime (16-bit PCM WAV)
//   sounds/whoosh.au   a breath of noise (mu-law AU)
//   sounds/buy_upgrade.ogg  three rising bell notes, for an upgrade bought in the shop (Ogg Vorbis)
//   sounds/fireworks.ogg, sounds/new_patient.ogg   the level's fireworks and a
//                      new patient's bell (Ogg Vorbis)
//   sounds/add_task.ogg, sounds/clear_actions.ogg, sounds/laundry.ogg,
//   sounds/patient_moved.ogg   the ward: a task queued, the tasks cleared,
//                      laundry washed, a patient leaving unhealed (Ogg Vorbis)
//   sounds/item_pick_up.ogg ... sounds/air_cond_broken.ogg   the ward's sounds:
//                      items taken and dropped, the mop and the bin, requests
//                      made and met, a patient cured, the shift's end (won or
//                      lost), the siren, the helicopter, the teleport, the UFO,
//                      a singing patient, the surgery curtain and the broken
//                      air conditioner (Ogg Vorbis)
//   music/menu_a.ogg, music/menu_b.ogg, music/level.ogg, music/cutscene.ogg,
//   music/level_b.ogg, music/level_c.ogg
//                      tunes of about 30 s (Ogg Vorbis, low quality)
//
// usage: soundgen --out FOLDER

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/SoundWriters.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;

// A small fixed generator, so that every build makes the same files.
struct Noise {
    uint32_t state = 0x2545F491u;
    double Next() {  // -1 to 1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

std::vector<int16_t> ToPcm(const std::vector<double>& signal, double level) {
    double peak = 1e-9;
    for (double v : signal) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) out[i] = static_cast<int16_t>(std::lround(signal[i] / peak * level * 32767.0));
    return out;
}

std::vector<int16_t> Click() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.06));
    Noise noise;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        s[i] = (std::sin(2 * kPi * 1800 * t) + 0.3 * noise.Next()) * std::exp(-t * 90.0);
    }
    return ToPcm(s, 0.8);
}

std::vector<int16_t> Hover() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.09));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += 2 * kPi * (900.0 + 4000.0 * t) / kRate;
        s[i] = std::sin(phase) * std::sin(kPi * t / 0.09);
    }
    return ToPcm(s, 0.35);
}

std::vector<int16_t> Chime() {
    std::vector<double> s(static_cast<size_t>(kRate * 1.4));
    const double partials[][3] = {{880, 1.0, 3.0}, {1760, 0.5, 4.5}, {2640, 0.25, 6.0}, {1318.5, 0.4, 3.5}};
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::sin(2 * kPi * p[0] * t) * std::exp(-t * p[2]);
        s[i] = v * std::min(1.0, t * 400.0);
    }
    return ToPcm(s, 0.7);
}

std::vector<int16_t> Whoosh(int rate) {
    std::vector<double> s(static_cast<size_t>(rate * 0.7));
    Noise noise;
    double low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / static_cast<double>(s.size());
        // Noise through a one-pole filter that opens and closes.
        double cut = 0.05 + 0.5 * std::sin(kPi * t);
        low += cut * (noise.Next() - low);
        s[i] = low * std::sin(kPi * t);
    }
    return ToPcm(s, 0.7);
}

// Three quick rising notes with a bright decay: a purchase.
std::vector<int16_t> BuyUpgrade() {
    const double notes[] = {1046.5, 1318.5, 1568.0};
    const double step = 0.07;
    std::vector<double> s(static_cast<size_t>(kRate * 0.5));
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (int n = 0; n < 3; ++n) {
            double local = t - n * step;
            if (local < 0) continue;
            v += (std::sin(2 * kPi * notes[n] * local) + 0.25 * std::sin(4 * kPi * notes[n] * local)) *
                 std::exp(-local * 9.0) * std::min(1.0, local * 600.0);
        }
        s[i] = v;
    }
    return ToPcm(s, 0.6);
}

// ===== Playing: the goal's fireworks and a new patient at the reception. =====
// Three pops, each a falling whistle ending in a crackle of noise.
std::vector<int16_t> Fireworks() {
    std::vector<double> s(static_cast<size_t>(kRate * 1.6));
    Noise noise;
    const double starts[] = {0.0, 0.35, 0.7};
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (double start : starts) {
            double u = t - start;
            if (u < 0) continue;
            if (u < 0.25) v += 0.4 * std::sin(2 * kPi * (2400.0 - 3000.0 * u) * u) * (u / 0.25);
            else v += noise.Next() * std::exp(-(u - 0.25) * 7.0);
        }
        s[i] = v;
    }
    return ToPcm(s, 0.7);
}

// A friendly two-note bell: someone has come in.
std::vector<int16_t> NewPatient() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.7));
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double first = std::sin(2 * kPi * 1046.5 * t) * std::exp(-t * 6.0);
        double u = t - 0.16;
        double second = u < 0 ? 0.0 : std::sin(2 * kPi * 1318.5 * u) * std::exp(-u * 5.0);
        s[i] = (first + second) * std::min(1.0, t * 300.0);
    }
    return ToPcm(s, 0.6);
}
// ===== End of playing. =====

// ===== Ward: the nurse's tasks, the laundry and a patient moved out. =====
// A short bright pip that rises: a task joins the queue.
std::vector<int16_t> AddTask() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.12));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += 2 * kPi * (1200.0 + 2500.0 * t) / kRate;
        s[i] = (std::sin(phase) + 0.2 * std::sin(2 * phase)) * std::exp(-t * 22.0) * std::min(1.0, t * 800.0);
    }
    return ToPcm(s, 0.5);
}

// Two low buzzing notes falling: the nurse cannot, the queue is cleared.
std::vector<int16_t> ClearActions() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.42));
    const double notes[] = {392.0, 261.6};
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        int n = t < 0.18 ? 0 : 1;
        double local = n == 0 ? t : t - 0.18;
        double f = notes[n];
        double v = 0;
        for (int k = 1; k <= 5; k += 2) v += std::sin(2 * kPi * f * k * local) / k;
        s[i] = v * std::exp(-local * 6.0) * std::min(1.0, local * 400.0);
    }
    return ToPcm(s, 0.5);
}

// A churning wash of filtered noise with bubbling pops: laundry turned in.
std::vector<int16_t> Laundry() {
    std::vector<double> s(static_cast<size_t>(kRate * 1.1));
    Noise noise;
    double low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        low += 0.08 * (noise.Next() - low);
        double churn = 0.6 + 0.4 * std::sin(2 * kPi * 3.0 * t);
        double pops = 0;
        for (int k = 0; k < 6; ++k) {
            double u = t - 0.12 - 0.15 * k;
            if (u > 0 && u < 0.06) pops += std::sin(2 * kPi * (700.0 + 180.0 * k + 3000.0 * u) * u) * std::exp(-u * 60.0);
        }
        s[i] = (low * churn * 3.0 + 0.5 * pops) * std::sin(kPi * t / 1.1);
    }
    return ToPcm(s, 0.6);
}

// A slow falling glide: a patient leaves the ward unhealed.
std::vector<int16_t> PatientMoved() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.8));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += 2 * kPi * (660.0 - 300.0 * t) / kRate;
        s[i] = (std::sin(phase) + 0.3 * std::sin(3 * phase)) * std::exp(-t * 3.0) * std::min(1.0, t * 200.0);
    }
    return ToPcm(s, 0.55);
}
// ===== End of the ward. =====
// ===== Ward sounds: the nurse's items, requests, shift end, vehicles, effects. =====
// Renders `seconds` of a signal given as a function of time.
template <typename Fn>
std::vector<int16_t> Render(double seconds, double level, Fn&& fn) {
    std::vector<double> s(static_cast<size_t>(kRate * seconds));
    for (size_t i = 0; i < s.size(); ++i) s[i] = fn(static_cast<double>(i) / kRate);
    // A few milliseconds of fade at both ends, so that no sound starts or stops with a click.
    const size_t edge = std::min<size_t>(s.size() / 2, kRate / 200);
    for (size_t i = 0; i < edge; ++i) {
        const double k = static_cast<double>(i) / static_cast<double>(edge);
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
    return ToPcm(s, level);
}

double Note(int semisFromA4) { return 440.0 * std::pow(2.0, semisFromA4 / 12.0); }

// A plucked bell note starting at `start`: a tone and its octave, decaying.
double Bell(double t, double start, double freq, double decay) {
    const double u = t - start;
    if (u < 0) return 0.0;
    return (std::sin(2 * kPi * freq * u) + 0.3 * std::sin(4 * kPi * freq * u)) * std::exp(-u * decay);
}

// Noise through a one-pole low-pass filter whose opening follows `cut(t)`.
template <typename Cut, typename Gain>
std::vector<int16_t> FilteredNoise(double seconds, double level, uint32_t seed, Cut&& cut, Gain&& gain) {
    Noise noise;
    noise.state ^= seed;
    double low = 0;
    return Render(seconds, level, [&](double t) {
        low += cut(t) * (noise.Next() - low);
        return low * gain(t);
    });
}

std::vector<int16_t> ItemPickUp() {  // a quick upward blip
    double phase = 0;
    return Render(0.12, 0.5, [&](double t) {
        phase += 2 * kPi * (600.0 + 6000.0 * t) / kRate;
        return std::sin(phase) * std::exp(-t * 20.0);
    });
}

std::vector<int16_t> ItemDrop() {  // a soft falling thud
    double phase = 0;
    return Render(0.16, 0.6, [&](double t) {
        phase += 2 * kPi * (320.0 - 1200.0 * t) / kRate;
        return std::sin(phase) * std::exp(-t * 25.0);
    });
}

std::vector<int16_t> UseMop() {  // two wet swishes
    return FilteredNoise(0.6, 0.5, 0x1234u, [](double t) { return 0.08 + 0.25 * std::fabs(std::sin(2 * kPi * t / 0.6)); },
                         [](double t) { return std::fabs(std::sin(2 * kPi * t / 0.6)); });
}

std::vector<int16_t> UseTrash() {  // a lid's clatter: three knocks of noise and a low tone
    Noise noise;
    return Render(0.4, 0.6, [&](double t) {
        double v = 0;
        for (double start : {0.0, 0.09, 0.16}) {
            const double u = t - start;
            if (u >= 0) v += (noise.Next() * 0.7 + std::sin(2 * kPi * 180 * u)) * std::exp(-u * 35.0);
        }
        return v;
    });
}

std::vector<int16_t> NewRequest() {  // a rising two-tone ping: something is needed
    return Render(0.35, 0.5, [](double t) { return Bell(t, 0.0, Note(7), 14.0) + Bell(t, 0.1, Note(12), 12.0); });
}

std::vector<int16_t> RequestDone() {  // a bright ding
    return Render(0.45, 0.55, [](double t) { return Bell(t, 0.0, Note(19), 8.0) + 0.5 * Bell(t, 0.0, Note(26), 10.0); });
}

std::vector<int16_t> PatientCured() {  // a major arpeggio
    return Render(0.8, 0.55, [](double t) {
        return Bell(t, 0.0, Note(3), 6.0) + Bell(t, 0.1, Note(7), 6.0) + Bell(t, 0.2, Note(10), 6.0) + Bell(t, 0.3, Note(15), 5.0);
    });
}

std::vector<int16_t> ShiftEnd() {  // a short fanfare: the shift is won
    return Render(1.3, 0.6, [](double t) {
        return Bell(t, 0.0, Note(3), 5.0) + Bell(t, 0.15, Note(7), 5.0) + Bell(t, 0.3, Note(10), 5.0) +
               Bell(t, 0.45, Note(15), 2.5) + 0.6 * Bell(t, 0.45, Note(3), 2.5);
    });
}

std::vector<int16_t> ShiftEndFail() {  // three falling minor notes
    return Render(1.3, 0.55, [](double t) {
        return Bell(t, 0.0, Note(3), 4.0) + Bell(t, 0.3, Note(-1), 4.0) + Bell(t, 0.6, Note(-6), 2.5);
    });
}

std::vector<int16_t> Siren() {  // two alternating tones
    double phase = 0;
    return Render(1.6, 0.45, [&](double t) {
        const double f = std::fmod(t, 0.8) < 0.4 ? 960.0 : 720.0;
        phase += 2 * kPi * f / kRate;
        return std::sin(phase) + 0.3 * std::sin(3 * phase);
    });
}

std::vector<int16_t> Chopper() {  // the rotor's thumping noise
    return FilteredNoise(1.6, 0.7, 0x5A5Au, [](double) { return 0.06; }, [](double t) {
        const double beat = std::fmod(t, 1.0 / 11.0) * 11.0;
        return std::exp(-beat * 6.0) * std::min(1.0, t * 3.0) * std::min(1.0, (1.6 - t) * 3.0);
    });
}

std::vector<int16_t> Teleport() {  // a rising sweep that shimmers
    double phase = 0;
    return Render(0.9, 0.5, [&](double t) {
        phase += 2 * kPi * (300.0 + 1800.0 * t * t) / kRate;
        return std::sin(phase) * (0.6 + 0.4 * std::sin(2 * kPi * 24.0 * t)) * std::sin(kPi * t / 0.9);
    });
}

std::vector<int16_t> UfoHeals() {  // a wobbling, gliding tone
    double phase = 0;
    return Render(1.1, 0.45, [&](double t) {
        phase += 2 * kPi * (700.0 + 250.0 * std::sin(2 * kPi * 6.0 * t) - 200.0 * t) / kRate;
        return std::sin(phase) * std::sin(kPi * t / 1.1);
    });
}

std::vector<int16_t> BrunhildaSings() {  // a sung phrase: a vowel-like tone with vibrato over four notes
    const int notes[] = {0, 4, 7, 12};
    double phase = 0;
    return Render(1.4, 0.45, [&](double t) {
        const int n = std::min(3, static_cast<int>(t / 0.35));
        const double f = Note(notes[n] - 12) * (1.0 + 0.012 * std::sin(2 * kPi * 5.5 * t));
        phase += 2 * kPi * f / kRate;
        const double u = t - n * 0.35;
        const double swell = std::min(1.0, u * 20.0) * (n == 3 ? std::exp(-u * 2.5) : 1.0);
        return (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.35 * std::sin(3 * phase) + 0.2 * std::sin(5 * phase)) * swell;
    });
}

std::vector<int16_t> CurtainShow() {  // the curtain drawn open: a swish that brightens
    return FilteredNoise(0.45, 0.45, 0x0F0Fu, [](double t) { return 0.03 + 0.4 * t; },
                         [](double t) { return std::sin(kPi * t / 0.45); });
}

std::vector<int16_t> CurtainHide() {  // the curtain drawn shut: a swish that darkens
    return FilteredNoise(0.45, 0.45, 0xF0F0u, [](double t) { return 0.21 - 0.4 * t; },
                         [](double t) { return std::sin(kPi * t / 0.45); });
}

std::vector<int16_t> AirCondBroken() {  // an electric buzz ending in a clunk
    Noise noise;
    return Render(0.9, 0.6, [&](double t) {
        double v = 0;
        if (t < 0.6) {
            const double saw = 2.0 * std::fmod(t * 100.0, 1.0) - 1.0;
            v += (saw * 0.7 + 0.3 * noise.Next()) * (0.6 + 0.4 * std::sin(2 * kPi * 13.0 * t));
        }
        const double u = t - 0.6;
        if (u >= 0) v += (std::sin(2 * kPi * 90.0 * u) + 0.5 * noise.Next()) * std::exp(-u * 18.0);
        return v;
    });
}
// ===== End of the ward sounds. =====

// One tune: a melody over a bass line, notes as semitones from A4 (-99 a rest).
std::vector<int16_t> Tune(const std::vector<int>& melody, const std::vector<int>& bass, double beat, int bars) {
    size_t beats = melody.size();
    double seconds = beat * static_cast<double>(beats) * bars;
    std::vector<double> s(static_cast<size_t>(seconds * kRate));
    auto freq = [](int semis) { return 440.0 * std::pow(2.0, semis / 12.0); };
    size_t perBeat = static_cast<size_t>(beat * kRate);
    for (size_t i = 0; i < s.size(); ++i) {
        size_t n = i / perBeat;
        double t = static_cast<double>(i % perBeat) / kRate;
        int note = melody[n % beats];
        int low = bass[(n / 4) % bass.size()];
        double v = 0;
        if (note != -99) {
            double f = freq(note);
            v += (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t)) * std::exp(-t * 3.0) *
                 std::min(1.0, t * 200.0);
        }
        double tb = static_cast<double>(i % (perBeat * 4)) / kRate;
        v += 0.5 * std::sin(2 * kPi * freq(low - 24) * tb) * std::exp(-tb * 1.2) * std::min(1.0, tb * 100.0);
        s[i] = v;
    }
    // Fade the last half second so that a loop does not click.
    size_t tail = static_cast<size_t>(0.5 * kRate);
    for (size_t i = 0; i < tail && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / tail;
    return ToPcm(s, 0.6);
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out || bytes.empty()) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: soundgen --out FOLDER\n");
        return 2;
    }
    std::string au;
    for (int16_t v : Whoosh(11025)) au.push_back(static_cast<char>(soundfiles::MuLawByte(v)));
    // Eight bars of eight beats each: about 30 s per tune.
    const std::vector<int> menuA = {3, -99, 7, 10, 12, 10, 7, -99, 5, 3, 0, -99, 3, 5, 7, -99};
    const std::vector<int> menuB = {0, 3, 5, -99, 7, 5, 3, 0, -2, 0, 3, -99, 5, 3, 0, -99};
    const std::vector<int> level = {7, 10, 12, 15, 12, 10, 7, 10, 5, 7, 10, 12, 10, 7, 5, 3};
    // The cutscenes' tune: slow and gentle, under the story's pictures.
    const std::vector<int> cutscene = {0, -99, 4, 7, 9, -99, 7, 4, 5, -99, 9, 12, 11, -99, 7, -99};
    // The later levels' tunes: a bouncy one and a steady, minor one.
    const std::vector<int> levelB = {0, 4, 7, 4, 9, 7, 4, -99, 2, 5, 9, 5, 7, 4, 0, -99};
    const std::vector<int> levelC = {-3, 0, 3, 0, 5, 3, 0, -2, -3, 0, 2, 3, 2, 0, -2, -99};
    bool ok = WriteFile(out / "sounds/click.ogg", soundfiles::OggVorbis(1, kRate, Click(), 0.3f)) &&
              WriteFile(out / "sounds/hover.ogg", soundfiles::OggVorbis(1, kRate, Hover(), 0.3f)) &&
              WriteFile(out / "sounds/chime.wav", soundfiles::PcmWave(1, kRate, Chime())) &&
              WriteFile(out / "sounds/whoosh.au", soundfiles::Au(1, 11025, 1, au)) &&
              WriteFile(out / "sounds/buy_upgrade.ogg", soundfiles::OggVorbis(1, kRate, BuyUpgrade(), 0.3f)) &&
              WriteFile(out / "music/menu_a.ogg", soundfiles::OggVorbis(1, kRate, Tune(menuA, {3, 0, -2, 0}, 0.46, 4), 0.0f)) &&
              WriteFile(out / "music/menu_b.ogg", soundfiles::OggVorbis(1, kRate, Tune(menuB, {0, -4, -2, -7}, 0.46, 4), 0.0f)) &&
              WriteFile(out / "music/level.ogg", soundfiles::OggVorbis(1, kRate, Tune(level, {3, 5, 0, -2}, 0.24, 8), 0.0f)) &&
              WriteFile(out / "music/cutscene.ogg", soundfiles::OggVorbis(1, kRate, Tune(cutscene, {0, -3, -7, -5}, 0.625, 3), 0.0f)) &&
              WriteFile(out / "music/level_b.ogg", soundfiles::OggVorbis(1, kRate, Tune(levelB, {0, 5, 7, 0}, 0.24, 8), 0.0f)) &&
              WriteFile(out / "music/level_c.ogg", soundfiles::OggVorbis(1, kRate, Tune(levelC, {-3, -7, -5, -3}, 0.24, 8), 0.0f));
    // ===== Playing =====
    ok = ok && WriteFile(out / "sounds/fireworks.ogg", soundfiles::OggVorbis(1, kRate, Fireworks(), 0.3f)) &&
         WriteFile(out / "sounds/new_patient.ogg", soundfiles::OggVorbis(1, kRate, NewPatient(), 0.3f));
    ok = ok && WriteFile(out / "sounds/add_task.ogg", soundfiles::OggVorbis(1, kRate, AddTask(), 0.3f)) &&
         WriteFile(out / "sounds/clear_actions.ogg", soundfiles::OggVorbis(1, kRate, ClearActions(), 0.3f)) &&
         WriteFile(out / "sounds/laundry.ogg", soundfiles::OggVorbis(1, kRate, Laundry(), 0.3f)) &&
         WriteFile(out / "sounds/patient_moved.ogg", soundfiles::OggVorbis(1, kRate, PatientMoved(), 0.3f));
    // ===== End of playing. =====
    // ===== Ward sounds =====
    const std::pair<const char*, std::vector<int16_t>> ward[] = {
        {"item_pick_up", ItemPickUp()},   {"item_drop", ItemDrop()},
        {"use_mop", UseMop()},            {"use_trash", UseTrash()},
        {"new_request", NewRequest()},    {"request_done", RequestDone()},
        {"patient_cured", PatientCured()}, {"shift_end", ShiftEnd()},
        {"shift_end_fail", ShiftEndFail()}, {"siren", Siren()},
        {"chopper", Chopper()},           {"teleport", Teleport()},
        {"ufo_heals", UfoHeals()},        {"brunhilda_sings", BrunhildaSings()},
        {"curtain_show", CurtainShow()},  {"curtain_hide", CurtainHide()},
        {"air_cond_broken", AirCondBroken()}};
    for (const auto& [name, pcm] : ward)
        ok = ok && WriteFile(out / "sounds" / (std::string(name) + ".ogg"), soundfiles::OggVorbis(1, kRate, pcm, 0.3f));
    // ===== End of the ward sounds. =====
    return ok ? 0 : 1;
}
