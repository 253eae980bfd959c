#include "platform/storage/stored_settings.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_flow/stored_settings_keys.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil {
namespace {
using test::ScopedEnv;

namespace fs = std::filesystem;
using test::TempDir;

// ---- helpers ---------------------------------------------------------------------------

// The kill tests' delays come from this seed: VIGIL_TEST_SEED when set, so a failure can be
// run again with the delays it had; a fresh one otherwise. A failure prints it.
unsigned KillSeed() {
  if (const char* given = std::getenv("VIGIL_TEST_SEED"); given && *given)
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}
std::string SeedNote(unsigned seed) {
  return "seed " + std::to_string(seed) + " (run again with VIGIL_TEST_SEED=" + std::to_string(seed) + ")";
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order; sorting lets two listings be compared as
  // vectors.
  std::sort(names.begin(), names.end());
  return names;
}

// SQLite's own verdict on a file, independent of the store's checks.
std::string IntegrityOf(const fs::path& file) {
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error here, instead of becoming a new empty
  // database that would pass the check.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string err = db ? sqlite3_errmsg(db) : "open failed";
    // SQLite can hand back a handle even when opening fails, and it must be closed too; closing
    // null does nothing.
    sqlite3_close(db);
    return err;
  }
  std::string result = "no result";
  // A sound file gives the single row "ok". A damaged one can give several rows, of which the
  // callback keeps the last, and if the query itself fails the text stays "no result".
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

// Unlike IntegrityOf, this creates the file if it is missing, which the TableOfAnotherShape case
// needs. The message is copied and the database closed before the final assertion, so a failing
// statement leaves nothing open.
void ExecSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Whoever receives one must finish both halves: ReadAll drains and closes out, and WaitStatus
// collects the process.
struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's stdout
};

// Starts the writer helper with its stdout on a pipe.
Child SpawnWriter(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    // execv wants writable, null-terminated strings and a null pointer at the end of the list. exe
    // and copy own those bytes and stay alive until the call.
    std::vector<char*> argv;
    std::string exe = STORAGE_TEST_WRITER;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output that fork
    // copied from the parent.
    _exit(127);
  }
  // While the parent held a write end of its own, ReadAll would never see the end of the stream,
  // even after the child is gone.
  close(fds[1]);
  return Child{pid, fds[0]};
}

// Reads until every write end is closed, which for a writer means until it has ended, and closes
// fd, so the caller must not use it again.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

// Returns the raw status, to be taken apart with the WIFEXITED family: exit code 1 arrives as 256.
int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Runs the writer to completion; its stdout, or a note on how it failed.
std::string RunWriter(const std::vector<std::string>& args) {
  Child c = SpawnWriter(args);
  // Reading comes before waiting: a child that fills the pipe blocks until somebody reads, and
  // waiting first would then never end.
  std::string out = ReadAll(c.out);
  int status = WaitStatus(c.pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "[exit status " + std::to_string(status) + "]";
  return out;
}

// Runs `body` in a forked copy of this process (for process-wide changes such as the user
// or a file-size limit) and returns what it reported.
std::string RunForked(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // body works on the child's copy of memory, so changes to captured variables are lost and only
    // the returned text gets back to the parent.
    std::string report = body();
    const char* p = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // The child has to end here; if it returned, the rest of the test would run a second time.
    _exit(0);
  }
  close(fds[1]);
  std::string report = ReadAll(fds[0]);
  int status = WaitStatus(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "[child status " + std::to_string(status) + "]";
  return report;
}

bool Mentions(const std::string& line, const fs::path& p) { return line.find(p.string()) != std::string::npos; }

// ---- values -----------------------------------------------------------------------------

TEST(StoredSettingsTest, FreshStoreReadsEveryGameKeyAsZero) {
  TempDir tmp;
  LogCapture log;
  for (bool onDisk : {true, false}) {
    SCOPED_TRACE(onDisk ? "file" : "in memory");
    StoredSettings s = onDisk ? StoredSettings::Open(tmp.path()) : StoredSettings::InMemory();
    for (std::string_view key : {kKeyVigilLevel, kKeyUnlockVigilLv, kKeyPrice, kKeyMusic, kKeySound, kKeyQuality}) {
      EXPECT_EQ(s.GetInt(key), 0) << key;
      // This follows a GetInt of the same key, so it also shows that reading does not create the
      // key.
      EXPECT_FALSE(s.HasKey(key)) << key;
      EXPECT_EQ(s.GetInt(key, 7), 7) << key;
    }
  }
  EXPECT_TRUE(log.errors().empty());
}

TEST(StoredSettingsTest, WritesReadBackAndOverwrite) {
  TempDir tmp;
  for (bool onDisk : {true, false}) {
    SCOPED_TRACE(onDisk ? "file" : "in memory");
    StoredSettings s = onDisk ? StoredSettings::Open(tmp.path()) : StoredSettings::InMemory();
    s.SetInt(kKeyPrice, 1000);
    s.SetInt(kKeyPrice, 2000);
    s.SetInt(kKeyVigilLevel, -1);
    s.SetInt("min", INT32_MIN);
    s.SetInt("max", INT32_MAX);
    s.SetInt(kKeyMusic, 0);  // written 0 is a key, unlike absent
    EXPECT_EQ(s.GetInt(kKeyPrice), 2000);
    EXPECT_EQ(s.GetInt(kKeyVigilLevel), -1);
    EXPECT_EQ(s.GetInt("min"), INT32_MIN);
    EXPECT_EQ(s.GetInt("max"), INT32_MAX);
    EXPECT_TRUE(s.HasKey(kKeyMusic));
    EXPECT_EQ(s.GetInt(kKeyMusic, 5), 0);
    EXPECT_EQ(s.persistent(), onDisk);
  }
  // The in-memory pass left nothing in tmp and the file store went out of scope with its pass, so
  // these values come from disk.
  StoredSettings reopened = StoredSettings::Open(tmp.path());
  EXPECT_EQ(reopened.GetInt(kKeyPrice), 2000);
  EXPECT_EQ(reopened.GetInt("min"), INT32_MIN);
  EXPECT_EQ(reopened.GetInt("max"), INT32_MAX);
  EXPECT_TRUE(reopened.HasKey(kKeyMusic));
}

TEST(StoredSettingsTest, KeysAreStoredLiterally) {
  // SQL fragments, quotes, wildcards, an empty key, a NUL byte, a line break, another letter case
  // and a trailing space: each has to be a key of its own.
  const std::vector<std::string> keys = {
      "x'); DROP TABLE settings;--",
      "\"quoted\" 'single'",
      "a%b_c*?",
      "",
      std::string("nul\0inside", 10),
      "line\nbreak",
      "\xc3\xbcnicode",
      "Price ",
      "price",
      "Price; DELETE FROM settings",
  };
  TempDir tmp;
  {
    StoredSettings s = StoredSettings::Open(tmp.path());
    s.SetInt(kKeyPrice, 42);
    // Each key gets its own number, so two keys taken for the same would show: "price" holds 108
    // while "Price" still holds 42.
    for (std::size_t i = 0; i < keys.size(); ++i) s.SetInt(keys[i], static_cast<std::int32_t>(100 + i));
  }
  LogCapture log;
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(s.GetInt(kKeyPrice), 42);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(s.GetInt(keys[i]), 100 + static_cast<int>(i)) << i;
  // If the key with the NUL byte had been cut at that byte, it would be stored as "nul".
  EXPECT_FALSE(s.HasKey("nul"));
  EXPECT_FALSE(s.HasKey("line"));
}

// A value the game never writes (hand-edited file, another tool) reads as unset.
TEST(StoredSettingsTest, ValuesThatAreNotInt32ReadAsUnset) {
  TempDir tmp;
  const fs::path file = tmp / "settings.db";
  {
    StoredSettings s = StoredSettings::Open(tmp.path());
    s.SetInt("max", INT32_MAX);
    s.SetInt("min", INT32_MIN);
  }
  // The first two numbers lie one above INT32_MAX and one below INT32_MIN. Five of the six rows do
  // not hold an int32; only 'digits' turns into one.
  ExecSql(file,
          "INSERT INTO settings VALUES('big', 2147483648), ('small', -2147483649), ('text', 'abc'),"
          "('real', 2.5), ('blob', x'01'), ('digits', '12')");
  {
    LogCapture log;
    StoredSettings s = StoredSettings::Open(tmp.path());
    // Five bad rows still make one log entry, which gives their number and names at least the key
    // 'big'.
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("5 value(s)"), std::string::npos) << log.errors()[0];
    EXPECT_NE(log.errors()[0].find("'big'"), std::string::npos) << log.errors()[0];
    for (const char* key : {"big", "small", "text", "real", "blob"}) {
      EXPECT_EQ(s.GetInt(key, 9), 9) << key;
      EXPECT_FALSE(s.HasKey(key)) << key;
    }
    EXPECT_EQ(s.GetInt("digits"), 12);  // the column's integer affinity made it a number
    EXPECT_EQ(s.GetInt("max"), INT32_MAX);
    EXPECT_EQ(s.GetInt("min"), INT32_MIN);
    EXPECT_TRUE(s.persistent());
    // Writing over a bad value replaces that row, so the next opening counts four instead of five.
    s.SetInt("big", 4);
  }
  LogCapture log;
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_EQ(s.GetInt("big"), 4);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("4 value(s)"), std::string::npos) << log.errors()[0];
}

// ---- other processes ----------------------------------------------------------------------

TEST(StoredSettingsTest, EachWriteIsVisibleToAnotherProcessAtOnce) {
  TempDir tmp;
  {
    StoredSettings s = StoredSettings::Open(tmp.path());
    s.SetInt(kKeyPrice, 3000);
    // Still open: the value must already be committed, not waiting for a flush or close.
    EXPECT_EQ(RunWriter({"get", tmp.str(), std::string(kKeyPrice)}), "3000 1\n");
    // The second number is the has-key flag: this key was never written, so the other process gets
    // the default 0 and no key.
    EXPECT_EQ(RunWriter({"get", tmp.str(), std::string(kKeyQuality)}), "0 0\n");
  }
  EXPECT_EQ(RunWriter({"set", tmp.str(), std::string(kKeyUnlockVigilLv), "4", "4"}), "ready 0\n4\n");
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_EQ(s.GetInt(kKeyUnlockVigilLv), 4);
  EXPECT_EQ(s.GetInt(kKeyPrice), 3000);
}

// A writer killed at any moment leaves the last committed value or the one in flight,
// never a torn or corrupt file.
TEST(StoredSettingsTest, KillAtAnyMomentLeavesAWholeStore) {
  TempDir tmp;
  const fs::path file = tmp / "settings.db";
  const unsigned seed = KillSeed();
  SCOPED_TRACE(SeedNote(seed));
  std::mt19937 rng(seed);
  constexpr int kRounds = 10;
  constexpr long long kPerRound = 1000000;
  long long committed = 0;  // the value on disk after the previous round
  int midLoopKills = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Odd rounds let the writer get going first (ready, and one value written, so the kill
    // lands mid-loop however slow the disk's syncs are); even ones may hit it while it opens.
    const bool afterReady = round % 2 == 1;
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, afterReady ? 20000 : 30000)(rng));
    Child c = SpawnWriter(
        {"set", tmp.str(), "counter", std::to_string(committed + 1), std::to_string(committed + kPerRound)});
    ASSERT_GT(c.pid, 0);
    std::string out;
    auto readSome = [&](int timeoutMs) {
      pollfd p{c.out, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) > 0) {
        char buf[4096];
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        return n > 0;
      }
      return true;
    };
    if (afterReady) {
      while (std::count(out.begin(), out.end(), '\n') < 2 && readSome(5000)) {}
    }
    auto deadline = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < deadline) readSome(1);
    kill(c.pid, SIGKILL);
    out += ReadAll(c.out);
    int status = WaitStatus(c.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own: " << status;

    // Lines: "ready <errors>", then each value whose SetInt returned. The last may be cut.
    std::istringstream lines(out);
    std::string line;
    long long lastDone = committed;
    while (std::getline(lines, line)) {
      if (lines.eof()) break;  // no newline: cut by the kill
      if (line.rfind("ready ", 0) == 0) {
        EXPECT_EQ(line, "ready 0");
        continue;
      }
      lastDone = std::stoll(line);
    }
    if (lastDone > committed) ++midLoopKills;

    if (fs::exists(file)) {
      EXPECT_EQ(IntegrityOf(file), "ok");
    }
    LogCapture log;
    StoredSettings s = StoredSettings::Open(tmp.path());
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
    const long long value = s.GetInt("counter");
    EXPECT_GE(value, committed);                             // nothing committed was lost
    EXPECT_TRUE(value == lastDone || value == lastDone + 1)  // at most the write in flight
        << "value " << value << ", last acknowledged " << lastDone;
    committed = value;
  }
  EXPECT_GT(midLoopKills, 0) << "no round killed the writer while it was writing";
  for (const auto& name : FileNames(tmp.path())) EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
}

// ---- damaged files ------------------------------------------------------------------------

struct DamageCase {
  const char* name;
  std::function<void(const fs::path& file)> damage;
};

// GoogleTest finds this by its name and uses it to print the parameter in messages, instead of
// dumping the object's bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// The store closes on return, so the caller may cut or overwrite the file. 600 of these long keys
// spread the table over several pages.
void FillStore(const fs::path& dir, int count) {
  StoredSettings s = StoredSettings::Open(dir);
  for (int i = 0; i < count; ++i) s.SetInt("key-with-some-length-" + std::to_string(i), i);
}

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, IsMovedAsideAndTheGameStartsWithDefaults) {
  TempDir tmp;
  const fs::path file = tmp / "settings.db";
  GetParam().damage(file);
  // Taken before the store opens, to compare with the file that is moved aside.
  const std::string damaged = ReadFile(file);

  {
    LogCapture log;
    StoredSettings s = StoredSettings::Open(tmp.path());
    ASSERT_EQ(log.errors().size(), 1u);
    const std::string line = log.errors()[0];
    EXPECT_TRUE(Mentions(line, file)) << line;
    EXPECT_NE(line.find("not a readable database"), std::string::npos) << line;

    std::vector<std::string> aside;
    // The whole name has to match, so a log moved aside next to it, with -wal at the end, is not
    // counted.
    const std::regex name(R"(settings\.db\.corrupt-\d{8}T\d{6}Z)");
    for (const auto& n : FileNames(tmp.path()))
      if (std::regex_match(n, name)) aside.push_back(n);
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(FileNames(tmp.path()));
    EXPECT_NE(line.find(aside[0]), std::string::npos) << line;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files.
    EXPECT_TRUE(ReadFile(tmp / aside[0]) == damaged);  // kept as it was

    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.GetInt(kKeyPrice), 0);
    EXPECT_FALSE(s.HasKey("key-with-some-length-1"));
    s.SetInt(kKeyPrice, 1000);
  }
  // A second opening without errors shows that the replacement is a sound file of its own and that
  // the value written after the recovery was saved in it.
  LogCapture log;
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(s.GetInt(kKeyPrice), 1000);
  EXPECT_EQ(IntegrityOf(file), "ok");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFileTest,
                         ::testing::Values(DamageCase{"Garbage",
                                                      [](const fs::path& f) {
                                                        std::string text;
                                                        for (int i = 0; i < 200; ++i)
                                                          text += "this is not a database at all\n";
                                                        WriteFile(f, text);
                                                      }},
                                           DamageCase{"Truncated",
                                                      [](const fs::path& f) {
                                                        FillStore(f.parent_path(), 600);
                                                        fs::resize_file(f, fs::file_size(f) / 2);
                                                      }},
                                           DamageCase{"OverwrittenPages",
                                                      [](const fs::path& f) {
                                                        FillStore(f.parent_path(), 600);
                                                        std::string bytes = ReadFile(f);
                                                        for (std::size_t i = 4096; i < bytes.size(); i += 4096)
                                                          bytes.replace(i + 8, 64, 64, '\xA5');
                                                        WriteFile(f, bytes);
                                                      }},
                                           DamageCase{"TableOfAnotherShape",
                                                      [](const fs::path& f) {
                                                        ExecSql(f, "CREATE TABLE settings(key TEXT, value INTEGER)");
                                                      }},
                                           // Would hang the first write, or store what the game
                                           // never showed.
                                           DamageCase{"TriggerThatLoops",
                                                      [](const fs::path& f) {
                                                        FillStore(f.parent_path(), 3);
                                                        ExecSql(f,
                                                                "PRAGMA recursive_triggers=ON;"
                                                                "CREATE TRIGGER spin AFTER UPDATE ON settings "
                                                                "BEGIN UPDATE settings SET value = value + 1; END");
                                                      }},
                                           DamageCase{"TriggerThatRewrites",
                                                      [](const fs::path& f) {
                                                        FillStore(f.parent_path(), 3);
                                                        ExecSql(f,
                                                                "CREATE TRIGGER zero AFTER INSERT ON settings "
                                                                "BEGIN UPDATE settings SET value = 0; END");
                                                      }},
                                           DamageCase{"View",
                                                      [](const fs::path& f) {
                                                        FillStore(f.parent_path(), 3);
                                                        ExecSql(f, "CREATE VIEW v AS SELECT * FROM settings");
                                                      }},
                                           DamageCase{"AnotherTable",
                                                      [](const fs::path& f) {
                                                        FillStore(f.parent_path(), 3);
                                                        ExecSql(f, "CREATE TABLE extra(x)");
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged file's write-ahead log belongs to it: it goes aside too, and is not replayed
// into the fresh file.
// A batch of values is one transaction: a writer killed at any moment leaves all of a step's
// values or none of them, never coins paid without the level that goes with them.
TEST(StoredSettingsTest, KillDuringBatchWritesLeavesWholeSteps) {
  TempDir tmp;
  const unsigned seed = KillSeed();
  SCOPED_TRACE(SeedNote(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child c = SpawnWriter({"progress", tmp.str(), "1", "2000000"});
    ASSERT_GT(c.pid, 0);
    // Wait for the first acknowledged step, so the kill lands among the writes.
    std::string out;
    char buf[256];
    while (std::count(out.begin(), out.end(), '\n') < 2) {
      ssize_t n = read(c.out, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
    kill(c.pid, SIGKILL);
    ReadAll(c.out);
    ASSERT_TRUE(WIFSIGNALED(WaitStatus(c.pid)));
    StoredSettings s = StoredSettings::Open(tmp.path());
    const std::int32_t level = s.GetInt("VigilLevel");
    EXPECT_GE(level, 1);
    EXPECT_EQ(s.GetInt("Price"), level * 1000);
    EXPECT_EQ(s.GetInt("UnlockVigil_Lv"), level + 1);
  }
}

TEST(StoredSettingsTest, BatchWritesReadBackAfterReopening) {
  TempDir tmp;
  {
    StoredSettings s = StoredSettings::Open(tmp.path());
    s.SetInt("Price", 5);
    s.SetInts({{"Price", 1000}, {"VigilLevel", 1}, {"UnlockVigil_Lv", 2}});
    EXPECT_EQ(s.GetInt("Price"), 1000);
    // An empty batch is allowed and must leave the stored values alone, as the reopened store
    // shows.
    s.SetInts({});
  }
  StoredSettings again = StoredSettings::Open(tmp.path());
  EXPECT_EQ(again.GetInt("Price"), 1000);
  EXPECT_EQ(again.GetInt("VigilLevel"), 1);
  EXPECT_EQ(again.GetInt("UnlockVigil_Lv"), 2);
  StoredSettings memory = StoredSettings::InMemory();
  memory.SetInts({{"Price", 7}});
  EXPECT_EQ(memory.GetInt("Price"), 7);
}

TEST(StoredSettingsTest, DamagedFileTakesItsLogAside) {
  TempDir tmp;
  const fs::path file = tmp / "settings.db";
  FillStore(tmp.path(), 600);
  // A writer killed mid-run leaves its log behind.
  Child c = SpawnWriter({"set", tmp.str(), std::string(kKeyPrice), "1", "1000000"});
  std::string out;
  char buf[256];
  // Once 5 has been printed, committed writes are on disk and the kill cannot come too early.
  while (out.find("\n5\n") == std::string::npos) {
    ssize_t n = read(c.out, buf, sizeof buf);
    ASSERT_GT(n, 0);
    out.append(buf, static_cast<std::size_t>(n));
  }
  kill(c.pid, SIGKILL);
  ReadAll(c.out);
  WaitStatus(c.pid);
  // A clean close would have removed this log; the kill left it in place.
  ASSERT_TRUE(fs::exists(tmp / "settings.db-wal"));
  const std::string log = ReadFile(tmp / "settings.db-wal");
  fs::resize_file(file, fs::file_size(file) / 2);
  const std::string damaged = ReadFile(file);

  LogCapture capture;
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_EQ(capture.errors().size(), 1u);
  EXPECT_TRUE(s.persistent());
  // The killed writer had saved at least 5 under this key, so replaying the old log into the fresh
  // file would show up here.
  EXPECT_EQ(s.GetInt(kKeyPrice), 0);
  EXPECT_FALSE(s.HasKey(kKeyPrice));
  std::vector<std::string> logsAside;
  for (const auto& n : FileNames(tmp.path()))
    if (std::regex_match(n, std::regex(R"(settings\.db\.corrupt-\d{8}T\d{6}Z-wal)"))) logsAside.push_back(n);
  ASSERT_EQ(logsAside.size(), 1u) << ::testing::PrintToString(FileNames(tmp.path()));
  EXPECT_TRUE(ReadFile(tmp / logsAside[0]) == log);
  // Without the four characters "-wal" this is the name of the database moved aside, so both files
  // must carry the same time stamp.
  EXPECT_TRUE(ReadFile(tmp / logsAside[0].substr(0, logsAside[0].size() - 4)) == damaged);
  s.SetInt(kKeySound, 1);
  EXPECT_EQ(IntegrityOf(file), "ok");
}

// ---- locations that cannot be written -----------------------------------------------------

TEST(StoredSettingsTest, FolderThatCannotBeCreatedKeepsValuesInMemory) {
  TempDir tmp;
  // A plain file in place of the parent folder makes creation fail for root too, which permission
  // bits would not.
  const fs::path blocker = tmp / "blocker";
  WriteFile(blocker, "a file where the folder should go");
  const fs::path dir = blocker / "vigil";

  LogCapture log;
  StoredSettings s = StoredSettings::Open(dir);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_TRUE(Mentions(log.errors()[0], dir / "settings.db")) << log.errors()[0];
  EXPECT_NE(log.errors()[0].find("kept in memory"), std::string::npos) << log.errors()[0];
  EXPECT_FALSE(s.persistent());

  s.SetInt(kKeyPrice, 1000);
  s.SetInt(kKeyPrice, 2000);
  s.SetInt(kKeySound, 1);
  EXPECT_EQ(s.GetInt(kKeyPrice), 2000);
  EXPECT_EQ(s.GetInt(kKeySound), 1);
  EXPECT_EQ(log.errors().size(), 1u);  // no new line per write
  EXPECT_EQ(ReadFile(blocker), "a file where the folder should go");
  // The failed opening must leave no files of its own behind.
  EXPECT_EQ(FileNames(tmp.path()), std::vector<std::string>{"blocker"});
}

// A folder the game may read but not write (read-only mount, wrong owner): the saved
// progress is still loaded, changes live in memory, the files stay untouched. Root ignores
// permission bits, so the check runs as an unprivileged user in a forked child. A log left
// by a killed run cannot be read there without its shared-memory index; the one error line
// says that the latest changes may be missing.
TEST(StoredSettingsTest, ReadOnlyFolderLoadsSavedValuesAndKeepsChangesInMemory) {
  for (bool killedWithLog : {false, true}) {
    SCOPED_TRACE(killedWithLog ? "log left by a killed run" : "closed cleanly");
    // The unprivileged user must reach the folder: as root, keep it out of a private $TMPDIR.
    TempDir tmp = geteuid() == 0 ? TempDir("/tmp") : TempDir();
    const fs::path dir = tmp / "data";
    {
      StoredSettings s = StoredSettings::Open(dir);
      s.SetInt(kKeyPrice, 2000);
      s.SetInt(kKeyVigilLevel, 3);
    }
    if (killedWithLog) {
      // The forked child ends without running the store's destructor, so its 2500 stays in the
      // log. The return after _exit is never reached and only gives the lambda its type.
      RunForked([&] {
        StoredSettings s = StoredSettings::Open(dir);
        s.SetInt(kKeyPrice, 2500);
        _exit(0);  // no close, no checkpoint
        return std::string();
      });
      ASSERT_GT(fs::file_size(dir / "settings.db-wal"), 0u);
      fs::remove(dir / "settings.db-shm");
    }
    const std::vector<std::string> before = FileNames(dir);
    const std::string bytes = ReadFile(dir / "settings.db");
    // Opens the way to the data folder for the other user; the files and the folder itself then
    // become read-only.
    fs::permissions(tmp.path(), fs::perms(0755));
    for (const std::string& name : before) fs::permissions(dir / name, fs::perms(0444));
    fs::permissions(dir, fs::perms(0555));

    // A failed expectation inside the fork would be lost with the child, so the body puts what it
    // saw into a text that the parent compares.
    std::string report = RunForked([&] {
      // The group has to change first: once the user is no longer root, setgid would be refused.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot drop root");
      if (access(dir.c_str(), R_OK | X_OK) != 0) return std::string("cannot reach ") + dir.string();
      // If a file can still be created here, the rest would prove nothing, so the body reports
      // that instead.
      std::ofstream probe(dir / "probe");
      if (probe) return std::string("folder is still writable");
      LogCapture log;
      StoredSettings s = StoredSettings::Open(dir);
      std::ostringstream r;
      r << "persistent=" << s.persistent() << " price=" << s.GetInt(kKeyPrice) << " level=" << s.GetInt(kKeyVigilLevel);
      s.SetInt(kKeyPrice, 3000);
      s.SetInt("new", 5);
      r << " price=" << s.GetInt(kKeyPrice) << " new=" << s.GetInt("new") << " errors=" << log.errors().size();
      if (!log.errors().empty()) {
        r << " mentions=" << Mentions(log.errors()[0], dir / "settings.db")
          << " missing=" << (log.errors()[0].find("latest changes may be missing") != std::string::npos);
      }
      return r.str();
    });
    // The killed run's 2500 is in the log that could not be read.
    EXPECT_EQ(report, std::string("persistent=0 price=2000 level=3 price=3000 new=5 errors=1 mentions=1 missing=") +
                          (killedWithLog ? "1" : "0"));

    // Without write permission on the folder, a user other than root could not delete the files in
    // it afterwards.
    fs::permissions(dir, fs::perms(0755));
    EXPECT_EQ(FileNames(dir), before);
    EXPECT_TRUE(ReadFile(dir / "settings.db") == bytes);
  }
}

// The disk fills up mid-run: changes stay in memory, one error is logged, and once there is
// room again the next change saves everything that was missed.
TEST(StoredSettingsTest, FailingWritesAreKeptAndSavedOnceTheDiskRecovers) {
  TempDir tmp;
  std::string report = RunForked([&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    LogCapture log;
    StoredSettings s = StoredSettings::Open(tmp.path());
    s.SetInt("first", 1);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    // Only the soft limit drops to 64 KiB; the hard one stays, so the child may raise the limit
    // again further down.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    int wentInMemory = -1;
    for (int i = 0; i < 200; ++i) {
      s.SetInt("k" + std::to_string(i), i * 10);
      // Keeps the first write after which the store was no longer saving to disk. The report asks
      // for an index above 0, so k0 must still have been saved normally.
      if (wentInMemory < 0 && !s.persistent()) wentInMemory = i;
    }
    bool allReadable = true;
    for (int i = 0; i < 200; ++i) allReadable &= s.GetInt("k" + std::to_string(i)) == i * 10;
    std::ostringstream r;
    r << "failed=" << (wentInMemory > 0) << " readable=" << allReadable << " errors=" << log.errors().size();
    setrlimit(RLIMIT_FSIZE, &limit);
    // This single write has to bring all missed values to disk. The notice that saving works again
    // is logged, but the error count stays at 1.
    s.SetInt("last", 7);
    r << " persistent=" << s.persistent() << " errors=" << log.errors().size()
      << " again=" << log.Count("Stored settings: saving to '" + (tmp / "settings.db").string() + "' again");
    return r.str();
  });
  EXPECT_EQ(report, "failed=1 readable=1 errors=1 persistent=1 errors=1 again=1");

  EXPECT_EQ(IntegrityOf(tmp / "settings.db"), "ok");
  LogCapture log;
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(s.GetInt("first"), 1);
  EXPECT_EQ(s.GetInt("last"), 7);
  // The default is -1 because k0 holds 0, and a lost k0 would otherwise look correct.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(s.GetInt("k" + std::to_string(i), -1), i * 10) << i;
}

// Another process holding the lock when a win is saved: the write waits only a moment, stays
// pending, and lands at a later frame begin once the lock is free.
struct LockHolder {
  explicit LockHolder(const fs::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void Release() {
    if (!db) return;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db = nullptr;
  }
  ~LockHolder() { Release(); }
  sqlite3* db = nullptr;
};

std::int64_t StoredValue(const fs::path& file, std::string_view keyName) {
  const std::string key(keyName);
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

TEST(StoredSettingsTest, AWriteRefusedByALockIsRetriedAtFrameBeginUntilItLands) {
  TempDir tmp;
  const fs::path file = tmp / "settings.db";
  LogCapture log;
  StoredSettings s = StoredSettings::Open(tmp.path());
  s.SetRetryInterval(std::chrono::milliseconds(0));
  s.SetInt(kKeyPrice, 1000);
  LockHolder lock(file);
  s.SetInts({{kKeyPrice, 2000}, {"VigilLevel", 2}});
  EXPECT_FALSE(s.persistent());
  EXPECT_EQ(s.PendingCount(), 2u);
  EXPECT_EQ(s.GetInt(kKeyPrice), 2000) << "the game goes on with the new values";
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("database is locked"), std::string::npos) << log.errors()[0];
  s.OnFrameBegin();
  EXPECT_EQ(s.PendingCount(), 2u);
  lock.Release();
  s.OnFrameBegin();
  EXPECT_EQ(s.PendingCount(), 0u);
  EXPECT_TRUE(s.persistent());
  EXPECT_EQ(StoredValue(file, kKeyPrice), 2000);
  EXPECT_EQ(StoredValue(file, "VigilLevel"), 2);
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.Count("Stored settings: saving to '" + file.string() + "' again"), 1u);
}

TEST(StoredSettingsTest, PendingChangesAreWrittenAtExitOrNamedInOneLine) {
  for (bool freeAtExit : {true, false}) {
    SCOPED_TRACE(freeAtExit ? "lock gone at exit" : "lock still held at exit");
    TempDir tmp;
    const fs::path file = tmp / "settings.db";
    LogCapture log;
    StoredSettings::Open(tmp.path()).SetInt("made", 1);
    LockHolder lock(file);
    {
      StoredSettings s = StoredSettings::Open(tmp.path());
      s.SetInts({{kKeyPrice, 1000}, {"VigilLevel", 1}});
      EXPECT_EQ(s.PendingCount(), 2u);
      if (freeAtExit) lock.Release();
    }
    lock.Release();
    if (freeAtExit) {
      EXPECT_EQ(StoredValue(file, kKeyPrice), 1000);
      EXPECT_EQ(log.Count("Stored settings: saved the pending changes to '" + file.string() + "' at exit"), 1u);
    } else {
      EXPECT_EQ(StoredValue(file, kKeyPrice), -1);
      EXPECT_EQ(log.Count("Stored settings: 2 change(s) could not be saved to '" + file.string() +
                          "' (database is locked) and are lost"),
                1u)
          << ::testing::PrintToString(log.errors());
    }
  }
}

// The same recovery through a batch: the step that finds room again saves what the disk
// refused before it along with its own values.
TEST(StoredSettingsTest, BatchWriteAfterFailingWritesSavesWhatWasMissed) {
  TempDir tmp;
  std::string report = RunForked([&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    StoredSettings s = StoredSettings::Open(tmp.path());
    s.SetInt("first", 1);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
      s.SetInt("k" + std::to_string(i), i * 10);
      refused += s.persistent() ? 0 : 1;
    }
    setrlimit(RLIMIT_FSIZE, &limit);
    s.SetInts({{kKeyPrice, 3000}, {kKeyVigilLevel, 3}});
    std::ostringstream r;
    r << "refused=" << (refused > 0) << " persistent=" << s.persistent();
    return r.str();
  });
  EXPECT_EQ(report, "refused=1 persistent=1");

  EXPECT_EQ(IntegrityOf(tmp / "settings.db"), "ok");
  StoredSettings s = StoredSettings::Open(tmp.path());
  EXPECT_EQ(s.GetInt("first"), 1);
  EXPECT_EQ(s.GetInt(kKeyPrice), 3000);
  EXPECT_EQ(s.GetInt(kKeyVigilLevel), 3);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(s.GetInt("k" + std::to_string(i), -1), i * 10) << i;
}

// ---- data folder ----------------------------------------------------------------------------

TEST(DataDirTest, PrecedenceOptionThenVigilThenXdgThenHome) {
  struct Case {
    DataDirSources in;
    const char* expected;
  };
  // The sources are tried in the order option, vigilDataDir, xdgDataHome, home, and empty ones are
  // passed over. The first two are used as given, even when relative; the third gets /vigil added
  // and the last /.local/share/vigil. With no source at all the result is an empty path.
  const Case cases[] = {
      {{"/opt/d", "/v", "/x", "/h"}, "/opt/d"},
      {{"rel/d", "/v", "/x", "/h"}, "rel/d"},
      {{"", "/v", "/x", "/h"}, "/v"},
      {{"", "", "/x", "/h"}, "/x/vigil"},
      {{"", "", "relative", "/h"}, "/h/.local/share/vigil"},  // XDG ignores relative paths
      {{"", "", "", "/h"}, "/h/.local/share/vigil"},
      {{"", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDataDir(c.in), fs::path(c.expected))
        << c.in.option << "|" << c.in.vigilDataDir << "|" << c.in.xdgDataHome << "|" << c.in.home;
  }
}

TEST(DataDirTest, ResolveReadsTheEnvironmentAndCreatesTheFolder) {
  TempDir tmp;
  // Both variables point into tmp, so the test creates nothing in the real home folder.
  ScopedEnv home("HOME", (tmp / "home").string());
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").string());
  std::error_code ec;
  {
    ScopedEnv vigilDir("VIGIL_DATA_DIR", (tmp / "env" / "deep").string());
    EXPECT_EQ(ResolveDataDir("", ec), tmp / "env" / "deep");
    EXPECT_FALSE(ec);
    EXPECT_TRUE(fs::is_directory(tmp / "env" / "deep"));
    // The environment variable is still set here, and the option wins over it.
    EXPECT_EQ(ResolveDataDir((tmp / "opt").string(), ec), tmp / "opt");
    EXPECT_TRUE(fs::is_directory(tmp / "opt"));
  }
  // The variable may also be set where the tests were started, so it is removed before the XDG
  // folder is tried.
  unsetenv("VIGIL_DATA_DIR");
  EXPECT_EQ(ResolveDataDir("", ec), tmp / "xdg" / "vigil");
  EXPECT_TRUE(fs::is_directory(tmp / "xdg" / "vigil"));

  WriteFile(tmp / "file", "x");
  // The parent is a plain file, so the folder cannot be made. The chosen path still comes back,
  // and the failure is reported through ec.
  EXPECT_EQ(ResolveDataDir((tmp / "file" / "sub").string(), ec), tmp / "file" / "sub");
  EXPECT_TRUE(ec);
}

TEST(DataDirTest, NoFolderAtAllKeepsValuesInMemory) {
  LogCapture log;
  // An empty path is what ChooseDataDir gives when it has no source; the store then logs one error
  // and works without a file.
  StoredSettings s = StoredSettings::Open(fs::path());
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_FALSE(s.persistent());
  s.SetInt(kKeyPrice, 1000);
  EXPECT_EQ(s.GetInt(kKeyPrice), 1000);
}

}  // namespace
}  // namespace vigil
