/*
 * Plays songs by number and runs playlists over them, with volumes, fades, repeats and pauses.
 * Update drives everything that takes time: it moves the fades of playing songs and counts down
 * the current track, and when that track ends or has faded to silence, AdvancePlaylist chooses the
 * next one. Named playlists are stored, and PlayPlaylist copies one into current, which is the
 * list being played. AudiereMusicInterface adds the output device and loading from files, and does
 * no updating until that device is known.
 */
#include "framework/audio/MusicInterface.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/Random.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"

namespace Lark {

namespace {

// Fades between playlist tracks, and the pause before a track.
constexpr double kTrackFadeSeconds = 2.0;
constexpr float kTrackPauseSeconds = 4.0f;

}  // namespace

// ------------------------------------------------------------ music source

AudiereMusicSource::AudiereMusicSource(std::unique_ptr<Platform::Audio::Stream> s) : stream(std::move(s)) {}

// A source made with a null stream takes commands without effect and answers false; its length is
// 0.
bool AudiereMusicSource::Play() {
    if (!stream) return false;
    stream->Play();
    return true;
}

// A pause is a plain stop; going back to the start is a separate step, which StopMusic adds.
bool AudiereMusicSource::Pause() { return Stop(); }

bool AudiereMusicSource::Stop() {
    if (!stream) return false;
    stream->Stop();
    return true;
}

bool AudiereMusicSource::Rewind() {
    if (!stream) return false;
    stream->Reset();
    return true;
}

bool AudiereMusicSource::IsPlaying() { return stream && stream->IsPlaying(); }

bool AudiereMusicSource::SetVolume(float volume) {
    if (!stream) return false;
    stream->SetVolume(volume);
    return true;
}

bool AudiereMusicSource::SetRepeat(bool repeat) {
    if (!stream) return false;
    stream->SetRepeat(repeat);
    return true;
}

bool AudiereMusicSource::SetPosition(int frame) {
    if (!stream) return false;
    if (frame == 0)
        stream->Reset();
    else
        stream->SetPosition(frame);
    return true;
}

int AudiereMusicSource::GetLength() {
    if (!stream) return 0;
    // Longer pieces are cut to the largest int, about 13.5 hours at 44100 frames a second.
    return static_cast<int>(std::min<int64_t>(stream->GetLength(), 0x7FFFFFFF));
}

// ------------------------------------------------------------- songs

MusicInterface::MusicSong* MusicInterface::Find(int songId) {
    // Null for an unknown number, which the playback methods take as nothing to do.
    auto it = songs.find(songId);
    return it == songs.end() ? nullptr : &it->second;
}

const MusicInterface::MusicSong* MusicInterface::FindSong(int songId) const {
    auto it = songs.find(songId);
    return it == songs.end() ? nullptr : &it->second;
}

void MusicInterface::ApplyVolume(MusicSong& song) {
    // The three volumes multiply: 0.5 * 0.8 * 0.5 plays at 0.2. The product is not kept, so this
    // has to run after a change to one of them.
    if (song.source) song.source->SetVolume(musicVolume * masterVolume * song.volume);
}

bool MusicInterface::AddSong(int songId, std::shared_ptr<MusicSource> source, int sampleRate) {
    // A number in use is refused, not replaced. Refusing a null source here is what lets the other
    // methods use song.source without a check.
    if (!source || songs.count(songId)) return false;
    MusicSong song;
    song.source = std::move(source);
    // A rate above zero is guaranteed, because GetMusicLength divides by it.
    song.sampleRate = sampleRate > 0 ? sampleRate : 44100;
    songs.emplace(songId, std::move(song));
    return true;
}

bool MusicInterface::LoadMusicById(int songId, const std::string& resourceId) {
    std::shared_ptr<ResourceManager> resources = GetResourceManager();
    if (!resources) return false;
    std::string path;
    try {
        path = resources->GetMusicThrow(resourceId);
    } catch (const ResourceManagerException&) {
        // An unknown resource becomes a plain failure, so callers need not handle the exception.
        return false;
    }
    return LoadMusic(songId, path);
}

void MusicInterface::PlayMusic(int songId, int offset, bool noLoop) {
    MusicSong* song = Find(songId);
    if (!song) return;
    song->volume = 1.0f;
    // A fade speed of 0 means no fade, so a fade still under way ends here.
    song->fadeSpeed = 0.0f;
    ApplyVolume(*song);
    song->source->SetRepeat(!noLoop);
    // An offset of -1 plays on from wherever the source stands.
    if (offset != -1) song->source->SetPosition(offset);
    song->source->Play();
}

void MusicInterface::StopMusic(int songId) {
    MusicSong* song = Find(songId);
    if (!song) return;
    song->source->Stop();
    // The song stays loaded, and a later start with offset -1 begins at the beginning.
    song->source->SetPosition(0);
}

void MusicInterface::PauseMusic(int songId) {
    MusicSong* song = Find(songId);
    // Only a playing song is marked as paused, so ResumeAllMusic does not start songs that were
    // already stopped.
    if (!song || !song->source->IsPlaying()) return;
    song->source->Pause();
    song->paused = true;
}

void MusicInterface::ResumeMusic(int songId) {
    MusicSong* song = Find(songId);
    if (!song) return;
    // Starts the song whether or not it was paused, unlike ResumeAllMusic.
    song->source->Play();
    song->paused = false;
}

void MusicInterface::StopAllMusic() {
    for (auto& [id, song] : songs) {
        song.volume = 0.0f;
        song.fadingToTarget = false;
        song.source->Stop();
        song.source->SetPosition(0);
    }
}

float MusicInterface::GetMusicLength(int songId) {
    MusicSong* song = Find(songId);
    if (!song) return 0.0f;
    // Frames divided by frames per second: 441000 at 44100 is 10 seconds.
    return static_cast<float>(song->source->GetLength()) / static_cast<float>(song->sampleRate);
}

void MusicInterface::UnloadMusic(int songId) {
    MusicSong* song = Find(songId);
    if (!song) return;
    // The source is shared, so someone else may keep it alive after the erase; stopping it first
    // makes sure it falls silent.
    song->source->Stop();
    song->source->Rewind();
    songs.erase(songId);
}

void MusicInterface::UnloadAllMusic() {
    for (auto& [id, song] : songs) {
        song.source->Stop();
        song.source->Rewind();
    }
    songs.clear();
}

void MusicInterface::PauseAllMusic() {
    for (auto& [id, song] : songs) {
        if (song.source->IsPlaying()) {
            song.source->Pause();
            song.paused = true;
        }
    }
}

void MusicInterface::ResumeAllMusic() {
    for (auto& [id, song] : songs) {
        if (song.paused) {
            song.source->Play();
            song.paused = false;
        }
    }
}

// Update counts this down and resumes the paused songs when it runs out; a value of 0 or less
// starts no countdown.
void MusicInterface::ResumeAllMusicAfter(float seconds) { resumeTimer = seconds; }

void MusicInterface::FadeIn(int songId, int offset, double duration, bool noLoop, float target) {
    MusicSong* song = Find(songId);
    if (!song) return;
    song->fadeSpeed = static_cast<float>(duration);
    song->fadeTarget = target;
    // The rate is that of a rise from zero, but the fade starts at the song's present volume:
    // target 1 in 2 seconds gives 0.5 a second, so a song already at 0.5 arrives after 1 second.
    song->fadeRate = duration != 0.0 ? static_cast<float>(target / duration) : 0.0f;
    song->fadingToTarget = true;
    ApplyVolume(*song);
    song->source->SetRepeat(!noLoop);
    if (offset != -1) song->source->SetPosition(offset);
    song->source->Play();
}

void MusicInterface::FadeOut(int songId, bool stopWhenSilent, double duration) {
    MusicSong* song = Find(songId);
    if (!song) return;
    song->stopWhenSilent = stopWhenSilent;
    song->fadingToTarget = false;
    // The negative speed makes Update lower the volume by elapsed / duration. The duration is that
    // of a fall from full volume, so a song at 0.5 is silent in half the time.
    song->fadeSpeed = static_cast<float>(-duration);
}

void MusicInterface::FadeOutAll(bool stopWhenSilent, double duration) {
    for (auto& [id, song] : songs) FadeOut(id, stopWhenSilent, duration);
}

void MusicInterface::SetSongVolume(int songId, float volume) {
    MusicSong* song = Find(songId);
    if (!song) return;
    song->volume = volume;
    ApplyVolume(*song);
    song->fadingToTarget = false;
}

void MusicInterface::FadeTo(int songId, float target, float duration) {
    MusicSong* song = Find(songId);
    if (!song) return;
    // The sign of fadeSpeed tells Update from which side the target is approached, while fadeRate
    // is the signed step per second. From 1 to 0.4 in 3 seconds, fadeSpeed is -3 and fadeRate is
    // -0.2.
    song->fadeSpeed = target < song->volume ? -std::fabs(duration) : std::fabs(duration);
    song->fadeTarget = target;
    // From the current volume to the target in the given time, whichever way.
    song->fadeRate = duration != 0.0f ? (target - song->volume) / std::fabs(duration) : 0.0f;
    song->fadingToTarget = true;
}

void MusicInterface::FadeAllTo(float target, float duration) {
    for (auto& [id, song] : songs) {
        // Songs already fading keep their own fade.
        if (song.source->IsPlaying() && song.fadeSpeed == 0.0f) FadeTo(id, target, duration);
    }
    // Between two tracks there may be nothing left to fade, so the target is kept as the volume of
    // the next track.
    if (!running && currentSong != -1) nextTrackVolume = target;
}

bool MusicInterface::IsPlaying(int songId) {
    MusicSong* song = Find(songId);
    return song && song->source->IsPlaying();
}

void MusicInterface::SetMusicVolume(float volume) {
    // NaN is caught first, because clamp would let it through to the sources.
    musicVolume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    for (auto& [id, song] : songs) {
        ApplyVolume(song);
        song.fadingToTarget = false;
    }
}

void MusicInterface::SetMasterVolume(float volume) {
    masterVolume = volume;
    for (auto& [id, song] : songs) ApplyVolume(song);
}

void MusicInterface::SetFrameTimeSource(std::function<double()> source) { frameTime = std::move(source); }

double MusicInterface::LastFrameTime() const {
    // A source set by the caller takes precedence over the application's clock; with neither, the
    // answer is 0 and the track's remaining time stands still.
    if (frameTime) return frameTime();
    return AppInstance ? AppInstance->GetLastFrameTime() : 0.0;
}

void MusicInterface::Update(float elapsed) {
    // During the pause between tracks only its timer runs; fades and the delayed resume wait too.
    // When it is over, AdvancePlaylist finds pausePending still set and starts the next track.
    if (pausePending) {
        pauseTimer -= elapsed;
        if (pauseTimer <= 0.0f) {
            pauseTimer = 0.0f;
            AdvancePlaylist();
        }
        return;
    }
    // A fade may advance the playlist, which starts other songs: ids first.
    std::vector<int> ids;
    ids.reserve(songs.size());
    for (auto& entry : songs) ids.push_back(entry.first);
    for (int id : ids) {
        MusicSong* song = Find(id);
        if (!song || !song->source->IsPlaying()) continue;
        if (song->fadeSpeed != 0.0f) {
            if (song->fadingToTarget) {
                song->volume += elapsed * song->fadeRate;
                // A rising fade ends at or above its target, a falling one at or below it; the
                // overshoot of the last step is then removed.
                bool reached = song->fadeSpeed > 0.0f ? song->volume >= song->fadeTarget : song->volume <= song->fadeTarget;
                if (reached) {
                    song->volume = song->fadeTarget;
                    song->fadeSpeed = 0.0f;
                    song->fadingToTarget = false;
                }
            } else {
                // fadeSpeed is a signed duration here: -2 with 0.1 seconds elapsed lowers the
                // volume by 0.05.
                song->volume += elapsed / song->fadeSpeed;
                if (song->volume > 1.0f) {
                    song->volume = 1.0f;
                    song->fadeSpeed = 0.0f;
                } else if (song->volume < 0.0f) {
                    song->volume = 0.0f;
                    song->fadeSpeed = 0.0f;
                    if (song->stopWhenSilent && song->source->IsPlaying()) {
                        song->source->Stop();
                        song->source->SetPosition(0);
                    }
                    // This is where a fade begun by FadeOutTrack hands over to the next track.
                    // Silence is applied first, because AdvancePlaylist may start the same song
                    // again with a volume of its own. The song is then looked up afresh.
                    if (id == currentSong) {
                        ApplyVolume(*song);
                        AdvancePlaylist();
                        song = Find(id);
                        if (!song) continue;
                    }
                }
            }
            ApplyVolume(*song);
        }
        // Reached only for a playing song, so a stopped track keeps its remaining time. The count
        // uses the frame time, not elapsed.
        if (id == currentSong && !song->paused) remaining -= static_cast<float>(LastFrameTime());
    }
    if (running) {
        if (current.fade) {
            // The fade starts 2 seconds before the end, so a track of 180 seconds begins to fade
            // at 178. A remaining time of -1 is the mark left by FadeOutTrack and must not start
            // another fade.
            if (remaining <= kTrackFadeSeconds && remaining != -1.0f) FadeOutTrack();
        } else if (remaining <= 0.0f) {
            EndTrack();
        }
    }
    if (resumeTimer > 0.0f) {
        resumeTimer -= elapsed;
        if (resumeTimer <= 0.0f) {
            ResumeAllMusic();
            resumeTimer = 0.0f;
        }
    }
}

// ------------------------------------------------------------- playlists

const MusicInterface::MusicPlaylist* MusicInterface::FindPlaylist(const std::string& name) const {
    auto it = playlists.find(name);
    return it == playlists.end() ? nullptr : &it->second;
}

void MusicInterface::ReadMusicDescription(const std::string& path) {
    std::shared_ptr<Scene> scene = Scene::Create();
    // A file that does not load leaves an empty root: no playlists.
    scene->LoadFromFile(path);
    ClipPtr root = scene->FindClip("_root");
    if (!root) return;
    // Each child of the root is read as one playlist.
    for (const ClipPtr& child : root->GetChildren()) ReadPlaylist(child.get());
}

void MusicInterface::ReadPlaylist(ClipBase* clip) {
    if (!clip) return;
    MusicPlaylist playlist;
    playlist.name = clip->GetName();
    // A child is either a switch, known by its name, or a song whose name is its resource.
    for (const ClipPtr& child : clip->GetChildren()) {
        if (!child) continue;
        const std::string& name = child->GetName();
        if (name == "InOrder" || name == "inorder" || name == "Inorder") {
            playlist.random = false;
        } else if (name == "NoFade" || name == "nofade" || name == "Nofade") {
            // The order and fade switches accept just the spellings listed, while the pause switch
            // accepts any mix of case. Its length is checked first, because std::equal would
            // otherwise read past the end of the literal for a longer name.
            playlist.fade = false;
        } else if (name.size() == 9 && std::equal(name.begin(), name.end(), "makepause", [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) == b;
                   })) {
            playlist.pause = true;
        } else {
            ReadPlaylistSong(child.get(), playlist);
        }
    }
    // A later clip of the same name replaces the earlier playlist. std::move is only a cast, so
    // the name is still intact when it serves as the key.
    playlists[playlist.name] = std::move(playlist);
}

void MusicInterface::ReadPlaylistSong(ClipBase* clip, MusicPlaylist& playlist) {
    // The song is loaded now, while the description is read; one that fails to load is left out of
    // the playlist.
    const PlaylistEntry* added = AddSongToList(playlist, clip->GetName());
    if (!added) return;
    PlaylistEntry& entry = playlist.entries.back();
    LarkVector2 position = clip->GetPosition();
    // Truncated toward zero; only counts above 0 are taken.
    if (position.x > 0.0f) entry.minRepeats = static_cast<int>(std::min(position.x, 2147483520.0f));
    if (position.y > 0.0f) entry.maxRepeats = static_cast<int>(std::min(position.y, 2147483520.0f));
    // Keeps 1 <= minRepeats <= maxRepeats, on which PlayTrack relies.
    if (entry.minRepeats < 1) entry.minRepeats = 1;
    if (entry.maxRepeats < entry.minRepeats) entry.maxRepeats = entry.minRepeats;
}

void MusicInterface::DefinePlaylist(const MusicPlaylist& playlist) { playlists[playlist.name] = playlist; }

const MusicInterface::PlaylistEntry* MusicInterface::AddSongToList(MusicPlaylist& playlist,
                                                                  const std::string& resourceId) {
    int id = 0;
    do {
        // Numbers are drawn from 100000 upwards and the sum still fits an int. A number in use is
        // drawn again, because AddSong would refuse it.
        id = static_cast<int>(RandomBelow(2147383647u)) + 100000;
    } while (songs.count(id));
    if (!LoadMusicById(id, resourceId)) return nullptr;
    playlist.entries.push_back(PlaylistEntry{id, 1, 1});
    // The pointer goes into the entries vector and is valid only until the next entry is added.
    return &playlist.entries.back();
}

int MusicInterface::AddResourceSong(const std::string& resourceId) {
    // The song joins the list being played; the stored playlist of that name stays as it was.
    const PlaylistEntry* entry = AddSongToList(current, resourceId);
    return entry ? entry->songId : -1;
}

void MusicInterface::AddSongToPlaylist(int songId) {
    // The song must be loaded already; an unknown number is ignored.
    if (Find(songId)) current.entries.push_back(PlaylistEntry{songId, 1, 1});
}

void MusicInterface::PlayPlaylist(const std::string& name) {
    auto it = playlists.find(name);
    if (it == playlists.end()) return;
    // Asking again for the playlist that is already under way does not restart it.
    if (currentSong != -1 && current.name == name) return;
    // The list is exchanged before the old track fades out, so when Update finds that track
    // silent, AdvancePlaylist already chooses from the new list.
    current = it->second;
    if (currentSong != -1) {
        FadeOutTrack();
    } else if (current.random) {
        PlayRandomTrack();
    } else {
        PlayNextTrackInOrder();
    }
}

void MusicInterface::PlayTrack(size_t index) {
    if (index >= current.entries.size()) return;
    const PlaylistEntry entry = current.entries[index];
    running = true;
    currentSong = entry.songId;
    // Time left over from a track that was stopped early also makes the new one fade in, even in a
    // playlist without fades.
    if (current.fade || remaining > 0.0f) {
        FadeIn(entry.songId, 0, kTrackFadeSeconds, false, nextTrackVolume);
    } else {
        PlayMusic(entry.songId, 0, false);
        // PlayMusic has just set the volume to 1, so the track's own volume must come after it.
        SetSongVolume(entry.songId, nextTrackVolume);
    }
    // A volume kept by FadeAllTo serves for one track only.
    nextTrackVolume = 1.0f;
    int spread = entry.maxRepeats - entry.minRepeats;
    int times = entry.minRepeats + static_cast<int>(RandomBelow(spread > 0 ? static_cast<uint32_t>(spread) : 0u));
    // The song loops and this countdown ends it: 90 seconds played 3 times gives 270.
    remaining = GetMusicLength(entry.songId) * static_cast<float>(times);
}

void MusicInterface::PlayRandomTrack() {
    if (current.entries.empty()) return;
    size_t count = current.entries.size();
    size_t index = RandomBelow(static_cast<uint32_t>(count));
    // The list is first searched for a different song, since redrawing would never end if the
    // current one were the only choice.
    if (count > 1) {
        // Never the current song twice in a row (unless every entry is it).
        bool other = std::any_of(current.entries.begin(), current.entries.end(),
                                 [this](const PlaylistEntry& e) { return e.songId != currentSong; });
        while (other && current.entries[index].songId == currentSong) index = RandomBelow(static_cast<uint32_t>(count));
    }
    PlayTrack(index);
}

void MusicInterface::PlayNextTrackInOrder() {
    if (current.entries.empty()) return;
    int index = FindTrack(currentSong);
    // A current song that is not in the list gives -1 and starts at the first entry; after the
    // last entry the list begins again, so with three entries index 2 is followed by 0.
    size_t next = index < 0 ? 0 : static_cast<size_t>(index) + 1;
    if (next >= current.entries.size()) next = 0;
    PlayTrack(next);
}

int MusicInterface::FindTrack(int songId) const {
    for (size_t i = 0; i < current.entries.size(); ++i) {
        if (current.entries[i].songId == songId) return static_cast<int>(i);
    }
    return -1;
}

void MusicInterface::AdvancePlaylist() {
    running = false;
    // With pauses on, a change of track takes two calls: the first only starts the 4 second timer,
    // the second comes from Update and starts the track. A song not in the list, such as one from
    // a playlist just replaced, is followed without a pause.
    if (!pausePending && current.pause && FindTrack(currentSong) >= 0) {
        pausePending = true;
        pauseTimer = kTrackPauseSeconds;
        return;
    }
    pausePending = false;
    if (current.random)
        PlayRandomTrack();
    else
        PlayNextTrackInOrder();
}

void MusicInterface::EndTrack() {
    // A lone track without a pause is not stopped, because AdvancePlaylist starts the same song
    // again at once.
    if (current.pause || current.entries.size() > 1) StopMusic(currentSong);
    AdvancePlaylist();
}

void MusicInterface::FadeOutTrack() {
    // Clearing running keeps Update from ending the track a second time. currentSong stays set,
    // because Update recognises by it the fade that leads on to the next track.
    running = false;
    FadeOut(currentSong, true, kTrackFadeSeconds);
    remaining = -1.0f;
}

void MusicInterface::PlayPlaylistSong(int songId) {
    // Does not interrupt a running track. A number outside the list starts a random entry instead.
    if (running || current.entries.empty()) return;
    int index = FindTrack(songId);
    if (index >= 0)
        PlayTrack(static_cast<size_t>(index));
    else
        PlayRandomTrack();
}

void MusicInterface::StopPlaylistTrack(bool fade) {
    if (fade) {
        // With a fade the current song stays set, so Update moves on to the next track once it is
        // silent; a hard stop clears the number.
        FadeOutTrack();
        return;
    }
    StopMusic(currentSong);
    currentSong = -1;
    running = false;
}

// ------------------------------------------------------------- device

// The process's output stays open until the program ends.
AudiereMusicInterface::AudiereMusicInterface() { Platform::Audio::StartOpeningDevice(); }

const std::shared_ptr<Platform::Audio::Device>& AudiereMusicInterface::Output() {
    // The first caller opens the device and other threads wait here until it is done. A null
    // result is kept and not tried again. The flag is set after the pointer, so whoever sees it
    // true also sees the finished pointer.
    std::call_once(opened, [this] {
        device = Platform::Audio::OpenDevice();
        deviceKnown.store(true);
    });
    return device;
}

bool AudiereMusicInterface::LoadMusic(int songId, const std::string& path) {
    const std::shared_ptr<Platform::Audio::Device>& device = Output();
    if (!device) return false;
    auto file = std::make_shared<TAudiereFile>(path);
    if (!file->IsOpen()) return false;
    std::unique_ptr<Platform::Audio::SampleSource> source = Platform::Audio::OpenOggSource(file);
    if (!source) return false;
    // The rate must be read before the source is moved into the stream. A failure at one of the
    // steps returns false with nothing added.
    int rate = static_cast<int>(source->GetSampleRate());
    std::unique_ptr<Platform::Audio::Stream> stream = device->OpenStream(std::move(source));
    if (!stream) return false;
    AddSong(songId, std::make_shared<AudiereMusicSource>(std::move(stream)), rate);
    return true;
}

bool AudiereMusicInterface::LoadMusicById(int songId, const std::string& resourceId) {
    // Without an output the resource is not even looked up.
    if (!Output()) return false;
    return MusicInterface::LoadMusicById(songId, resourceId);
}

void AudiereMusicInterface::Update(float elapsed) {
    // Before the output is known no piece can have been loaded: the frame
    // does not wait for it.
    if (!deviceKnown.load() || !device) return;
    MusicInterface::Update(elapsed);
}

// ------------------------------------------------------------- files

TAudiereFile::TAudiereFile(const std::string& path) {
    // The path is tried as given, then with each extension, and the first file that opens is used:
    // "theme" may become "theme.ogg".
    for (const char* extension : {"", ".ogg", ".mp3"}) {
        file = FsOpen((path + extension).c_str(), "rb");
        if (file) break;
    }
}

// Takes over the handle, which the destructor closes; the caller must not close it too.
TAudiereFile::TAudiereFile(FsHandle handle) : file(handle) {}

TAudiereFile::~TAudiereFile() {
    if (file) FsClose(file);
}

int TAudiereFile::Read(void* buffer, int size) {
    if (!file || size <= 0) return 0;
    // With an element size of 1 the result counts bytes; an error reads as 0, the same as the end
    // of the file.
    std::int64_t got = FsRead(buffer, 1, static_cast<std::size_t>(size), file);
    return got > 0 ? static_cast<int>(got) : 0;
}

bool TAudiereFile::Seek(int64_t position, Origin origin) {
    if (!file || origin < kBegin || origin > kEnd) return false;
    // The seek call takes 32 bits, so a position outside that range is refused rather than cut to
    // a wrong place.
    if (position < INT32_MIN || position > INT32_MAX) return false;
    return FsSeek(file, static_cast<std::int32_t>(position), origin) > 0;
}

int64_t TAudiereFile::Tell() { return file ? FsTell(file) : 0; }

}  // namespace Lark
