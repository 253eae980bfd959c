// Faults met by vigil itself, as a player's machine would meet them: the game killed at any
// moment around a level win, a damaged settings file, a read-only data folder, a database
// another process holds locked, and a disk that refuses writes. Each leaves the progress whole
// (before or after the win), or the game running with one clear error and the progress kept
// or retried.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"
#include "support/test_support.h"

namespace vigil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Level 0 from its start: the instruction closed, every enemy down, the win panel, then a
// few seconds more so a kill can land after the win is saved.
constexpr const char* kWinScript = "0.5 click InstructionOk\n1 kill enemies\n";

struct Progress {
  std::int32_t price = -1, level = -1, unlocked = -1;
  bool operator==(const Progress&) const = default;
};
const Progress kBefore{0, 0, 1};
const Progress kAfter{1000, 1, 2};

std::string Show(const Progress& p) {
  return std::to_string(p.price) + "/" + std::to_string(p.level) + "/" + std::to_string(p.unlocked);
}

// What a fresh start of the game reads from the folder.
Progress Read(const fs::path& dir, std::vector<std::string>* errors = nullptr) {
  LogCapture log;
  StoredSettings s = StoredSettings::Open(dir);
  if (errors) *errors = log.errors();
  return {s.GetInt("Price", -1), s.GetInt("VigilLevel", -1), s.GetInt("UnlockVigil_Lv", -1)};
}

void Prepare(const fs::path& dir) {
  StoredSettings s = StoredSettings::Open(dir);
  s.SetInts({{"Price", 0}, {"VigilLevel", 0}, {"UnlockVigil_Lv", 1}});
}

class Vigil {
 public:
  // Starts vigil headless on level 0 with the win script; its stderr goes to a file.
  // With `dump`, the state 5 s after the win is written there.
  Vigil(const fs::path& dir, const fs::path& dump = {}, std::function<void()> inChild = {}) {
    script_ = dir.parent_path() / (dir.filename().string() + "-script.txt");
    std::ofstream(script_) << kWinScript << "6 " << (dump.empty() ? "look 0 0" : "dump " + dump.string()) << "\n";
    err_ = dir.parent_path() / (dir.filename().string() + "-stderr.txt");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(fd, STDERR_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      if (inChild) inChild();
      // An empty folder name: the game finds its folder from the environment, as installed.
      if (dir.filename() == "from-home")
        execl(VIGIL_BINARY, VIGIL_BINARY, "--headless", "--scene", "GamePlay", "--level", "0", "--input",
              script_.c_str(), static_cast<char*>(nullptr));
      execl(VIGIL_BINARY, VIGIL_BINARY, "--headless", "--scene", "GamePlay", "--level", "0", "--data-dir", dir.c_str(),
            "--input", script_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void Kill() { kill(pid_, SIGKILL); }
  // The exit code, or 128 + the signal.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Stderr() const {
    std::ifstream in(err_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> StoreErrors() const {
    std::vector<std::string> lines;
    std::istringstream in(Stderr());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("[error] Stored settings:", 0) == 0) lines.push_back(line);
    return lines;
  }

 private:
  fs::path script_, err_;
  pid_t pid_ = -1;
};

std::int64_t Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Killed at random moments from its start to past the win: every reopening finds the
// progress wholly before or wholly after the win, never a mix, and no damaged file.
TEST(VigilFaults, AKillAtAnyMomentAroundAWinLeavesTheProgressWhole) {
  test::TempDir tmp;
  // How long one whole run takes on this machine, to spread the kills over it.
  const fs::path probe = tmp / "probe";
  Prepare(probe);
  const auto start = std::chrono::steady_clock::now();
  Vigil whole(probe);
  ASSERT_EQ(whole.Wait(), 0) << whole.Stderr();
  const auto runTime = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(Read(probe), kAfter);

  std::mt19937 random(21);
  // Loading takes much of a run; the kills fall from a quarter of the way in to past the end.
  std::uniform_int_distribution<std::int64_t> moment(Millis(runTime) / 4, Millis(runTime) * 11 / 10);
  int before = 0, after = 0;
  const int kKills = 40;
  for (int i = 0; i < kKills; ++i) {
    const fs::path dir = tmp / ("run" + std::to_string(i));
    Prepare(dir);
    Vigil game(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    game.Kill();
    game.Wait();
    std::vector<std::string> errors;
    const Progress p = Read(dir, &errors);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_TRUE(p == kBefore || p == kAfter) << "kill " << i << ": " << Show(p);
    (p == kAfter ? after : before) += 1;
    fs::remove_all(dir);
  }
  std::printf("  %d kills over %lld ms runs: %d found the progress before the win, %d after\n", kKills,
              static_cast<long long>(Millis(runTime)), before, after);
  RecordProperty("kills_before_win", before);
  RecordProperty("kills_after_win", after);
}

TEST(VigilFaults, ADamagedSettingsFileIsSetAsideAndTheWinIsSavedInANewOne) {
  test::TempDir tmp;
  const fs::path dir = tmp / "data";
  fs::create_directories(dir);
  std::ofstream(dir / "settings.db") << std::string(4096, 'x');
  Vigil game(dir);
  ASSERT_EQ(game.Wait(), 0) << game.Stderr();
  const auto errors = game.StoreErrors();
  ASSERT_EQ(errors.size(), 1u) << game.Stderr();
  EXPECT_NE(errors[0].find("is not a readable database"), std::string::npos) << errors[0];
  EXPECT_EQ(Read(dir), (Progress{1000, 1, -1})) << "a fresh store: the win pays, nothing was unlocked before";
}

TEST(VigilFaults, AReadOnlyFolderKeepsTheSavedProgressAndSaysSoOnce) {
  // The unprivileged user must reach the folder: as root, keep it out of a private $TMPDIR.
  test::TempDir tmp = geteuid() == 0 ? test::TempDir("/tmp") : test::TempDir();
  const fs::path dir = tmp / "data";
  Prepare(dir);
  fs::permissions(tmp.path(), fs::perms(0755));
  for (const auto& e : fs::directory_iterator(dir)) fs::permissions(e.path(), fs::perms(0444));
  fs::permissions(dir, fs::perms(0555));
  const fs::path out = tmp / "out";
  fs::create_directories(out);
  fs::permissions(out, fs::perms(0777));
  Vigil game(dir, out / "dump.json", [] {
    // Root writes anywhere; the player does not.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  });
  ASSERT_EQ(game.Wait(), 0) << game.Stderr();
  const auto errors = game.StoreErrors();
  ASSERT_EQ(errors.size(), 1u) << game.Stderr();
  EXPECT_NE(errors[0].find("cannot write"), std::string::npos) << errors[0];
  fs::permissions(dir, fs::perms(0755));
  EXPECT_EQ(Read(dir), kBefore) << "what was saved stays";
  std::ifstream dump(out / "dump.json");
  std::stringstream text;
  text << dump.rdbuf();
  EXPECT_TRUE(std::regex_search(text.str(), std::regex(R"("Price":\s*1000)")))
      << "the game went on with the win in memory";
}

// Another process holds the lock when the win is saved: the write waits a moment only, is
// retried, and lands once the lock is gone (on the timer or at exit).
TEST(VigilFaults, ALockedDatabaseAtTheWinIsRetriedUntilTheWinIsSaved) {
  test::TempDir tmp;
  const fs::path dir = tmp / "data";
  Prepare(dir);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "settings.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Vigil game(dir);
  // Held until the game has met it, then let go while the game still runs or is closing.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (game.Stderr().find("cannot save") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_EQ(game.Wait(), 0) << game.Stderr();
  const auto errors = game.StoreErrors();
  ASSERT_EQ(errors.size(), 1u) << game.Stderr();
  EXPECT_NE(errors[0].find("database is locked"), std::string::npos) << errors[0];
  // Messages go to the run's log beside the save; the terminal shows errors only.
  std::ifstream logFile(dir / "vigil.log");
  std::stringstream logText;
  logText << logFile.rdbuf();
  const std::string runLog = logText.str();
  EXPECT_TRUE(runLog.find("saving to") != std::string::npos || runLog.find("at exit") != std::string::npos) << runLog;
  EXPECT_EQ(Read(dir), kAfter);
}

// A disk that refuses to grow the files, as a full one does (the file size limit stands in for
// a full filesystem): the game plays on with one error when a write is refused, and at exit
// says in one line what could not be saved. Big pages make the first logged change too big.
TEST(VigilFaults, AFullDiskKeepsTheGameRunningAndNamesWhatIsLostOnce) {
  test::TempDir tmp;
  const fs::path dir = tmp / "data";
  Prepare(dir);
  // A run killed after many changes leaves a long write-ahead log: the next change goes at
  // its end, past the limit below.
  const pid_t writer = fork();
  if (writer == 0) {
    StoredSettings s = StoredSettings::Open(dir);
    for (int i = 0; i < 40; ++i) s.SetInt("filler" + std::to_string(i), i);
    _exit(0);  // no close, no checkpoint
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_GT(fs::file_size(dir / "settings.db-wal"), 100000u);
  Vigil game(dir, {}, [] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    // Room for the shared-memory index (32 KiB), none past the log's end.
    rlimit limit{40000, 40000};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_EQ(game.Wait(), 0) << game.Stderr();
  const auto errors = game.StoreErrors();
  ASSERT_EQ(errors.size(), 2u) << game.Stderr();
  EXPECT_NE(errors[0].find("cannot save"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("change(s) could not be saved"), std::string::npos) << errors[1];
  EXPECT_NE(errors[1].find("and are lost"), std::string::npos) << errors[1];
  EXPECT_EQ(Read(dir), kBefore);
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A player's run from an installed game, the data folder found from $HOME: neither the log,
// the terminal nor the analytics log carries the user's name, home folder or anything from
// the environment.
TEST(VigilFaults, NothingPersonalReachesTheLogsOrTheAnalyticsLog) {
  test::TempDir tmp;
  const fs::path home = tmp / "home" / "alice-private";
  fs::create_directories(home);
  const fs::path data = home / ".local" / "share" / "vigil";
  Vigil game(tmp / "from-home", tmp / "dump.json", [home] {
    setenv("HOME", home.c_str(), 1);
    setenv("USER", "alice-private", 1);
    setenv("LOGNAME", "alice-private", 1);
    setenv("SECRET_TOKEN", "s3cr3t-alice-private", 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("VIGIL_DATA_DIR");
  });
  ASSERT_EQ(game.Wait(), 0) << game.Stderr();
  ASSERT_TRUE(fs::exists(data / "settings.db"));
  const std::string analytics = ReadText(data / "analytics.jsonl");
  EXPECT_NE(analytics.find("cmp_lv0"), std::string::npos) << analytics;  // the win was logged
  EXPECT_FALSE(ReadText(data / "vigil.log").empty());
  for (const auto& [name, text] :
       {std::pair{"analytics log", analytics}, std::pair{"run log", ReadText(data / "vigil.log")},
        std::pair{"terminal", game.Stderr()}}) {
    EXPECT_EQ(text.find("alice-private"), std::string::npos) << name << ":\n" << text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace vigil
