/*
 * Builds sound files in memory as byte strings. Small helpers append integers in a fixed byte
 * order, whatever the host's; the WAVE functions nest them, samples and format into chunks and
 * chunks into the RIFF body, while the AU writer puts a big-endian header before ready data. The
 * Vorbis encoder runs on its own and returns an empty string if the settings are refused.
 */
#pragma once
// Writers of the sound file formats the game reads: RIFF WAVE (PCM, with
// optional extra chunks), Sun AU, and Ogg Vorbis through libvorbisenc. Shared
// by the sound tool and the tests; every result is the file's bytes.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace soundfiles {

inline void PutLe16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

inline void PutLe32(std::string& s, uint32_t v) {
    // Low half first: 0x12345678 becomes 78 56 34 12.
    PutLe16(s, static_cast<uint16_t>(v & 0xFFFF));
    PutLe16(s, static_cast<uint16_t>(v >> 16));
}

inline void PutBe32(std::string& s, uint32_t v) {
    // The shift must be signed, since the loop ends when it drops to -8.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// One RIFF chunk: id, length, content, and the pad byte after odd content.
inline std::string Chunk(const std::string& id, const std::string& content) {
    std::string s = id;
    // The length leaves out the pad byte: 3 bytes of content store 3 but take 12 bytes in all.
    PutLe32(s, static_cast<uint32_t>(content.size()));
    s += content;
    if (content.size() % 2) s.push_back('\0');
    return s;
}

inline std::string FmtChunk(int channels, uint32_t rate, int bits, uint16_t formatTag = 1) {
    std::string c;
    PutLe16(c, formatTag);
    PutLe16(c, static_cast<uint16_t>(channels));
    PutLe32(c, rate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    PutLe32(c, rate * static_cast<uint32_t>(channels * bits / 8));
    PutLe16(c, static_cast<uint16_t>(channels * bits / 8));
    PutLe16(c, static_cast<uint16_t>(bits));
    return Chunk("fmt ", c);
}

// A WAVE file of the chunks in order.
inline std::string Wave(const std::vector<std::string>& chunks) {
    std::string body = "WAVE";
    for (const std::string& c : chunks) body += c;
    std::string s = "RIFF";
    // Counts "WAVE" and the chunks with their padding, but not the 8 bytes of "RIFF" and this
    // field.
    PutLe32(s, static_cast<uint32_t>(body.size()));
    return s + body;
}

inline std::string Pcm16(const std::vector<int16_t>& samples) {
    std::string s;
    for (int16_t v : samples) PutLe16(s, static_cast<uint16_t>(v));
    return s;
}

inline std::string PcmWave(int channels, uint32_t rate, const std::vector<int16_t>& samples) {
    return Wave({FmtChunk(channels, rate, 16), Chunk("data", Pcm16(samples))});
}

// AU: encoding 1 (mu-law) or 2 (8-bit linear).
inline std::string Au(uint32_t encoding, uint32_t rate, uint32_t channels, const std::string& data,
                      uint32_t offset = 24) {
    std::string s = ".snd";
    PutBe32(s, offset);
    PutBe32(s, static_cast<uint32_t>(data.size()));
    PutBe32(s, encoding);
    PutBe32(s, rate);
    PutBe32(s, channels);
    // The fields above fill 24 bytes. A larger offset adds zeros before the data; a smaller one
    // would cut the header.
    s.resize(offset, '\0');
    return s + data;
}

// Mu-law code of a 16-bit sample (the usual G.711 form).
inline uint8_t MuLawByte(int16_t sample) {
    // Widened to int so that -32768 can be negated.
    int value = sample;
    int sign = value < 0 ? 0x80 : 0;
    if (value < 0) value = -value;
    // Clipping here keeps the sum with the bias 0x84 within 15 bits, at most 32767.
    if (value > 32635) value = 32635;
    value += 0x84;
    int exponent = 7;
    // Finds the highest set bit, from bit 14 (exponent 7) down to bit 7 (exponent 0), which the
    // bias guarantees. Sample 1000 becomes 1132, giving exponent 3, mantissa 1 and, after
    // inversion, 0xCE.
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    int mantissa = (value >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// Ogg Vorbis of interleaved 16-bit samples (VBR at the quality, -0.1 to 1).
inline std::string OggVorbis(int channels, long rate, const std::vector<int16_t>& samples, float quality = 0.1f) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The serial number is fixed, so it does not vary between runs.
    ogg_stream_init(&os, 0x4C41524B);
    ogg_packet header, comments, codes;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codes);
    ogg_page page;
    // Copies the page at once, because libogg reuses its memory. The flush below ends the header
    // pages, as Vorbis audio must start on a fresh page.
    auto emit = [&] { out.append(reinterpret_cast<char*>(page.header), static_cast<size_t>(page.header_len));
                      out.append(reinterpret_cast<char*>(page.body), static_cast<size_t>(page.body_len)); };
    while (ogg_stream_flush(&os, &page) != 0) emit();
    // Samples left over from an incomplete last frame are dropped.
    size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024, 452 and then 0, which tells the encoder that the input
        // has ended.
        size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // One write may complete several blocks or none, so drain them before the next.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    emit();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // After the end mark, push out what still waits in a partly filled page; setting the flag
        // regardless ends the loop.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page) != 0) {
                emit();
                if (ogg_page_eos(&page)) eos = true;
            }
            eos = true;
        }
    }
    // The block and the encoder state go before the info they were set up from.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace soundfiles
