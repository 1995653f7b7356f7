#pragma once
// A music stream without sound: it records what the music interface asked of
// it and plays for as long as nobody stops it.

#include "framework/audio/MusicInterface.h"

namespace testsupport {

class FakeMusicSource : public Lark::MusicSource {
public:
    explicit FakeMusicSource(int lengthFrames = 44100) : length(lengthFrames) {}
    bool Play() override {
        playing = true;
        ++plays;
        return true;
    }
    bool Pause() override {
        playing = false;
        return true;
    }
    bool Stop() override {
        playing = false;
        return true;
    }
    bool Rewind() override {
        position = 0;
        return true;
    }
    bool IsPlaying() override { return playing; }
    bool SetVolume(float v) override {
        volume = v;
        return true;
    }
    bool SetRepeat(bool r) override {
        repeat = r;
        return true;
    }
    bool SetPosition(int frame) override {
        position = frame;
        return true;
    }
    int GetLength() override { return length; }

    int length;
    bool playing = false;
    bool repeat = false;
    float volume = -1.0f;
    int position = 0;
    int plays = 0;
};

}  // namespace testsupport
