// The append-only line log on real files in a temporary folder, with a file-size limit
// standing in for a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/storage/line_log.h"
#include "support/test_support.h"

namespace vigil {
namespace {

// Empty lines come back as empty strings. A last line without its newline would look like a whole
// one here, which is why the failed-write test also compares the file size.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LineLogTest, AppendsWholeLinesAfterWhatTheFileHeld) {
  test::TempDir dir;
  const auto path = dir.path() / "deep" / "folder" / "events.jsonl";
  {
    // The block closes this log before the second one opens the same file.
    LineLog log;
    ASSERT_TRUE(log.Open(path)) << "the folders are made";
    EXPECT_TRUE(log.Append("one"));
    EXPECT_TRUE(log.Append(""));
  }
  LineLog again;
  ASSERT_TRUE(again.Open(path));
  EXPECT_TRUE(again.Append("two"));
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"one", "", "two"}));
}

TEST(LineLogTest, AFolderInTheWayLeavesItClosed) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "taken");
  LineLog log;
  EXPECT_FALSE(log.Open(dir.path() / "taken"));
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(log.Append("lost"));
}

TEST(LineLogTest, AFailedWriteLeavesOnlyWholeLinesAndTheNextOneStartsClean) {
  test::TempDir dir;
  const auto path = dir.path() / "events.jsonl";
  LineLog log;
  ASSERT_TRUE(log.Open(path));
  ASSERT_TRUE(log.Append("first line"));
  const auto size = std::filesystem::file_size(path);
  // Passing the size limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
  // write fail with an error instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit full = old;
  // "first line" and its newline take 11 bytes, so the file may grow to 16 and the next write can
  // get only 5 bytes in.
  full.rlim_cur = size + 5;  // room for part of the next line only
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  const bool second = log.Append("second line, too long to fit");
  const bool third = log.Append("third line, also too long");
  // The limit covers each file this process writes, so it is lifted before the results are
  // checked. Raising it again is allowed because the hard limit was left alone.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(second);
  EXPECT_FALSE(third);
  EXPECT_EQ(std::filesystem::file_size(path), size) << "no part of a line is left behind";
  EXPECT_TRUE(log.Append("fourth"));
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"first line", "fourth"}));
}

}  // namespace
}  // namespace vigil
