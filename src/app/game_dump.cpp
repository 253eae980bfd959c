#include "app/game_dump.h"

#include "app/script_verbs.h"
#include "character/camera_blocker_fade.h"
#include "character/hit_feedback.h"
#include "game_flow/ads_manager.h"
#include "game_flow/game_controller.h"
#include "hud/hud_combat.h"
#include "platform/core/core.h"
#include "platform/package/ai_controller.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_motor.h"
#include "platform/package/free_climb.h"
#include "platform/package/health_component.h"
#include "platform/package/ragdoll.h"
#include "platform/package/shooter_manager.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/rigidbody.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::app {
namespace {

// Gives a three-element array in the order x, y, z, so a reader picks components by index.
nlohmann::json Vec(const Vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

// The names are written out by hand, so a state added to the enum shows up as "None" until it gets
// its own case here.
const char* RopeStateName(axGrapplingRope::GrapplingRopeStateType s) {
  switch (s) {
    case axGrapplingRope::GrapplingRopeStateType::Aiming:
      return "Aiming";
    case axGrapplingRope::GrapplingRopeStateType::Throw:
      return "Throw";
    case axGrapplingRope::GrapplingRopeStateType::GrapplingMove:
      return "GrapplingMove";
    default:
      return "None";
  }
}

// The ability that moves the hero now, by what it is; null while the motor has him.
nlohmann::json HolderName(const Object* owner) {
  if (!owner) return nullptr;
  if (dynamic_cast<const axFreeFlying*>(owner)) return "flight";
  if (dynamic_cast<const axGrapplingRope*>(owner)) return "rope";
  if (dynamic_cast<const Ropebehaviour*>(owner)) return "hookshot";
  if (dynamic_cast<const FreeClimb*>(owner)) return "climb";
  if (dynamic_cast<const Ragdoll*>(owner)) return "ragdoll";
  return "other";
}

// Any state other than the two hookshot ones reads as "Normal".
const char* HookStateName(Ropebehaviour::State s) {
  switch (s) {
    case Ropebehaviour::State::HookshotThrown:
      return "HookshotThrown";
    case Ropebehaviour::State::HookshotFlyingPlayer:
      return "HookshotFlyingPlayer";
    default:
      return "Normal";
  }
}

}  // namespace

void AddGameState(Engine& engine, nlohmann::json& j) {
  using nlohmann::json;
  if (GameController* gc = engine.GetScene().FindObjectOfType<GameController>(true)) {
    j["gameController"] = {
        {"levelno", gc->levelno}, {"LevelEnd", gc->LevelEnd}, {"NoRepeat", gc->NoRepeat}, {"deadno", gc->deadno}};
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
      player["heldBy"] = HolderName(m->ActionOwner());
    }
    if (const auto* rope = p->GetComponent<axGrapplingRope>()) {
      player["rope"] = {{"state", RopeStateName(rope->grapplingRopeState)},
                        {"isOnAction", rope->isOnAction},
                        {"isAiming", rope->isAiming},
                        {"isValidTarget", rope->isValidTarget},
                        {"aimPosition", Vec(rope->aimPosition)},
                        {"ropeAmount", rope->ropeAmount},
                        {"useUnlimitedRope", rope->useUnlimitedRope}};
    } else {
      player["rope"] = nullptr;
    }
    if (const auto* fly = p->GetComponent<axFreeFlying>()) {
      player["flying"] = {{"isOnAction", fly->isOnAction},
                          {"flyingState", fly->FlyingState()},
                          {"currentMoveSpeed", fly->currentMoveSpeed}};
    } else {
      player["flying"] = nullptr;
    }
    if (const auto* hook = p->GetComponent<Ropebehaviour>()) {
      player["hookshot"] = {{"state", HookStateName(hook->state)}};
    } else {
      player["hookshot"] = nullptr;
    }
    // Shots fired tell a kill by the gun from one by the fists.
    const auto* shooter = p->GetComponent<ShooterManager>();
    if (const ShooterWeapon* w = shooter ? shooter->rWeapon.Get() : nullptr) {
      player["shooter"] = {{"ammo", w->ammo},
                           {"totalAmmo", w->totalAmmo},
                           {"shotsFired", w->shotsFired},
                           {"lastShotHit", w->lastShotHit}};
    } else {
      player["shooter"] = nullptr;
    }
    j["player"] = player;
  } else {
    j["player"] = nullptr;
  }
  json enemies = json::array();
  std::vector<SceneObject*> tagged;
  engine.GetScene().FindSceneObjectsWithTag("Enemy", tagged);
  for (const SceneObject* e : tagged) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (!h) continue;
    const HitFlash* flash = e->GetComponent<HitFlash>();
    json enemy = {{"name", e->Name()},
                  {"health", h->currentHealth},
                  {"dead", h->IsDead()},
                  {"flashing", flash && flash->Flashing()},
                  {"flashes", flash ? flash->Flashes() : 0},
                  {"position", Vec(e->GetTransform().Position())}};
    // A gunman: his clip, his reload and his moves between cover points.
    if (const auto* gunman = dynamic_cast<const AIShooterCore*>(h)) {
      const ShooterWeapon* gun = e->GetComponentInChildren<ShooterWeapon>(true);
      enemy["gunman"] = {{"ammo", gun ? gun->ammo : 0},
                         {"reloading", gun && gun->isReloading},
                         {"reloads", gunman->reloads},
                         {"shotsFired", gun ? gun->shotsFired : 0},
                         {"coverPoints", gunman->coverPoints.size()},
                         {"coverIndex", gunman->coverIndex},
                         {"relocations", gunman->relocations},
                         {"flankMoves", gunman->flankMoves}};
    }
    enemies.push_back(enemy);
  }
  j["enemies"] = enemies;
  // What the HUD and the camera show of the fight.
  Scene& scene = engine.GetScene();
  json hud;
  if (const HitPause* pause = scene.FindObjectOfType<HitPause>())
    hud["hitPause"] = {{"active", pause->Active()}, {"framesHeld", pause->FramesHeld()}, {"pauses", pause->Pauses()}};
  else hud["hitPause"] = nullptr;
  if (const HurtPulse* pulse = scene.FindObjectOfType<HurtPulse>())
    hud["hurtPulse"] = {{"alpha", pulse->Alpha()}, {"pulses", pulse->Pulses()}, {"sounds", pulse->SoundsPlayed()}};
  else hud["hurtPulse"] = nullptr;
  if (const HudMap* map = scene.FindObjectOfType<HudMap>())
    hud["map"] = {{"marks", map->Marks()},
                  {"buildings", map->Buildings()},
                  {"streets", map->Streets()},
                  {"heroFrame", map->PlayerFrame()}};
  else hud["map"] = nullptr;
  const EnemyArrows* arrows = scene.FindObjectOfType<EnemyArrows>();
  hud["arrows"] = arrows ? json(arrows->Shown()) : json(nullptr);
  hud["offScreen"] = arrows ? json(arrows->OffScreen()) : json(nullptr);
  if (const CameraBlockerFade* fade = scene.FindObjectOfType<CameraBlockerFade>()) {
    const CharacterCamera* cam = fade->GetSceneObject().GetComponent<CharacterCamera>();
    hud["camera"] = {
        {"distance", cam ? cam->distance : 0.0f}, {"blocking", fade->Blocking()}, {"faded", fade->Faded()}};
  } else {
    hud["camera"] = nullptr;
  }
  j["hud"] = hud;
  json events = json::array();
  if (AdsManager* ads = AdsManager::Instance.Get())
    for (const std::string& e : ads->Events()) events.push_back(e);
  j["events"] = events;
}

}  // namespace vigil::app
