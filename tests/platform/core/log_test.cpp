/*
 * Checks what the log delivers through a capture, a ring of recent lines and a file. Both tests
 * hold a LogCapture while they log.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil {
namespace {

TEST(LogTest, CaptureRecordsExactLinesWithLevelsAndRingKeepsRecent) {
  LogCapture capture;
  Log::Message("Start");
  Log::Error("[AXS-GrapplingRope]throwTransform must be set");
  EXPECT_EQ(capture.lines(),
            (std::vector<LogLine>{{LogLevel::Message, "Start"},
                                  {LogLevel::Error, "[AXS-GrapplingRope]throwTransform must be set"}}));
  EXPECT_EQ(capture.Count("Start"), 1u);
  for (int i = 0; i < 250; ++i) Log::Message("line " + std::to_string(i));
  auto recent = Log::Recent();
  ASSERT_EQ(recent.size(), Log::kRecentCapacity);
  EXPECT_EQ(recent.front().text, "line 50");
  EXPECT_EQ(recent.back().text, "line 249");
  EXPECT_EQ(Log::Recent(2).front().text, "line 248");
}

TEST(LogTest, FileSinkAppendsAndBadPathIsReported) {
  test::TempDir dir;
  LogCapture capture;
  // The temporary stream closes at the end of the statement, so its line is on disk before the log
  // opens the file.
  std::ofstream(dir / "vigil.log") << "an earlier run\n";
  ASSERT_TRUE(Log::OpenFile((dir / "vigil.log").string()));
  Log::Message("hello");
  Log::Error("bad");
  Log::CloseFile();
  std::ifstream in(dir / "vigil.log");
  std::string earlier, a, b;
  std::getline(in, earlier);
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(earlier, "an earlier run");
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "[error] bad");
  EXPECT_FALSE(Log::OpenFile((dir / "missing" / "x.log").string()));
  // One is "bad"; the other comes from the failed open.
  EXPECT_EQ(capture.errors().size(), 2u);
}

}  // namespace
}  // namespace vigil
