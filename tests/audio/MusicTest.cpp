// The music interface: fades, volumes, pausing and the resume timer, the
// playlist cycle on streams without sound and a seeded generator, and real
// Ogg streams through the file layer on the headless output.

#include <cmath>
#include <map>
#include <set>

#include "audio/AudioTestSupport.h"
#include "common/FakeMusicSource.h"
#include "framework/audio/MusicInterface.h"
#include "framework/data/Random.h"
#include "framework/scene/Clip.h"

namespace {

using testsupport::FakeMusicSource;

// The interface without a device of its own: songs are fake streams of 10 s;
// only music resource ids starting with "MUSIC_" load.
class TestMusic : public Lark::MusicInterface {
public:
    bool LoadMusic(int, const std::string&) override { return false; }
    bool LoadMusicById(int songId, const std::string& resourceId) override {
        if (resourceId.rfind("MUSIC_", 0) != 0) return false;
        loaded.push_back(resourceId);
        return AddSong(songId, std::make_shared<FakeMusicSource>(10 * 44100), 44100);
    }
    std::vector<std::string> loaded;
};

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        RandomSeed(1234);
        music.SetFrameTimeSource([this] { return frame; });
    }
    // A song of the given length in seconds at 44100 Hz.
    std::shared_ptr<FakeMusicSource> Song(int id, double seconds = 60.0) {
        auto source = std::make_shared<FakeMusicSource>(static_cast<int>(seconds * 44100));
        EXPECT_TRUE(music.AddSong(id, source, 44100));
        sources[id] = source;
        return source;
    }
    // Updates for the given time in steps of dt (1/8 s: sums stay exact).
    void Run(double seconds, double dt = 0.125) {
        frame = dt;
        for (int n = static_cast<int>(std::lround(seconds / dt)); n > 0; --n) music.Update(static_cast<float>(dt));
    }
    float Volume(int id) { return music.FindSong(id)->volume; }

    TestMusic music;
    double frame = 0.125;
    std::map<int, std::shared_ptr<FakeMusicSource>> sources;
};

TEST_F(MusicTest, FadesReachTheirTargetsInTheirTime) {
    struct Case {
        const char* name;
        float start;
        int kind;  // 0 fade in, 1 fade out, 2 fade to
        float target;
        float at1s, at2s;
    };
    const Case cases[] = {
        {"in to 1", 0.0f, 0, 1.0f, 0.5f, 1.0f},
        {"in to 0.5", 0.0f, 0, 0.5f, 0.25f, 0.5f},
        {"out", 1.0f, 1, 0.0f, 0.5f, 0.0f},
        {"to 0", 0.8f, 2, 0.0f, 0.4f, 0.0f},
        {"up to 0.6", 0.2f, 2, 0.6f, 0.4f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMusic fresh;
        auto source = std::make_shared<FakeMusicSource>();
        fresh.AddSong(1, source, 44100);
        fresh.PlayMusic(1, 0, false);
        fresh.SetSongVolume(1, c.start);
        if (c.kind == 0) fresh.FadeIn(1, -1, 2.0, false, c.target);
        if (c.kind == 1) fresh.FadeOut(1, false, 2.0);
        if (c.kind == 2) fresh.FadeTo(1, c.target, 2.0f);
        for (int n = 0; n < 10; ++n) fresh.Update(0.1f);
        EXPECT_NEAR(fresh.FindSong(1)->volume, c.at1s, 1e-4);
        for (int n = 0; n < 11; ++n) fresh.Update(0.1f);
        EXPECT_NEAR(fresh.FindSong(1)->volume, c.at2s, 1e-4);
        EXPECT_EQ(fresh.FindSong(1)->fadeSpeed, 0.0f);
        EXPECT_NEAR(source->volume, c.at2s, 1e-4);
        EXPECT_TRUE(source->playing);
    }
}

TEST_F(MusicTest, AFadeOutThatStopsRewindsAndVolumesMultiply) {
    auto a = Song(1);
    music.PlayMusic(1, 500, false);
    EXPECT_TRUE(a->repeat);
    EXPECT_EQ(a->position, 500);
    music.FadeOut(1, true, 2.0);
    Run(2.25);
    EXPECT_FALSE(a->playing);
    EXPECT_EQ(a->position, 0);
    EXPECT_FLOAT_EQ(Volume(1), 0.0f);

    music.PlayMusic(1, -1, true);
    EXPECT_FALSE(a->repeat);
    music.SetMusicVolume(1.5f);
    EXPECT_FLOAT_EQ(music.GetMusicVolume(), 1.0f);
    music.SetMasterVolume(1.5f);
    EXPECT_FLOAT_EQ(music.GetMasterVolume(), 1.5f);
    music.SetMusicVolume(0.5f);
    music.SetMasterVolume(0.4f);
    music.SetSongVolume(1, 0.5f);
    EXPECT_FLOAT_EQ(a->volume, 0.1f);
    EXPECT_NEAR(music.GetMusicLength(1), 60.0f, 1e-3);
    // Operations on an id without a song do nothing.
    music.PlayMusic(9, 0, false);
    EXPECT_FALSE(music.IsPlaying(9));
    EXPECT_EQ(music.GetMusicLength(9), 0.0f);
    music.UnloadMusic(1);
    EXPECT_EQ(music.FindSong(1), nullptr);
}

TEST_F(MusicTest, PausedSongsResumeAfterTheTimer) {
    auto a = Song(1);
    auto b = Song(2);
    music.PlayMusic(1, 0, false);
    music.PauseAllMusic();
    EXPECT_FALSE(a->playing);
    EXPECT_FALSE(b->playing);  // never played: not marked
    music.ResumeAllMusicAfter(3.0f);
    Run(2.875);
    EXPECT_FALSE(a->playing);
    Run(0.125);
    EXPECT_TRUE(a->playing);
    EXPECT_FALSE(b->playing);
    EXPECT_FALSE(music.FindSong(1)->paused);
}

Lark::MusicInterface::MusicPlaylist Playlist(const std::string& name, std::vector<int> ids, bool random, bool fade,
                                             bool pause = false) {
    Lark::MusicInterface::MusicPlaylist p;
    p.name = name;
    p.random = random;
    p.fade = fade;
    p.pause = pause;
    for (int id : ids) p.entries.push_back({id, 1, 1});
    return p;
}

TEST_F(MusicTest, AFadingPlaylistFadesOutTwoSecondsBeforeTheEnd) {
    auto a = Song(1);
    music.DefinePlaylist(Playlist("Menu", {1}, true, true));
    music.PlayPlaylist("Menu");
    EXPECT_EQ(music.GetCurrentSong(), 1);
    EXPECT_TRUE(music.IsPlaylistRunning());
    EXPECT_NEAR(music.GetRemaining(), 60.0f, 1e-3);
    Run(2.0);
    EXPECT_FLOAT_EQ(Volume(1), 1.0f);  // faded in over 2 s
    Run(55.875);
    EXPECT_TRUE(music.IsPlaylistRunning());
    Run(0.25);  // 2 s left: the fade-out starts
    EXPECT_FALSE(music.IsPlaylistRunning());
    Run(1.875);
    EXPECT_TRUE(a->playing);
    Run(0.25);
    // Faded out and stopped: the only song starts again, fading in.
    EXPECT_TRUE(music.IsPlaylistRunning());
    EXPECT_TRUE(a->playing);
    EXPECT_EQ(a->plays, 2);
    EXPECT_LT(Volume(1), 0.2f);
    // A paused song does not count down.
    music.PauseMusic(1);
    float left = music.GetRemaining();
    Run(5.0);
    EXPECT_FLOAT_EQ(music.GetRemaining(), left);
}

TEST_F(MusicTest, APausingPlaylistWaitsFourSecondsBetweenTracks) {
    auto a = Song(1, 10.0);
    auto b = Song(2, 10.0);
    music.DefinePlaylist(Playlist("Level", {1, 2}, false, false, true));
    music.PlayPlaylist("Level");
    EXPECT_TRUE(a->playing);
    EXPECT_FLOAT_EQ(Volume(1), 1.0f);
    Run(10.0);
    EXPECT_FALSE(a->playing);
    EXPECT_TRUE(music.IsPlaylistPausePending());
    Run(3.875);
    EXPECT_FALSE(b->playing);
    Run(0.125);
    EXPECT_TRUE(b->playing);
    EXPECT_FLOAT_EQ(b->volume, 1.0f);
    // Without fade the next track starts at full volume; in order, back to 1.
    Run(14.0);
    EXPECT_TRUE(a->playing);
    EXPECT_EQ(music.GetCurrentSong(), 1);
}

TEST_F(MusicTest, PlaylistOrderAndRepeatCounts) {
    for (int id = 1; id <= 3; ++id) Song(id, 10.0);
    // In order: 1, 2, 3, 1.
    music.DefinePlaylist(Playlist("Order", {1, 2, 3}, false, false));
    music.PlayPlaylist("Order");
    std::vector<int> order = {music.GetCurrentSong()};
    for (int n = 0; n < 3; ++n) {
        Run(10.0);
        order.push_back(music.GetCurrentSong());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1}));
    music.StopPlaylistTrack(false);
    EXPECT_EQ(music.GetCurrentSong(), -1);
    EXPECT_FALSE(sources[1]->playing);

    // At random, never the same song twice in a row.
    music.DefinePlaylist(Playlist("Random", {1, 2, 3}, true, false));
    music.PlayPlaylist("Random");
    int last = music.GetCurrentSong();
    std::set<int> seen = {last};
    for (int n = 0; n < 30; ++n) {
        Run(10.0);
        EXPECT_NE(music.GetCurrentSong(), last);
        last = music.GetCurrentSong();
        seen.insert(last);
    }
    EXPECT_EQ(seen.size(), 3u);
    music.StopPlaylistTrack(false);

    // Repeat counts: (3, 3) plays exactly three lengths, (2, 5) two to four.
    struct Case {
        int min, max;
        std::set<int> times;
    };
    for (const Case& c : {Case{3, 3, {3}}, Case{1, 1, {1}}, Case{2, 5, {2, 3, 4}}}) {
        auto p = Playlist("Counts", {1}, true, false);
        p.entries[0].minRepeats = c.min;
        p.entries[0].maxRepeats = c.max;
        std::set<int> got;
        for (int n = 0; n < 40; ++n) {
            music.StopPlaylistTrack(false);
            music.DefinePlaylist(p);
            music.PlayPlaylist("Counts");
            got.insert(static_cast<int>(std::lround(music.GetRemaining() / 10.0f)));
        }
        EXPECT_EQ(got, c.times);
    }
}

TEST_F(MusicTest, SwitchingPlaylistsFadesTheOldTrackFirst) {
    auto a = Song(1);
    auto b = Song(2);
    music.DefinePlaylist(Playlist("Menu", {1}, true, true));
    music.DefinePlaylist(Playlist("Level", {2}, true, true));
    music.PlayPlaylist("Nothing");
    EXPECT_EQ(music.GetCurrentSong(), -1);
    music.PlayPlaylist("Menu");
    Run(5.0);
    music.PlayPlaylist("Menu");  // already playing: nothing changes
    EXPECT_TRUE(music.IsPlaylistRunning());
    music.PlayPlaylist("Level");
    EXPECT_EQ(music.GetCurrentPlaylist().name, "Level");
    EXPECT_FALSE(b->playing);
    Run(1.0);
    EXPECT_TRUE(a->playing);
    Run(1.125);
    EXPECT_FALSE(a->playing);
    EXPECT_TRUE(b->playing);
    EXPECT_EQ(music.GetCurrentSong(), 2);
    // A fade of everything down carries over to the next track while the
    // playlist is between tracks.
    Run(3.0);  // b at full volume
    music.StopPlaylistTrack(true);
    music.FadeAllTo(0.3f, 1.0f);
    Run(2.25);
    EXPECT_EQ(b->plays, 2);
    EXPECT_LT(Volume(2), 0.3f);
    Run(2.0);
    EXPECT_NEAR(Volume(2), 0.3f, 1e-4);
}

TEST_F(MusicTest, PlaylistsReadFromClips) {
    // The set list's clip layout: playlists under the root, flags and songs
    // under them.
    auto root = Lark::CreateClip("_root");
    auto add = [](const Lark::ClipPtr& parent, const char* name, float x = 0, float y = 0) {
        auto clip = Lark::CreateClip(name);
        clip->SetPosition(x, y);
        parent->AddChild(clip);
        return clip;
    };
    auto menu = add(root, "Menu");
    add(menu, "MUSIC_A", 2, 5);
    add(menu, "MUSIC_B", 0.5f, -3);
    add(menu, "MISSING_SONG", 3, 3);
    add(menu, "MUSIC_C", 4, 2);
    auto level = add(root, "Level");
    for (const char* flag : {"Inorder", "nofade", "MAKEPAUSE"}) add(level, flag);
    add(level, "MUSIC_A", 3, 3);
    auto other = add(root, "Cutscene");
    for (const char* flag : {"INORDER", "NOFADE", "Make_Pause"}) add(other, flag);
    for (const auto& child : root->GetChildren()) music.ReadPlaylist(child.get());

    const auto* read = music.FindPlaylist("Menu");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->random);
    EXPECT_TRUE(read->fade);
    EXPECT_FALSE(read->pause);
    ASSERT_EQ(read->entries.size(), 3u);  // the missing song adds no entry
    const int counts[][2] = {{2, 5}, {1, 1}, {4, 4}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->entries[i].minRepeats, counts[i][0]) << i;
        EXPECT_EQ(read->entries[i].maxRepeats, counts[i][1]) << i;
        EXPECT_GE(read->entries[i].songId, 100000);
    }
    read = music.FindPlaylist("Level");
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->random);
    EXPECT_FALSE(read->fade);
    EXPECT_TRUE(read->pause);
    ASSERT_EQ(read->entries.size(), 1u);
    // Only the exact spellings count as flags: these are songs that fail.
    read = music.FindPlaylist("Cutscene");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->random);
    EXPECT_TRUE(read->fade);
    EXPECT_FALSE(read->pause);
    EXPECT_TRUE(read->entries.empty());
    EXPECT_EQ(music.loaded, (std::vector<std::string>{"MUSIC_A", "MUSIC_B", "MUSIC_C", "MUSIC_A"}));

    // Reading again defines the playlist anew with newly loaded songs; the
    // first reading's songs stay loaded.
    int first = music.FindPlaylist("Level")->entries[0].songId;
    music.ReadPlaylist(level.get());
    int second = music.FindPlaylist("Level")->entries[0].songId;
    EXPECT_NE(first, second);
    EXPECT_NE(music.FindSong(first), nullptr);
    // A playlist whose songs all failed plays nothing.
    music.PlayPlaylist("Cutscene");
    EXPECT_EQ(music.GetCurrentSong(), -1);
    music.PlayPlaylist("Level");
    EXPECT_EQ(music.GetCurrentSong(), second);
    EXPECT_NEAR(music.GetRemaining(), 30.0f, 1e-3);
}

// Real streams: Ogg files through the file layer on the headless output.
class MusicFilesTest : public audiotest::SoundFolderTest {};

TEST_F(MusicFilesTest, OggSongsLoadPlayAndLoop) {
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(9000 * std::sin(i * 0.1));
    std::filesystem::create_directories(folder / "music");
    Write("music/song.ogg", soundfiles::OggVorbis(1, 22050, tone));
    Write("music/other.mp3", "ID3 not decodable");
    Lark::AudiereMusicInterface music;
    ASSERT_TRUE(music.HasDevice());
    EXPECT_TRUE(music.LoadMusic(1, "music/song"));
    EXPECT_FALSE(music.LoadMusic(2, "music/other"));
    EXPECT_FALSE(music.LoadMusic(3, "music/missing"));
    // A set list that does not load defines no playlist.
    music.ReadMusicDescription("properties/missing.xml");
    Write("broken.xml", "<scene><root><clip name='Menu'>");
    music.ReadMusicDescription("broken.xml");
    EXPECT_EQ(music.FindPlaylist("Menu"), nullptr);
    EXPECT_NEAR(music.GetMusicLength(1), 1.0f, 1e-4);
    Platform::Audio::Headless::StartRecording();
    Platform::Audio::Headless::TakeRecording();
    music.PlayMusic(1, 0, false);
    Platform::Headless::AdvanceClock(2500);
    EXPECT_TRUE(music.IsPlaying(1));
    std::vector<int16_t> out = Platform::Audio::Headless::TakeRecording();
    ASSERT_EQ(out.size(), 2500u * 441 / 10 * 2);
    // Loud all through: no gap at the two wraps.
    for (size_t start = 0; start + 2 * 441 <= out.size(); start += 2 * 441) {
        int peak = 0;
        for (size_t k = start; k < start + 2 * 441; ++k) peak = std::max(peak, std::abs(static_cast<int>(out[k])));
        ASSERT_GT(peak, 4000) << "at frame " << start / 2;
    }
    music.StopMusic(1);
    EXPECT_FALSE(music.IsPlaying(1));
    Platform::Audio::Headless::StopRecording();
}

TEST(MusicWithoutOutput, LoadsFail) {
    Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::None);
    Platform::Audio::CloseDevice();
    Lark::AudiereMusicInterface music;
    EXPECT_FALSE(music.HasDevice());
    EXPECT_FALSE(music.LoadMusic(1, "music/song"));
    Platform::Audio::ClearForcedDeviceKind();
}

}  // namespace
