#pragma once
// Music: songs under integer ids, each with its own volume and fades under the
// music and master volumes, and named playlists from the music set list.
// AudiereMusicInterface plays Ogg Vorbis streams through the platform's sound
// output, decoded while they play.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "platform/audio/Audio.h"

namespace Lark {

class ClipBase;

// A stream of one song.
class MusicSource {
public:
    virtual ~MusicSource() = default;
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    // Halts keeping the position; callers rewind separately.
    virtual bool Stop() = 0;
    virtual bool Rewind() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool SetVolume(float volume) = 0;
    virtual bool SetRepeat(bool repeat) = 0;
    // A frame; 0 rewinds.
    virtual bool SetPosition(int frame) = 0;
    // Frames.
    virtual int GetLength() = 0;
};

class AudiereMusicSource : public MusicSource {
public:
    explicit AudiereMusicSource(std::unique_ptr<Platform::Audio::Stream> stream);
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Rewind() override;
    bool IsPlaying() override;
    bool SetVolume(float volume) override;
    bool SetRepeat(bool repeat) override;
    bool SetPosition(int frame) override;
    int GetLength() override;
    Platform::Audio::Stream* GetStream() { return stream.get(); }

private:
    std::unique_ptr<Platform::Audio::Stream> stream;
};

// A music or sound file read through the file layer, as the decoder reads it.
class TAudiereFile : public Platform::Audio::SourceFile {
public:
    // Opens path, else path + ".ogg", else path + ".mp3".
    explicit TAudiereFile(const std::string& path);
    // Takes over an open file.
    explicit TAudiereFile(FsHandle handle);
    ~TAudiereFile() override;
    TAudiereFile(const TAudiereFile&) = delete;
    TAudiereFile& operator=(const TAudiereFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
    int Read(void* buffer, int size) override;
    // From the end the offset is passed as given (negative goes back).
    bool Seek(int64_t position, Origin origin) override;
    int64_t Tell() override;

private:
    FsHandle file = nullptr;
};

class MusicInterface {
public:
    struct PlaylistEntry {
        int songId = -1;
        int minRepeats = 1;
        int maxRepeats = 1;  // exclusive, at least minRepeats
    };
    struct MusicPlaylist {
        std::vector<PlaylistEntry> entries;
        bool random = true;
        bool fade = true;
        std::string name = "DEFAULT";
        bool pause = false;
    };
    struct MusicSong {
        std::shared_ptr<MusicSource> source;
        float volume = 0.0f;
        float fadeSpeed = 0.0f;  // seconds of a full swing, signed; 0 none
        float fadeTarget = 1.0f;
        float fadeRate = 0.0f;   // volume per second toward the target
        bool fadingToTarget = false;
        bool stopWhenSilent = false;
        int sampleRate = 44100;
        bool paused = false;
    };

    virtual ~MusicInterface() = default;

    // Loads a song under a new id and appends it to the current playlist;
    // the id, or -1.
    virtual int AddResourceSong(const std::string& resourceId);
    virtual void AddSongToPlaylist(int songId);
    virtual bool LoadMusic(int songId, const std::string& path) = 0;
    virtual bool LoadMusicById(int songId, const std::string& resourceId);
    // offset: a frame, -1 keeps the position.
    virtual void PlayMusic(int songId, int offset, bool noLoop);
    virtual void StopMusic(int songId);
    virtual void PauseMusic(int songId);
    virtual void ResumeMusic(int songId);
    virtual void StopAllMusic();
    virtual float GetMusicLength(int songId);
    virtual void UnloadMusic(int songId);
    virtual void UnloadAllMusic();
    virtual void PauseAllMusic();
    virtual void ResumeAllMusic();
    virtual void ResumeAllMusicAfter(float seconds);
    virtual void FadeIn(int songId, int offset, double duration, bool noLoop, float target);
    virtual void FadeOut(int songId, bool stopWhenSilent, double duration);
    virtual void FadeOutAll(bool stopWhenSilent, double duration);
    virtual void SetSongVolume(int songId, float volume);
    virtual void FadeTo(int songId, float target, float duration);
    virtual void FadeAllTo(float target, float duration);
    virtual bool IsPlaying(int songId);
    virtual void SetMusicVolume(float volume);
    virtual void Update(float elapsed);
    virtual void PlayPlaylistSong(int songId);
    virtual void StopPlaylistTrack(bool fade);
    virtual void PlayPlaylist(const std::string& name);
    // Reads the music set list (a scene file) into the named playlists.
    virtual void ReadMusicDescription(const std::string& path);
    virtual void SetMasterVolume(float volume);

    float GetMusicVolume() const { return musicVolume; }
    float GetMasterVolume() const { return masterVolume; }
    const MusicSong* FindSong(int songId) const;
    const MusicPlaylist& GetCurrentPlaylist() const { return current; }
    const MusicPlaylist* FindPlaylist(const std::string& name) const;
    int GetCurrentSong() const { return currentSong; }
    bool IsPlaylistRunning() const { return running; }
    bool IsPlaylistPausePending() const { return pausePending; }
    float GetRemaining() const { return remaining; }
    // The last frame's time that counts down the playlist (the application's
    // by default).
    void SetFrameTimeSource(std::function<double()> source);
    // Adds a song without a file behind it (tests and other stream kinds).
    bool AddSong(int songId, std::shared_ptr<MusicSource> source, int sampleRate);
    // Reads one playlist of the music set list: the clip's name names it; its
    // children are the flags "InOrder", "NoFade" and "MakePause" and the
    // songs, named by music resource id, their position giving the repeat
    // counts (x the least, y the bound).
    void ReadPlaylist(ClipBase* clip);
    // Defines (or replaces) a named playlist.
    void DefinePlaylist(const MusicPlaylist& playlist);

protected:
    MusicSong* Find(int songId);
    void ApplyVolume(MusicSong& song);

    void PlayTrack(size_t index);
    void PlayRandomTrack();
    void PlayNextTrackInOrder();
    void AdvancePlaylist();
    void EndTrack();
    void FadeOutTrack();
    int FindTrack(int songId) const;
    const PlaylistEntry* AddSongToList(MusicPlaylist& playlist, const std::string& resourceId);
    void ReadPlaylistSong(ClipBase* clip, MusicPlaylist& playlist);
    double LastFrameTime() const;

    std::map<int, MusicSong> songs;
    float musicVolume = 1.0f;
    float masterVolume = 1.0f;
    float resumeTimer = 0.0f;

    MusicPlaylist current;
    std::map<std::string, MusicPlaylist> playlists;
    bool running = false;
    bool pausePending = false;
    float pauseTimer = 0.0f;
    int currentSong = -1;
    float nextTrackVolume = 1.0f;
    float remaining = 0.0f;
    std::function<double()> frameTime;
};

class AudiereMusicInterface : public MusicInterface {
public:
    // Starts opening the process's sound output; a load waits for it. Without
    // an output every load fails and the updates do nothing.
    AudiereMusicInterface();
    bool LoadMusic(int songId, const std::string& path) override;
    bool LoadMusicById(int songId, const std::string& resourceId) override;
    void Update(float elapsed) override;
    bool HasDevice() { return Output() != nullptr; }

private:
    // The output, asked for once (waiting for its opening).
    const std::shared_ptr<Platform::Audio::Device>& Output();
    std::once_flag opened;
    std::shared_ptr<Platform::Audio::Device> device;
    // Set once Output has answered; until then no music was loaded.
    std::atomic<bool> deviceKnown{false};
};

}  // namespace Lark
