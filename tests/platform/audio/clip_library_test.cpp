// The built-in sounds, the WAV loader's checks, and positional sound on the null back end.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <cmath>

#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/core.h"
#include "support/test_support.h"

namespace vigil {
namespace {

// Follows sound from its making to how loud it is heard: clips synthesised by name, WAV bytes
// turned into clips or refused with a reason, and gain by distance from the ear. Peak returns the
// largest absolute sample, or 0 for an empty clip. Wav builds files in memory whose header can be
// made wrong one field at a time. The positional tests place sources, run a frame so that the new
// positions reach the null back end, and then read the gain it would have heard.
float Peak(const AudioClip& c) {
  float peak = 0.0f;
  for (float s : c.Samples()) peak = std::max(peak, std::fabs(s));
  return peak;
}

TEST(AudioClipLibrary, EveryBuiltInSoundIsAudibleBoundedAndOfAPlausibleLength) {
  AudioClipLibrary library;
  struct Case {
    std::string_view name;
    float minSeconds, maxSeconds;
  };
  for (Case c :
       {Case{clips::kRopeThrow, 0.2f, 1.0f}, Case{clips::kRopePull, 0.2f, 1.0f}, Case{clips::kHookshotFire, 0.1f, 0.6f},
        Case{clips::kUiClick, 0.01f, 0.1f}, Case{clips::kPunch, 0.1f, 0.5f}, Case{clips::kHit, 0.1f, 0.5f},
        Case{clips::kShot, 0.2f, 1.0f}, Case{clips::kLand, 0.1f, 0.6f}, Case{clips::kMenuMusic, 4.0f, 30.0f},
        Case{clips::kLevelMusic, 2.0f, 30.0f}, Case{clips::kHurt, 0.1f, 0.5f}}) {
    auto clip = library.Get(c.name);
    ASSERT_NE(clip, nullptr) << c.name;
    EXPECT_EQ(clip->Name(), c.name);
    EXPECT_GE(clip->Length(), c.minSeconds) << c.name;
    EXPECT_LE(clip->Length(), c.maxSeconds) << c.name;
    EXPECT_GT(Peak(*clip), 0.1f) << c.name;
    EXPECT_LE(Peak(*clip), 1.0f) << c.name;
    EXPECT_EQ(library.Get(c.name), clip) << "made once, then shared";
  }
  EXPECT_EQ(library.Names().size(), AudioClipLibrary::BuiltInNames().size());
}

TEST(AudioClipLibrary, MusicLoopsJoinWithoutAClick) {
  // The step from the last sample back to the first is no bigger than steps inside the loop.
  for (std::string_view name : {clips::kMenuMusic, clips::kLevelMusic}) {
    // Synthesise is called without a library, so this checks the generated samples themselves and
    // no stored copy.
    auto clip = AudioClipLibrary::Synthesise(name);
    const auto& s = clip->Samples();
    float largestStep = 0.0f;
    // Finds the largest jump between neighbouring samples inside the loop, as a measure for the
    // jump at the seam.
    for (std::size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
    EXPECT_LE(std::fabs(s.front() - s.back()), largestStep) << name;
    // A fixed limit as well, because a loop with large steps of its own would let a large seam
    // pass the relative check.
    EXPECT_LT(std::fabs(s.front() - s.back()), 0.05f) << name;
  }
}

TEST(AudioClipLibrary, UnknownNamesAreNullAndSaidOnceAddedClipsAreFound) {
  AudioClipLibrary library;
  LogCapture log;
  EXPECT_EQ(library.Get("trumpet"), nullptr);
  EXPECT_EQ(library.Get("trumpet"), nullptr);
  // Two failed requests leave one log entry, so a sound asked for again and again can't flood the
  // log.
  EXPECT_EQ(log.Count("Audio: no clip named 'trumpet'"), 1u);
  EXPECT_FALSE(library.Has("trumpet"));
  // Added after the failed requests on purpose: a remembered miss must not hide a clip that
  // arrives later.
  library.Add(AudioClip::Tone("trumpet", 440.0f, 0.2f));
  EXPECT_TRUE(library.Has("trumpet"));
  ASSERT_NE(library.Get("trumpet"), nullptr);
  EXPECT_EQ(library.Get("trumpet")->Name(), "trumpet");
}

// A WAV file as bytes: RIFF header, fmt chunk, data chunk.
struct Wav {
  std::uint16_t format = 1, channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t bits = 16;
  std::uint16_t blockAlign = 0;  // 0: the right one
  std::vector<std::uint8_t> data;
  // The default works as a marker for "use the real size", so this one value can't itself be
  // written as a false size.
  std::uint32_t dataSizeField = 0xFFFFFFFFu;  // the real size unless set

  // Writes the 44-byte header and then the data. Sizes are derived from the fields unless a test
  // overrides them, so a default Wav with data added is a valid file.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> b;
    auto put = [&b](const void* p, std::size_t n) {
      const auto* c = static_cast<const std::uint8_t*>(p);
      b.insert(b.end(), c, c + n);
    };
    auto u16 = [&put](std::uint16_t v) {
      // Splitting by shifts writes the low byte first on any host, as WAV requires.
      std::uint8_t x[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
      put(x, 2);
    };
    auto u32 = [&put](std::uint32_t v) {
      std::uint8_t x[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
      put(x, 4);
    };
    put("RIFF", 4);
    // 36 is what follows the first 8 bytes of the header: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk's header. The real data size is used even when dataSizeField gives a
    // false one.
    u32(static_cast<std::uint32_t>(36 + data.size()));
    put("WAVE", 4);
    put("fmt ", 4);
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    // Bytes per frame: 2 channels of 16 bits give 4.
    const std::uint16_t align = blockAlign ? blockAlign : static_cast<std::uint16_t>(channels * bits / 8);
    // For the 4000000000 Hz case the product wraps around, which is defined for unsigned numbers.
    // That file is meant to be refused for its rate.
    u32(rate * align);
    u16(align);
    u16(bits);
    put("data", 4);
    u32(dataSizeField == 0xFFFFFFFFu ? static_cast<std::uint32_t>(data.size()) : dataSizeField);
    put(data.data(), data.size());
    return b;
  }
};

TEST(WavLoader, ReadsPcmSamplesOfEveryDepth) {
  Wav w16;
  // Low byte first, these are 0x4000 and 0xC000: 16384 / 32768 is 0.5, and the second is -16384 as
  // a signed value.
  w16.data = {0x00, 0x40, 0x00, 0xC0};  // +0.5, -0.5
  Wav w8;
  w8.bits = 8;
  // 8-bit WAV samples are unsigned with 128 as silence, so (192 - 128) / 128 is 0.5 and (64 - 128)
  // / 128 is -0.5.
  w8.data = {192, 64};
  Wav w24;
  w24.bits = 24;
  // The same two levels in three bytes: 0x400000 and 0xC00000 against a full scale of 0x800000.
  w24.data = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};
  Wav wf;
  // Format 3 marks float samples, where the default 1 is integer PCM.
  wf.format = 3;
  wf.bits = 32;
  float f[2] = {0.5f, -0.5f};
  wf.data.resize(8);
  // Copies the floats in the host's byte order, which matches the file format on a little-endian
  // machine.
  std::memcpy(wf.data.data(), f, 8);
  for (const Wav& w : {w16, w8, w24, wf}) {
    WavResult r = ParseWav("t", w.Bytes());
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.clip->SampleFrames(), 2u) << w.bits;
    EXPECT_NEAR(r.clip->Samples()[0], 0.5f, 1e-6f) << w.bits;
    EXPECT_NEAR(r.clip->Samples()[1], -0.5f, 1e-6f) << w.bits;
    EXPECT_EQ(r.clip->Frequency(), 8000);
  }
  Wav stereo;
  stereo.channels = 2;
  // Eight bytes at 4 bytes per frame make two frames. A loader that counted samples instead would
  // report four.
  stereo.data = {0, 0, 0, 0, 0, 0, 0, 0};
  WavResult r = ParseWav("s", stereo.Bytes());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.clip->Channels(), 2);
  EXPECT_EQ(r.clip->SampleFrames(), 2u);
}

// The bytes end exactly where an unreadable page begins: a read past the end faults in any
// build, not only under AddressSanitizer.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<std::uint8_t>& bytes) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    pages_ = (bytes.size() + page_ - 1) / page_ + 1;
    base_ = static_cast<std::uint8_t*>(
        mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    std::uint8_t* guard = base_ + (pages_ - 1) * page_;
    EXPECT_EQ(mprotect(guard, page_, PROT_NONE), 0);
    data_ = guard - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() { munmap(base_, pages_ * page_); }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }

 private:
  std::size_t page_ = 0, pages_ = 0, size_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

TEST(WavLoader, ReadsNoByteBeyondTheLastSampleOfEveryDepth) {
  for (int bits : {8, 16, 24, 32}) {
    for (int channels : {1, 2}) {
      Wav w;
      w.bits = bits;
      w.channels = channels;
      w.data.assign(static_cast<std::size_t>(3 * channels * bits / 8), 0x7f);
      const GuardedBytes bytes(w.Bytes());
      WavResult r = ParseWav("edge", bytes.span());
      ASSERT_TRUE(r.ok()) << bits << " bits: " << r.error;
      EXPECT_EQ(r.clip->SampleFrames(), 3u) << bits << " bits";
    }
  }
}

TEST(WavLoader, RefusesBadHeadersAndAbsurdSizesWithTheReason) {
  Wav ok;
  ok.data = {0, 0, 0, 0};
  // Each change is made to a copy of the good file, so a case differs from it in just what the
  // change touches.
  auto with = [&ok](auto change) {
    Wav w = ok;
    change(w);
    return w.Bytes();
  };
  std::vector<std::uint8_t> notRiff = ok.Bytes();
  std::memcpy(notRiff.data(), "RIFX", 4);
  std::vector<std::uint8_t> cut = ok.Bytes();
  // Drops two data bytes while the header still promises four.
  cut.resize(cut.size() - 2);
  std::vector<std::uint8_t> noData = ok.Bytes();
  // The first 36 bytes are the RIFF header (12) and the fmt chunk (24), so the file ends cleanly
  // just before its data chunk.
  noData.resize(36);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // The huge size is 0x7FFFFFF0: added to the 44 header bytes it passes the largest signed 32-bit
  // number, so a bounds check done in that type would overflow. The block size of 7 contradicts
  // the 2 bytes that one 16-bit channel needs.
  const std::vector<Case> cases = {
      {"empty", {}, "not a RIFF/WAVE file"},
      {"other container", notRiff, "not a RIFF/WAVE file"},
      {"data past the end", cut, "chunk 'data' of 4 bytes runs past the end of the file"},
      {"huge data size", with([](Wav& w) { w.dataSizeField = 0x7FFFFFF0u; }),
       "chunk 'data' of 2147483632 bytes runs past the end of the file"},
      {"no data", noData, "no 'data' chunk"},
      {"compressed", with([](Wav& w) { w.format = 2; }), "format 2 is not PCM or float"},
      {"no channels", with([](Wav& w) { w.channels = 0; }), "0 channels (1 or 2 are played)"},
      {"six channels", with([](Wav& w) { w.channels = 6; }), "6 channels (1 or 2 are played)"},
      {"zero rate", with([](Wav& w) { w.rate = 0; }), "sample rate 0 Hz is outside 1000..192000"},
      {"absurd rate", with([](Wav& w) { w.rate = 4000000000u; }), "sample rate 4000000000 Hz is outside 1000..192000"},
      {"odd depth", with([](Wav& w) { w.bits = 12; }), "12-bit samples are not read"},
      {"16-bit float", with([](Wav& w) {
         // 16 bits are accepted for format 1 and refused for format 3, so the depth is judged
         // together with the format.
         w.format = 3;
         w.bits = 16;
       }),
       "16-bit samples are not read"},
      {"lying block size", with([](Wav& w) { w.blockAlign = 7; }),
       "block size 7 does not match 1 channel(s) of 16 bits"},
  };
  for (const Case& c : cases) {
    WavResult r = ParseWav("bad", c.bytes);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error, c.reason) << c.what;
  }
}

TEST(WavLoader, FilesAreCheckedAndRefusalsAreLoggedWithTheFile) {
  test::TempDir dir;
  Wav good;
  good.data = {0x00, 0x40};
  const auto goodBytes = good.Bytes();
  // The unnamed stream closes the file at the end of the statement, before AddWav reads it.
  std::ofstream(dir / "step.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(goodBytes.data()), static_cast<std::streamsize>(goodBytes.size()));
  std::ofstream(dir / "junk.wav", std::ios::binary) << "this is not a sound";

  AudioClipLibrary library;
  LogCapture log;
  EXPECT_TRUE(library.AddWav(dir / "step.wav"));
  // The clip is registered under the file name without its extension.
  ASSERT_NE(library.Get("step"), nullptr);
  EXPECT_EQ(library.Get("step")->SampleFrames(), 1u);
  EXPECT_FALSE(library.AddWav(dir / "junk.wav"));
  EXPECT_FALSE(library.Has("junk"));
  EXPECT_EQ(log.Count("Audio: WAV file '" + (dir / "junk.wav").string() + "' refused: not a RIFF/WAVE file"), 1u);
  // A prefix check: what follows "cannot read: " is left open.
  EXPECT_EQ(LoadWavFile(dir / "absent.wav").error.rfind("cannot read: ", 0), 0u);

  // Too big is refused from its size alone, before anything is read.
  {
    std::ofstream big(dir / "big.wav", std::ios::binary);
    // Seeking to the limit and writing one byte makes a file one byte too long without writing 64
    // MiB of content.
    big.seekp(static_cast<std::streamoff>(kMaxWavBytes));
    big.put('\0');
  }
  EXPECT_EQ(LoadWavFile(dir / "big.wav").error, "file is larger than 67108864 bytes");
}

// Positional sound as the null back end hears it.
class SpatialFixture : public ::testing::Test {
 protected:
  // The listener volume is static, so it is set here and again in the destructor to keep one
  // test's value from reaching the next.
  SpatialFixture() : system(engine.AddSystem<AudioSystem>()), backend(*system.Null()) {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
    AudioListener::SetVolume(1.0f);
  }
  ~SpatialFixture() override { AudioListener::SetVolume(1.0f); }

  // The clip is silent because tests read the back end's gain, not samples. It loops for 30 s so
  // that no voice ends during a test. The object is hidden while the settings are made, so the
  // source wakes up with all of them in place.
  AudioSource& Speaker(const Vec3& at, float blend) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Speaker");
    go.GetTransform().SetPosition(at);
    go.SetActive(false);
    auto& s = go.AddComponent<AudioSource>(AudioClip::Silence("hum", 30.0f, 1000));
    s.loop = true;
    s.spatialBlend = blend;
    s.minDistance = 1.0f;
    s.maxDistance = 50.0f;
    go.SetActive(true);
    return s;
  }

  Engine engine;
  AudioSystem& system;
  NullAudioBackend& backend;
};

TEST(DistanceGain, InverseDistanceClampedToTheRange) {
  // The expected gains follow min / (min + rolloff * (distance - min)), with the distance first
  // held to 2..20. At 8 that is 2 / (2 + 6) = 0.25, and 400 counts as 20, giving 2 / 20 = 0.1.
  const SpatialSettings s{1.0f, 2.0f, 20.0f, 1.0f};
  struct Case {
    float distance, gain;
  };
  for (Case c :
       {Case{0.0f, 1.0f}, Case{2.0f, 1.0f}, Case{4.0f, 0.5f}, Case{8.0f, 0.25f}, Case{20.0f, 0.1f}, Case{400.0f, 0.1f}})
    EXPECT_NEAR(DistanceGain(c.distance, s), c.gain, 1e-6f) << c.distance;
  EXPECT_NEAR(DistanceGain(8.0f, SpatialSettings{1.0f, 2.0f, 20.0f, 0.0f}), 1.0f, 1e-6f) << "no rolloff";
  // Rolloff 2 doubles the distance beyond the minimum: 2 / (2 + 2 * 2) is one third.
  EXPECT_NEAR(DistanceGain(4.0f, SpatialSettings{1.0f, 2.0f, 20.0f, 2.0f}), 1.0f / 3.0f, 1e-6f);
}

TEST_F(SpatialFixture, PositionalSourcesFadeWithDistanceAndFlatOnesDoNot) {
  AudioSource& near = Speaker({0, 0, 2}, 1.0f);
  AudioSource& far = Speaker({0, 0, 10}, 1.0f);
  // Half blend counts half of the distance, so 10 m is heard as 5 m and gives 1 / 5. With blend 0
  // the distance drops out, and the source at 40 m keeps full gain.
  AudioSource& half = Speaker({0, 0, 10}, 0.5f);
  AudioSource& flat = Speaker({0, 0, 40}, 0.0f);
  near.Play();
  far.Play();
  half.Play();
  flat.Play();
  // No listener exists and nothing is followed, so the ear is at the origin and each z value is
  // the distance. With a minimum of 1 m, 2 m gives 0.5.
  engine.RunFrame();
  EXPECT_NEAR(backend.HeardGain(near.Voice()), 0.5f, 1e-5f);
  EXPECT_NEAR(backend.HeardGain(far.Voice()), 0.1f, 1e-5f);
  EXPECT_NEAR(backend.HeardGain(half.Voice()), 0.2f, 1e-5f);  // heard from 5 m
  EXPECT_NEAR(backend.HeardGain(flat.Voice()), 1.0f, 1e-5f);

  // The source moves and the device hears it from its new place.
  far.GetTransform().SetPosition({0, 0, 1});
  // Moving the transform alone doesn't reach the back end; the next frame passes the position on.
  engine.RunFrame();
  EXPECT_NEAR(backend.HeardGain(far.Voice()), 1.0f, 1e-5f);
}

TEST_F(SpatialFixture, TheEarFollowsTheListenerElseTheFollowedObject) {
  AudioSource& s = Speaker({0, 0, 10}, 1.0f);
  s.Play();
  SceneObject& rig = engine.GetScene().CreateSceneObject("CameraRig");
  rig.GetTransform().SetPosition({0, 0, 8});
  system.FollowObject(&rig);
  engine.RunFrame();
  EXPECT_EQ(backend.ListenerPosition(), Vec3(0, 0, 8));
  // The ear is at z = 8 and the source at 10, so the distance is 2 m and the gain 1 / 2.
  EXPECT_NEAR(backend.HeardGain(s.Voice()), 0.5f, 1e-5f);

  SceneObject& camera = engine.GetScene().CreateSceneObject("Camera");
  camera.GetTransform().SetPosition({0, 0, 6});
  camera.GetTransform().SetForward({1, 0, 0});
  // An enabled listener takes precedence over the followed object, which stays registered as the
  // fallback. From z = 6 the source is 4 m away, hence 0.25.
  auto& listener = camera.AddComponent<AudioListener>();
  engine.RunFrame();
  EXPECT_EQ(backend.ListenerPosition(), Vec3(0, 0, 6));
  EXPECT_NEAR(backend.ListenerForward().x, 1.0f, 1e-5f);
  EXPECT_NEAR(backend.HeardGain(s.Voice()), 0.25f, 1e-5f);

  listener.SetEnabled(false);  // back to the followed object
  engine.RunFrame();
  EXPECT_EQ(backend.ListenerPosition(), Vec3(0, 0, 8));
  // The system was handed a plain pointer to this object, so it must let go of it when the object
  // is destroyed. With neither listener nor followed object, the ear returns to the origin.
  engine.GetScene().Destroy(rig);
  engine.RunFrames(2);
  EXPECT_EQ(backend.ListenerPosition(), Vec3(0.0f));
}

TEST_F(SpatialFixture, PauseSilencesEverySourceThroughTheListener) {
  AudioSource& s = Speaker({0, 0, 4}, 1.0f);
  s.Play();
  // Volume 0 silences the output without stopping the voice, so once the volume is back the source
  // is heard at its distance gain again: 1 / 4 at 4 m.
  AudioListener::SetVolume(0.0f);
  engine.RunFrame();
  EXPECT_EQ(backend.HeardGain(s.Voice()), 0.0f);
  EXPECT_TRUE(s.IsPlaying());
  AudioListener::SetVolume(1.0f);
  engine.RunFrame();
  EXPECT_NEAR(backend.HeardGain(s.Voice()), 0.25f, 1e-5f);
}

}  // namespace
}  // namespace vigil
