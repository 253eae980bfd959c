// The OpenAL back end on OpenAL Soft's null output (ALSOFT_DRIVERS=null): real AL sources and
// buffers, no sound card. Also how a run picks its device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/openal_audio_backend.h"
#include "platform/core/core.h"
#include "support/test_support.h"

namespace vigil {
namespace {

// One simulated frame is 0.02 s, so RunFrames(6) advances 0.12 s and RunFrames(30) advances 0.6 s,
// however long the frames really take.
constexpr double kFrame = 1.0 / 50.0;

// Each test gets its own engine, and the engine's AudioSystem owns the opened back end. Tests act
// through AudioSource and then read the result from the device side through al, so a check covers
// the whole path from component to voice.
class OpenAlFixture : public ::testing::Test {
 protected:
  // The listener volume is static and outlives an engine, so it is reset here and again in
  // TearDown. If no device opens, the ASSERT leaves SetUp early with the reason, and gtest skips
  // the test body, which would otherwise use the null al.
  void SetUp() override {
    AudioListener::SetVolume(1.0f);
    std::string reason;
    auto device = OpenAlAudioBackend::Open(&reason);
    ASSERT_NE(device, nullptr) << reason;
    // The raw pointer has to be taken before the move into AddSystem, which leaves device empty.
    // It is borrowed: the engine's system keeps the back end alive.
    al = device.get();
    system = &engine.AddSystem<AudioSystem>(std::move(device));
    engine.SetClock(std::make_unique<SimulatedClock>(kFrame));
    // Long enough that the device, mixing in real time, never ends it during a test.
    longClip = AudioClip::Silence("long", 30.0f, 8000);
  }
  void TearDown() override { AudioListener::SetVolume(1.0f); }

  // The object is inactive while the source is added and configured, so playOnAwake and loop
  // already hold their values when it becomes active. A null clip is fine for tests that play
  // nothing but one-shots.
  AudioSource& MakeSource(std::shared_ptr<AudioClip> clip, bool loop = false) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Speaker");
    go.SetActive(false);
    auto& s = go.AddComponent<AudioSource>(std::move(clip));
    s.playOnAwake = false;
    s.loop = loop;
    go.SetActive(true);
    return s;
  }

  // Members are built in this order and destroyed in reverse, so the variable is in place before
  // SetUp opens the device and outlasts the engine that holds the back end.
  test::ScopedEnv nullDriver{"ALSOFT_DRIVERS", "null"};
  Engine engine;
  AudioSystem* system = nullptr;
  OpenAlAudioBackend* al = nullptr;
  std::shared_ptr<AudioClip> longClip;
};

TEST_F(OpenAlFixture, SourcesPlayLoopStopAndFreeTheirVoices) {
  AudioSource& once = MakeSource(longClip);
  AudioSource& looped = MakeSource(longClip, /*loop=*/true);
  once.Play();
  looped.Play();
  ASSERT_EQ(al->VoiceCount(), 2u);
  EXPECT_TRUE(al->IsVoicePlaying(once.Voice()));
  EXPECT_TRUE(al->IsVoicePlaying(looped.Voice()));
  EXPECT_FALSE(al->IsVoiceLooping(once.Voice()));
  EXPECT_TRUE(al->IsVoiceLooping(looped.Voice()));
  engine.RunFrames(3);
  EXPECT_EQ(al->VoiceCount(), 2u);

  // The handle is saved before Stop because the check below asks the device about the voice the
  // source has just given up.
  const auto onceVoice = once.Voice();
  once.Stop();
  EXPECT_FALSE(al->IsVoicePlaying(onceVoice));
  EXPECT_EQ(al->VoiceCount(), 1u);
  // Stop frees its voice at once, but a destroyed object goes at the end of the frame, so a frame
  // must run before the count can reach 0.
  engine.GetScene().Destroy(looped.GetSceneObject());
  engine.RunFrame();
  EXPECT_EQ(al->VoiceCount(), 0u);
}

TEST_F(OpenAlFixture, OneShotsEndByThemselvesAndFreeTheirVoices) {
  AudioSource& s = MakeSource(nullptr);
  auto hit = AudioClip::Silence("hit", 0.1f, 8000);
  s.PlayOneShot(hit);
  s.PlayOneShot(hit, 0.5f);
  EXPECT_EQ(al->VoiceCount(), 2u);
  // The clip lasts 0.1 s, which is five frames; the sixth takes the clock clearly past the end, so
  // rounding at the boundary doesn't matter.
  engine.RunFrames(6);  // 0.12 s of the source's clock
  EXPECT_EQ(s.OneShotsPlaying(), 0u);
  EXPECT_EQ(al->VoiceCount(), 0u);
}

TEST_F(OpenAlFixture, GainPitchMuteAndListenerVolumeReachTheDevice) {
  AudioSource& s = MakeSource(longClip);
  s.Play();
  // Volume, mute and pitch are read back with no frame in between, so the setters must reach a
  // playing voice directly.
  s.SetVolume(0.5f);
  EXPECT_FLOAT_EQ(al->VoiceGain(s.Voice()), 0.5f);
  s.SetMute(true);
  EXPECT_FLOAT_EQ(al->VoiceGain(s.Voice()), 0.0f);
  EXPECT_TRUE(al->IsVoicePlaying(s.Voice()));  // muted, not stopped
  // Unmuting has to bring back 0.5, so mute must not overwrite the source's own volume.
  s.SetMute(false);
  EXPECT_FLOAT_EQ(al->VoiceGain(s.Voice()), 0.5f);
  s.SetPitch(1.5f);
  EXPECT_FLOAT_EQ(al->VoicePitch(s.Voice()), 1.5f);

  // Unlike the source's setters, the listener volume is checked after a frame has run.
  AudioListener::SetVolume(0.0f);  // the pause
  engine.RunFrame();
  EXPECT_FLOAT_EQ(al->ListenerGain(), 0.0f);
  AudioListener::SetVolume(1.0f);
  engine.RunFrame();
  EXPECT_FLOAT_EQ(al->ListenerGain(), 1.0f);
}

TEST_F(OpenAlFixture, PauseHoldsTheDeviceVoiceAndBackwardsUsesAReversedBuffer) {
  AudioSource& s = MakeSource(longClip);
  s.Play();
  s.Pause();
  EXPECT_FALSE(al->IsVoicePlaying(s.Voice()));
  EXPECT_EQ(al->VoiceCount(), 1u);
  s.UnPause();
  EXPECT_TRUE(al->IsVoicePlaying(s.Voice()));
  EXPECT_EQ(al->BufferCount(), 1u);
  // OpenAL accepts no negative pitch, so playing backwards needs a second buffer holding the
  // samples in reverse. The forward buffer stays, and the count goes from 1 to 2.
  s.SetPitch(-1.0f);
  EXPECT_TRUE(al->IsVoicePlaying(s.Voice()));
  EXPECT_EQ(al->BufferCount(), 2u);
  s.SetPitch(0.0f);  // standing still holds the voice without losing it
  EXPECT_FALSE(al->IsVoicePlaying(s.Voice()));
  EXPECT_EQ(al->VoiceCount(), 1u);
}

TEST_F(OpenAlFixture, BuffersOfClipsThatAreGoneAreDropped) {
  {
    AudioSource& s = MakeSource(AudioClip::Silence("brief", 20.0f, 8000));
    s.Play();
    EXPECT_EQ(al->BufferCount(), 1u);
    s.Stop();
    // The clip was passed in as a temporary and the test keeps no pointer to it, so clearing this
    // one after Stop lets the clip go. Its buffer is then expected to be gone after the next
    // frame.
    s.clip = nullptr;
  }
  engine.RunFrame();
  EXPECT_EQ(al->BufferCount(), 0u);
}

TEST_F(OpenAlFixture, AFloodOfSoundsIsCappedAndSaidOnce) {
  LogCapture log;
  AudioSource& s = MakeSource(nullptr);
  // With 128 voices this asks for 138 sounds. The last ten find no voice, yet they must produce a
  // single log line between them.
  for (std::size_t i = 0; i < OpenAlAudioBackend::kMaxVoices + 10; ++i) s.PlayOneShot(longClip);
  EXPECT_EQ(al->VoiceCount(), OpenAlAudioBackend::kMaxVoices);
  EXPECT_EQ(log.Count("Audio: all 128 voices are busy; a sound was dropped"), 1u);
  // Stop on the source ends its one-shots too, so all the voices come back at once.
  s.Stop();
  EXPECT_EQ(al->VoiceCount(), 0u);
}

// Which device a run gets, and that a missing one changes only the log. OpenAL reads
// ALSOFT_DRIVERS once per process, so each case runs in a fresh process of its own.
struct MusicState {
  bool playing;
  // The time is compared exactly, which works because both runs step through the same simulated
  // frames.
  float time;
  std::size_t voices;
  bool operator==(const MusicState&) const = default;
};

// Takes ownership of the back end and plays the looping music for 30 frames in an engine of its
// own. The result is read before that engine goes, so two calls in one process share no scene or
// system.
MusicState PlayMenuMusic(std::unique_ptr<AudioBackend> backend) {
  Engine engine;
  auto& system = engine.AddSystem<AudioSystem>(std::move(backend));
  engine.SetClock(std::make_unique<SimulatedClock>(kFrame));
  SceneObject& go = engine.GetScene().CreateSceneObject("Music");
  go.SetActive(false);
  auto& music = go.AddComponent<AudioSource>(system.Clips().Get(clips::kMenuMusic));
  music.loop = true;
  go.SetActive(true);
  engine.RunFrames(30);
  return {music.IsPlaying(), music.PlaybackTime(), system.Backend().VoiceCount()};
}

// Exit code 0 when the run got the null back end, wrote exactly `line` and nothing else, and
// played the music as a run told to be silent does.
[[noreturn]] void CheckChoice(const char* drivers, bool headless, const char* line) {
  setenv("ALSOFT_DRIVERS", drivers, 1);
  // The silent reference run comes before the log capture starts, and the lines are copied before
  // the second run, so the check sees just what choosing the back end wrote.
  const MusicState silent = PlayMenuMusic(std::make_unique<NullAudioBackend>());
  LogCapture log;
  auto backend = OpenAudioBackend(headless);
  const std::string name = backend->Name();
  const auto lines = log.lines();
  const MusicState chosen = PlayMenuMusic(std::move(backend));
  // Every mismatch is printed to stderr before the process ends, so one failing run shows all of
  // them. The exit code carries the verdict back to EXPECT_EXIT in the parent.
  int failures = 0;
  if (name != "null") std::fprintf(stderr, "back end %s\n", name.c_str()), ++failures;
  if (lines.size() != 1 || lines[0] != LogLine{LogLevel::Message, line}) {
    for (const LogLine& l : lines) std::fprintf(stderr, "line: %s\n", l.text.c_str());
    ++failures;
  }
  if (!(chosen == silent)) std::fprintf(stderr, "the music played differently\n"), ++failures;
  std::exit(failures == 0 ? 0 : 1);
}

TEST(AudioDeviceChoice, HeadlessNullDriverAndMissingDeviceGiveTheNullBackEndWithOneLine) {
  // The threadsafe style starts the test binary anew for each EXPECT_EXIT, where the fast style
  // would merely fork and keep whatever the parent had already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The driver is null here as well, so the expected line also shows that the headless flag is
  // considered first.
  EXPECT_EXIT(CheckChoice("null", true, "Audio: headless run, sound is off"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CheckChoice("null", false, "Audio: ALSOFT_DRIVERS=null, sound is off"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CheckChoice("no-such-driver", false, "Audio: no sound device could be opened, sound is off"),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vigil
