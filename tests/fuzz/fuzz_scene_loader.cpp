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
#include "support/left_out_oracle.h"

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
  if (!vigil::test::LeftOutDisagreement(text).empty()) std::abort();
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
