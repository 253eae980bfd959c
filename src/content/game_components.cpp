#include "content/game_components.h"

#include <algorithm>

#include "content/component_registry.h"
#include "content/hud_combat.h"
#include "game_flow/game_controller.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/input/input_names.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/health_component.h"
#include "platform/package/shooter_manager.h"
#include "platform/physics/collider.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_screen_crosshair.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::content {
namespace {
// The static inside the function is built on first use, and every function below works on this
// same string.
std::string& FailureSlot() {
  static std::string message;
  return message;
}
}  // namespace

void SetLoadFailure(std::string message) { FailureSlot() = std::move(message); }
const std::string& LoadFailure() { return FailureSlot(); }
// Swapping with an empty string hands the message over and clears the slot in one step, so a
// second taker gets an empty string, which the panel reads as no failure.
std::string TakeLoadFailure() {
  std::string m;
  m.swap(FailureSlot());
  return m;
}

// The player's parts are looked up once here and not again in Update. Without a player they stay
// empty and the bars are left as they are.
void HudDisplay::Start() {
  if (SceneObject* p = player.Get()) {
    health_ = p->GetComponent<HealthComponent>();
    motor_ = p->GetComponent<MotorControllerCore>();
    input_ = p->GetComponent<CharacterInput>();
    shooter_ = p->GetComponent<ShooterManager>();
    rope_ = p->GetComponent<axGrapplingRope>();
  }
  crosshair_ = GetScene().FindObjectOfType<axScreenCrosshair>(true);  // the HUD shows after the instruction
}

// The rope's crosshair serves the gun too: shown while the hero aims it, white when the view
// is on something within the gun's range.
void HudDisplay::UpdateGunCrosshair() {
  axScreenCrosshair* cross = crosshair_.Get();
  if (!cross) return;
  CharacterInput* input = input_.Get();
  const auto* aim = dynamic_cast<const ShooterInputCore*>(input);
  const bool ropeAiming = rope_ && rope_->isAiming;
  // With no input, or input of another kind, the cast gives null, and the branch below gives back
  // a crosshair the gun still holds.
  if (aim && aim->isAiming && !ropeAiming) {
    if (!gunCrosshair_) {
      // Active while gunCrosshair_ is false means something else is showing it. Leaving the flag
      // unset makes the next frame try again.
      if (cross->isAimActive) return;  // still the rope's
      if (!cross->characterCamera) cross->Init(motor_);
      cross->SetActiveAim(true);
      gunCrosshair_ = true;
    }
    bool onSomething = false;
    if (ShooterManager* m = shooter_.Get()) m->AimPoint(input->MainCamera(), onSomething);
    cross->SetAimToCenter(onSomething);
  } else if (gunCrosshair_) {
    gunCrosshair_ = false;
    if (!ropeAiming) cross->SetActiveAim(false);  // the rope takes it over as it is
  }
}

void HudDisplay::Update() {
  if (HealthComponent* h = health_.Get()) {
    // A maximum of zero shows an empty bar instead of dividing by zero.
    if (Image* bar = healthBar.Get()) bar->SetFillAmount(h->MaxHealth() > 0 ? h->currentHealth / h->MaxHealth() : 0.0f);
  }
  if (motor_ && health_) {
    if (Image* bar = staminaBar.Get())
      bar->SetFillAmount(motor_->maxStamina > 0 ? motor_->currentStamina / motor_->maxStamina : 0.0f);
  }
  if (GameController* gc = controller.Get()) {
    // A count below zero shows as 0. Since shownEnemies_ starts at -1, which the clamped count can
    // never equal, the first frame always writes the text.
    const int left = std::max(0, gc->deadno);
    if (left != shownEnemies_) {
      shownEnemies_ = left;
      if (Text* t = enemiesText.Get()) t->SetText("Enemies left: " + std::to_string(left));
    }
  }
  UpdateGunCrosshair();
  if (Text* t = coinsText.Get()) {
    const StoredSettings* s = GetEngine().GetSystem<StoredSettings>();
    const int coins = s ? s->GetInt(kKeyPrice) : 0;
    if (coins != shownCoins_) {
      shownCoins_ = coins;
      t->SetText(std::to_string(coins));
    }
  }
}

namespace {

// A binding's key as a player reads it on the keyboard.
std::string KeyLabel(std::string_view key) {
  if (key == "Mouse0") return "left click";
  if (key == "Mouse1") return "right click";
  if (key == "Mouse2") return "middle click";
  if (key == "LeftShift" || key == "RightShift") return "Shift";
  if (key == "LeftControl" || key == "RightControl") return "Ctrl";
  if (key == "LeftAlt" || key == "RightAlt") return "Alt";
  if (key == "Escape") return "Esc";
  if (key == "Horizontal" || key == "Vertical") return "WASD";
  if (key == "Mouse X" || key == "Mouse Y") return "mouse";
  return std::string(key);
}

}  // namespace

std::string ControlsHint::For(const SceneObject& player) {
  std::string line;
  auto add = [&line](std::string_view what, const std::string& keys) {
    if (keys.empty()) return;
    if (!line.empty()) line += "   ";
    line += std::string(what) + ": " + keys;
  };
  if (const auto* in = player.GetComponent<CharacterInput>()) {
    add("Move", KeyLabel(in->horizontalInput.keyboard));
    add("Look", KeyLabel(in->rotateCameraXInput.keyboard));
    add("Jump", KeyLabel(in->jumpInput.keyboard));
    add("Run", KeyLabel(in->sprintInput.keyboard));
  }
  if (const auto* rope = player.GetComponent<axGrapplingRope>())
    add("Rope", KeyLabel(rope->aimInput.keyboard) + " aims, " + KeyLabel(rope->throwInput.keyboard) + " throws");
  if (player.GetComponent<Ropebehaviour>()) add("Hookshot", KeyLabel(KeyName(Ropebehaviour::kHookshotKey)));
  if (const auto* fly = player.GetComponent<axFreeFlying>()) add("Fly", KeyLabel(fly->toggleFlyingInput.keyboard));
  if (const auto* melee = dynamic_cast<const MeleeInputCore*>(player.GetComponent<CharacterInput>()))
    add("Attack", KeyLabel(melee->weakAttackInput.keyboard));
  if (const auto* gun = dynamic_cast<const ShooterInputCore*>(player.GetComponent<CharacterInput>()))
    add("Shoot", "hold " + KeyLabel(gun->aimInput.keyboard) + ", " + KeyLabel(gun->shotInput.keyboard));
  // The level's own keys (GameController) and the window's (Alt frees the cursor).
  add("Pause", "Esc or P");
  add("Cursor", "hold Alt");
  return line;
}

void ControlsHint::Start() {
  const SceneObject* p = player.Get();
  if (Text* t = text.Get(); t && p) t->SetText(For(*p));
}

// Enabling again restarts the move, and placing at once puts the camera at the start before the
// first Update.
void CameraDolly::OnEnable() {
  elapsed_ = 0.0f;
  Place();
}

void CameraDolly::Update() {
  const Animator* a = GetSceneObject().GetComponent<Animator>();
  // A disabled Animator holds the camera where it is, and the time spent waiting does not count
  // towards the move.
  if (a && !a->Enabled()) return;
  if (elapsed_ >= seconds) return;
  // Clamping makes the last step land exactly on `to`: with 5 seconds, 4.99 + 0.02 becomes 5.
  // Later frames then return at the check above.
  elapsed_ = std::min(seconds, elapsed_ + GetTime().DeltaTime());
  Place();
}

void CameraDolly::Place() {
  // A duration of zero counts as finished, so OnEnable puts the camera straight at `to`.
  const float t = seconds > 0.0f ? elapsed_ / seconds : 1.0f;
  // Ease in and out, as a hand-held dolly would.
  const float s = t * t * (3.0f - 2.0f * t);
  // A quarter of the time gives s = 0.0625 * 2.5, about 0.156, so a 10 unit move has covered about
  // 1.56.
  const Vec3 p = from + (to - from) * s;
  Transform& tr = GetTransform();
  tr.SetPosition(p);
  tr.SetForward(lookAt - p);
}

void DialogueLines::OnEnable() {
  elapsed_ = 0.0f;
  current_ = -1;
  Show(0);
}

void DialogueLines::Update() {
  // A zero duration would divide by zero below; the first line, shown by OnEnable, simply stays.
  if (lines.empty() || secondsPerLine <= 0.0f) return;
  elapsed_ += GetTime().DeltaTime();
  // With three lines of 5 seconds, 12 seconds gives index 2; 20 seconds gives 4, held at 2, so the
  // last line stays up.
  const int index = std::min(static_cast<int>(elapsed_ / secondsPerLine), static_cast<int>(lines.size()) - 1);
  if (index != current_) Show(index);
}

// An empty list makes even Show(0) return here, leaving current_ at -1 and the text untouched.
void DialogueLines::Show(int index) {
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  current_ = index;
  if (Text* t = text.Get()) t->SetText(lines[static_cast<std::size_t>(index)]);
}

void LoadErrorPanel::Start() {
  std::string message = TakeLoadFailure();
  if (message.empty()) {
    GetSceneObject().SetActive(false);
    return;
  }
  if (Text* t = text.Get()) t->SetText("This level could not be loaded:\n" + message);
}

void LoadErrorPanel::Close() { GetSceneObject().SetActive(false); }

// Checked every frame, so the picture appears whenever its texture arrives and hides again if that
// goes. An alpha set elsewhere is overwritten with 0 or 1.
void PictureReveal::Update() {
  Image* image = GetSceneObject().GetComponent<Image>();
  if (!image) return;
  const float alpha = image->sprite.HasTexture() ? 1.0f : 0.0f;
  if (image->color.w != alpha) image->color.w = alpha;
}

void PlayerTrigger::OnTriggerEnter(Collider& other) {
  if (fired_ && once) return;
  if (!other.GetSceneObject().CompareTag("Player")) return;
  // Set only after the tag check, so other objects do not use up the one firing, and before the
  // calls, so an entry they cause is already refused when `once` is set.
  fired_ = true;
  onEnter.Invoke();
}

void ApplyMood(const LevelMood& mood) {
  const Scene& scene = mood.GetScene();
  auto rgb = [](const Vec4& c) { return Vec3(c.x, c.y, c.z); };
  // Every camera, shown or not yet: a cutscene cuts between several, and each must see the
  // same sky.
  std::vector<Camera*> cameras;
  scene.FindObjectsOfType(cameras, true);
  for (Camera* cam : cameras) {
    cam->skyZenithColor = rgb(mood.skyTop);
    cam->skyHorizonColor = rgb(mood.skyHorizon);
    cam->fogColor = rgb(mood.fogColor);
    cam->fogStart = mood.fogStart;
    cam->fogEnd = mood.fogEnd;
    cam->fog = true;
  }
  if (Light* sun = Light::Sun(scene)) {
    sun->color = rgb(mood.sunColor);
    sun->intensity = mood.sunIntensity;
    const Vec3 d = mood.sunDirection;
    if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-6f) sun->GetTransform().SetForward(d);
  }
  std::vector<Light*> lights;
  scene.FindObjectsOfType(lights);
  for (Light* l : lights)
    if (l->type == Light::Type::Ambient) l->color = rgb(mood.ambient);
}

// Runs on each enable, so of several moods in a scene the one enabled last decides the look.
void LevelMood::OnEnable() { ApplyMood(*this); }

void RegisterGameComponents(ComponentRegistry& r) {
  r.Add<PlayerTrigger>("PlayerTrigger").Bool("once", &PlayerTrigger::once).Calls("onEnter", &PlayerTrigger::onEnter);
  r.Add<PictureReveal>("PictureReveal");
  r.Add<HudDisplay>("HudDisplay")
      .Ref<GameController>("controller", &HudDisplay::controller)
      .Object("player", &HudDisplay::player)
      .Ref<Image>("healthBar", &HudDisplay::healthBar)
      .Ref<Image>("staminaBar", &HudDisplay::staminaBar)
      .Ref<Text>("enemiesText", &HudDisplay::enemiesText)
      .Ref<Text>("coinsText", &HudDisplay::coinsText);
  r.Add<HurtPulse>("HurtPulse")
      .Object("player", &HurtPulse::player)
      .Ref<AudioSource>("sound", &HurtPulse::sound)
      .Float("riseSeconds", &HurtPulse::riseSeconds, 0.0, 1.0)
      .Float("fadeSeconds", &HurtPulse::fadeSeconds, 0.05, 5.0);
  r.Add<HudMap>("HudMap")
      .Ref<GameController>("controller", &HudMap::controller)
      .Object("player", &HudMap::player)
      .Ref<Image>("playerMark", &HudMap::playerMark)
      .Float("viewMetres", &HudMap::viewMetres, 10.0, 1000.0);
  r.Add<EnemyArrows>("EnemyArrows")
      .Ref<GameController>("controller", &EnemyArrows::controller)
      .Ref<CharacterCamera>("camera", &EnemyArrows::camera)
      .Float("margin", &EnemyArrows::margin, 0.0, 400.0);
  r.Add<ControlsHint>("ControlsHint").Object("player", &ControlsHint::player).Ref<Text>("text", &ControlsHint::text);
  r.Add<LevelMood>("LevelMood")
      .String("timeOfDay", &LevelMood::timeOfDay)
      .Color("skyTop", &LevelMood::skyTop)
      .Color("skyHorizon", &LevelMood::skyHorizon)
      .Color("fogColor", &LevelMood::fogColor)
      .Float("fogStart", &LevelMood::fogStart, 0.0, 100000.0)
      .Float("fogEnd", &LevelMood::fogEnd, 0.0, 100000.0)
      .Vector3("sunDirection", &LevelMood::sunDirection)
      .Color("sunColor", &LevelMood::sunColor)
      .Float("sunIntensity", &LevelMood::sunIntensity, 0.0, 100.0)
      .Color("ambient", &LevelMood::ambient)
      .Color("buildingTint", &LevelMood::buildingTint);
  r.Add<CameraDolly>("CameraDolly")
      .Vector3("from", &CameraDolly::from)
      .Vector3("to", &CameraDolly::to)
      .Vector3("lookAt", &CameraDolly::lookAt)
      .Float("seconds", &CameraDolly::seconds, 0.0, 3600.0);
  r.Add<DialogueLines>("DialogueLines")
      .Ref<Text>("text", &DialogueLines::text)
      .StringList("lines", &DialogueLines::lines)
      .Float("secondsPerLine", &DialogueLines::secondsPerLine, 0.0, 3600.0);
  r.Add<LoadErrorPanel>("LoadErrorPanel")
      .Ref<Text>("text", &LoadErrorPanel::text)
      .Method("Close", &LoadErrorPanel::Close);
}

void RegisterAudioComponents(ComponentRegistry& r) {
  r.Add<AudioSource>("AudioSource")
      .Bool("loop", &AudioSource::loop)
      .Bool("playOnAwake", &AudioSource::playOnAwake)
      .Field("volume",
             [](AudioSource& a, const Json& j, LoadContext& ctx, const std::string& p) {
               // Read into a local first because the source takes its volume through a setter; a
               // refused value never reaches it.
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.0, 1.0)) return false;
               a.SetVolume(v);
               return true;
             })
      .Field("mute",
             [](AudioSource& a, const Json& j, LoadContext& ctx, const std::string& p) {
               bool v = false;
               if (!ReadBool(j, ctx, p, v)) return false;
               a.SetMute(v);
               return true;
             })
      // A synthesised tone: [frequency in Hz, seconds].
      .Field("tone", [](AudioSource& a, const Json& j, LoadContext& ctx, const std::string& p) {
        // The size is checked before j[0] and j[1] are touched, since indexing a const array past
        // its end is undefined in this JSON library.
        if (!j.is_array() || j.size() != 2) return ctx.Fail(p, "expected [frequency, seconds]");
        float hz = 0, s = 0;
        if (!ReadFloat(j[0], ctx, p + "[0]", hz, 20.0, 20000.0)) return false;
        if (!ReadFloat(j[1], ctx, p + "[1]", s, 0.01, AudioClip::kMaxSeconds)) return false;
        a.clip = AudioClip::Tone(a.GetSceneObject().Name(), hz, s, 0.2f);
        return true;
      });
}

}  // namespace vigil::content
