// Cost of the stored settings: reads come from the cache, each write is a durable commit.
// The store file goes under $TMPDIR (default /tmp), so point TMPDIR at the disk to measure.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "alloc_counter.h"
#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"

namespace {

namespace fs = std::filesystem;

// Gives each benchmark its own folder and deletes it at the end. It must be declared before the
// store, so that the store is destroyed first.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "vigil-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place; on failure path_ stays empty.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports failures without throwing, as a destructor must not throw.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void BM_GetIntCached(benchmark::State& state) {
  ScratchDir dir;
  vigil::StoredSettings s = vigil::StoredSettings::Open(dir.path());
  for (int i = 0; i < 6; ++i) s.SetInt("key" + std::to_string(i), i);
  s.SetInt("VigilLevel", 3);
  // Counting starts after the seven keys are written, so only the reads are counted.
  vigil::bench::AllocationScope allocs;
  for (auto _ : state) benchmark::DoNotOptimize(s.GetInt("VigilLevel"));
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocs.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetIntCached);

void BM_SetIntCommit(benchmark::State& state) {
  ScratchDir dir;
  vigil::StoredSettings s = vigil::StoredSettings::Open(dir.path());
  s.SetInt("Price", 0);
  std::int32_t v = 0;
  vigil::bench::AllocationScope allocs;
  // The value rises each time, so no write repeats the stored one.
  for (auto _ : state) s.SetInt("Price", ++v);
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocs.count()), benchmark::Counter::kAvgIterations);
  // Without a file no commit would have been timed, so the result is marked as an error.
  if (!s.persistent()) state.SkipWithError("store fell back to memory");
}
// A commit may wait for the disk, which CPU time would miss.
BENCHMARK(BM_SetIntCommit)->UseRealTime();

// The same rising writes without a file, as a baseline for the commit's cost.
void BM_SetIntInMemory(benchmark::State& state) {
  vigil::StoredSettings s = vigil::StoredSettings::InMemory();
  s.SetInt("Price", 0);
  std::int32_t v = 0;
  for (auto _ : state) s.SetInt("Price", ++v);
}
BENCHMARK(BM_SetIntInMemory);

}  // namespace
