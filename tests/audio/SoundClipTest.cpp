// Sound clips: the content that plays one sound effect in a scene, the
// scene's "SoundXAudio" element and the timeline's sound keys, on the
// headless output.

#include <memory>

#include "audio/AudioTestSupport.h"
#include "framework/app/System.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"

namespace {

using Lark::TSoundXAudio;

class SoundClipTest : public audiotest::SoundFolderTest {
protected:
    void SetUp() override {
        SoundFolderTest::SetUp();
        // 0.1 s and 2 s of a 16-bit mono tone at 22050 Hz.
        Write("short.wav", soundfiles::PcmWave(1, 22050, std::vector<int16_t>(2205, 8000)));
        Write("long.wav", soundfiles::PcmWave(1, 22050, std::vector<int16_t>(44100, 8000)));
        sounds = std::make_shared<Lark::DSoundManager>();
        sounds->SetClock([this] { return clockMs; });
        ASSERT_TRUE(sounds->Init());
        Lark::GetSystem()->soundManager = sounds;
        Lark::GetSystem()->resourceManager = std::make_shared<Lark::ResourceManager>();
    }
    void TearDown() override {
        Lark::GetSystem()->resourceManager.reset();
        Lark::GetSystem()->soundManager.reset();
        sounds.reset();
        SoundFolderTest::TearDown();
    }

    std::shared_ptr<Lark::DSoundManager> sounds;
};

TEST_F(SoundClipTest, PlaysOneInstanceStopsChangesAndLetsGo) {
    auto clip = std::make_shared<TSoundXAudio>("long");
    EXPECT_EQ(clip->GetSoundId(), "long");
    EXPECT_GE(clip->GetSoundIndex(), 0);
    // The channel is taken when the sound plays, not before.
    EXPECT_FALSE(clip->GetInstance());
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_EQ(sounds->GetChannelsInUse(), 0);

    // Without an instance the clip's volume reads 0; the volume set reaches
    // the instance the first play takes.
    clip->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(clip->GetVolume(), 0.0f);
    clip->Play();
    const std::shared_ptr<Lark::SoundInstance> first = clip->GetInstance();
    ASSERT_TRUE(first);
    EXPECT_TRUE(clip->IsPlaying());
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_FLOAT_EQ(first->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(clip->GetVolume(), 0.5f);
    // Playing again, or changing to the same sound, keeps the instance.
    clip->Play();
    clip->ChangeSound("long");
    EXPECT_EQ(clip->GetInstance(), first);
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_EQ(sounds->GetChannelsInUse(), 1);
    clip->SetVolume(3.0f);
    EXPECT_FLOAT_EQ(clip->GetVolume(), 1.0f);

    clip->Stop();
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_FALSE(first->IsPlaying());
    clip->Play();
    EXPECT_TRUE(first->IsPlaying());

    // A sound that cannot be had lets the old one go and keeps its id.
    clip->ChangeSound("missing");
    EXPECT_TRUE(first->IsReleased());
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_FALSE(clip->GetInstance());
    EXPECT_EQ(clip->GetSoundId(), "long");
    clip->Play();
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_FALSE(clip->GetInstance());

    // A new sound plays on its own instance; a copy plays its own.
    clip->ChangeSound("short");
    EXPECT_EQ(clip->GetSoundId(), "short");
    clip->Play();
    const std::shared_ptr<Lark::SoundInstance> second = clip->GetInstance();
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->GetVolume(), 1.0f);
    auto copy = std::dynamic_pointer_cast<TSoundXAudio>(clip->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetSoundId(), "short");
    EXPECT_FALSE(copy->IsPlaying());
    copy->Play();
    ASSERT_TRUE(copy->GetInstance());
    EXPECT_NE(copy->GetInstance(), second);

    // A one-shot sound that has played out gives its channel back; the
    // next play takes a fresh one.
    Platform::Headless::AdvanceClock(150);
    EXPECT_FALSE(second->IsPlaying());
    clip->Play();
    ASSERT_TRUE(clip->GetInstance());
    EXPECT_NE(clip->GetInstance(), second);
    EXPECT_TRUE(clip->GetInstance()->IsPlaying());

    // Going away stops the sound.
    const std::shared_ptr<Lark::SoundInstance> last = clip->GetInstance();
    clip.reset();
    EXPECT_TRUE(last->IsReleased());
    EXPECT_FALSE(last->IsPlaying());
}

TEST_F(SoundClipTest, WithoutItsSoundTheClipStaysQuiet) {
    TSoundXAudio clip("nothing");
    EXPECT_EQ(clip.GetSoundId(), "");
    EXPECT_EQ(clip.GetSoundIndex(), -1);
    clip.Play();
    EXPECT_FALSE(clip.IsPlaying());
    EXPECT_FALSE(clip.GetInstance());
    clip.SetVolume(0.3f);
    EXPECT_FLOAT_EQ(clip.GetVolume(), 0.0f);
    clip.Stop();
    clip.ChangeSound("");
    EXPECT_FALSE(clip.GetInstance());
}

TEST_F(SoundClipTest, SceneElementsAndTimelineKeysDriveTheClips) {
    Write("sounds.xml",
          "<scene><root>"
          "<SoundXAudio name=\"Quiet\" path=\"null\"/>"
          "<SoundXAudio name=\"NoPath\"></SoundXAudio>"
          "<SoundXAudio name=\"Loud\" path=\"long\" volume=\"0.25\" transx=\"10\"/>"
          "<Animation name=\"A\">"
          "<clip name=\"PIVOT_S\"><SoundXAudio name=\"S\" path=\"short\"/></clip>"
          "<Timelines><Timeline Id=\"S\">"
          "<KeyFrame><Time value=\"2\"/><State value=\"2\"/><Volume value=\"1\"/></KeyFrame>"
          "<KeyFrame><Time value=\"6\"/><File value=\"long\"/><State/><Volume value=\"0.2\"/></KeyFrame>"
          "<KeyFrame><Time value=\"10\"/><State value=\"4\"/><Volume value=\"0.2\"/></KeyFrame>"
          "</Timeline></Timelines>"
          "</Animation>"
          "</root></scene>");
    auto scene = Lark::Scene::Create();
    ASSERT_TRUE(scene->LoadFromFile("sounds.xml")) << scene->GetLastError();
    EXPECT_FALSE(scene->FindClip("_root.Quiet"));
    EXPECT_FALSE(scene->FindClip("_root.NoPath"));
    const Lark::ClipPtr loud = scene->FindClip("_root.Loud");
    ASSERT_TRUE(loud);
    EXPECT_FALSE(loud->IsVisible());
    EXPECT_EQ(loud->GetPosition().x, 10.0f);
    auto loudSound = Lark::ClipContentAs<TSoundXAudio>(loud);
    ASSERT_TRUE(loudSound);
    EXPECT_EQ(loudSound->GetSoundId(), "long");
    EXPECT_FLOAT_EQ(loudSound->GetVolume(), 0.0f);
    EXPECT_FALSE(loudSound->IsPlaying());
    // The element's volume is the one its first play takes.
    loudSound->Play();
    EXPECT_FLOAT_EQ(loudSound->GetVolume(), 0.25f);
    loudSound->Stop();

    auto timeline = scene->GetClipContentCast<Lark::TTimeAnimation>("_root.A");
    auto sound = scene->GetClipContentCast<TSoundXAudio>("_root.A.PIVOT_S.S");
    ASSERT_TRUE(timeline && sound);
    struct Step {
        int frame;
        bool playing;
        const char* id;
        float volume;
    };
    // Sounds start, switch and stop on their key frames only; the volume
    // follows the segment (reaching its end a frame early).
    const Step steps[] = {{0, false, "short", 0.0f}, {1, false, "short", 0.0f}, {2, true, "short", 1.0f},
                          {4, true, "short", 1.0f - 0.8f * 2.0f / 3.0f}, {5, true, "short", 0.2f},
                          {6, true, "long", 0.2f}, {8, true, "long", 0.2f}, {10, false, "long", 0.2f}};
    std::shared_ptr<Lark::SoundInstance> shortOne;
    for (const Step& s : steps) {
        timeline->GotoFrame(s.frame);
        EXPECT_EQ(sound->IsPlaying(), s.playing) << s.frame;
        EXPECT_EQ(sound->GetSoundId(), s.id) << s.frame;
        EXPECT_NEAR(sound->GetVolume(), s.volume, 1e-4f) << s.frame;
        if (s.frame == 2) shortOne = sound->GetInstance();
        if (sound->IsPlaying()) {
            EXPECT_TRUE(sound->GetInstance()->IsPlaying()) << s.frame;
        }
    }
    // The switch let the first sound go.
    ASSERT_TRUE(shortOne);
    EXPECT_TRUE(shortOne->IsReleased());
}

}  // namespace
