// The settings screen: stored choices applied on entry, switches stored and applied at once,
// and the button pairs showing the button that switches to the other choice.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "game_flow/game_flow_fixture.h"
#include "game_flow/vigil_setting.h"
#include "platform/audio/audio.h"
#include "platform/ui/button.h"

namespace vigil::test {
namespace {

constexpr const char* kSettingsScene = "Settings";
constexpr int kQualityBefore = 1;  // an engine level the screen's own choices never set: neither
                                   // marker is the level in use

class SettingsTest : public GameFlowTest {
 protected:
  SettingsTest() : audio(engine.AddSystem<AudioSystem>()) {
    services.SetQualityLevel(kQualityBefore);
    engine.RegisterScene(kSettingsScene, [this](Scene& scene) {
      SceneObject& bg = scene.CreateSceneObject("BgMusic");
      AddConfigured<AudioSource>(bg, [](AudioSource& s) {
        s.clip = AudioClip::Tone("theme", 220.0f, 4.0f);
        s.loop = true;
      });
      SceneObject& ui = scene.CreateSceneObject("UIMusic");
      if (uiMusicHasSource)
        AddConfigured<AudioSource>(ui, [](AudioSource& s) {
          s.clip = AudioClip::Tone("click", 880.0f, 0.1f);
          s.playOnAwake = false;
        });
      auto button = [&](const char* name) -> SceneObject& { return MakeObject(scene, name, true); };
      SceneObject& musicOff = button("MusicOff_Btn");
      SceneObject& musicOn = button("MusicOn_Btn");
      SceneObject& soundOn = button("Soundon_Btn");
      SceneObject& soundOff = button("Soundoff_Btn");
      SceneObject& low = MakeObject(scene, "Quality_Low", true);    // both shown, as the menu
      SceneObject& high = MakeObject(scene, "Quality_High", true);  // scene places them
      SceneObject& host = scene.CreateSceneObject("SettingsPanel");
      screen = &AddConfigured<VigilSetting>(host, [&](VigilSetting& s) {
        s.BgMusic = Handle<SceneObject>(&bg);
        s.UIMusic = Handle<SceneObject>(&ui);
        s.MusicOff_Btn = Handle<SceneObject>(&musicOff);
        s.MusicOn_Btn = Handle<SceneObject>(&musicOn);
        s.Soundon_Btn = Handle<SceneObject>(&soundOn);
        s.Soundoff_Btn = Handle<SceneObject>(&soundOff);
        s.Quality_Low = Handle<SceneObject>(&low);
        s.Quality_High = Handle<SceneObject>(&high);
      });
      // Each button calls the operation named after it.
      VigilSetting* s = screen;
      musicOff.AddComponent<Button>().onClick.AddListener([s] { s->MusicOff_Btn_(); });
      musicOn.AddComponent<Button>().onClick.AddListener([s] { s->MusicOn_Btn_(); });
      soundOn.AddComponent<Button>().onClick.AddListener([s] { s->Soundon_Btn_(); });
      soundOff.AddComponent<Button>().onClick.AddListener([s] { s->Soundoff_Btn_(); });
    });
  }

  // The frame after the start lets the entry code run before anything is checked. Calling it again
  // amounts to leaving the screen and coming back with the same stored values.
  void Open() {
    StartScene(kSettingsScene);
    engine.RunFrame();
  }
  SceneObject& Obj(const std::string& name) {
    SceneObject* o = engine.GetScene().FindIncludingInactive(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  bool Shown(const std::string& name) { return Obj(name).ActiveSelf(); }
  AudioSource& UiSource() { return *Obj("UIMusic").GetComponent<AudioSource>(); }
  // The one button of a pair on show ("" when not exactly one is).
  std::string ShownOf(const std::string& a, const std::string& b) {
    // Both shown and both hidden give equal flags, and both count as a broken pair.
    if (Shown(a) == Shown(b)) return "";
    return Shown(a) ? a : b;
  }
  void ClickShown(const std::string& a, const std::string& b) {
    const std::string name = ShownOf(a, b);
    ASSERT_FALSE(name.empty()) << a << "/" << b;
    ASSERT_TRUE(Obj(name).GetComponent<Button>()->Click()) << name;
  }

  AudioSystem& audio;
  VigilSetting* screen = nullptr;
  bool uiMusicHasSource = true;
};

struct EntryCase {
  std::string name;
  // These three are stored before entry; the fields after them are what the screen must then show.
  // The -1 is a marker for the test alone and is not written, which keeps an absent key apart from
  // a stored 0.
  int music, sound, quality;  // -1: key never written
  bool bgMusic, muted;
  int qualityLevel;
  bool lowShown, highShown;
  std::string musicButton, soundButton;
};
// GoogleTest finds this by argument type and prints the case's name on failure instead of the raw
// bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class SettingsEntryTest : public SettingsTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SettingsEntryTest, AppliesTheStoredChoices) {
  const EntryCase& c = GetParam();
  if (c.music >= 0) settings.SetInt(kKeyMusic, c.music);
  if (c.sound >= 0) settings.SetInt(kKeySound, c.sound);
  if (c.quality >= 0) settings.SetInt(kKeyQuality, c.quality);
  Open();
  EXPECT_EQ(Shown("BgMusic"), c.bgMusic);
  EXPECT_EQ(UiSource().Mute(), c.muted);
  EXPECT_EQ(services.QualityLevel(), c.qualityLevel);
  EXPECT_EQ(Shown("Quality_Low"), c.lowShown);
  EXPECT_EQ(Shown("Quality_High"), c.highShown);
  EXPECT_EQ(ShownOf("MusicOn_Btn", "MusicOff_Btn"), c.musicButton);
  EXPECT_EQ(ShownOf("Soundon_Btn", "Soundoff_Btn"), c.soundButton);
  // Entering writes nothing.
  EXPECT_EQ(settings.HasKey(kKeyMusic), c.music >= 0);
  EXPECT_EQ(settings.HasKey(kKeyQuality), c.quality >= 0);
  EXPECT_TRUE(log.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stored, SettingsEntryTest,
    ::testing::Values(
        EntryCase{"FreshInstall", -1, -1, -1, true, false, kQualityBefore, false, false, "MusicOff_Btn",
                  "Soundoff_Btn"},
        EntryCase{"MusicOff", 1, -1, -1, false, false, kQualityBefore, false, false, "MusicOn_Btn", "Soundoff_Btn"},
        EntryCase{"MusicTwoCountsAsOn", 2, -1, -1, true, false, kQualityBefore, false, false, "MusicOff_Btn",
                  "Soundoff_Btn"},
        EntryCase{"SoundMuted", 0, 1, -1, true, true, kQualityBefore, false, false, "MusicOff_Btn", "Soundon_Btn"},
        EntryCase{"SoundTwoCountsAsOn", 0, 2, -1, true, false, kQualityBefore, false, false, "MusicOff_Btn",
                  "Soundoff_Btn"},
        EntryCase{"QualityLow", -1, -1, 1, true, false, 0, true, false, "MusicOff_Btn", "Soundoff_Btn"},
        EntryCase{"QualityHigh", -1, -1, 3, true, false, 2, false, true, "MusicOff_Btn", "Soundoff_Btn"},
        EntryCase{"QualityTwoChangesNothing", -1, -1, 2, true, false, kQualityBefore, false, false, "MusicOff_Btn",
                  "Soundoff_Btn"},
        EntryCase{"QualityZeroChangesNothing", 1, 1, 0, false, true, kQualityBefore, false, false, "MusicOn_Btn",
                  "Soundon_Btn"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// With no quality chosen yet, the markers show the level the engine is using: a fresh install
// never shows both.
TEST_F(SettingsTest, WithoutAChoiceTheMarkersShowTheLevelInUse) {
  struct Case {
    int engineLevel;
    bool low, high;
  } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
  for (const Case& c : cases) {
    services.SetQualityLevel(c.engineLevel);
    Open();
    EXPECT_EQ(Shown("Quality_Low"), c.low) << c.engineLevel;
    EXPECT_EQ(Shown("Quality_High"), c.high) << c.engineLevel;
    EXPECT_EQ(services.QualityLevel(), c.engineLevel);
    EXPECT_FALSE(settings.HasKey(kKeyQuality));
  }
  EXPECT_TRUE(log.errors().empty());
}

// One switch and its pair, for the rule shared by music and sound.
struct PairCase {
  std::string name;
  std::string_view key;
  std::string onButton, offButton;
  // Takes the base fixture, because ButtonPairTest is declared further down and itself needs this
  // struct as its parameter type.
  std::function<bool(SettingsTest&)> isOn;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ButtonPairTest : public SettingsTest, public ::testing::WithParamInterface<PairCase> {
 public:
  // Public, because the lambdas in the parameter table call these two from outside the class,
  // where the inherited helpers are out of reach.
  bool MusicOn() { return Shown("BgMusic"); }
  bool SoundOn() { return !UiSource().Mute(); }
};

TEST_P(ButtonPairTest, EntryAndPressShowTheSameButtonForTheSameChoice) {
  const PairCase& c = GetParam();
  Open();
  ASSERT_TRUE(c.isOn(*this));
  EXPECT_EQ(ShownOf(c.onButton, c.offButton), c.offButton);  // on: the button that switches off
  // Four presses go off, on, off, on, so each direction is taken twice. The first press clicks the
  // off button: the switch turns off, kSwitchOffValue is stored and the on button appears, which
  // is the one the next press clicks.
  for (int press = 0; press < 4; ++press) {
    const bool wasOn = c.isOn(*this);
    ClickShown(c.onButton, c.offButton);
    const bool nowOn = c.isOn(*this);
    EXPECT_NE(nowOn, wasOn) << "press " << press;
    EXPECT_EQ(settings.GetInt(c.key), nowOn ? kSwitchOnValue : kSwitchOffValue);
    const std::string afterPress = ShownOf(c.onButton, c.offButton);
    EXPECT_EQ(afterPress, nowOn ? c.offButton : c.onButton);
    // Entering the screen again with this choice shows the same button.
    Open();
    EXPECT_EQ(c.isOn(*this), nowOn);
    EXPECT_EQ(ShownOf(c.onButton, c.offButton), afterPress) << "press " << press;
  }
  EXPECT_TRUE(log.errors().empty());
}

// The casts down are valid because these cases are run with ButtonPairTest as the fixture.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ButtonPairTest,
    ::testing::Values(PairCase{"Music", kKeyMusic, "MusicOn_Btn", "MusicOff_Btn",
                               [](SettingsTest& t) { return static_cast<ButtonPairTest&>(t).MusicOn(); }},
                      PairCase{"Sound", kKeySound, "Soundon_Btn", "Soundoff_Btn",
                               [](SettingsTest& t) { return static_cast<ButtonPairTest&>(t).SoundOn(); }}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST_F(SettingsTest, MusicSwitchStopsAndRestartsTheBackgroundMusic) {
  Open();
  AudioSource& music = *Obj("BgMusic").GetComponent<AudioSource>();
  ASSERT_TRUE(music.IsPlaying());
  screen->MusicOff_Btn_();
  EXPECT_FALSE(music.IsPlaying());
  // Switching off has to give up the voice in the audio backend, not just mark the source as
  // stopped. The voice is asked for again after switching on, since a restart may use another one.
  EXPECT_EQ(audio.Null()->Find(music.Voice()), nullptr);
  screen->MusicOn_Btn_();
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_NE(audio.Null()->Find(music.Voice()), nullptr);
}

TEST_F(SettingsTest, SoundSwitchSilencesInterfaceSounds) {
  Open();
  AudioSource& ui = UiSource();
  screen->Soundoff_Btn_();
  ui.Play();
  // A muted source still gets a voice; muting shows as a gain of 0.
  ASSERT_NE(audio.Null()->Find(ui.Voice()), nullptr);
  EXPECT_EQ(audio.Null()->Find(ui.Voice())->gain, 0.0f);
  // Switching on raises the gain of the sound already playing, with no second Play().
  screen->Soundon_Btn_();
  EXPECT_EQ(audio.Null()->Find(ui.Voice())->gain, 1.0f);
}

TEST_F(SettingsTest, QualityChoicesAndPressingHighTwice) {
  Open();
  int changes = 0;
  // Added after Open(), so it counts presses only. The level goes from 1 to 0, then to 2, and the
  // second high press asks for 2 again.
  services.QualityChanged().AddListener([&](int) { ++changes; });
  screen->Quality_Lowuality();
  EXPECT_EQ(settings.GetInt(kKeyQuality), kQualityLowValue);
  EXPECT_EQ(services.QualityLevel(), 0);
  EXPECT_TRUE(Shown("Quality_Low"));
  EXPECT_FALSE(Shown("Quality_High"));
  for (int i = 0; i < 2; ++i) {
    screen->Quality_Highuality();
    EXPECT_EQ(settings.GetInt(kKeyQuality), kQualityHighValue);
    EXPECT_EQ(services.QualityLevel(), 2);
    EXPECT_FALSE(Shown("Quality_Low"));
    EXPECT_TRUE(Shown("Quality_High"));
  }
  EXPECT_EQ(changes, 2);  // low, then high once; the second high press switches nothing
}

TEST_F(SettingsTest, ChoicesReachTheStoreFileAtOnce) {
  Open();
  screen->MusicOff_Btn_();
  screen->Soundoff_Btn_();
  screen->Quality_Highuality();
  // A second store is opened on the same directory while the first is still alive and before a
  // frame has run since the presses, so the values must already be in the file.
  StoredSettings reread = StoredSettings::Open(dataDir.path());
  EXPECT_EQ(reread.GetInt(kKeyMusic), kSwitchOffValue);
  EXPECT_EQ(reread.GetInt(kKeySound), kSwitchOffValue);
  EXPECT_EQ(reread.GetInt(kKeyQuality), kQualityHighValue);
}

TEST_F(SettingsTest, InterfaceObjectWithoutAudioSourceIsReported) {
  uiMusicHasSource = false;
  // Stored as off, because a hidden BgMusic is the visible sign that the music choice was applied.
  settings.SetInt(kKeyMusic, 1);
  Open();
  EXPECT_FALSE(Shown("BgMusic"));  // what comes before the missing piece is applied
  EXPECT_EQ(log.errors().size(), 1u);
  // The press still stores the choice although there is no source to mute, and adds a second error
  // to the one from entry.
  screen->Soundoff_Btn_();
  EXPECT_EQ(settings.GetInt(kKeySound), kSwitchOffValue);
  EXPECT_EQ(log.errors().size(), 2u);
}

}  // namespace
}  // namespace vigil::test
