// The character package's pieces and the add-on's layers over them.
#include "character/ax_free_climb.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "character/camera_blocker_fade.h"
#include "character/hit_feedback.h"
#include "content/component_registry.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/bone_attachment.h"
#include "platform/core/log.h"
#include "platform/package/character_base.h"
#include "platform/package/character_camera.h"
#include "platform/package/health_component.h"
#include "platform/package/ragdoll.h"
#include "platform/render/humanoid_figure.h"

namespace vigil::content {

// Dresses the object's animator rig in a figure of primitives once the level starts, so the
// clips show as moving limbs instead of a still capsule.
class HumanoidFigure : public Component {
 public:
  // Filled by the suit, accent, skin and boots fields registered below and read once in Start. A
  // colour changed after that does not reach the figure through this class, because built_ stops a
  // second build.
  FigureLook look;
  int parts = 0;  // made at start; 0 when the object has no animator

  // Builds at most once. built_ is set before the animator is looked up, so an object without an
  // Animator logs its error a single time and a later call returns at once, even if an Animator
  // has been added by then. The figure needs its Animator on the same object before the first
  // Start.
  void Start() override {
    if (built_) return;
    built_ = true;
    Animator* animator = GetSceneObject().GetComponent<Animator>();
    if (!animator) {
      Log::Error("HumanoidFigure: " + GetSceneObject().Name() + " has no Animator to hang a figure on");
      return;
    }
    parts = BuildHumanoidFigure(*animator, look);
  }

 private:
  // Means that Start has run, not that a figure exists: it is also true after the missing Animator
  // case, where parts stays 0.
  bool built_ = false;
};
namespace {

// Health fields and the death event, shared by everything that can be hurt.
template <class H>
void HealthFields(ComponentRegistry::Builder<H>& b) {
  // H has to offer these four members under the same names; axThirdPersonController, CharacterBase
  // and HealthComponent are registered through it. The maxHealth range starts at 1, so a scene
  // cannot ask for something with no health at all, while a healthRecovery of 0 is allowed.
  b.Int("maxHealth", &H::maxHealth, 1, 100000)
      .Float("healthRecovery", &H::healthRecovery, 0.0, 10000.0)
      .Float("healthRecoveryDelay", &H::healthRecoveryDelay, 0.0, 3600.0)
      .Calls("onDead", &H::onDead);
}

}  // namespace

void RegisterCharacterComponents(ComponentRegistry& r) {
  auto player = r.Add<axThirdPersonController>("axThirdPersonController");
  HealthFields(player);
  player
      .Field("runningSpeed",
             [](axThirdPersonController& c, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, c.freeSpeed.runningSpeed, 0.0, 100.0);
             })
      .Field("sprintSpeed",
             [](axThirdPersonController& c, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, c.freeSpeed.sprintSpeed, 0.0, 100.0);
             })
      .Field("jumpHeight", [](axThirdPersonController& c, const Json& j, LoadContext& ctx,
                              const std::string& p) { return ReadFloat(j, ctx, p, c.jumpHeight, 0.0, 100.0); })
      .Field("maxStamina", [](axThirdPersonController& c, const Json& j, LoadContext& ctx,
                              const std::string& p) { return ReadFloat(j, ctx, p, c.maxStamina, 0.0, 100000.0); })
      .Field("staminaRecovery", [](axThirdPersonController& c, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadFloat(j, ctx, p, c.staminaRecovery, 0.0, 100000.0);
      });
  r.Add<axShooterMeleeInput>("axShooterMeleeInput")
      .Ref<CharacterCamera>("tpCamera", &axShooterMeleeInput::tpCamera)
      .Bool("hasShooterWeapon", &axShooterMeleeInput::hasShooterWeapon);
  r.Add<CharacterCamera>("CharacterCamera")
      .Field("mainTarget",
             [](CharacterCamera& c, const Json& j, LoadContext& ctx, const std::string& p) {
               SceneObject* o = ReadObjectRef(j, ctx, p);
               if (!o) return false;
               c.SetMainTarget(o);
               return true;
             })
      .Field("cullingLayer",
             [](CharacterCamera& c, const Json& j, LoadContext& ctx, const std::string& p) {
               std::int32_t v = 0;
               if (!ReadInt(j, ctx, p, v, 0, 0x7fffffff)) return false;
               c.cullingLayer = static_cast<std::uint32_t>(v);
               return true;
             })
      .Float("farClipPlane", &CharacterCamera::farClipPlane, 1.0, 100000.0);
  r.Add<CameraBlockerFade>("CameraBlockerFade")
      .Field("fadeLayers",
             [](CameraBlockerFade& c, const Json& j, LoadContext& ctx, const std::string& p) {
               LayerMask m;
               if (!ReadLayerMask(j, ctx, p, m)) return false;
               c.fadeLayers = m.value;
               return true;
             })
      .Float("fadedAlpha", &CameraBlockerFade::fadedAlpha, 0.0, 1.0);
  r.Add<HitFlash>("HitFlash").Float("seconds", &HitFlash::seconds, 0.0, 2.0);
  r.Add<HitPause>("HitPause")
      .Float("timeScale", &HitPause::timeScale, 0.0, 1.0)
      .Float("seconds", &HitPause::seconds, 0.0, 0.5);
  r.Add<axFreeClimb>("axFreeClimb").Bool("allowFromGrapplingRope", &axFreeClimb::allowFromGrapplingRope);
  r.Add<Ragdoll>("Ragdoll").Float("ragdollTime", &Ragdoll::ragdollTime, 0.0, 60.0);
  auto base = r.Add<CharacterBase>("CharacterBase");
  HealthFields(base);
  auto health = r.Add<HealthComponent>("HealthComponent");
  HealthFields(health);
  r.Add<Animator>("Animator")
      .Field("controller",
             [](Animator& a, const Json& j, LoadContext& ctx, const std::string& p) {
               std::string name;
               if (!ReadString(j, ctx, p, name)) return false;
               auto controller = AnimatorController::LoadAsset(name);
               if (!controller) return ctx.Fail(p, "no animator controller named '" + name + "'");
               a.SetController(std::move(controller));
               return true;
             })
      .Bool("applyRootMotion", &Animator::applyRootMotion);
  r.Add<HumanoidFigure>("HumanoidFigure")
      .Field("suit", [](HumanoidFigure& f, const Json& j, LoadContext& ctx,
                        const std::string& p) { return ReadColor(j, ctx, p, f.look.suit); })
      .Field("accent", [](HumanoidFigure& f, const Json& j, LoadContext& ctx,
                          const std::string& p) { return ReadColor(j, ctx, p, f.look.accent); })
      .Field("skin", [](HumanoidFigure& f, const Json& j, LoadContext& ctx,
                        const std::string& p) { return ReadColor(j, ctx, p, f.look.skin); })
      .Field("boots", [](HumanoidFigure& f, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadColor(j, ctx, p, f.look.boots);
      });
  r.Add<BoneAttachment>("BoneAttachment")
      .Field("bone",
             [](BoneAttachment& a, const Json& j, LoadContext& ctx, const std::string& p) {
               std::string name;
               if (!ReadString(j, ctx, p, name)) return false;
               const auto bone = HumanBoneFromName(name);
               if (!bone) return ctx.Fail(p, "no humanoid bone named '" + name + "'");
               a.bone = *bone;
               return true;
             })
      .Vector3("position", &BoneAttachment::localPosition)
      .Vector3("euler", &BoneAttachment::localEuler);
}

}  // namespace vigil::content
