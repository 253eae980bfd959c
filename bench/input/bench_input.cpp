// Reads by name and a steady frame of device and scripted input: time per call and heap
// allocations (the counter must read 0 once warm).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/core/core.h"
#include "platform/input/input.h"

namespace vigil {
namespace {

// Times four input costs: reads by name, a frame of device events, a frame of scripted commands,
// and parsing a script. The first three each build their own engine with an input system and a
// device source, run some input through it, and only then start counting allocations. Parsing
// works on text alone and needs no engine.
struct Rig {
  Rig() {
    Log::SetStderrEnabled(false);
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    input = &engine.AddSystem<InputSystem>(engine);
    device = &input->AddSource<DeviceInputSource>();
    input->DeclareTouchButton("Ropebtn");
  }
  Engine engine;
  InputSystem* input;
  DeviceInputSource* device;
};

void BM_ReadsByName(benchmark::State& state) {
  Rig rig;
  // The frame after the push takes the event in, so one of the keys read below is held down.
  rig.device->Push(KeyEvent{KeyCode::LeftControl, true});
  rig.engine.RunFrame();
  // The reads a character's bindings make each frame.
  static const char* const kKeys[] = {"T",         "Mouse0",  "Y", "Z", "W", "S", "LeftControl", "Space", "Tab",
                                      "LeftShift", "LeftAlt", "Q", "A", "D", "E"};
  // The counter shows the total for the whole loop, not an average, so even a single allocation is
  // visible.
  bench::AllocationScope allocs;
  for (auto _ : state) {
    int n = 0;
    for (const char* k : kKeys) n += rig.input->GetKey(k) + rig.input->GetKeyDown(k) + rig.input->GetKeyUp(k);
    n += rig.input->GetGamepadButtonDown("RightStickClick") + rig.input->GetTouchButtonDown("RightStickClick");
    float a =
        rig.input->GetAxis("Horizontal") + rig.input->GetAxis("Mouse X") + rig.input->GetAxis("Mouse ScrollWheel");
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(a);
  }
  state.counters["allocs"] = static_cast<double>(allocs.count());
  // 15 keys with three reads each, two button reads and three axes make 50; keep this in step with
  // the loop.
  state.counters["reads/iter"] = 15 * 3 + 2 + 3;
}
BENCHMARK(BM_ReadsByName);

void BM_DeviceFrame(benchmark::State& state) {
  Rig rig;
  auto pushFrame = [&](bool down) {
    rig.device->Push(KeyEvent{KeyCode::W, down});
    rig.device->Push(MouseEvent::Motion({100.0f, 100.0f}, {3.0f, -2.0f}));
    rig.device->Push(MouseEvent::Button(0, down));
    rig.device->Push(AxisEvent{AxisId::LeftStickX, down ? 0.5f : 0.0f});
    rig.device->Push(TouchButtonEvent{"Ropebtn", down});
  };
  for (int i = 0; i < 10; ++i) {  // warm the queue's capacity
    pushFrame(i % 2 == 0);
    // Called directly, so the rest of the engine's frame is not measured.
    rig.input->OnFrameBegin();
  }
  bench::AllocationScope allocs;
  bool down = false;
  for (auto _ : state) {
    // The warm-up ends on a release (i = 9), so flipping first makes the first measured frame a
    // press, and every later frame changes state again.
    pushFrame(down = !down);
    rig.input->OnFrameBegin();
  }
  state.counters["allocs"] = static_cast<double>(allocs.count());
}
BENCHMARK(BM_DeviceFrame);

void BM_ScriptedFrame(benchmark::State& state) {
  Rig rig;
  // A long script, one tap and one axis change per frame: each frame runs three commands.
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    double t = i / 60.0;
    text += std::to_string(t) + " tap W\n" + std::to_string(t) + " axis Mouse X " + std::to_string(i % 7) + "\n";
  }
  auto parsed = ParseInputScript(text, "bench.txt");
  if (!parsed.ok()) {
    state.SkipWithError(parsed.error->ToString().c_str());
    return;
  }
  rig.input->AddSource<ScriptedInputSource>(std::move(parsed.script));
  rig.engine.RunFrames(10);
  bench::AllocationScope allocs;
  for (auto _ : state) rig.engine.RunFrame();
  state.counters["allocs"] = static_cast<double>(allocs.count());
}
// The fixed count keeps the run inside the script: 10 warm-up and 100000 measured frames use about
// half of its 200000. A free count could run past the end and time idle frames.
BENCHMARK(BM_ScriptedFrame)->Iterations(100000);

void BM_ParseScript(benchmark::State& state) {
  std::string text;
  // Each pass adds two lines, one with a trailing comment, which gives the 2000 items per parse
  // reported below.
  for (int i = 0; i < 1000; ++i)
    text += std::to_string(i * 0.1) + " down W # walk\n" + std::to_string(i * 0.1) + " look 30 -5\n";
  for (auto _ : state) {
    auto parsed = ParseInputScript(text, "bench.txt");
    benchmark::DoNotOptimize(parsed.script.commands.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ParseScript);

}  // namespace
}  // namespace vigil
