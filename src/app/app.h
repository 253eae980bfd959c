#pragma once
// The `vigil` command: parses the command line, sets up the engine and its systems, and runs
// the game in a window or headless.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vigil {
class Engine;
}

namespace vigil::app {

// Watches the run loop from outside the game: a benchmark times and counts each frame.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void BeforeFrame(Engine& engine) = 0;
  virtual void AfterFrame(Engine& engine) = 0;
};

struct Options {
  bool headless = false;
  int fps = 60;
  bool fixedStep = false;    // --fps given: a windowed run steps exactly 1/fps as well
  std::int64_t frames = -1;  // stop after this many frames (-1: not set)
  double seconds = -1.0;     // stop after this much game time (-1: not set)
  std::string dataDir;
  std::uint64_t seed = 1;
  std::string scene;
  std::string dump;
  std::string logFile;
  std::string input;
  int level = -1;          // --level N: stored as "VigilLevel" before the first scene
  bool demo = false;       // the bot plays
  bool allLevels = false;  // the bot plays all five levels in turn
  int width = 1280;        // --size WxH: window or picture size in pixels
  int height = 720;
  bool fullscreen = false;            // --fullscreen: this run only; the stored choice is not changed
  bool verbose = false;               // the log's messages on the terminal too, not only its errors
  std::string screenshot;             // PNG of the last frame
  int bakeNavmesh = -1;               // --bake-navmesh N: write level N's navmesh file and stop
  int quality = -1;                   // --quality N: graphics quality for this run only (-1: stored or probed)
  bool drawEveryFrame = false;        // headless runs draw every frame offscreen (render benchmarks)
  bool monkey = false;                // random input through the player's paths, invariants checked each frame
  std::string record;                 // what the run read from its input, written as an input script
  std::string replay;                 // an input script written by --record, played back
  FrameObserver* observer = nullptr;  // not a command-line option
};

// Parses argv. Returns -1 when the run should go on, otherwise the exit code (0 after
// --help/--version, 2 for a bad command line) with the text already written to out/err.
int ParseCommandLine(int argc, const char* const* argv, Options& options, std::ostream& out, std::ostream& err);

// Runs the game with parsed options; returns the process exit code.
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace vigil::app
