// A steady frame of the real game allocates nothing while the hero uses his abilities: the
// benchmarks' input scripts (a flight with an escape and a hard landing, two hookshots, a rope
// pull, a fight among every enemy of level 4) run through the vigil command in this process,
// and every frame of the level after its first two seconds is counted. A count of heap
// allocations, not a timing: the benchmarks' counter replaces operator new in this executable.
// Each run also shows that its frames did the work they stand for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/app.h"
#include "platform/core/core.h"
#include "platform/core/log.h"
#include "platform/package/character_input.h"
#include "platform/package/health_component.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::test {
namespace {

// What a steady frame did, read between frames (its own allocations are not counted).
struct Seen {
  std::uint64_t allocations = 0;
  int steadyFrames = 0;
  int allocatingFrames = 0;
  double firstAllocationAt = -1.0;  // game time of the first allocating frame
  int flyingFrames = 0;
  int hookshotFrames = 0;
  int ropeFrames = 0;
  int attackingFrames = 0;  // the hero in a blow
  int heroHurtFrames = 0;   // the hero's health went down: the enemies fought back
  int levelsEntered = 0;
  std::string output;  // what the run wrote
};

class Counter final : public app::FrameObserver {
 public:
  explicit Counter(double settle) : settle_(settle) {}

  void BeforeFrame(Engine&) override { before_ = bench::AllocationCount(); }

  void AfterFrame(Engine& engine) override {
    const std::uint64_t allocations = bench::AllocationCount() - before_;
    const double now = engine.GetTime().UnscaledTime();
    if (engine.ActiveSceneName() != "GamePlay") {
      entered_ = -1.0;
      return;
    }
    if (entered_ < 0.0) {
      entered_ = now;
      ++seen.levelsEntered;
    }
    if (now - entered_ < settle_) return;
    ++seen.steadyFrames;
    seen.allocations += allocations;
    if (allocations > 0) {
      ++seen.allocatingFrames;
      if (seen.firstAllocationAt < 0.0) seen.firstAllocationAt = now;
    }
    Scene& scene = engine.GetScene();
    if (auto* flying = scene.FindObjectOfType<axFreeFlying>(); flying && flying->IsOnAction()) ++seen.flyingFrames;
    if (auto* hook = scene.FindObjectOfType<Ropebehaviour>(); hook && hook->state != Ropebehaviour::State::Normal)
      ++seen.hookshotFrames;
    if (auto* rope = scene.FindObjectOfType<axGrapplingRope>();
        rope && rope->GrapplingRopeState() != axGrapplingRope::GrapplingRopeStateType::None)
      ++seen.ropeFrames;
    CharacterInput* input = scene.FindObjectOfType<CharacterInput>();
    if (auto* in = dynamic_cast<MeleeInputCore*>(input); in && in->isAttacking) ++seen.attackingFrames;
    if (const HealthComponent* h = input ? input->GetSceneObject().GetComponent<HealthComponent>() : nullptr) {
      if (heroHealth_ >= 0.0f && h->currentHealth < heroHealth_) ++seen.heroHurtFrames;
      heroHealth_ = h->currentHealth;
    }
  }

  Seen seen;

 private:
  double settle_;
  double entered_ = -1.0;
  float heroHealth_ = -1.0f;
  std::uint64_t before_ = 0;
};

// Runs a bench script in its level, or (script "demo") the bot through all five levels; the
// run's own lines go to a file stream, whose fixed buffer allocates nothing.
Seen RunScript(const std::string& script, int level) {
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("vigil_steady_" + script + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  const std::string input = std::string(VIGIL_BENCH_SCRIPTS) + "/" + script + ".txt";
  const std::string levelArg = std::to_string(level);
  const std::string dataArg = (data / "store").string();
  std::vector<const char*> argv{"vigil", "--headless", "--data-dir", dataArg.c_str()};
  if (script == "demo") {
    argv.insert(argv.end(), {"--demo", "--all-levels"});
  } else {
    argv.insert(argv.end(), {"--scene", "GamePlay", "--level", levelArg.c_str(), "--input", input.c_str()});
  }
  app::Options options;
  std::ostringstream parseOut, parseErr;
  EXPECT_EQ(app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, parseOut, parseErr), -1)
      << parseErr.str();
  Log::SetStderrEnabled(false);
  Counter counter(2.0);
  options.observer = &counter;
  std::ofstream out(data / "out.txt"), err(data / "err.txt");
  const int code = app::Run(options, out, err);
  out.close();
  err.close();
  Log::SetStderrEnabled(true);
  std::ifstream said(data / "out.txt"), errors(data / "err.txt");
  std::stringstream text;
  text << said.rdbuf() << errors.rdbuf();
  counter.seen.output = text.str();
  EXPECT_EQ(code, 0) << counter.seen.output;
  std::filesystem::remove_all(data);
  return counter.seen;
}

struct Case {
  const char* script;
  int level;
  int flyingFrames = 0;
  int hookshotFrames = 0;
  int ropeFrames = 0;
  int attackingFrames = 0;
  int heroHurtFrames = 0;
  int levels = 1;
};

class AbilitySteadyFrame : public ::testing::TestWithParam<Case> {};

TEST_P(AbilitySteadyFrame, AllocatesNothing) {
  const Case c = GetParam();
  const Seen seen = RunScript(c.script, c.level);
  ASSERT_GT(seen.steadyFrames, 300) << "the script ran in the level";
  EXPECT_EQ(seen.allocations, 0u) << seen.allocatingFrames << " of " << seen.steadyFrames
                                  << " steady frames allocated, the first at t=" << seen.firstAllocationAt
                                  << " s (bench_game --trace-allocs shows where)";
  // The frames did what the script is about.
  EXPECT_GE(seen.flyingFrames, c.flyingFrames);
  EXPECT_GE(seen.hookshotFrames, c.hookshotFrames);
  EXPECT_GE(seen.ropeFrames, c.ropeFrames);
  EXPECT_GE(seen.attackingFrames, c.attackingFrames);
  EXPECT_GE(seen.heroHurtFrames, c.heroHurtFrames);
  EXPECT_EQ(seen.levelsEntered, c.levels);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AbilitySteadyFrame,
                         ::testing::Values(Case{"flight", 0, 50}, Case{"hookshot", 0, 0, 2},
                                           Case{"rope_pull", 0, 0, 0, 10}, Case{"fight", 4, 0, 0, 0, 10, 2},
                                           // The bot through all five levels, each won (the exit code says so).
                                           Case{"demo", -1, 200, 10, 10, 10, 0, 5}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.script); });

}  // namespace
}  // namespace vigil::test
