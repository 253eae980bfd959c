// Listener volume, sources on the null back end, and clips made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/core.h"

namespace vigil {
namespace {

// Runs an engine whose audio goes to a null back end, then compares what a source reports with the
// voice the back end holds for it. Tests change a source, run a known number of frames and read
// the playback time; at 50 frames a second, 5 frames are 0.1 s. The listener volume is static and
// outlives the engine, so the fixture sets it to 1 before and after each test. The last test needs
// no engine and checks clips alone.
constexpr double kFrame = 1.0 / 50.0;  // exact in binary steps of the simulated clock

class AudioFixture : public ::testing::Test {
 protected:
  // Null() is dereferenced straight away, so these tests need the audio system to be running on
  // its null back end.
  AudioFixture() : system(engine.AddSystem<AudioSystem>()), backend(*system.Null()) {
    AudioListener::SetVolume(1.0f);
    engine.SetClock(std::make_unique<SimulatedClock>(kFrame));
    // One second long, which is 50 frames of the simulated clock.
    clip = AudioClip::Silence("click", 1.0f, 1000);
  }
  ~AudioFixture() override { AudioListener::SetVolume(1.0f); }

  // The scene owns the source, so the returned reference is dead once its object has been
  // destroyed.
  AudioSource& MakeSource(bool playOnAwake = false, bool loop = false) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Speaker");
    go.SetActive(false);  // settings first, then the object wakes up with them
    auto& s = go.AddComponent<AudioSource>(clip);
    s.playOnAwake = playOnAwake;
    s.loop = loop;
    go.SetActive(true);
    return s;
  }
  // Looked up anew on each call, because voices come and go as a source plays and stops.
  const NullAudioBackend::Voice* VoiceOf(const AudioSource& s) const { return backend.Find(s.Voice()); }

  Engine engine;
  // Both references are bound in the constructor from the member declared before them, so the
  // order of these declarations matters.
  AudioSystem& system;
  NullAudioBackend& backend;
  std::shared_ptr<AudioClip> clip;
};

TEST_F(AudioFixture, ListenerVolumeClampsReadsBackAndReachesTheDevice) {
  struct Case {
    float in, out;
  };
  // The NaN case has to come right after 0.5: it expects the previous volume to be kept, not a
  // clamped one.
  for (Case c : {Case{0.0f, 0.0f}, Case{0.25f, 0.25f}, Case{-1.0f, 0.0f}, Case{7.0f, 1.0f}, Case{0.5f, 0.5f},
                 Case{std::nanf(""), 0.5f}}) {
    AudioListener::SetVolume(c.in);
    EXPECT_EQ(AudioListener::Volume(), c.out) << c.in;
    // The static volume changes at once, while the device gain is read after a frame has carried
    // it over.
    engine.RunFrame();
    EXPECT_EQ(backend.ListenerGain(), c.out) << c.in;
  }
}

TEST_F(AudioFixture, PlayOnAwakeStartsWhenShownAndTimeFollowsPitch) {
  AudioSource& s = MakeSource(/*playOnAwake=*/true);
  ASSERT_TRUE(s.IsPlaying());
  ASSERT_NE(VoiceOf(s), nullptr);
  EXPECT_EQ(VoiceOf(s)->clip, clip);
  engine.RunFrames(10);
  EXPECT_NEAR(s.PlaybackTime(), 0.2f, 1e-4f);
  s.SetPitch(2.0f);
  EXPECT_EQ(VoiceOf(s)->pitch, 2.0f);
  engine.RunFrames(10);
  // Ten frames at pitch 1 give 0.2 s, and ten more at pitch 2 add 0.4 s. The time already played
  // is not rescaled.
  EXPECT_NEAR(s.PlaybackTime(), 0.6f, 1e-4f);
}

TEST_F(AudioFixture, SoundKeepsRealTimeWhileTheGameIsPaused) {
  AudioSource& s = MakeSource(true);
  // Game time stands still from here on, yet five frames still move the sound on by 0.1 s.
  engine.GetTime().SetTimeScale(0.0f);
  engine.RunFrames(5);
  EXPECT_NEAR(s.PlaybackTime(), 0.1f, 1e-4f);
}

TEST_F(AudioFixture, OneShotClipEndsByItselfAndLoopWraps) {
  AudioSource& once = MakeSource(true, false);
  AudioSource& looped = MakeSource(true, true);
  // 49 frames are 0.98 s, just short of the clip's end.
  engine.RunFrames(49);
  EXPECT_TRUE(once.IsPlaying());
  engine.RunFrames(2);  // past 1 s
  EXPECT_FALSE(once.IsPlaying());
  EXPECT_EQ(once.Voice(), AudioBackend::kNoVoice);
  EXPECT_EQ(once.PlaybackTime(), 0.0f);
  EXPECT_TRUE(looped.IsPlaying());
  // 51 frames are 1.02 s, which wraps to 0.02 s in a one-second clip. The single voice left in the
  // back end belongs to this source.
  EXPECT_NEAR(looped.PlaybackTime(), 0.02f, 1e-3f);
  EXPECT_EQ(backend.Voices().size(), 1u);
}

TEST_F(AudioFixture, MuteSilencesWithoutStoppingAndKeepsTheVolume) {
  AudioSource& s = MakeSource(true);
  s.SetVolume(0.6f);
  s.SetMute(true);
  EXPECT_TRUE(s.Mute());
  // Mute acts on the voice's gain and leaves the source's own volume alone, which is why 0.6
  // returns later without being set again.
  EXPECT_EQ(VoiceOf(s)->gain, 0.0f);
  engine.RunFrames(5);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_NEAR(s.PlaybackTime(), 0.1f, 1e-4f);
  s.SetMute(false);
  EXPECT_FLOAT_EQ(VoiceOf(s)->gain, 0.6f);
  // A clip started while muted starts silent.
  s.SetMute(true);
  s.Play();
  EXPECT_EQ(VoiceOf(s)->gain, 0.0f);
}

TEST_F(AudioFixture, StopEndsClipAndOneShotsAndRewinds) {
  AudioSource& s = MakeSource(true);
  // The one-shot lasts 0.5 s and just 0.1 s passes before Stop, so it can't have ended by itself.
  s.PlayOneShot(AudioClip::Silence("hit", 0.5f, 1000), 0.5f);
  EXPECT_EQ(s.OneShotsPlaying(), 1u);
  EXPECT_EQ(backend.Voices().size(), 2u);
  engine.RunFrames(5);
  s.Stop();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(s.PlaybackTime(), 0.0f);
  EXPECT_EQ(s.OneShotsPlaying(), 0u);
  EXPECT_TRUE(backend.Voices().empty());
  engine.RunFrames(5);
  EXPECT_EQ(s.PlaybackTime(), 0.0f);  // stopped sources do not advance
}

TEST_F(AudioFixture, OneShotsPlayOverTheClipAndEndAlone) {
  AudioSource& s = MakeSource(false);
  auto hit = AudioClip::Silence("hit", 0.1f, 1000);
  s.PlayOneShot(hit);
  // The same clip played twice gets two voices, and the second does not cut off the first.
  s.PlayOneShot(hit, 0.5f);
  EXPECT_FALSE(s.IsPlaying());  // the main clip was never started
  EXPECT_EQ(s.OneShotsPlaying(), 2u);
  // Six frames are 0.12 s, just past the 0.1 s clip.
  engine.RunFrames(6);
  EXPECT_EQ(s.OneShotsPlaying(), 0u);
  EXPECT_TRUE(backend.Voices().empty());
}

TEST_F(AudioFixture, HidingTheObjectStopsAndShowingPlaysAgain) {
  AudioSource& s = MakeSource(true);
  engine.RunFrames(10);
  s.GetSceneObject().SetActive(false);
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(backend.Voices().empty());
  // playOnAwake applies whenever the object is shown, not just the first time, and playback
  // restarts from 0 instead of resuming at 0.2 s.
  s.GetSceneObject().SetActive(true);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_EQ(s.PlaybackTime(), 0.0f);
}

TEST_F(AudioFixture, InactiveOrClipLessSourcesDoNotPlay) {
  AudioSource& s = MakeSource(false);
  s.GetSceneObject().SetActive(false);
  s.Play();
  s.PlayOneShot(clip);
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(s.OneShotsPlaying(), 0u);
  // playOnAwake is off, so showing the object starts nothing, and the Play below is judged on the
  // missing clip.
  s.GetSceneObject().SetActive(true);
  s.clip = nullptr;
  s.Play();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(backend.Voices().empty());
}

TEST_F(AudioFixture, VolumeAndPitchAreClamped) {
  AudioSource& s = MakeSource(false);
  struct Case {
    float in, volume, pitch;
  };
  // One input drives both setters to show their different ranges: volume is held to 0..1 and pitch
  // to -3..3.
  for (Case c : {Case{0.5f, 0.5f, 0.5f}, Case{-4.0f, 0.0f, -3.0f}, Case{4.0f, 1.0f, 3.0f}}) {
    s.SetVolume(c.in);
    s.SetPitch(c.in);
    EXPECT_EQ(s.Volume(), c.volume) << c.in;
    EXPECT_EQ(s.Pitch(), c.pitch) << c.in;
  }
  // NaN is ignored, which leaves the 1.0 that the last case was clamped to.
  s.SetVolume(std::nanf(""));
  EXPECT_EQ(s.Volume(), 1.0f);
}

TEST_F(AudioFixture, DestroyedSourceReleasesItsVoices) {
  AudioSource& s = MakeSource(true, true);
  s.PlayOneShot(clip);
  ASSERT_EQ(backend.Voices().size(), 2u);
  // The clip loops and the one-shot lasts a second, so within one frame the voices can disappear
  // only through the destruction.
  engine.GetScene().Destroy(s.GetSceneObject());
  engine.RunFrame();
  EXPECT_TRUE(backend.Voices().empty());
}

TEST_F(AudioFixture, PauseHoldsTimeUntilUnPause) {
  AudioSource& s = MakeSource(true);
  engine.RunFrames(5);
  s.Pause();
  EXPECT_TRUE(VoiceOf(s)->paused);
  engine.RunFrames(5);
  // Still the 0.1 s from before the pause. The five frames after UnPause then bring it to 0.2 s.
  EXPECT_NEAR(s.PlaybackTime(), 0.1f, 1e-4f);
  s.UnPause();
  engine.RunFrames(5);
  EXPECT_NEAR(s.PlaybackTime(), 0.2f, 1e-4f);
}

TEST_F(AudioFixture, ClipTakenAwayWhilePlayingStopsTheSource) {
  AudioSource& s = MakeSource();
  s.Play();
  engine.RunFrame();
  ASSERT_TRUE(s.IsPlaying());
  // The stop is expected by the end of the next frame, not at the assignment itself.
  s.clip = nullptr;
  engine.RunFrame();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(backend.Voices().empty());
}

TEST(AudioClipTest, LengthsAndRefusals) {
  auto tone = AudioClip::Tone("beep", 440.0f, 0.5f, 0.5f, 8000);
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->Name(), "beep");
  EXPECT_FLOAT_EQ(tone->Length(), 0.5f);
  float peak = 0.0f;
  for (float v : tone->Samples()) peak = std::max(peak, std::fabs(v));
  // The tolerance allows for samples that fall beside the crest of the wave.
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_EQ(tone->Samples().front(), 0.0f);  // faded in, no click
  // Five samples in two channels make two whole frames, so four samples are kept and the fifth
  // goes. The fourth, 2.0, lies outside the sample range.
  auto stereo = AudioClip::Create("st", std::vector<float>{0.1f, 0.2f, 0.3f, 2.0f, 0.5f}, 2, 2);
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(stereo->SampleFrames(), 2u);  // the odd sample is dropped
  EXPECT_EQ(stereo->Samples()[3], 1.0f);  // clamped
  EXPECT_EQ(AudioClip::Create("bad", {}, 3, 44100), nullptr);
  EXPECT_EQ(AudioClip::Create("bad", {}, 1, 0), nullptr);
  EXPECT_EQ(AudioClip::Silence("bad", -1.0f), nullptr);
  EXPECT_EQ(AudioClip::Silence("bad", 1e30f), nullptr);  // refused, not a failed allocation
  EXPECT_EQ(AudioClip::Tone("bad", 440.0f, AudioClip::kMaxSeconds * 2.0f), nullptr);
}

}  // namespace
}  // namespace vigil
