// Headless pictures from the vigil command: --screenshot and the script verb, a folder that
// cannot take the file, and a machine with no OpenGL at all (EGL finds no driver).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace vigil::app {
namespace {

// Starts the built vigil binary as a child process through the shell and judges it from outside,
// by its exit code, its merged output and the files it leaves. Each test makes a temporary folder,
// names it as the data directory and passes the arguments to RunVigil, which returns only once the
// process has ended, so the pictures are opened afterwards. IsPng takes the size from the file
// header without decoding pixels, and Count tells a message printed once from one that repeats.
struct Result {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// `env` stands before the command as a shell assignment, so it reaches this child and not the test
// process. Paths inside `args` need their own quotes. The code stays -1 when the pipe cannot be
// opened.
Result RunVigil(const std::string& env, const std::string& args) {
  const std::string command = env + " '" + std::string(VIGIL_BINARY) + "' --headless " + args + " 2>&1";
  Result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) r.output += buffer.data();
  // The output has been read to its end by now, so the child cannot be stuck on a full pipe.
  // pclose waits for it and returns a wait status, which has to be unpacked before it compares
  // with an exit code.
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A PNG opens with an 8-byte signature, then the IHDR chunk's length and name (8 bytes), then
// width and height, so 24 bytes are enough. A shorter file fails the read, and on false the two
// outputs keep their old values.
bool IsPng(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return false;
  // PNG integers are big-endian: a width of 320 is stored as 0, 0, 1, 64, and 1 << 8 | 64 gives
  // 320 again.
  width = h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19];
  height = h[20] << 24 | h[21] << 16 | h[22] << 8 | h[23];
  return true;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// libglvnd loads EGL drivers from these files; none there is a machine without GL.
constexpr const char* kNoGl = "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json";

TEST(HeadlessScreenshots, TheOptionAndTheScriptVerbWritePicturesOfTheRequestedSize) {
  test::TempDir dir;
  const std::string script = (dir / "shots.txt").string();
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before vigil reads it.
  std::ofstream(script) << "0.5 screenshot " << (dir / "half.png").string() << "\n";
  const Result r = RunVigil("", "--frames 60 --size 320x200 --data-dir '" + dir.str() + "' --input '" + script +
                                    "' --screenshot '" + (dir / "end.png").string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* name : {"half.png", "end.png"}) {
    int w = 0, h = 0;
    ASSERT_TRUE(IsPng((dir / name).string(), w, h)) << name << "\n" << r.output;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
  }
}

TEST(HeadlessScreenshots, FailuresAreClearAndExitWithOne) {
  test::TempDir dir;
  struct Case {
    const char* env;
    std::string shot;
    int exitCode;
    const char* says;
  } cases[] = {
      {"", (dir / "no-such-folder" / "shot.png").string(), 1, "cannot write the screenshot"},
      {kNoGl, (dir / "shot.png").string(), 1, "nothing is drawn (no OpenGL on this machine)"},
  };
  for (const Case& c : cases) {
    const Result r = RunVigil(c.env, "--frames 5 --data-dir '" + dir.str() + "' --screenshot '" + c.shot + "'");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // The picture's temporary name is the target plus ".part"; a stream that cannot open it shows
    // that none remains.
    std::ifstream half(c.shot + ".part");
    EXPECT_FALSE(half.good()) << "a half-written picture was left behind";
  }
}

TEST(HeadlessScreenshots, WithoutGlARunStillWorksAndSaysOnceThatNothingIsDrawn) {
  test::TempDir dir;
  const Result r = RunVigil(kNoGl, "--frames 30 --data-dir '" + dir.str() + "'");
  // Missing OpenGL is an error only when a picture was asked for: the same environment with
  // --screenshot exits with 1 in the test above.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Count(r.output, "nothing is drawn"), 1u) << r.output;
  EXPECT_NE(r.output.find("30 frames"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vigil::app
