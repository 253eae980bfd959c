// The first run and every run: the desktop settings stored under their own keys and applied at
// once, every stored choice holding after a restart without opening the settings screen, short
// messages for what cannot happen (a page with no browser, a locked level), and the rewarded
// advertisement shown with its countdown before it pays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game_flow/desktop_settings.h"
#include "game_flow/game_flow_fixture.h"
#include "game_flow/player_preferences.h"
#include "game_flow/rewarded_ad_panel.h"
#include "game_flow/screen_message.h"
#include "game_flow/vigil_level_slec.h"
#include "game_flow/vigil_menu.h"
#include "game_flow/vigil_setting.h"
#include "platform/audio/audio.h"
#include "platform/input/input_system.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

constexpr const char* kScene = "Menu";

class FirstRunTest : public GameFlowTest {
 protected:
  FirstRunTest() : input(engine.AddSystem<InputSystem>(engine)), audio(engine.AddSystem<AudioSystem>()) {
    AudioListener::SetMasterVolume(1.0f);
    RegisterStubScenes();
    engine.RegisterScene(kScene, [this](Scene& scene) { Build(scene); });
  }
  ~FirstRunTest() override { AudioListener::SetMasterVolume(1.0f); }

  Text& MakeText(Scene& scene, const char* name) { return scene.CreateSceneObject(name).AddComponent<Text>(); }

  // A menu as the game lays it out: the settings screen closed, its choices applied by
  // StoredChoices when the scene starts; a message box; a rewarded-ad panel; level buttons.
  void Build(Scene& scene) {
    SceneObject& bg = scene.CreateSceneObject("BgMusic");
    AddConfigured<AudioSource>(bg, [](AudioSource& s) {
      s.clip = AudioClip::Tone("theme", 220.0f, 4.0f);
      s.loop = true;
    });
    SceneObject& ui = scene.CreateSceneObject("UIMusic");
    AddConfigured<AudioSource>(ui, [](AudioSource& s) { s.playOnAwake = false; });
    SceneObject& panel = MakeObject(scene, "SettingsPanel", false);
    auto child = [&](const char* name) -> SceneObject& { return MakeObject(scene, name, true, &panel); };
    SceneObject &musicOff = child("MusicOff_Btn"), &musicOn = child("MusicOn_Btn"), &soundOn = child("Soundon_Btn"),
                &soundOff = child("Soundoff_Btn"), &low = child("Quality_Low"), &high = child("Quality_High");
    Text& sens = MakeText(scene, "SensitivityValue");
    Text& vol = MakeText(scene, "VolumeValue");
    Text& inv = MakeText(scene, "InvertY_BtnLabel");
    Text& full = MakeText(scene, "Fullscreen_BtnLabel");
    setting = &AddConfigured<VigilSetting>(panel, [&](VigilSetting& s) {
      s.BgMusic = Handle<SceneObject>(&bg);
      s.UIMusic = Handle<SceneObject>(&ui);
      s.MusicOff_Btn = Handle<SceneObject>(&musicOff);
      s.MusicOn_Btn = Handle<SceneObject>(&musicOn);
      s.Soundon_Btn = Handle<SceneObject>(&soundOn);
      s.Soundoff_Btn = Handle<SceneObject>(&soundOff);
      s.Quality_Low = Handle<SceneObject>(&low);
      s.Quality_High = Handle<SceneObject>(&high);
    });
    desktop = &AddConfigured<DesktopSettings>(panel, [&](DesktopSettings& d) {
      d.sensitivityText = Handle<Text>(&sens);
      d.volumeText = Handle<Text>(&vol);
      d.invertYText = Handle<Text>(&inv);
      d.fullscreenText = Handle<Text>(&full);
    });
    SceneObject& controller = scene.CreateSceneObject("MenuController");
    Text& price = MakeText(scene, "Pricetxt");
    menu = &AddConfigured<VigilMenu>(controller, [&](VigilMenu& m) { m.Pricetxt = Handle<Text>(&price); });
    AddConfigured<StoredChoices>(controller, [&](StoredChoices& c) {
      c.screen = Handle<VigilSetting>(setting);
      c.desktop = Handle<DesktopSettings>(desktop);
    });

    SceneObject& box = scene.CreateSceneObject("MessageBox");
    SceneObject& messagePanel = MakeObject(scene, "MessagePanel", false, &box);
    Text& messageText = MakeText(scene, "MessageText");
    message = &AddConfigured<ScreenMessage>(box, [&](ScreenMessage& m) {
      m.panel = Handle<SceneObject>(&messagePanel);
      m.text = Handle<Text>(&messageText);
      m.seconds = 3.0f;
    });

    SceneObject& rewardedHost = scene.CreateSceneObject("RewardedAd");
    SceneObject& rewardedPanel = MakeObject(scene, "RewardedPanel", false, &rewardedHost);
    Text& countdown = MakeText(scene, "RewardedCountdown");
    Text& artwork = MakeText(scene, "RewardedArtwork");
    rewarded = &AddConfigured<RewardedAdPanel>(rewardedHost, [&](RewardedAdPanel& r) {
      r.panel = Handle<SceneObject>(&rewardedPanel);
      r.countdownText = Handle<Text>(&countdown);
      r.artworkText = Handle<Text>(&artwork);
    });

    SceneObject& loading = MakeObject(scene, "Loading", false);
    SceneObject& selection = scene.CreateSceneObject("LevelSelection");
    levels = &AddConfigured<VigilLevel_Slec>(selection, [&](VigilLevel_Slec& l) {
      for (int i = 0; i < kLevelCount; ++i) {
        SceneObject& b = scene.CreateSceneObject("LevelButton" + std::to_string(i), &selection);
        scene.CreateSceneObject("LevelLabel" + std::to_string(i), &b);
        scene.CreateSceneObject("Lock" + std::to_string(i), &b);
        l.LvBtn.push_back(Handle<Button>(&b.AddComponent<Button>()));
        l.Outline.push_back(Handle<SceneObject>(&MakeObject(scene, "Outline" + std::to_string(i), false)));
      }
      l.Loading = Handle<SceneObject>(&loading);
    });
  }

  void Open() {
    if (!AdsManager::Instance.In(engine)) StartAdsManager();  // the menu reports to it
    StartScene(kScene);
    engine.RunFrame();
  }
  bool Shown(const std::string& name) {
    SceneObject* o = engine.GetScene().FindIncludingInactive(name);
    EXPECT_NE(o, nullptr) << name;
    return o && o->ActiveSelf();
  }
  std::string TextOf(const std::string& name) {
    SceneObject* o = engine.GetScene().FindIncludingInactive(name);
    return o && o->GetComponent<Text>() ? o->GetComponent<Text>()->text : "<none>";
  }
  float MouseX() { return input.GetAxisSettings(AxisId::MouseX).scale; }
  float MouseY() { return input.GetAxisSettings(AxisId::MouseY).scale; }

  InputSystem& input;
  AudioSystem& audio;
  VigilSetting* setting = nullptr;
  DesktopSettings* desktop = nullptr;
  VigilMenu* menu = nullptr;
  ScreenMessage* message = nullptr;
  RewardedAdPanel* rewarded = nullptr;
  VigilLevel_Slec* levels = nullptr;
};

TEST_F(FirstRunTest, AFreshInstallHasTheDefaultsAndStoresNothing) {
  ApplyStoredChoices(engine);
  Open();
  EXPECT_FLOAT_EQ(MouseX(), 0.1f);
  EXPECT_FLOAT_EQ(MouseY(), 0.1f);
  EXPECT_FLOAT_EQ(AudioListener::MasterVolume(), 1.0f);
  EXPECT_FALSE(services.Fullscreen());
  EXPECT_EQ(TextOf("SensitivityValue"), "100 %");
  EXPECT_EQ(TextOf("VolumeValue"), "100 %");
  EXPECT_EQ(TextOf("InvertY_BtnLabel"), "Off");
  EXPECT_EQ(TextOf("Fullscreen_BtnLabel"), "Window");
  // The engine's own level (high) is the one marked, and only it.
  EXPECT_FALSE(Shown("Quality_Low"));
  EXPECT_TRUE(Shown("Quality_High"));
  for (auto key : {kKeyMouseSensitivity, kKeyInvertY, kKeyMasterVolume, kKeyFullscreen, kKeyQuality})
    EXPECT_FALSE(settings.HasKey(key)) << key;
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// Each press stores its own key, is applied at once and shows in its text; the steppers stop
// at their ends.
TEST_F(FirstRunTest, EachDesktopSettingIsStoredAndAppliedAtOnce) {
  Open();
  int switches = 0;
  services.FullscreenChanged().AddListener([&](bool) { ++switches; });
  desktop->SensitivityUp();
  EXPECT_EQ(settings.GetInt(kKeyMouseSensitivity), 125);
  EXPECT_FLOAT_EQ(MouseX(), 0.125f);
  EXPECT_FLOAT_EQ(MouseY(), 0.125f);
  EXPECT_EQ(TextOf("SensitivityValue"), "125 %");
  desktop->InvertY_Btn();
  EXPECT_EQ(settings.GetInt(kKeyInvertY), 1);
  EXPECT_FLOAT_EQ(MouseX(), 0.125f);
  EXPECT_FLOAT_EQ(MouseY(), -0.125f);
  EXPECT_EQ(TextOf("InvertY_BtnLabel"), "On");
  for (int i = 0; i < 3; ++i) desktop->VolumeDown();
  EXPECT_EQ(settings.GetInt(kKeyMasterVolume), 70);
  EXPECT_EQ(TextOf("VolumeValue"), "70 %");
  engine.RunFrame();
  EXPECT_NEAR(audio.Null()->ListenerGain(), 0.7f, 1e-6f);
  desktop->Fullscreen_Btn();
  EXPECT_TRUE(services.Fullscreen());
  EXPECT_EQ(settings.GetInt(kKeyFullscreen), 1);
  EXPECT_EQ(TextOf("Fullscreen_BtnLabel"), "Full screen");
  desktop->Fullscreen_Btn();
  EXPECT_FALSE(services.Fullscreen());
  EXPECT_EQ(switches, 2);

  for (int i = 0; i < 30; ++i) desktop->SensitivityDown();
  EXPECT_EQ(settings.GetInt(kKeyMouseSensitivity), kMouseSensitivityMin);
  for (int i = 0; i < 30; ++i) desktop->SensitivityUp();
  EXPECT_EQ(settings.GetInt(kKeyMouseSensitivity), kMouseSensitivityMax);
  for (int i = 0; i < 30; ++i) desktop->VolumeDown();
  EXPECT_EQ(settings.GetInt(kKeyMasterVolume), 0);
  for (int i = 0; i < 30; ++i) desktop->VolumeUp();
  EXPECT_EQ(settings.GetInt(kKeyMasterVolume), 100);
  // The settings screen's own three switches are left alone.
  EXPECT_FALSE(settings.HasKey(kKeyMusic));
  EXPECT_FALSE(settings.HasKey(kKeySound));
  EXPECT_FALSE(settings.HasKey(kKeyQuality));
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// A pause silences the game and leaving it brings back the player's volume, not full volume.
TEST_F(FirstRunTest, MasterVolumeOutlastsAPause) {
  Open();
  for (int i = 0; i < 5; ++i) desktop->VolumeDown();
  AudioListener::SetVolume(0.0f);
  engine.RunFrame();
  EXPECT_EQ(audio.Null()->ListenerGain(), 0.0f);
  AudioListener::SetVolume(1.0f);
  engine.RunFrame();
  EXPECT_NEAR(audio.Null()->ListenerGain(), 0.5f, 1e-6f);
}

// A restart is a new engine on the same store: every choice holds from the start, the
// settings screen closed.
TEST_F(FirstRunTest, EveryStoredChoiceHoldsAfterARestart) {
  Open();
  setting->MusicOff_Btn_();
  setting->Soundoff_Btn_();
  setting->Quality_Lowuality();
  desktop->SensitivityDown();
  desktop->InvertY_Btn();
  desktop->VolumeDown();
  desktop->Fullscreen_Btn();
  AudioListener::SetMasterVolume(1.0f);

  Engine restarted;
  restarted.AddSystem<StoredSettings>(StoredSettings::Open(dataDir.path()));
  auto& services2 = restarted.AddSystem<AppServices>();
  auto& input2 = restarted.AddSystem<InputSystem>(restarted);
  ASSERT_EQ(services2.QualityLevel(), AppServices::kDefaultQuality);
  ApplyStoredChoices(restarted);
  EXPECT_EQ(services2.QualityLevel(), 0);
  EXPECT_TRUE(services2.Fullscreen());
  EXPECT_FLOAT_EQ(input2.GetAxisSettings(AxisId::MouseX).scale, 0.075f);
  EXPECT_FLOAT_EQ(input2.GetAxisSettings(AxisId::MouseY).scale, -0.075f);
  EXPECT_FLOAT_EQ(AudioListener::MasterVolume(), 0.9f);

  // In this test's menu: the music is off and Low is marked before the screen is opened.
  services.SetQualityLevel(2);
  Open();
  EXPECT_FALSE(Shown("SettingsPanel"));
  EXPECT_FALSE(Shown("BgMusic"));
  EXPECT_TRUE(engine.GetScene().FindIncludingInactive("UIMusic")->GetComponent<AudioSource>()->Mute());
  EXPECT_TRUE(Shown("Quality_Low"));
  EXPECT_FALSE(Shown("Quality_High"));
  EXPECT_EQ(services.QualityLevel(), 0);
  EXPECT_EQ(TextOf("SensitivityValue"), "75 %");
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(FirstRunTest, StoredNumbersOutsideTheirRangeAreClamped) {
  struct Case {
    int sensitivity, volume;
    float scale, master;
  } cases[] = {{0, -5, 0.025f, 0.0f}, {9999, 250, 0.3f, 1.0f}, {150, 40, 0.15f, 0.4f}};
  for (const Case& c : cases) {
    settings.SetInt(kKeyMouseSensitivity, c.sensitivity);
    settings.SetInt(kKeyMasterVolume, c.volume);
    ApplyStoredChoices(engine);
    EXPECT_FLOAT_EQ(MouseX(), c.scale) << c.sensitivity;
    EXPECT_FLOAT_EQ(AudioListener::MasterVolume(), c.master) << c.volume;
  }
}

// A link button whose page cannot be shown says where the page is.
TEST_F(FirstRunTest, APageWithNoBrowserShowsItsAddress) {
  Open();
  services.SetUrlOpener("/nonexistent/vigil-opener");
  ASSERT_FALSE(message->Showing());
  menu->LinkButton(menu->rateLink);
  engine.RunFrame();
  ASSERT_TRUE(message->Showing());
  EXPECT_EQ(TextOf("MessageText"), "No web browser could be opened. The page is at:\n" + menu->rateLink);
  // It goes by itself after a few seconds of real time, or with its OK button.
  engine.RunFor(3.5);
  EXPECT_FALSE(message->Showing());
  menu->LinkButton(menu->moreGamesLink);
  engine.RunFrame();
  EXPECT_NE(TextOf("MessageText").find(menu->moreGamesLink), std::string::npos);
  message->Close();
  EXPECT_FALSE(Shown("MessagePanel"));
}

// xdg-open with no browser behind it starts and then fails: that is reported too, once the
// opener has ended. An opener that succeeds shows nothing.
TEST_F(FirstRunTest, AnOpenerThatFailsLaterIsReportedToo) {
  Open();
  for (const bool fails : {true, false}) {
    const auto opener = dataDir.path() / (fails ? "failing-opener" : "good-opener");
    const auto done = dataDir.path() / (fails ? "failed.done" : "good.done");
    std::ofstream(opener) << "#!/bin/sh\necho > '" << done.string() << "'\nexit " << (fails ? 3 : 0) << "\n";
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    services.SetUrlOpener(opener.string());
    ASSERT_TRUE(services.OpenUrl(menu->privacyLink));
    // Bounded wait for the opener process, not a timing assertion.
    for (int i = 0; i < 2000 && !std::filesystem::exists(done); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(done));
    for (int i = 0; i < 500 && !message->Showing(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      engine.RunFrame();
      if (!fails && i > 30) break;
    }
    EXPECT_EQ(message->Showing(), fails);
    if (fails) {
      EXPECT_NE(TextOf("MessageText").find(menu->privacyLink), std::string::npos);
    }
    message->Close();
  }
}

TEST_F(FirstRunTest, ALockedLevelSaysWhichLevelToWinFirst) {
  settings.SetInt(kKeyUnlockVigilLv, 2);
  Open();
  struct Case {
    int level;
    const char* says;  // "" for a level that starts
  } cases[] = {{2, "Level 3 is locked.\nWin level 2 to unlock it."},
               {4, "Level 5 is locked.\nWin level 4 to unlock it."},
               {1, ""}};
  for (const Case& c : cases) {
    message->Close();
    levels->LevelButton(c.level);
    EXPECT_EQ(settings.GetInt(kKeyVigilLevel), c.level);
    EXPECT_EQ(message->Showing(), *c.says != '\0') << c.level;
    if (*c.says) {
      EXPECT_EQ(TextOf("MessageText"), c.says);
    }
    EXPECT_EQ(Shown("Loading"), *c.says == '\0') << c.level;
  }
}

// The house rewarded clip is on screen with a countdown for its whole length and pays only
// at the end; closing it early pays nothing.
TEST_F(FirstRunTest, TheRewardedAdShowsACountdownBeforeItPays) {
  StartAdsManager([](AdsManager& a) { a.rewardedClipSeconds = 5.0; });
  Open();
  menu->WatchVideo();
  engine.RunFrame();
  ASSERT_TRUE(Shown("RewardedPanel"));
  EXPECT_EQ(TextOf("RewardedCountdown"), "Your reward in 5 s");
  EXPECT_EQ(TextOf("RewardedArtwork"), "Vigil trailer");
  engine.RunFor(2.5);
  EXPECT_EQ(TextOf("RewardedCountdown"), "Your reward in 3 s");
  EXPECT_EQ(settings.GetInt(kKeyPrice), 0);
  EXPECT_FALSE(message->Showing());
  engine.RunFor(2.6);
  EXPECT_FALSE(Shown("RewardedPanel"));
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  EXPECT_EQ(TextOf("Pricetxt"), "1000");
  EXPECT_TRUE(message->Showing());
  EXPECT_EQ(TextOf("MessageText"), "Thanks for watching: +1000 coins");

  message->Close();
  menu->WatchVideo();
  engine.RunFor(1.0);
  ASSERT_TRUE(Shown("RewardedPanel"));
  rewarded->CloseRewarded();
  engine.RunFor(6.0);
  EXPECT_FALSE(Shown("RewardedPanel"));
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  EXPECT_FALSE(message->Showing());
}

TEST(RewardedAdPanelText, CountsWholeSecondsUp) {
  EXPECT_EQ(RewardedAdPanel::CountdownText(5.0), "Your reward in 5 s");
  EXPECT_EQ(RewardedAdPanel::CountdownText(4.01), "Your reward in 5 s");
  EXPECT_EQ(RewardedAdPanel::CountdownText(0.2), "Your reward in 1 s");
  EXPECT_EQ(RewardedAdPanel::CountdownText(-1.0), "Your reward in 0 s");
}

}  // namespace
}  // namespace vigil::test
