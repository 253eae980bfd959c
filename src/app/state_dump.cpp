#include "app/state_dump.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/core.h"
#include "platform/audio/audio_listener.h"
#include "platform/physics/collider.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"

namespace vigil::app {
namespace {

nlohmann::json Vec(const Vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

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
  if (auto* settings = engine.GetSystem<StoredSettings>()) {
    json s = json::object();
    for (const char* key : {"VigilLevel", "UnlockVigil_Lv", "Price", "music", "sound", "Quality"})
      s[key] = settings->GetInt(key);
    j["settings"] = s;
  }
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
  json log = json::array();
  for (const LogLine& l : Log::Recent()) log.push_back((l.level == LogLevel::Error ? "[error] " : "") + l.text);
  j["log"] = log;
  return j.dump(2);
}

bool WriteStateDump(Engine& engine, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (out) out << DumpState(engine) << '\n';
  if (!out) {
    Log::Error("Cannot write the state dump to '" + path + "'");
    return false;
  }
  return true;
}

}  // namespace vigil::app
