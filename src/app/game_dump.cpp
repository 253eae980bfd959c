#include "app/game_dump.h"

#include "app/script_verbs.h"
#include "game_flow/ads_manager.h"
#include "game_flow/game_controller.h"
#include "platform/core/core.h"
#include "platform/package/character_motor.h"
#include "platform/package/health_component.h"
#include "platform/physics/rigidbody.h"

namespace vigil::app {
namespace {

nlohmann::json Vec(const Vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

}  // namespace

void AddGameState(Engine& engine, nlohmann::json& j) {
  using nlohmann::json;
  if (GameController* gc = engine.GetScene().FindObjectOfType<GameController>(true)) {
    j["gameController"] = {{"levelno", gc->levelno}, {"LevelEnd", gc->LevelEnd}, {"NoRepeat", gc->NoRepeat},
                           {"deadno", gc->deadno}};
  } else {
    j["gameController"] = nullptr;
  }
  if (SceneObject* p = FindPlayer(engine)) {
    json player;
    const Transform& t = p->GetTransform();
    player["position"] = Vec(t.Position());
    player["euler"] = Vec(t.EulerAngles());
    const Rigidbody* rb = p->GetComponent<Rigidbody>();
    player["velocity"] = Vec(rb ? rb->Velocity() : Vec3(0.0f));
    if (const HealthComponent* h = p->GetComponent<HealthComponent>()) {
      player["health"] = h->currentHealth;
      player["dead"] = h->IsDead();
    }
    if (const MotorControllerCore* m = p->GetComponent<MotorControllerCore>()) {
      player["stamina"] = m->currentStamina;
      player["grounded"] = m->isGrounded;
    }
    j["player"] = player;
  } else {
    j["player"] = nullptr;
  }
  json events = json::array();
  if (AdsManager* ads = AdsManager::Instance.Get())
    for (const std::string& e : ads->Events()) events.push_back(e);
  j["events"] = events;
}

}  // namespace vigil::app
