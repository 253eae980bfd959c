/*
 * Exercises AppServices with real child processes for OpenUrl and with plain calls for quality,
 * brightness, screen sleep and quitting. A shell script takes the place of the system's opener and
 * leaves one file per run with the arguments it received. OpenUrl returns before the opener ends,
 * so the tests wait for those files, up to a time limit, before they judge a run. Changes to PATH
 * and to the opener variable affect the whole process and are therefore made through ScopedEnv
 * objects.
 */
#include "platform/services/app_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil {
namespace {
using test::ScopedEnv;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, which ZombieChildren relies on for the /proc
// entries that have no stat file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteScript(const fs::path& path, const std::string& body) {
  // The stream is a temporary, so the script is written out and closed by the end of this
  // statement. Linux refuses to run a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// A stand-in for the system's URL opener: every run leaves one file in `calls` holding its
// arguments, each ended by a NUL byte, so nothing about them is lost or reinterpreted.
class FakeOpener {
 public:
  FakeOpener() {
    fs::create_directories(calls());
    fs::create_directories(bin());
    // A run writes to a name ending in .tmp and renames it when done, so a name without .tmp
    // stands for a complete call. The shell's process id in the name keeps runs that overlap in
    // separate files.
    WriteScript(path(),
                "PATH=/usr/bin:/bin\n"  // the tests change PATH to find the opener itself
                "f=\"" +
                    calls().string() +
                    "/call.$$\"\n"
                    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n");
  }

  fs::path bin() const { return dir_ / "bin"; }
  fs::path calls() const { return dir_ / "calls"; }
  fs::path path() const { return bin() / "vigil-fake-opener"; }
  const test::TempDir& dir() const { return dir_; }

  // The set is ordered by name and says nothing about which run came first, so a caller finds a
  // new run by comparing with an earlier set.
  std::set<std::string> CallFiles() const {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(calls())) {
      std::string name = entry.path().filename().string();
      if (name.find(".tmp") == std::string::npos) files.insert(name);
    }
    return files;
  }

  // Waits (bounded) until there are `count` finished runs.
  bool WaitForCalls(std::size_t count) const {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (CallFiles().size() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Splits at the NUL bytes: "a", NUL, "b c", NUL gives the two arguments "a" and "b c", and an
  // empty argument is kept. start reaches the end of the data only if the last argument was ended
  // as well.
  std::vector<std::string> Arguments(const std::string& callFile) const {
    std::string data = ReadFile(calls() / callFile);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = data.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(data.substr(start, end - start));
    }
    EXPECT_EQ(start, data.size()) << "unterminated argument";
    return args;
  }

 private:
  test::TempDir dir_;
};

TEST(AppServicesOpenUrl, UrlReachesTheOpenerAsOneArgumentUntouched) {
  FakeOpener opener;
  AppServices services;
  services.SetUrlOpener(opener.path().string());
  // Several URLs below hold commands that would create files named pwned1 to pwned6 if a shell
  // interpreted them. The check after the loop looks for each of the six.
  const std::string trap = opener.dir().str() + "/pwned";
  const std::string urls[] = {
      "https://play.example.com/store/apps/details?id=com.example.game",
      "https://example.com/a b/c  d?q=one two ",
      R"(https://example.com/?q="double"&r='single'&s=\"escaped\")",
      "https://example.com/x;touch " + trap + "1;",
      "https://example.com/$(touch " + trap + "2)",
      "https://example.com/`touch " + trap + "3`",
      "https://example.com/a&touch " + trap + "4&",
      "http://example.com/|touch " + trap + "5|>" + trap + "6 <*",
      "HTTP://EXAMPLE.COM/%20%00%0A/\xC3\xA9",
  };
  std::set<std::string> seen;
  for (const auto& url : urls) {
    LogCapture log;
    ASSERT_TRUE(services.OpenUrl(url)) << url;
    EXPECT_TRUE(log.errors().empty());
    ASSERT_TRUE(opener.WaitForCalls(seen.size() + 1)) << url;
    std::set<std::string> now = opener.CallFiles();
    // The runs found now and not before; there must be exactly one per URL.
    std::vector<std::string> fresh;
    for (const auto& f : now) {
      if (!seen.count(f)) fresh.push_back(f);
    }
    ASSERT_EQ(fresh.size(), 1u);
    // One element equal to the whole URL shows that spaces, quotes, percent codes and non-ASCII
    // bytes were neither split nor changed. The last URL also shows that the scheme is accepted in
    // capitals.
    EXPECT_EQ(opener.Arguments(fresh[0]), std::vector<std::string>{url});
    seen = now;
  }
  for (int i = 1; i <= 6; ++i) EXPECT_FALSE(fs::exists(trap + std::to_string(i))) << "a shell ran part of a URL";
}

TEST(AppServicesOpenUrl, RefusedAddressesNeverStartTheOpener) {
  FakeOpener opener;
  AppServices services;
  services.SetUrlOpener(opener.path().string());
  const std::string refused[] = {
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ftp://example.com/",
      "",
      "-h",
      "--help https://example.com",
      "example.com",
      "https://",
      "https://example.com/\nsecond line",
      "intent://scan/#Intent;scheme=zxing;end",
  };
  for (const auto& url : refused) {
    LogCapture log;
    EXPECT_FALSE(services.OpenUrl(url)) << url;
    ASSERT_EQ(log.errors().size(), 1u) << url;
    // rfind with position 0 is a starts-with test; what follows the colon is left open.
    EXPECT_EQ(log.errors()[0].rfind("OpenUrl refused an address that is not http or https: ", 0), 0u);
    // One refused address contains a line break, which must not split the log entry in two.
    EXPECT_EQ(log.errors()[0].find('\n'), std::string::npos);
  }
  // Runs are not waited for, so prove the absence with a run that must come after them.
  ASSERT_TRUE(services.OpenUrl("https://example.com/sentinel"));
  ASSERT_TRUE(opener.WaitForCalls(1));
  auto calls = opener.CallFiles();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(opener.Arguments(*calls.begin()), std::vector<std::string>{"https://example.com/sentinel"});
}

TEST(AppServicesOpenUrl, OpenerIsLookedUpOnPath) {
  FakeOpener opener;
  test::TempDir empty;
  // The lookup has to get past a folder without the opener, an empty entry and a folder that does
  // not exist before it reaches the last one.
  ScopedEnv path("PATH", empty.str() + "::/nonexistent-vigil-dir:" + opener.bin().string());
  AppServices services;
  services.SetUrlOpener("vigil-fake-opener");
  LogCapture log;
  ASSERT_TRUE(services.OpenUrl("https://example.com/found"));
  ASSERT_TRUE(opener.WaitForCalls(1));
  EXPECT_EQ(opener.Arguments(*opener.CallFiles().begin()), std::vector<std::string>{"https://example.com/found"});
  EXPECT_TRUE(log.errors().empty());
}

TEST(AppServicesOpenUrl, MissingOpenerFailsWithOneError) {
  test::TempDir dir;
  // This file and the folder made below are both found on PATH under the names asked for, yet
  // neither can be run: one lacks execute permission and the other is a directory.
  WriteScript(dir / "not-executable", "exit 0\n");
  fs::permissions(dir / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir / "a-folder");
  ScopedEnv path("PATH", dir.str());
  struct Case {
    std::string opener;
    std::string shown;
  };
  const Case cases[] = {
      {"vigil-no-such-opener", "vigil-no-such-opener"},
      {"not-executable", "not-executable"},
      {"a-folder", "a-folder"},
      {(dir / "missing").string(), (dir / "missing").string()},
      {"", ""},
  };
  for (const auto& c : cases) {
    AppServices services;
    services.SetUrlOpener(c.opener);
    LogCapture log;
    EXPECT_FALSE(services.OpenUrl("https://example.com/")) << c.opener;
    // lines() counts entries of all kinds, so the error below must be the only thing logged.
    ASSERT_EQ(log.lines().size(), 1u) << c.opener;
    EXPECT_EQ(log.errors(), std::vector<std::string>{"OpenUrl found no URL opener \"" + c.shown + "\" on PATH"});
  }
}

TEST(AppServicesOpenUrl, OpenerComesFromTheEnvironmentOrDefaults) {
  {
    ScopedEnv env(AppServices::kOpenerEnvironment, "/opt/vigil/open-url");
    EXPECT_EQ(AppServices().UrlOpener(), "/opt/vigil/open-url");
  }
  {
    // An empty variable is not taken as an opener's name; the default is used, just as in the
    // nullopt case below.
    ScopedEnv env(AppServices::kOpenerEnvironment, "");
    EXPECT_EQ(AppServices().UrlOpener(), "xdg-open");
  }
  {
    ScopedEnv env(AppServices::kOpenerEnvironment, std::nullopt);
    EXPECT_EQ(AppServices().UrlOpener(), "xdg-open");
  }
}

// Children of this process that have exited but were never collected.
int ZombieChildren() {
  int zombies = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = ReadFile(entry.path() / "stat");
    auto close = stat.rfind(')');
    // Entries that are not processes, and processes that ended during the scan, have nothing to
    // parse.
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self && state == "Z") ++zombies;
  }
  return zombies;
}

TEST(AppServicesOpenUrl, ReturnsWithoutWaitingAndLeavesNoZombie) {
  test::TempDir dir;
  const fs::path release = dir / "release";
  const fs::path finished = dir / "finished";
  // The script waits for the release file for at most 2000 naps of 0.01 s, about 20 s, so it ends
  // even if the test stops early. It writes its process id under another name and renames it, so
  // that the finished file never appears half written.
  WriteScript(dir / "slow-opener",
              "i=0\n"
              "while [ ! -e '" +
                  release.string() +
                  "' ] && [ $i -lt 2000 ]; do\n"
                  "  sleep 0.01; i=$((i+1))\n"
                  "done\n"
                  "echo $$ > '" +
                  finished.string() +
                  ".part'\n"
                  "mv '" +
                  finished.string() + ".part' '" + finished.string() + "'\n");
  AppServices services;
  services.SetUrlOpener((dir / "slow-opener").string());
  ASSERT_TRUE(services.OpenUrl("https://example.com/slow"));
  // The opener cannot finish before we let it, so returning proves nobody waited.
  EXPECT_FALSE(fs::exists(finished));
  std::ofstream(release.string()) << "go";

  // One deadline covers both waits below.
  auto until = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(finished) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(fs::exists(finished));
  // The opener's own process entry must go: a child nobody reaps stays as a zombie, and
  // keeps its /proc entry, however long we wait.
  const std::string pid = ReadFile(finished).substr(0, ReadFile(finished).find('\n'));
  // With an empty id the path below would be /proc/ itself, which exists, and the wait would tell
  // nothing.
  ASSERT_FALSE(pid.empty());
  const fs::path entry = fs::path("/proc") / pid;
  while (fs::exists(entry) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(fs::exists(entry)) << "opener " << pid << " was not reaped";
  EXPECT_EQ(ZombieChildren(), 0);
}

TEST(AppServices, QualityLevelIsClampedAndAnnouncedOnChange) {
  struct Case {
    int asked, level;
  };
  // Levels run from 0 to 2, and what lies outside goes to the nearer end, up to the limits of int.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 0}, {3, 2}, {INT_MIN, 0}, {INT_MAX, 2}};
  for (const auto& c : cases) {
    AppServices services;
    services.SetQualityLevel(c.asked);
    EXPECT_EQ(services.QualityLevel(), c.level) << c.asked;
  }

  AppServices services;
  EXPECT_EQ(services.QualityLevel(), AppServices::kDefaultQuality);
  std::vector<int> heard;
  auto id = services.QualityChanged().AddListener([&](int level) { heard.push_back(level); });
  services.SetQualityLevel(2);  // already there
  services.SetQualityLevel(0);
  services.SetQualityLevel(-4);  // clamps to the level it already has
  services.SetQualityLevel(1);
  services.SetQualityLevel(9);
  // Traced: 2 is the current level and stays silent, 0 is heard, -4 becomes 0 and is silent, 1 is
  // heard, and 9 becomes 2 and is heard.
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
  services.QualityChanged().RemoveListener(id);
  services.SetQualityLevel(0);
  // The level did move from 2 to 0, but the removed listener no longer hears it.
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(services.QualityLevel(), 0);
}

TEST(AppServices, BrightnessIsClampedAndNotANumberIsIgnored) {
  struct Case {
    float asked, brightness;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {-0.5f, 0.0f},
                        {7.0f, 1.0f}, {inf, 1.0f},    {-inf, 0.0f}};
  for (const auto& c : cases) {
    AppServices services;
    services.SetBrightness(c.asked);
    EXPECT_EQ(services.Brightness(), c.brightness) << c.asked;
  }
  AppServices services;
  EXPECT_EQ(services.Brightness(), 1.0f);
  services.SetBrightness(0.4f);
  LogCapture log;
  // Not-a-number compares false with both bounds, so clamping cannot place it; the last good
  // value, 0.4, has to stay.
  services.SetBrightness(std::nanf(""));
  EXPECT_EQ(services.Brightness(), 0.4f);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"SetBrightness ignored a value that is not a number"});
}

TEST(AppServices, ScreenSleepTakesSecondsNeverOrTheSystemSetting) {
  AppServices services;
  EXPECT_EQ(services.ScreenSleepTimeout(), AppServices::kSystemSleep);
  EXPECT_FALSE(services.ScreenNeverSleeps());
  services.SetScreenSleepTimeout(AppServices::kNeverSleep);
  EXPECT_TRUE(services.ScreenNeverSleeps());
  services.SetScreenSleepTimeout(30);
  EXPECT_EQ(services.ScreenSleepTimeout(), 30);
  EXPECT_FALSE(services.ScreenNeverSleeps());
  // The two named constants are special values and not durations. These other numbers below 1 are
  // refused with one error each, and the 30 seconds set before remain.
  for (int invalid : {0, -3, INT_MIN}) {
    LogCapture log;
    services.SetScreenSleepTimeout(invalid);
    EXPECT_EQ(services.ScreenSleepTimeout(), 30) << invalid;
    EXPECT_EQ(log.errors().size(), 1u) << invalid;
  }
  services.SetScreenSleepTimeout(AppServices::kSystemSleep);
  EXPECT_EQ(services.ScreenSleepTimeout(), AppServices::kSystemSleep);
}

TEST(AppServices, QuitIsARequestTheLoopReads) {
  AppServices services;
  EXPECT_FALSE(services.QuitRequested());
  services.Quit();
  EXPECT_TRUE(services.QuitRequested());
  // Asking twice is the same as asking once, and the process keeps running: the request is only a
  // flag.
  services.Quit();
  EXPECT_TRUE(services.QuitRequested());
}

}  // namespace
}  // namespace vigil
