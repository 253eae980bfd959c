// The splash and policy panel, the main menu with its coin text and rewarded video, and the
// three advertising hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_flow/banner_ad.h"
#include "game_flow/game_flow_fixture.h"
#include "game_flow/loading_ads.h"
#include "game_flow/panel_ads.h"
#include "game_flow/vigil_menu.h"
#include "game_flow/vigil_splash.h"
#include "platform/ui/ui.h"

namespace vigil::test {
namespace {

// The tests count frames by hand from this step: 2 s is 16 frames and 3 s is 24, so runs of 15 and
// 23 frames stop one short of a deadline. Changing the step means reworking those counts.
constexpr double kFrame = 0.125;  // exact in binary: 3 s is 24 frames
constexpr const char* kSplash = "Splash";

// Scenes are registered as callbacks, and a callback fills splash or menu with the component of
// the scene it builds. Tests therefore start a scene before using these pointers, and a later load
// of another scene leaves them pointing at a component that is gone.
class MenuFlowTest : public GameFlowTest {
 protected:
  MenuFlowTest() : GameFlowTest(kFrame) {
    services.SetUrlOpener("true");  // links reach a program that does nothing
    // The instance pointer is static and outlives a fixture, so it is cleared before each test and
    // again in the destructor; otherwise a test could start with a menu from an earlier engine.
    VigilMenu::Instance = nullptr;
    RegisterScreens();
    RegisterStubScenes();
  }
  ~MenuFlowTest() override { VigilMenu::Instance = nullptr; }

  void RegisterScreens() {
    engine.RegisterScene(kSplash, [this](Scene& scene) {
      SceneObject& loading = MakeObject(scene, "MyLoading", false);
      SceneObject& panel = MakeObject(scene, "PolicyPanel", false);
      SceneObject& accept = MakeObject(scene, "Acceptbtn", true, &panel);
      SceneObject& host = scene.CreateSceneObject("Splash");
      splash = &AddConfigured<VigilSplash>(host, [&](VigilSplash& s) {
        s.MyLoading = Handle<SceneObject>(&loading);
        s.PolicyPanel = Handle<SceneObject>(&panel);
      });
      accept.AddComponent<Button>().onClick.AddListener([s = splash] { s->Acceptbtn(); });
    });
    engine.RegisterScene(std::string(kSceneMainMenu), [this](Scene& scene) {
      ++menuBuilds;
      SceneObject& canvas = scene.CreateSceneObject("Canvas");
      canvas.AddComponent<Canvas>();
      SceneObject& price = MakeObject(scene, "Pricetxt", true, &canvas);
      Text& text = price.AddComponent<Text>();
      SceneObject& host = scene.CreateSceneObject("Menu");
      menu = &AddConfigured<VigilMenu>(host, [&](VigilMenu& m) { m.Pricetxt = Handle<Text>(&text); });
      MakeObject(scene, "WatchVideo", true, &canvas).AddComponent<Button>().onClick.AddListener([m = menu] {
        m->WatchVideo();
      });
      MakeObject(scene, "Exit", true, &canvas).AddComponent<Button>().onClick.AddListener([m = menu] { m->Exit(); });
    });
  }

  // Hidden objects must be found as well, or Shown() could not tell a hidden object from a missing
  // one.
  SceneObject* Find(const std::string& name) { return engine.GetScene().FindIncludingInactive(name); }
  // A missing name fails the test by itself, so an EXPECT_FALSE on the result cannot pass just
  // because the object was renamed.
  bool Shown(const std::string& name) {
    SceneObject* o = Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o && o->ActiveSelf();
  }
  void Click(const std::string& name) {
    SceneObject* o = Find(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->GetComponent<Button>()->Click()) << name;
  }
  std::string CoinText() { return Find("Pricetxt")->GetComponent<Text>()->GetText(); }
  long MenuEvents(const AdsManager& ads) { return std::count(ads.Events().begin(), ads.Events().end(), "menu"); }

  VigilSplash* splash = nullptr;
  VigilMenu* menu = nullptr;
  int menuBuilds = 0;
};

TEST_F(MenuFlowTest, SplashShowsLoadingThenPolicyThenLoadsTheMenuAfterAccept) {
  StartAdsManager();
  StartScene(kSplash);
  engine.RunFrame();
  EXPECT_TRUE(Shown("MyLoading"));
  EXPECT_FALSE(Shown("PolicyPanel"));
  EXPECT_TRUE(services.ScreenNeverSleeps());
  // This stops at 2.875 s, the last frame before the switch, which pins the change to the frame at
  // 3 s.
  RunUntilSceneTime(3.0 - kFrame);
  EXPECT_TRUE(Shown("MyLoading"));
  RunUntilSceneTime(3.0);
  EXPECT_FALSE(Shown("MyLoading"));
  EXPECT_TRUE(Shown("PolicyPanel"));
  // The panel waits for the player however long it takes.
  engine.RunFor(30.0);
  EXPECT_EQ(menuBuilds, 0);
  EXPECT_TRUE(Shown("PolicyPanel"));

  Click("Acceptbtn");
  EXPECT_TRUE(Shown("MyLoading"));
  EXPECT_FALSE(Shown("PolicyPanel"));
  // 23 frames are 2.875 s after the press, so the menu must not have been built yet.
  engine.RunFrames(23);
  EXPECT_EQ(menuBuilds, 0);
  engine.RunFrame();  // 3 s after the press
  EXPECT_EQ(menuBuilds, 1);
  EXPECT_EQ(engine.ActiveSceneName(), kSceneMainMenu);
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(MenuFlowTest, AcceptTwiceLoadsTheMenuOnce) {
  StartAdsManager();
  StartScene(kSplash);
  RunUntilSceneTime(3.0);
  splash->Acceptbtn();
  engine.RunFor(1.0);
  splash->Acceptbtn();
  // A delayed load is still waiting under this name, 1 s after the first press and 2 s before that
  // press comes due.
  EXPECT_TRUE(splash->IsInvoking("delayscene"));
  engine.RunFor(2.0);  // the first load replaces the scene, the second call goes with it
  EXPECT_EQ(menuBuilds, 1);
  // The second press would have come due 4 s after the first; this run reaches 6 s, so a surviving
  // call would show up as a second build.
  engine.RunFor(3.0);
  EXPECT_EQ(menuBuilds, 1);
  EXPECT_EQ(std::count(loads.begin(), loads.end(), std::string(kSceneMainMenu)), 1);
}

TEST_F(MenuFlowTest, LinksGoToTheOpenerAndOtherSchemesAreRefused) {
  StartScene(kSplash);
  engine.RunFrame();
  splash->Refrence(splash->policyLink);
  EXPECT_TRUE(log.errors().empty());
  splash->Refrence("file:///etc/passwd");
  EXPECT_EQ(log.errors().size(), 1u);
  // Refusal is logged by the opener, never reported to the screen, which carries on.
  EXPECT_EQ(engine.ActiveSceneName(), kSplash);
}

TEST_F(MenuFlowTest, FreshInstallShowsZeroCoinsAndReportsTheMenu) {
  AdsManager& ads = StartAdsManager();
  StartScene(kSceneMainMenu);
  engine.RunFrame();
  EXPECT_EQ(CoinText(), "0");
  EXPECT_EQ(VigilMenu::Instance, menu);
  EXPECT_EQ(MenuEvents(ads), 1);
  engine.RunFor(2.0);
  EXPECT_EQ(MenuEvents(ads), 1);  // once per start, nothing per frame
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(MenuFlowTest, ReturningToTheMenuShowsCoinsWonSince) {
  AdsManager& ads = StartAdsManager();
  // The balance is stored before the scene starts, because the menu copies it into the text then
  // and not again.
  settings.SetInt(kKeyPrice, 2000);
  StartScene(kSceneMainMenu);
  engine.RunFrame();
  EXPECT_EQ(CoinText(), "2000");
  settings.SetInt(kKeyPrice, 2500);
  engine.RunFrames(3);
  EXPECT_EQ(CoinText(), "2000");  // written once on start

  engine.LoadScene(kSceneGamePlay);
  engine.RunFrame();
  EXPECT_EQ(VigilMenu::Instance, nullptr);  // that menu is gone
  settings.SetInt(kKeyPrice, 3500);         // a won level
  engine.LoadScene(kSceneMainMenu);
  engine.RunFrames(2);
  EXPECT_EQ(CoinText(), "3500");
  // The builder has set menu again during the second load, so this compares with the new component
  // and not the first one.
  EXPECT_EQ(VigilMenu::Instance, menu);
  EXPECT_EQ(MenuEvents(ads), 2);
}

TEST_F(MenuFlowTest, WatchedRewardWritesTheNewBalanceIntoTheMenu) {
  StartAdsManager([](AdsManager& a) { a.rewardedClipSeconds = 1.0; });
  settings.SetInt(kKeyPrice, 500);
  StartScene(kSceneMainMenu);
  engine.RunFrame();
  Click("WatchVideo");
  ASSERT_TRUE(AdsManager::Instance->RewardedPlaying());
  EXPECT_EQ(CoinText(), "500");
  // 1.25 s is ten frames and outlasts the 1 s clip; the reward of 1000 then takes the stored 500
  // to 1500.
  engine.RunFor(1.25);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1500);
  EXPECT_EQ(VigilMenu::Instance->Pricetxt->GetText(), "1500");
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(MenuFlowTest, RewardAfterTheMenuWentTouchesNoDestroyedText) {
  StartAdsManager([](AdsManager& a) { a.rewardedClipSeconds = 1.0; });
  StartScene(kSceneMainMenu);
  engine.RunFrame();
  Click("WatchVideo");
  // The menu is replaced while the clip is still playing, so the reward arrives with no menu
  // instance to write to. The balance must still go from nothing stored to 1000.
  engine.LoadScene(kSceneGamePlay);
  engine.RunFor(2.0);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  EXPECT_EQ(VigilMenu::Instance, nullptr);
}

TEST_F(MenuFlowTest, ExitAsksTheAppToQuit) {
  StartScene(kSceneMainMenu);
  engine.RunFrame();
  EXPECT_FALSE(services.QuitRequested());
  Click("Exit");
  EXPECT_TRUE(services.QuitRequested());
}

TEST_F(MenuFlowTest, MenuLinksAreWebAddressesTheOpenerTakes) {
  StartAdsManager();
  StartScene(kSceneMainMenu);
  engine.RunFrame();
  for (const std::string& link : {menu->moreGamesLink, menu->rateLink, menu->privacyLink}) {
    menu->LinkButton(link);
    EXPECT_TRUE(log.errors().empty()) << link;
  }
  menu->LinkButton("javascript:alert(1)");
  EXPECT_EQ(log.errors().size(), 1u);
}

// The advertising hooks sit on objects of any scene; here a scene of their own.
class AdHooksTest : public MenuFlowTest {
 protected:
  // Adds one more scene to those the base constructor registered. The hook objects start inactive,
  // so a test decides with SetActive() when each hook first runs.
  AdHooksTest() {
    engine.RegisterScene("Hooks", [this](Scene& scene) {
      banner = &MakeObject(scene, "Banner", false);
      banner->AddComponent<bannerAd>();
      loading = &MakeObject(scene, "Loading", false);
      loading->AddComponent<LoadingAds>();
      panel = &MakeObject(scene, "CompletePanel", false);
      panel->AddComponent<panelAds>();
    });
  }
  SceneObject* banner = nullptr;
  SceneObject* loading = nullptr;
  SceneObject* panel = nullptr;
};

TEST_F(AdHooksTest, BannerTwoSecondsAfterItsObjectFirstBecomesActive) {
  AdsManager& ads = StartAdsManager();
  StartScene("Hooks");
  // This second passes with the object hidden and must not count towards the 2 s.
  engine.RunFor(1.0);
  banner->SetActive(true);
  EXPECT_FALSE(ads.BannerVisible());
  engine.RunFrame();  // its first frame: the 2 s count from here
  // 15 frames bring the count to 1.875 s; the sixteenth reaches 2 s.
  engine.RunFrames(15);
  EXPECT_FALSE(ads.BannerVisible());
  engine.RunFrame();
  EXPECT_TRUE(ads.BannerVisible());
}

TEST_F(AdHooksTest, InterstitialEachTimeTheLoadingOverlayIsShown) {
  AdsManager& ads = StartAdsManager();
  StartScene("Hooks");
  engine.RunFrame();
  EXPECT_FALSE(ads.InterstitialVisible());
  for (int shown = 0; shown < 2; ++shown) {
    loading->SetActive(true);
    // Checked without running a frame, so the request has to be made during SetActive() itself.
    EXPECT_TRUE(ads.InterstitialVisible()) << shown;
    ads.CloseInterstitialAd();
    engine.RunFrame();
    EXPECT_FALSE(ads.InterstitialVisible());  // staying shown asks for nothing more
    // Hiding the overlay makes the next SetActive(true) a real change of state, which is what asks
    // for the advertisement.
    loading->SetActive(false);
  }
}

TEST_F(AdHooksTest, RectangleBannerFollowsThePanel) {
  AdsManager& ads = StartAdsManager();
  StartScene("Hooks");
  engine.RunFrame();
  struct Step {
    bool active, rectShown;
  };
  // Open, close and open again, each checked with no frame between, so both showing and hiding
  // must act at once.
  for (Step s : {Step{true, true}, Step{false, false}, Step{true, true}}) {
    panel->SetActive(s.active);
    EXPECT_EQ(ads.RectVisible(), s.rectShown) << s.active;
  }
  // Leaving the scene with the panel open takes the banner down too.
  engine.LoadScene(kSceneMainMenu);
  engine.RunFrame();
  EXPECT_FALSE(ads.RectVisible());
}

TEST_F(AdHooksTest, MissingServiceIsReportedAndTheSceneCarriesOn) {
  StartScene("Hooks");
  engine.RunFrame();
  loading->SetActive(true);
  panel->SetActive(true);
  // No advertising manager was started, so each of the two hooks logs one error when its object is
  // shown.
  EXPECT_EQ(log.errors().size(), 2u);
  engine.RunFrame();
  EXPECT_EQ(engine.ActiveSceneName(), "Hooks");
}

}  // namespace
}  // namespace vigil::test
