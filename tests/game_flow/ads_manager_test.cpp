// The advertising and analytics service: one instance across scene loads, what each slot
// shows with the house and the none provider, the rewarded clip's reward, and the analytics
// log (readiness, one JSON object per line).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_flow/ads_manager.h"
#include "game_flow/vigil_menu.h"
#include "game_flow_fixture.h"
#include "platform/net/json_record.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

// Drives AdsManager through a simulated engine and checks its ad slots, its coin reward and its
// analytics log. Time is advanced in real, unscaled seconds, usually to just before a deadline and
// then just past it, so both sides of the limit are seen. Coins are checked in the stored settings
// under kKeyPrice and, where a menu exists, in its text. Log tests read the file back line by line
// and parse the lines into this record.
struct AnalyticsRecord {
  // The tests want a time above 1.6e9 and a run time of at least 0, so -1 stands out if a field is
  // never filled.
  double time = -1.0;
  double runTime = -1.0;
  std::string name;
  // Ties the JSON keys to the members; the keys must match those the service writes.
  void Fields(JsonFields& f) {
    f.Field("time", time);
    f.Field("runTime", runTime);
    f.Field("name", name);
  }
};

// A last line without a newline is still returned, so a half-written record shows up as an extra
// entry. A file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AdsManagerTest : public GameFlowTest {
 protected:
  AdsManagerTest() {
    // Every scene carries its own copy of the service, as the menu and level scenes do.
    for (const char* name : {"MainMenu", "GamePlay"})
      engine.RegisterScene(name, [](Scene& s) {
        SceneObject& copy = s.CreateSceneObject("AdsManager");
        // The scene copies ask for "none" while the first instance runs with "house", so a copy
        // that took over would show in ProviderName.
        AddConfigured<AdsManager>(copy, [](AdsManager& a) { a.provider = "none"; });
        s.CreateSceneObject(std::string("Marker"));
      });
  }
  std::size_t CountObjects(std::string_view name) {
    std::size_t n = 0;
    for (const auto& o : engine.GetScene().Objects())
      if (o->Name() == name) ++n;
    return n;
  }
  // Waits on unscaled time, so it also ends when the time scale is 0. The 1e-9 keeps rounding in
  // the summed frame steps from costing an extra frame. It can overrun by part of a frame, which
  // is why callers leave a margin around deadlines.
  void RunRealSeconds(double seconds) {
    const double end = engine.GetTime().UnscaledTime() + seconds - 1e-9;
    while (engine.GetTime().UnscaledTime() < end) engine.RunFrame();
  }
};

TEST_F(AdsManagerTest, ASecondEngineRunsItsOwnServiceAndMenu) {
  AdsManager& first = StartAdsManager();
  TempDir otherDir;
  Engine other;
  other.AddSystem<StoredSettings>(StoredSettings::Open(otherDir.path()));
  SceneObject& copy = other.GetScene().CreateSceneObject("AdsManager");
  AdsManager& second = AddConfigured<AdsManager>(copy, [](AdsManager& a) {
    a.provider = "none";
    a.analyticsInitDelay = 0.0;
  });
  SceneObject& menuObject = other.GetScene().CreateSceneObject("Menu");
  VigilMenu& menu =
      AddConfigured<VigilMenu>(menuObject, [&](VigilMenu& m) { m.Pricetxt = &menuObject.AddComponent<Text>(); });
  other.RunFrame();
  engine.RunFrame();
  // The other engine's service is not a copy of this one's: it stays and serves its own engine.
  EXPECT_EQ(other.GetScene().FindObjectOfType<AdsManager>(), &second);
  EXPECT_EQ(AdsManager::Instance.In(other).Get(), &second);
  EXPECT_EQ(AdsManager::Instance.In(engine).Get(), &first);
  EXPECT_EQ(VigilMenu::Instance.In(other).Get(), &menu);
  EXPECT_EQ(VigilMenu::Instance.In(engine).Get(), nullptr) << "this engine has no menu";
  EXPECT_EQ(second.Events(), (std::vector<std::string>{"menu"})) << "the menu reports to its own engine's service";
  EXPECT_TRUE(first.Events().empty());
}

// Three loads in a row, with MainMenu twice, so that coming back to an earlier scene is covered
// too.
TEST_F(AdsManagerTest, OneInstanceSurvivesSceneLoadsAndLaterCopiesRemoveThemselves) {
  AdsManager& first = StartAdsManager();
  first.LogEvent("before");
  for (const char* scene : {"MainMenu", "GamePlay", "MainMenu"}) {
    SCOPED_TRACE(scene);
    engine.LoadScene(scene);
    // The checks follow a full frame, in which the new scene's copy gets to start and remove
    // itself.
    engine.RunFrame();
    EXPECT_EQ(engine.ActiveSceneName(), scene);
    ASSERT_EQ(AdsManager::Instance, &first);
    EXPECT_EQ(CountObjects("AdsManager"), 1u);
    EXPECT_EQ(engine.GetScene().FindObjectOfType<AdsManager>(), &first);
    // The copy's settings never took over.
    EXPECT_EQ(first.ProviderName(), "house");
  }
  // The event logged before the first load is still there, so the object kept its state and was
  // not rebuilt.
  EXPECT_EQ(first.Events(), (std::vector<std::string>{"before"}));
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(AdsManagerTest, HouseSlotsShowAndCloseAndNeverTouchTheTimeScale) {
  AdsManager& ads = StartAdsManager();
  // Half speed tells real time from game time: the waits below add up to 0.1 s past the limit in
  // real time, but only half of that in game time.
  engine.GetTime().SetTimeScale(0.5f);
  ads.ShowBannerAd();
  ads.ShowRectBannerAd();
  ads.ShowNonVideoInterstitialAd();
  EXPECT_TRUE(ads.BannerVisible());
  EXPECT_TRUE(ads.RectVisible());
  EXPECT_TRUE(ads.InterstitialVisible());
  EXPECT_FALSE(ads.BannerArtwork().empty());
  EXPECT_FALSE(ads.InterstitialArtwork().empty());
  ads.HideRectBannerAd();
  EXPECT_FALSE(ads.RectVisible());
  // The interstitial closes itself after interstitialSeconds of real time.
  RunRealSeconds(ads.interstitialSeconds - 0.1);
  EXPECT_TRUE(ads.InterstitialVisible());
  // From 0.1 s before the limit to 0.1 s after it.
  RunRealSeconds(0.2);
  EXPECT_FALSE(ads.InterstitialVisible());
  EXPECT_TRUE(ads.BannerVisible()) << "the banner stays until hidden";
  EXPECT_EQ(engine.GetTime().TimeScale(), 0.5f);
}

TEST_F(AdsManagerTest, NoneProviderShowsNothingAndPaysNothing) {
  settings.SetInt(kKeyPrice, 40);
  AdsManager& ads = StartAdsManager([](AdsManager& a) { a.provider = "none"; });
  ads.ShowBannerAd();
  ads.ShowRectBannerAd();
  ads.ShowNonVideoInterstitialAd();
  ads.ShowRewardedAd();
  // Long enough for a clip or an interstitial to have run out, had one started.
  RunRealSeconds(10.0);
  EXPECT_FALSE(ads.BannerVisible());
  EXPECT_FALSE(ads.RectVisible());
  EXPECT_FALSE(ads.InterstitialVisible());
  EXPECT_FALSE(ads.RewardedPlaying());
  EXPECT_EQ(settings.GetInt(kKeyPrice), 40);
  EXPECT_EQ(ads.RewardsPaid(), 0);
}

TEST_F(AdsManagerTest, UnknownProviderFallsBackToHouseWithOneError) {
  AdsManager& ads = StartAdsManager([](AdsManager& a) { a.provider = "network-x"; });
  EXPECT_EQ(ads.ProviderName(), "house");
  // Comparing the whole list also proves that nothing else was logged.
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"AdsManager: unknown ad provider 'network-x', using 'house'"}));
}

// The rewarded clip pays once when watched to the end, also while the game stands still.
class AdsManagerRewardTest : public AdsManagerTest, public ::testing::WithParamInterface<float> {};

// Runs once at normal speed and once with time stopped. The menu is set up and has shown its first
// balance before the time scale changes.
TEST_P(AdsManagerRewardTest, WatchedClipPaysOnceAndRefreshesTheMenu) {
  settings.SetInt(kKeyPrice, 2500);
  AdsManager& ads = StartAdsManager();
  SceneObject& menuObject = engine.GetScene().CreateSceneObject("MainMenu");
  Text& price = engine.GetScene().CreateSceneObject("Pricetxt").AddComponent<Text>();
  AddConfigured<VigilMenu>(menuObject, [&](VigilMenu& m) { m.Pricetxt = &price; });
  engine.RunFrame();
  ASSERT_NE(VigilMenu::Instance, nullptr);
  ASSERT_EQ(price.GetText(), "2500");

  engine.GetTime().SetTimeScale(GetParam());
  VigilMenu::Instance->WatchVideo();
  EXPECT_TRUE(ads.RewardedPlaying());
  // Half the clip, then a second press, then the other half less 0.05 s. Had the press restarted
  // the clip, it would still be playing after the final 0.1 s, which ends 0.05 s past the original
  // end.
  RunRealSeconds(ads.rewardedClipSeconds / 2);
  ads.ShowRewardedAd();  // pressed again while playing: the clip does not start over
  RunRealSeconds(ads.rewardedClipSeconds / 2 - 0.05);
  EXPECT_TRUE(ads.RewardedPlaying());
  EXPECT_EQ(settings.GetInt(kKeyPrice), 2500);
  RunRealSeconds(0.1);
  EXPECT_FALSE(ads.RewardedPlaying());
  EXPECT_EQ(settings.GetInt(kKeyPrice), 3500);
  EXPECT_EQ(price.GetText(), "3500");
  // Leaves plenty of time for a second payment, which must not come although the button was
  // pressed twice.
  RunRealSeconds(20.0);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 3500);
  EXPECT_EQ(ads.RewardsPaid(), 1);
  EXPECT_EQ(engine.GetTime().TimeScale(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(TimeScales, AdsManagerRewardTest, ::testing::Values(1.0f, 0.0f));

// Closing half a second before the end must cancel the reward for good, so the test waits well
// past the moment it would have been paid. The later clip then brings 100 to 1100.
TEST_F(AdsManagerTest, ClipClosedEarlyPaysNothing) {
  settings.SetInt(kKeyPrice, 100);
  AdsManager& ads = StartAdsManager();
  ads.ShowRewardedAd();
  RunRealSeconds(ads.rewardedClipSeconds - 0.5);
  ads.CloseRewardedAd();
  EXPECT_FALSE(ads.RewardedPlaying());
  RunRealSeconds(10.0);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 100);
  EXPECT_EQ(ads.RewardsPaid(), 0);
  // A later clip watched to the end pays the usual reward.
  ads.ShowRewardedAd();
  RunRealSeconds(ads.rewardedClipSeconds + 0.1);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1100);
}

// With no menu there is no text to refresh, and the payment must go through without one. Nothing
// was stored before, so the balance goes from 0 to 1000.
TEST_F(AdsManagerTest, RewardWithoutAMenuOnlyStoresTheCoins) {
  AdsManager& ads = StartAdsManager();
  ASSERT_EQ(VigilMenu::Instance, nullptr);
  ads.ShowRewardedAd();
  RunRealSeconds(ads.rewardedClipSeconds + 0.1);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  EXPECT_TRUE(log.errors().empty());
}

// A reward is 1000 coins. INT32_MAX - 1000 lands exactly on the limit, INT32_MAX - 5 would pass it
// by 995 and is held there, and a full balance stays as it is. A plain 32-bit addition would
// overflow in the last two cases.
TEST_F(AdsManagerTest, RewardedCoinsStopAtTheLargestCountTheStoreHolds) {
  AdsManager& ads = StartAdsManager();
  for (const auto& [before, after] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {INT32_MAX - 1000, INT32_MAX}, {INT32_MAX - 5, INT32_MAX}, {INT32_MAX, INT32_MAX}}) {
    settings.SetInt(kKeyPrice, before);
    ads.ShowRewardedAd();
    RunRealSeconds(ads.rewardedClipSeconds + 0.1);
    EXPECT_EQ(settings.GetInt(kKeyPrice), after) << "from " << before;
  }
}

// Early events are counted and thrown away, not queued: after the delay only "menu" is in memory
// and in the file.
TEST_F(AdsManagerTest, EventsBeforeTheBackendIsReadyAreDropped) {
  AdsManager& ads = StartAdsManager({}, /*waitUntilReady=*/false);
  ads.LogEvent("early");
  // Stops 0.1 s short of readiness; the next wait ends 0.1 s after it.
  RunRealSeconds(ads.analyticsInitDelay - 0.1);
  ASSERT_FALSE(ads.AnalyticsReady());
  ads.LogEvent("still early");
  RunRealSeconds(0.2);
  ASSERT_TRUE(ads.AnalyticsReady());
  ads.LogEvent("menu");
  EXPECT_EQ(ads.Events(), (std::vector<std::string>{"menu"}));
  EXPECT_EQ(ads.DroppedEvents(), 2u);
  const auto lines = ReadLines(dataDir / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  AnalyticsRecord record;
  ASSERT_TRUE(ReadJsonRecord(lines[0], record).ok()) << lines[0];
  EXPECT_EQ(record.name, "menu");
}

TEST_F(AdsManagerTest, AnalyticsFileHoldsOneValidJsonObjectPerLine) {
  // The names hold characters that JSON must escape: quotes, a backslash, a newline and control
  // bytes. The one with a zero byte gives its length, 14, because a plain C string would end at
  // that byte.
  const std::vector<std::string> names = {
      "gameplay0",
      "say \"hi\"",
      "back\\slash",
      "two\nlines",
      std::string("tab\tbell\x07nul\0x", 14),
      "caf\xc3\xa9 \xe2\x9c\x93",  // valid UTF-8 goes through as it is
      "cut\xc3",                   // a broken sequence must not break the line
  };
  {
    AdsManager& ads = StartAdsManager();
    for (const std::string& n : names) ads.LogEvent(n);
    // Memory keeps the names byte for byte, the broken one included; only the file has to be valid
    // text.
    EXPECT_EQ(ads.Events(), names);
    EXPECT_EQ(ads.AnalyticsPath(), dataDir / "analytics.jsonl");
  }
  const auto lines = ReadLines(dataDir / "analytics.jsonl");
  // An unescaped newline in "two\nlines" would give one line too many.
  ASSERT_EQ(lines.size(), names.size());
  double lastRunTime = 0.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    AnalyticsRecord record;
    ASSERT_TRUE(ReadJsonRecord(lines[i], record).ok());
    EXPECT_GT(record.time, 1.6e9) << "wall-clock seconds since 1970";
    EXPECT_GE(record.runTime, lastRunTime);
    lastRunTime = record.runTime;
    // The last name is left out because its broken byte cannot come back unchanged; it is checked
    // after the loop.
    if (i + 1 < names.size()) {
      EXPECT_EQ(record.name, names[i]);
    }
  }
  AnalyticsRecord broken;
  ASSERT_TRUE(ReadJsonRecord(lines.back(), broken).ok());
  // The lone lead byte \xc3 comes back as U+FFFD, the Unicode replacement character, which is EF
  // BF BD in UTF-8.
  EXPECT_EQ(broken.name, "cut\xef\xbf\xbd");
}

TEST_F(AdsManagerTest, LaterRunsAppendToTheAnalyticsLog) {
  // The test does not create the "logs" folder itself, so opening the log has to.
  const auto path = dataDir / "logs" / "events.jsonl";
  for (const char* name : {"first run", "second run"}) {
    // A new engine per pass stands for a new run of the game. It is gone before the second pass
    // opens the same file.
    Engine other;
    other.SetClock(std::make_unique<SimulatedClock>(0.1));
    SceneObject& object = other.GetScene().CreateSceneObject("AdsManager");
    AdsManager& ads = AddConfigured<AdsManager>(object, [&](AdsManager& a) {
      a.analyticsLogPath = path.string();
      // With no delay, the single frame below is enough to make the log ready.
      a.analyticsInitDelay = 0.0;
    });
    other.RunFrame();
    ads.LogEvent(name);
  }
  const auto lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 2u);
  AnalyticsRecord a, b;
  ASSERT_TRUE(ReadJsonRecord(lines[0], a).ok());
  ASSERT_TRUE(ReadJsonRecord(lines[1], b).ok());
  EXPECT_EQ(a.name, "first run");
  EXPECT_EQ(b.name, "second run");
}

// A full disk in the middle of a line: the file keeps whole lines only, one error is logged,
// and once there is room again the next events are written cleanly after the last whole one.
TEST_F(AdsManagerTest, FullDiskLeavesNoBrokenLineInTheAnalyticsLog) {
  AdsManager& ads = StartAdsManager();
  ads.LogEvent("first");
  const auto path = ads.AnalyticsPath();
  // Taken while the service is still running, so the first line must already have reached the file
  // and not sit in a buffer.
  const auto size = std::filesystem::file_size(path);
  // The file-size limit stands in for a full disk: writes past it fail (with the signal off).
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit full = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards. The event name
  // alone has 30 characters, so its line cannot fit in 20 bytes but can be partly written, and
  // that part has to be removed again.
  full.rlim_cur = size + 20;  // room for part of one line
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  ads.LogEvent("second_event_that_does_not_fit");
  ads.LogEvent("third_event_that_does_not_fit");
  // The limit covers the whole process, so it goes back before anything else is written; the
  // fourth event then finds room.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldHandler);
  ads.LogEvent("fourth");

  // Two events failed, but the error appears once.
  EXPECT_EQ(log.Count("AdsManager: writing the analytics log '" + path.string() + "' failed"), 1u);
  std::vector<std::string> names;
  for (const std::string& line : ReadLines(path)) {
    AnalyticsRecord record;
    EXPECT_TRUE(ReadJsonRecord(line, record).ok()) << line;
    names.push_back(record.name);
  }
  // The lost events leave no trace in the file, not even a fragment in front of "fourth".
  EXPECT_EQ(names, (std::vector<std::string>{"first", "fourth"}));
  EXPECT_EQ(ads.Events().size(), 4u) << "the events themselves are all kept";
}

TEST_F(AdsManagerTest, UnopenableAnalyticsLogDropsEventsWithOneError) {
  // A folder sits where the log file should be, so opening it for writing fails. The start must
  // not wait for readiness, which never comes here.
  std::filesystem::create_directories(dataDir / "taken");
  AdsManager& ads = StartAdsManager([&](AdsManager& a) { a.analyticsLogPath = (dataDir / "taken").string(); },
                                    /*waitUntilReady=*/false);
  // Gives the service time to try the file and fail before the event is logged.
  RunRealSeconds(2.0);
  ads.LogEvent("menu");
  EXPECT_FALSE(ads.AnalyticsReady());
  EXPECT_TRUE(ads.Events().empty());
  EXPECT_EQ(ads.DroppedEvents(), 1u);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("couldn't be opened"), std::string::npos);
}

// Uses its own engine whose settings live in memory, so there is no data folder to put a log in.
// Events are still accepted once the service is ready, and the empty path shows that no file is in
// use.
TEST_F(AdsManagerTest, MemoryOnlySettingsKeepAnalyticsInMemory) {
  Engine other;
  other.AddSystem<StoredSettings>(StoredSettings::InMemory());
  SceneObject& object = other.GetScene().CreateSceneObject("AdsManager");
  AdsManager& ads = AddConfigured<AdsManager>(object, [](AdsManager& a) { a.analyticsInitDelay = 0.0; });
  other.RunFrame();
  ads.LogEvent("menu");
  EXPECT_EQ(ads.Events(), (std::vector<std::string>{"menu"}));
  EXPECT_TRUE(ads.AnalyticsPath().empty());
}

}  // namespace
}  // namespace vigil::test
