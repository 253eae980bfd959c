// One 1280 x 720 offscreen frame of a city block (200 buildings, 30 props, 10 figures) at each
// quality level. Run with LP_NUM_THREADS=2 to match a two-core llvmpipe machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "alloc_counter.h"
#include "city_scene.h"
#include "platform/core/core.h"
#include "platform/render/gl_backend.h"
#include "platform/render/render_system.h"

namespace vigil::bench {
namespace {

// A game frame draws and waits for the picture; only a screenshot reads it back, so that is
// timed on its own.
void CityFrame(benchmark::State& state, bool readBack) {
  Engine engine;
  engine.RegisterScene("City", [](Scene& s) { BuildCity(s); });
  engine.LoadSceneImmediately("City");
  std::string error;
  auto backend = GlBackend::CreateOffscreen(error);
  if (!backend) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto& render = engine.AddSystem<RenderSystem>(engine, std::move(backend));
  render.SetSize(static_cast<int>(state.range(1)), static_cast<int>(state.range(1)) * 9 / 16);
  render.SetQualityLevel(static_cast<int>(state.range(0)));
  FramePixels pixels;
  // Warm up: textures, fonts and buffers reach their steady sizes.
  for (int i = 0; i < 3; ++i) {
    render.RenderNow();
    render.ReadPicture(pixels);
  }
  std::uint64_t allocations = 0;
  // CPU time of every thread in the process, the rasteriser's included: steadier than the wall
  // clock on a busy machine.
  auto processSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const double cpuStart = processSeconds();
  for (auto _ : state) {
    AllocationScope scope;
    render.RenderNow();
    if (readBack) render.ReadPicture(pixels);
    allocations += scope.count();
    // Wait for the GPU (llvmpipe) to finish, or only the command submission would be timed.
    render.Backend()->Finish();
  }
  state.counters["processCpuMsPerFrame"] =
      (processSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
  state.counters["drawCalls"] = render.LastFrame().drawCalls;
  state.counters["triangles"] = static_cast<double>(render.LastFrame().triangles);
  state.counters["allocsPerFrame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_CityFrame(benchmark::State& state) { CityFrame(state, false); }
void BM_CityFrameAndReadBack(benchmark::State& state) { CityFrame(state, true); }

// Quality level, picture width (the small size shows how much of the cost is per pixel).
BENCHMARK(BM_CityFrame)
    ->Args({0, 1280})
    ->Args({1, 1280})
    ->Args({2, 1280})
    ->Args({1, 320})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CityFrameAndReadBack)->Args({1, 1280})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vigil::bench
