#include "app/bake_navmesh.h"

#include <ostream>

#include "character/ax_engine_binding.h"
#include "content/game_scenes.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/navigation/navigation_world.h"
#include "platform/net/http_client.h"
#include "platform/physics/physics_world.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/ui_system.h"

namespace vigil::app {

int BakeLevelNavMesh(int level, std::ostream& out, std::ostream& err) {
  // The gameplay scene as a headless run builds it, with nothing stored on disk.
  Engine engine;
  const axEngineBinding binding(engine);
  auto& settings = engine.AddSystem<StoredSettings>(StoredSettings::InMemory());
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
  engine.AddSystem<PhysicsWorld>();
  auto& nav = engine.AddSystem<NavigationWorld>(engine);
  nav.bakedFiles = NavigationWorld::BakedFiles::Write;
  engine.AddSystem<InputSystem>(engine);
  engine.AddSystem<HttpClient>();
  engine.AddSystem<UiSystem>(engine);
  engine.AddSystem<AudioSystem>();
  engine.AddSystem<AppServices>();
  content::RegisterGameScenes(engine);
  settings.SetInt(kKeyVigilLevel, level);
  engine.LoadSceneImmediately(std::string(kSceneGamePlay));
  engine.RunFrame();  // the level switches on, and its navmesh is made, in its first frame
  if (engine.ActiveSceneName() != kSceneGamePlay) {
    err << "vigil: level " << level << " could not be loaded (see the log)\n";
    return 1;
  }
  if (nav.WrittenFile().empty() || !nav.Mesh()) {
    err << "vigil: level " << level << " names no navmesh file or its bake failed (see the log)\n";
    return 1;
  }
  out << "vigil: level " << level << ": " << nav.Mesh()->PolygonCount() << " navmesh polygons written to "
      << nav.WrittenFile().string() << '\n';
  return 0;
}

}  // namespace vigil::app
