// The level and scene loader on any text, in an engine set up as the game sets it up
// (headless, settings in memory, no network): refused with a message and nothing left in the
// scene, or loaded and run for a frame, so every component wakes up with what it was given.
// Includes are read from the game's own assets, so a fuzzed file can pull in a real level.
// Each text is also read as a left-out file would be, and that scan must agree with the tree
// the JSON library parses: validity, shape, the first unknown field and every object name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "character/ax_engine_binding.h"
#include "content/game_scenes.h"
#include "content/left_out_scan.h"
#include "content/scene_loader.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/core/log.h"
#include "platform/input/input_system.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/physics_world.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/ui_system.h"

namespace {

// What the loader reads from a file's tree, in the scan's terms.
vigil::content::LeftOutScan FromTree(std::string_view text) {
  using Json = nlohmann::json;
  using Outcome = vigil::content::LeftOutScan::Outcome;
  vigil::content::LeftOutScan r;
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return r;
  if (!j.is_object()) {
    r.outcome = Outcome::kNotObject;
    return r;
  }
  for (const auto& [key, value] : j.items())
    if (key != "objects" && key != "include" && key != "comment") {
      r.outcome = Outcome::kUnknownKey;
      r.unknownKey = key;
      return r;
    }
  r.outcome = j.contains("include") ? Outcome::kIncludes : Outcome::kNames;
  if (r.outcome == Outcome::kIncludes || !j.contains("objects") || !j["objects"].is_array()) return r;
  std::vector<const Json*> todo;
  for (const Json& o : j["objects"]) todo.push_back(&o);
  while (!todo.empty()) {
    const Json& o = *todo.back();
    todo.pop_back();
    if (!o.is_object()) continue;
    ++r.objects;
    if (auto it = o.find("name"); it != o.end() && it->is_string()) r.names.push_back(it->get<std::string>());
    if (auto it = o.find("children"); it != o.end() && it->is_array())
      for (const Json& k : *it) todo.push_back(&k);
  }
  return r;
}

void CheckScanAgreesWithTree(std::string_view text) {
  vigil::content::LeftOutScan scan = vigil::content::ScanLeftOutFile(text);
  vigil::content::LeftOutScan tree = FromTree(text);
  std::sort(scan.names.begin(), scan.names.end());
  std::sort(tree.names.begin(), tree.names.end());
  if (scan.outcome != tree.outcome || scan.unknownKey != tree.unknownKey || scan.objects != tree.objects ||
      scan.names != tree.names)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vigil::Log::SetStderrEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path assets = vigil::content::AssetsDir();
  vigil::Engine engine;
  engine.AddSystem<vigil::StoredSettings>(vigil::StoredSettings::InMemory());
  const vigil::axEngineBinding binding(engine);
  engine.SetClock(std::make_unique<vigil::SimulatedClock>(1.0 / 60.0));
  engine.AddSystem<vigil::PhysicsWorld>();
  engine.AddSystem<vigil::NavigationWorld>(engine);
  engine.AddSystem<vigil::InputSystem>(engine);
  engine.AddSystem<vigil::UiSystem>(engine);
  engine.AddSystem<vigil::AudioSystem>();
  engine.AddSystem<vigil::AppServices>();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckScanAgreesWithTree(text);
  const vigil::content::LoadResult r = vigil::content::LoadSceneText(engine.GetScene(), text, "fuzz.json", assets);
  if (!r.ok()) {
    if (r.error.size() > 400 + 3) std::abort();  // messages stay readable
    engine.RunFrame();
    if (engine.GetScene().ObjectCount() != 0) std::abort();  // a refused file leaves nothing
    return 0;
  }
  engine.RunFrame();
  return 0;
}
