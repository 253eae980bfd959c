#include "app/state_dump.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/game_dump.h"
#include "app/window_devices.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_listener.h"
#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_system.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace vigil::app {
namespace {

// A vector becomes an array in x, y, z order, so (1, 2, 3) prints as [1.0, 2.0, 3.0]; the library
// prints a non-finite component as null.
nlohmann::json Vec(const Vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

const char* InputKindName(UiSystem::InputKind k) {
  switch (k) {
    case UiSystem::InputKind::Touch:
      return "touch";
    case UiSystem::InputKind::Keys:
      return "keys";
    default:
      return "mouse";
  }
}

// Every interface control on screen, bottom first, with its rectangle in whole pixels from the
// top-left corner (as a window, a screenshot or xdotool counts them), and whether a click at
// its middle reaches it.
nlohmann::json InterfaceState(Engine& engine, const UiSystem& ui) {
  using nlohmann::json;
  std::vector<UiDrawEntry> list;
  CollectUiDrawList(engine.GetScene(), list);
  const float height = ui.ScreenSize().y;
  json controls = json::array();
  for (const UiDrawEntry& e : list) {
    const Button* b = e.object->GetComponent<Button>();
    const RectTransform* rt = e.object->GetComponent<RectTransform>();
    if (!b || !rt || !b->IsActiveAndEnabled()) continue;
    const Rect r = rt->ScreenRect();
    const auto px = [](float v) { return static_cast<long>(std::lround(v)); };
    controls.push_back({{"name", e.object->Name()},
                        {"rect", json::array({px(r.min.x), px(height - r.Max().y), px(r.size.x), px(r.size.y)})},
                        {"interactable", b->IsInteractable()},
                        {"reachable", ui.HitTest(r.Center()) == b},
                        {"focused", ui.FocusedButton() == b}});
  }
  const Button* focused = ui.FocusedButton();
  return {{"pointerMode", WindowDevices::ChoosePointerMode(engine) == PointerMode::Look ? "look" : "cursor"},
          {"lastInput", InputKindName(ui.LastInput())},
          {"touchControlsShown", ui.TouchControlsShown()},
          {"focused", focused ? json(focused->GetSceneObject().Name()) : json(nullptr)},
          {"screen", json::array({ui.ScreenSize().x, ui.ScreenSize().y})},
          {"controls", controls}};
}

}  // namespace

std::string DumpState(Engine& engine) {
  using nlohmann::json;
  const Time& t = engine.GetTime();
  json j;
  j["frame"] = t.FrameCount();
  j["time"] = t.FrameTime();
  j["scene"] = engine.ActiveSceneName();
  j["timeScale"] = t.TimeScale();
  j["listenerVolume"] = AudioListener::Volume();
  if (auto* services = engine.GetSystem<AppServices>()) j["qualityLevel"] = services->QualityLevel();
  if (auto* render = engine.GetSystem<RenderSystem>()) {
    // Counts of the last frame drawn (headless runs draw only for screenshots).
    const RenderStats& r = render->LastFrame();
    j["render"] = {{"drawCalls", r.drawCalls},
                   {"triangles", r.triangles},
                   {"framesDrawn", render->FramesDrawn()},
                   {"quality", render->QualityLevel()},
                   {"canDraw", render->CanDraw()}};
  }
  if (auto* physics = engine.GetSystem<PhysicsWorld>()) {
    const PhysicsWorld::PairTestCounts pairs = physics->PairTests();
    j["physics"] = {{"bodies", physics->BodyCount()},
                    {"colliders", physics->ColliderCount()},
                    {"pairsTested", pairs.tested},
                    {"pairsKept", pairs.kept}};
  }
  if (auto* nav = engine.GetSystem<NavigationWorld>()) {
    const NavMesh* mesh = nav->Mesh();
    const auto source = nav->MeshSource();
    j["navigation"] = {{"source", source == NavigationWorld::Source::Loaded  ? "file"
                                  : source == NavigationWorld::Source::Baked ? "baked"
                                                                             : "none"},
                       {"polygons", mesh ? mesh->PolygonCount() : 0}};
  }
  if (auto* settings = engine.GetSystem<StoredSettings>()) {
    json s = json::object();
    for (std::string_view key : {kKeyVigilLevel, kKeyUnlockVigilLv, kKeyPrice, kKeyMusic, kKeySound, kKeyQuality})
      s[std::string(key)] = settings->GetInt(key);
    // The desktop settings only once chosen: absent means their default, not 0.
    for (std::string_view key : {kKeyMouseSensitivity, kKeyInvertY, kKeyMasterVolume, kKeyFullscreen})
      if (settings->HasKey(key)) s[std::string(key)] = settings->GetInt(key);
    j["settings"] = s;
    j["dataDir"] = settings->path().empty() ? std::string() : settings->path().parent_path().string();
  }
  // What those settings did to the devices.
  {
    json p = {{"masterVolume", AudioListener::MasterVolume()}};
    if (auto* services = engine.GetSystem<AppServices>()) p["fullscreen"] = services->Fullscreen();
    if (auto* input = engine.GetSystem<InputSystem>()) {
      p["mouseXScale"] = input->GetAxisSettings(AxisId::MouseX).scale;
      p["mouseYScale"] = input->GetAxisSettings(AxisId::MouseY).scale;
    }
    j["preferences"] = p;
  }
  if (auto* ui = engine.GetSystem<UiSystem>()) j["interface"] = InterfaceState(engine, *ui);
  json objects = json::array();
  for (const auto& o : engine.GetScene().Objects()) {
    if (o->IsBeingDestroyed()) continue;
    json entry = {{"name", o->Name()},
                  {"tag", o->Tag()},
                  {"layer", o->Layer()},
                  {"active", o->ActiveSelf()},
                  {"position", Vec(o->GetTransform().Position())}};
    if (const Collider* c = o->GetComponent<Collider>()) {
      const Bounds b = c->GetBounds();
      entry["bounds"] = {{"min", Vec(b.Min())}, {"max", Vec(b.Max())}};
    }
    objects.push_back(std::move(entry));
  }
  j["objects"] = objects;
  AddGameState(engine, j);
  json log = json::array();
  for (const LogLine& l : Log::Recent()) log.push_back((l.level == LogLevel::Error ? "[error] " : "") + l.text);
  j["log"] = log;
  // Names and log lines are bytes from files, servers and the command line; a stray non-UTF-8
  // byte becomes U+FFFD instead of throwing away the whole dump.
  return j.dump(2, ' ', false, json::error_handler_t::replace);
}

bool WriteStateDump(Engine& engine, const std::string& path) {
  // Built before the file is opened, so a failure here leaves an earlier dump intact.
  std::string text;
  try {
    text = DumpState(engine);
  } catch (const std::exception& e) {
    Log::Error("Cannot build the state dump for '" + path + "': " + e.what());
    return false;
  }
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  if (out) out << text << '\n';
  // Closing flushes the buffer, so a late error such as a full disk sets the stream state tested
  // next instead of being lost in the destructor.
  if (out) out.close();
  if (!out) {
    Log::Error("Cannot write the state dump to '" + path + "'");
    return false;
  }
  return true;
}

}  // namespace vigil::app
