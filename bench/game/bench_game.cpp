// Whole-game frames: runs the vigil command in this process with the options given (a level
// and an input script, or the demo bot) and times every frame of its run loop. Headless runs
// draw nothing, so a frame is the simulation alone; with --draw-every-frame each frame is drawn
// offscreen and waited for, which times the picture too.
//
//   bench_game [--settle SECONDS] [--name NAME] [--frames-out FILE] [--trace-allocs] -- VIGIL_OPTIONS...
//
// A frame is steady when the level ("GamePlay") has run for the settle time (default 2 s of
// game time) since it was entered. Prints one JSON object on the last line of stdout: median
// and 99th percentile of the steady frames in microseconds, heap allocations per steady frame
// and the longest of each level's first frames (its load and first placement).
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/app.h"
#include "platform/core/core.h"
#include "platform/core/log.h"
#include "platform/render/render_system.h"

namespace vigil::bench {
namespace {

using Clock = std::chrono::steady_clock;

// This thread's CPU time: a frame's own cost, without the time a loaded machine's scheduler
// hands to other processes in the middle of it (the wall clock is kept alongside).
double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// --trace-allocs: where steady frames allocate, one backtrace on stderr per allocation. The
// stacks are kept in a fixed buffer while the frame runs and printed only for a frame that
// counts as steady (a frame that loads the next level is traced but not counted).
struct TracedAllocation {
  std::size_t size = 0;
  int depth = 0;
  void* frames[24] = {};
};
constexpr int kMaxTraced = 64;
TracedAllocation g_traced[kMaxTraced];
int g_tracedCount = 0;
int g_tracedDropped = 0;

void RecordAllocation(std::size_t size) {
  if (g_tracedCount >= kMaxTraced) {
    ++g_tracedDropped;
    return;
  }
  TracedAllocation& t = g_traced[g_tracedCount++];
  t.size = size;
  t.depth = backtrace(t.frames, 24);
}

void PrintTracedAllocations(double gameTime) {
  for (int i = 0; i < g_tracedCount; ++i) {
    std::fprintf(stderr, "allocation of %zu bytes at t=%.3f:\n", g_traced[i].size, gameTime);
    backtrace_symbols_fd(g_traced[i].frames, g_traced[i].depth, STDERR_FILENO);
  }
  if (g_tracedDropped > 0) std::fprintf(stderr, "(%d more allocations in that frame)\n", g_tracedDropped);
}

class FrameTimer final : public app::FrameObserver {
 public:
  FrameTimer(double settle, bool traceAllocations) : settle_(settle), trace_(traceAllocations) {}

  void BeforeFrame(Engine& engine) override {
    sceneBefore_ = engine.ActiveSceneName();
    allocsBefore_ = AllocationCount();
    start_ = Clock::now();
    cpuStart_ = ThreadCpuUs();
    g_tracedCount = g_tracedDropped = 0;
    if (trace_ && steadyNext_) SetAllocationHook(RecordAllocation);
  }

  void AfterFrame(Engine& engine) override {
    // A drawn frame counts until the picture is done, as a window's would.
    if (RenderSystem* render = engine.GetSystem<RenderSystem>();
        render && render->DrawsEveryFrame() && render->Backend())
      render->Backend()->Finish();
    SetAllocationHook(nullptr);
    const double wallUs = std::chrono::duration<double, std::micro>(Clock::now() - start_).count();
    // A drawn frame's rasteriser threads are not this thread: drawn frames are timed by the wall.
    const bool drawn = engine.GetSystem<RenderSystem>() && engine.GetSystem<RenderSystem>()->DrawsEveryFrame();
    const double us = drawn ? wallUs : ThreadCpuUs() - cpuStart_;
    const std::uint64_t allocs = AllocationCount() - allocsBefore_;
    const std::string& scene = engine.ActiveSceneName();
    const double now = engine.GetTime().UnscaledTime();
    const bool inLevel = scene == "GamePlay";
    if (!inLevel || scene != sceneBefore_) {
      entered_ = -1.0;
      steadyNext_ = false;
      if (inLevel) {
        // The frame that loaded the level: its first frames count as the load.
        entered_ = now;
        loadFramesLeft_ = kLoadFrames;
        loadUs_.push_back(us);
        ++levels_;
      }
      return;
    }
    if (entered_ < 0.0) {
      // Started in the level (--scene GamePlay): loaded before the loop.
      entered_ = now;
      loadFramesLeft_ = kLoadFrames;
      loadUs_.push_back(us);
      ++levels_;
      return;
    }
    if (loadFramesLeft_ > 0) {
      --loadFramesLeft_;
      loadUs_.back() = std::max(loadUs_.back(), us);
    }
    steadyNext_ = now - entered_ >= settle_;
    if (now - entered_ < settle_) return;
    if (frameUs_.empty()) firstSteady_ = start_;
    lastSteady_ = Clock::now();
    frameUs_.push_back(us);
    wallUs_.push_back(wallUs);
    allocations_ += allocs;
    if (allocs > 0) ++allocatingFrames_;
    if (trace_) PrintTracedAllocations(now);
    if (RenderSystem* render = engine.GetSystem<RenderSystem>(); render && render->FramesDrawn() > 0)
      drawCalls_ = std::max(drawCalls_, static_cast<int>(render->LastFrame().drawCalls));
  }

  std::string Json(const std::string& name, int exitCode) const {
    std::vector<double> sorted = frameUs_;
    std::sort(sorted.begin(), sorted.end());
    auto quantile = [&](double q) {
      if (sorted.empty()) return 0.0;
      const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
      return sorted[std::min(i, sorted.size() - 1)];
    };
    std::vector<double> wall = wallUs_;
    std::sort(wall.begin(), wall.end());
    auto wallQuantile = [&](double q) {
      if (wall.empty()) return 0.0;
      return wall[std::min(static_cast<std::size_t>(q * static_cast<double>(wall.size() - 1) + 0.5), wall.size() - 1)];
    };
    // Frames the player sees per second: steady frames over the wall time they spanned, the
    // run loop's own work between frames included.
    const double span = std::chrono::duration<double>(lastSteady_ - firstSteady_).count();
    const double fps = span > 0.0 ? static_cast<double>(sorted.size()) / span : 0.0;
    double mean = 0.0;
    for (double v : sorted) mean += v;
    if (!sorted.empty()) mean /= static_cast<double>(sorted.size());
    const double loadMax = loadUs_.empty() ? 0.0 : *std::max_element(loadUs_.begin(), loadUs_.end());
    std::ostringstream o;
    o.precision(6);
    o << "{\"name\": \"" << name << "\", \"exit\": " << exitCode << ", \"levels\": " << levels_
      << ", \"steady_frames\": " << sorted.size() << ", \"median_us\": " << quantile(0.5)
      << ", \"p99_us\": " << quantile(0.99) << ", \"mean_us\": " << mean
      << ", \"wall_median_us\": " << wallQuantile(0.5) << ", \"wall_p99_us\": " << wallQuantile(0.99)
      << ", \"max_us\": " << (sorted.empty() ? 0.0 : sorted.back()) << ", \"allocs_per_frame\": "
      << (sorted.empty() ? 0.0 : static_cast<double>(allocations_) / static_cast<double>(sorted.size()))
      << ", \"allocating_frames\": " << allocatingFrames_ << ", \"load_max_us\": " << loadMax << ", \"loads_us\": [";
    for (std::size_t k = 0; k < loadUs_.size(); ++k) o << (k ? ", " : "") << loadUs_[k];
    o << "], \"draw_calls\": " << drawCalls_ << ", \"fps\": " << fps << "}";
    return o.str();
  }

  std::size_t SteadyFrames() const { return frameUs_.size(); }
  const std::vector<double>& Frames() const { return frameUs_; }

 private:
  static constexpr int kLoadFrames = 10;
  double settle_;
  bool trace_;
  bool steadyNext_ = false;
  std::string sceneBefore_;
  std::uint64_t allocsBefore_ = 0;
  Clock::time_point start_;
  double cpuStart_ = 0.0;
  Clock::time_point firstSteady_, lastSteady_;
  double entered_ = -1.0;
  int loadFramesLeft_ = 0;
  int levels_ = 0;
  std::vector<double> frameUs_;
  std::vector<double> wallUs_;
  std::vector<double> loadUs_;
  std::uint64_t allocations_ = 0;
  std::uint64_t allocatingFrames_ = 0;
  int drawCalls_ = -1;
};

int Main(int argc, char** argv) {
  double settle = 2.0;
  std::string name = "game";
  std::string framesOut;
  bool traceAllocations = false;  // every steady frame's time, one a line (to find a spike's period)
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--settle" && i + 1 < argc) {
      settle = std::stod(argv[++i]);
    } else if (a == "--trace-allocs") {
      traceAllocations = true;
    } else if (a == "--frames-out" && i + 1 < argc) {
      framesOut = argv[++i];
    } else if (a == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else {
      std::cerr << "usage: bench_game [--settle SECONDS] [--name NAME] [--frames-out FILE] [--trace-allocs] -- "
                   "VIGIL_OPTIONS...\n";
      return 2;
    }
  }
  std::vector<const char*> vigilArgs{"vigil"};
  for (; i < argc; ++i) vigilArgs.push_back(argv[i]);
  app::Options options;
  std::ostringstream parseOut;
  const int parsed =
      app::ParseCommandLine(static_cast<int>(vigilArgs.size()), vigilArgs.data(), options, parseOut, std::cerr);
  if (parsed >= 0) {
    std::cerr << parseOut.str();
    return parsed;
  }
  Log::SetStderrEnabled(false);
  FrameTimer timer(settle, traceAllocations);
  options.observer = &timer;
  // The run's own lines go straight to stderr: gathering them in a string would count its
  // growth as the game's allocations (stdout keeps the JSON line alone).
  const int code = app::Run(options, std::cerr, std::cerr);
  if (!framesOut.empty()) {
    if (std::FILE* f = std::fopen(framesOut.c_str(), "w")) {
      for (double us : timer.Frames()) std::fprintf(f, "%.1f\n", us);
      std::fclose(f);
    }
  }
  std::cout << timer.Json(name, code) << std::endl;
  return timer.SteadyFrames() > 0 ? 0 : 1;
}

}  // namespace
}  // namespace vigil::bench

int main(int argc, char** argv) { return vigil::bench::Main(argc, argv); }
