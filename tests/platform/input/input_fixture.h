#pragma once
// A headless engine with the input system, a device source to push events into, and a
// component that records what Update sees each frame.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/input/input.h"

namespace vigil::test {

// Calls `read` in every Update and keeps the results, one per frame.
class UpdateRecorder : public Component {
 public:
  explicit UpdateRecorder(std::function<std::string()> read) : read_(std::move(read)) {}
  void Update() override { frames.push_back(read_()); }
  std::vector<std::string> frames;

 private:
  std::function<std::string()> read_;
};

// "HDU" style: held, went down, went up; '.' where false.
inline std::string Flags(bool held, bool down, bool up) {
  return std::string{held ? 'H' : '.', down ? 'D' : '.', up ? 'U' : '.'};
}

inline std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

class InputFixture {
 public:
  explicit InputFixture(double interval = 0.1) {
    engine.SetClock(std::make_unique<SimulatedClock>(interval));
    input = &engine.AddSystem<InputSystem>(engine);
    device = &input->AddSource<DeviceInputSource>();
  }

  UpdateRecorder& Record(std::function<std::string()> read) {
    return engine.GetScene().CreateSceneObject("Recorder").AddComponent<UpdateRecorder>(std::move(read));
  }
  UpdateRecorder& RecordKey(const std::string& key) {
    return Record([this, key] { return Flags(input->GetKey(key), input->GetKeyDown(key), input->GetKeyUp(key)); });
  }

  ScriptedInputSource& AddScript(const std::string& text, const std::string& file = "s.txt") {
    ScriptParseResult parsed = ParseInputScript(text, file);
    if (!parsed.ok()) throw std::runtime_error(parsed.error->ToString());
    return input->AddSource<ScriptedInputSource>(std::move(parsed.script));
  }

  Engine engine;
  InputSystem* input = nullptr;
  DeviceInputSource* device = nullptr;
};

}  // namespace vigil::test
