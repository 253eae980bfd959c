#pragma once
// The animator component: plays an AnimatorController on its scene object. The playback
// itself (parameters, requests, the update) is the scene-free AnimatorRuntime; this component
// adds the set-up, the rig, timed-event receivers, state behaviours and root motion.
//
// Parameters are addressed by Animator::StringToHash(name) (FNV-1a, see animator_hash.h) or by
// name. Each layer plays one current state and, during a transition, a next state; the state
// info queries report both. Play and the cross-fades are requests that take effect at the
// start of the animator's next update, whose time then already counts for the new state or
// blend (so a fixed-time cross-fade of 0.25 s is over once 0.25 s of updates have run).
//
// One update, layer by layer, in index order:
//   1. a pending Play / cross-fade is applied (exit and enter hooks of the states concerned);
//   2. the playing states advance by dt x animator speed x state speed (x speed parameter),
//      and a running transition by dt (fixed) or by passes of its source state (normalised);
//   3. timed events whose moment was passed call their registered operations;
//   4. a transition that reached its duration ends: the next state becomes current and the
//      old one gets its exit hooks;
//   5. with no transition running, any-state transitions and then the current state's own
//      transitions are tested in order; the first that holds starts (enter hooks; the
//      triggers it tests are consumed);
//   6. state behaviours get their update hooks (current state, then next state).
// Then root motion: the base layer's states give deltaPosition / deltaRotation; enabled
// components of this object implementing AnimatorMoveReceiver take over applying it,
// otherwise applyRootMotion moves the transform.
//
// Update modes: Normal advances in the per-frame hook by the scaled frame interval,
// AnimatePhysics in each physics step by the fixed step, UnscaledTime per frame by the real
// interval. In the first two the animator stands still at time scale 0. Nothing is allocated
// by a steady update.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/animation/animator_hash.h"
#include "platform/animation/animator_runtime.h"
#include "platform/animation/animator_state_info.h"
#include "platform/animation/human_body_bones.h"
#include "platform/animation/state_machine_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/detail_focus.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace vigil {

enum class AnimatorUpdateMode { Normal, AnimatePhysics, UnscaledTime };

// What a timed event hands to the operation it calls. The views live for the call only.
struct AnimationEvent {
  std::string_view functionName;
  float floatParameter = 0.0f;
  std::int32_t intParameter = 0;
  std::string_view stringParameter;
  float time = 0.0f;  // its moment within a pass, 0..1
  AnimatorStateInfo stateInfo;
  int layer = 0;
};

// A component of the animator's object that applies root motion itself: while one is enabled
// the animator calls it after each update instead of moving the transform.
class AnimatorMoveReceiver {
 public:
  virtual ~AnimatorMoveReceiver() = default;
  virtual void OnAnimatorMove() = 0;
};

class Animator : public Component, private AnimatorRuntimeHooks {
 public:
  static constexpr std::int32_t StringToHash(std::string_view name) { return AnimatorStringToHash(name); }
  // Play's default time: restart the state unless it is already the current one.
  static constexpr float kKeepTime = AnimatorRuntime::kKeepTime;

  Animator();
  explicit Animator(std::shared_ptr<const AnimatorController> controller);
  ~Animator() override;

  // Settings.
  bool applyRootMotion = false;
  float speed = 1.0f;  // multiplies every state's playback and fixed-time blends
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

  // Controller. Setting one drops the state behaviours of the previous controller and
  // starts from the default states with the default parameter values.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* Controller() const { return runtime_.Controller(); }
  bool HasController() const { return runtime_.HasController(); }
  // Back to default states and parameter values; rebuilds the bones of the controller's rig.
  // The states playing get their exit hooks first (current, then next); the defaults are
  // entered at the next update.
  void Rebind();

  // The playback this component drives. Set controllers through the component, which keeps
  // the state behaviours in step with them.
  AnimatorRuntime& Runtime() { return runtime_; }
  const AnimatorRuntime& Runtime() const { return runtime_; }

  // Parameters. Unknown names and wrong types are reported once per parameter in the log.
  void SetFloat(std::int32_t id, float value) { runtime_.SetFloat(id, value); }
  void SetFloat(std::string_view name, float value) { runtime_.SetFloat(StringToHash(name), value, name); }
  // Critically damped approach towards `value`, reaching it in about dampTime seconds.
  void SetFloat(std::int32_t id, float value, float dampTime, float deltaTime) {
    runtime_.SetFloat(id, value, dampTime, deltaTime);
  }
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    runtime_.SetFloat(StringToHash(name), value, dampTime, deltaTime, name);
  }
  float GetFloat(std::int32_t id) const { return runtime_.GetFloat(id); }
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  void SetInteger(std::int32_t id, std::int32_t value) { runtime_.SetInteger(id, value); }
  void SetInteger(std::string_view name, std::int32_t value) { runtime_.SetInteger(StringToHash(name), value, name); }
  std::int32_t GetInteger(std::int32_t id) const { return runtime_.GetInteger(id); }
  std::int32_t GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
  void SetBool(std::int32_t id, bool value) { runtime_.SetBool(id, value); }
  void SetBool(std::string_view name, bool value) { runtime_.SetBool(StringToHash(name), value, name); }
  // Also reads a trigger's set state.
  bool GetBool(std::int32_t id) const { return runtime_.GetBool(id); }
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  // A trigger stays set until a transition that tests it fires (or ResetTrigger).
  void SetTrigger(std::int32_t id) { runtime_.SetTrigger(id); }
  void SetTrigger(std::string_view name) { runtime_.SetTrigger(StringToHash(name), name); }
  void ResetTrigger(std::int32_t id) { runtime_.ResetTrigger(id); }
  void ResetTrigger(std::string_view name) { runtime_.ResetTrigger(StringToHash(name), name); }
  bool HasParameter(std::int32_t id) const { return runtime_.HasParameter(id); }
  bool HasParameter(std::string_view name) const { return HasParameter(StringToHash(name)); }

  // States, by short name, full path ("Layer.State") or the hash of either. Layer -1 means
  // the first layer that holds the state. Unknown states are logged and ignored.
  void Play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime) {
    runtime_.Play(StringToHash(state), state, layer, normalizedTime, true, "Play");
  }
  void Play(std::int32_t stateHash, int layer = -1, float normalizedTime = kKeepTime) {
    runtime_.Play(stateHash, {}, layer, normalizedTime, true, "Play");
  }
  void PlayInFixedTime(std::string_view state, int layer = -1, float fixedTime = kKeepTime) {
    runtime_.Play(StringToHash(state), state, layer, fixedTime, false, "PlayInFixedTime");
  }
  void PlayInFixedTime(std::int32_t stateHash, int layer = -1, float fixedTime = kKeepTime) {
    runtime_.Play(stateHash, {}, layer, fixedTime, false, "PlayInFixedTime");
  }
  // Blend from the current state (or, during a transition, from its target) over a duration
  // in passes of the current state; the target starts at the normalised offset.
  void CrossFade(std::string_view state, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = 0.0f) {
    runtime_.CrossFade(StringToHash(state), state, layer, normalizedTransitionDuration, normalizedTimeOffset, false,
                       "CrossFade");
  }
  void CrossFade(std::int32_t stateHash, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = 0.0f) {
    runtime_.CrossFade(stateHash, {}, layer, normalizedTransitionDuration, normalizedTimeOffset, false, "CrossFade");
  }
  // The same with the duration and the offset in seconds.
  void CrossFadeInFixedTime(std::string_view state, float fixedTransitionDuration, int layer = -1,
                            float fixedTimeOffset = 0.0f) {
    runtime_.CrossFade(StringToHash(state), state, layer, fixedTransitionDuration, fixedTimeOffset, true,
                       "CrossFadeInFixedTime");
  }
  void CrossFadeInFixedTime(std::int32_t stateHash, float fixedTransitionDuration, int layer = -1,
                            float fixedTimeOffset = 0.0f) {
    runtime_.CrossFade(stateHash, {}, layer, fixedTransitionDuration, fixedTimeOffset, true, "CrossFadeInFixedTime");
  }

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const { return runtime_.GetCurrentAnimatorStateInfo(layer); }
  // The target of the running transition; a default (invalid) record when none runs.
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const { return runtime_.GetNextAnimatorStateInfo(layer); }
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const {
    return runtime_.GetAnimatorTransitionInfo(layer);
  }
  bool IsInTransition(int layer) const { return runtime_.IsInTransition(layer); }
  bool HasState(int layer, std::int32_t stateHash) const { return runtime_.HasState(layer, stateHash); }
  // Whether a state with that tag plays (current, or next during a transition) on one of the
  // layers; with no layer list, on any layer.
  bool IsTagPlaying(std::int32_t tagHash, std::span<const int> layers) const {
    return runtime_.IsTagPlaying(tagHash, layers);
  }
  bool IsTagPlaying(std::string_view tag, std::span<const int> layers) const {
    return IsTagPlaying(StringToHash(tag), layers);
  }
  bool IsTagPlaying(std::string_view tag, std::initializer_list<int> layers) const {
    return IsTagPlaying(StringToHash(tag), std::span<const int>(layers.begin(), layers.size()));
  }
  bool IsTagPlaying(std::string_view tag) const { return runtime_.IsTagPlaying(StringToHash(tag)); }

  // Layers.
  int LayerCount() const { return runtime_.LayerCount(); }
  std::string_view GetLayerName(int layer) const { return runtime_.GetLayerName(layer); }
  int GetLayerIndex(std::string_view name) const { return runtime_.GetLayerIndex(name); }
  float GetLayerWeight(int layer) const { return runtime_.GetLayerWeight(layer); }
  void SetLayerWeight(int layer, float weight) { runtime_.SetLayerWeight(layer, weight); }

  // Root motion of the last update, in world space.
  Vec3 DeltaPosition() const { return deltaPosition_; }
  Quat DeltaRotation() const { return deltaRotation_; }
  // Where root motion puts the object: its pose at the last update plus the deltas.
  Vec3 RootPosition() const { return rootPosition_; }
  Quat RootRotation() const { return rootRotation_; }
  // Mean velocity of the last update's root motion.
  Vec3 Velocity() const { return velocity_; }

  // Humanoid bones: child objects named after the bones, built from the controller's rig
  // when the animator first becomes active, or by BuildRig. Existing children of the same
  // name are reused, so a scene can place bones itself.
  bool IsHuman() const { return isHuman_; }
  Transform* GetBoneTransform(HumanBodyBones bone) const;
  void BuildRig(const HumanoidRig& rig);

  // Timed events call every operation registered under their function name (the owner's
  // handle guards against calls after it is gone). An event with no live receiver is logged.
  using EventFn = std::function<void(const AnimationEvent&)>;
  int RegisterEvent(std::string_view function, Component& owner, EventFn fn);
  int RegisterEvent(std::string_view function, Component& owner, std::function<void()> fn);
  void UnregisterEvent(int id);
  void UnregisterEvents(const Component& owner);

  // State behaviours: T is created for the state (short name or "Layer.State") and owned by
  // this animator. Null (and a log line) when there is no controller or no such state.
  template <class T, class... Args>
  T* AddBehaviour(std::string_view state, Args&&... args) {
    static_assert(std::is_base_of_v<StateMachineBehaviour, T>, "state behaviours derive from StateMachineBehaviour");
    const int slot = BehaviourSlot(state);
    if (slot < 0) return nullptr;
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* ref = owned.get();
    behaviours_[static_cast<std::size_t>(slot)].push_back(std::move(owned));
    return ref;
  }
  // Every behaviour of type T, layer by layer, state by state, in the order attached.
  template <class T>
  void GetBehaviours(std::vector<T*>& out) const {
    for (const auto& list : behaviours_)
      for (const auto& b : list)
        if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
  }

  // Runs one update of deltaTime seconds now (the hooks call this; tools and tests may too).
  // A disabled animator keeps its states and parameters and carries on when enabled again.
  void Advance(float deltaTime);
  std::uint64_t UpdateCount() const { return updateCount_; }
  // Far from the hero and the camera (the engine's DetailFocus) the per-frame update runs
  // every few frames, covering the time it skipped; near them it runs every frame. Off
  // lets tools and tests play every frame wherever the animator is.
  bool thinFarAway = true;
  // The interval of the last update: 1 near the focus, more far away.
  int DetailInterval() const { return detailInterval_; }
  DetailTier DetailTierNow() const { return detailTier_; }

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  struct EventReceivers;  // the registered event operations, animator.cpp

  void OnStateHook(AnimatorStateHook hook, int layer, const AnimatorPlaying& playing) override;
  void OnAnimationEvent(int layer, const AnimatorPlaying& playing, const AnimatorStateDef& state,
                        const AnimationEventDef& event) override;
  std::string Describe() const override;

  int BehaviourSlot(std::string_view state) const;
  void RebuildBehaviourSlots();
  void ResetRootMotion();
  void ApplyRootMotion(const Vec3& localMove, const Vec3& localTurn, double dt);
  void RefreshMoveReceivers();
  void BuildRigFromController();

  AnimatorRuntime runtime_;
  std::vector<int> stateBase_;  // first behaviour slot of each layer
  std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours_;
  std::unique_ptr<EventReceivers> events_;
  std::vector<Component*> moveReceivers_;
  std::uint64_t moveReceiversVersion_ = 0;
  bool moveReceiversScanned_ = false;
  Handle<SceneObject> bones_[kHumanBoneCount];
  bool isHuman_ = false;
  bool awake_ = false;
  std::uint64_t updateCount_ = 0;
  std::uint32_t detailSlot_ = 0;
  int detailInterval_ = 1;
  DetailTier detailTier_ = DetailTier::Near;
  double skippedTime_ = 0.0;  // frame time not yet played while thinned
  Vec3 deltaPosition_{0.0f};
  Quat deltaRotation_ = kQuatIdentity;
  Vec3 rootPosition_{0.0f};
  Quat rootRotation_ = kQuatIdentity;
  Vec3 velocity_{0.0f};
};

}  // namespace vigil
