#include "platform/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {

// The operations timed events call. Registered while events are being delivered, a receiver
// waits in `added` so the list under the call in progress does not move.
struct Animator::EventReceivers {
  struct Receiver {
    std::int32_t functionHash = 0;
    Handle<Component> owner;
    EventFn fn;
    int id = 0;
    // Marked rather than erased, since the receiver may be removed from inside its own call.
    bool removed = false;
  };
  std::vector<Receiver> list;
  std::vector<Receiver> added;
  int nextId = 1;
  // A depth, not a flag, so a nested Advance does not compact the list under the outer one.
  int dispatching = 0;

  void Compact() {
    // Receivers whose owner is gone are dropped here too, so an owner need not unregister before
    // it is destroyed.
    std::erase_if(list, [](const Receiver& r) { return r.removed || !r.owner; });
    if (added.empty()) return;
    for (auto& r : added)
      if (!r.removed) list.push_back(std::move(r));
    added.clear();
  }
  template <class Match>
  void Remove(Match&& match) {
    // Covers waiting receivers as well: one registered and removed during the same dispatch is
    // never called.
    for (auto* l : {&list, &added})
      for (auto& r : *l)
        if (match(r)) r.removed = true;
    if (dispatching == 0) Compact();
  }
};

// ---- controller playable ---------------------------------------------------------------

int AnimatorControllerPlayable::GetLayerCount() const { return animator_->LayerCount(); }
AnimatorStateInfo AnimatorControllerPlayable::GetCurrentAnimatorStateInfo(int layer) const {
  return animator_->GetCurrentAnimatorStateInfo(layer);
}
AnimatorStateInfo AnimatorControllerPlayable::GetNextAnimatorStateInfo(int layer) const {
  return animator_->GetNextAnimatorStateInfo(layer);
}
AnimatorTransitionInfo AnimatorControllerPlayable::GetAnimatorTransitionInfo(int layer) const {
  return animator_->GetAnimatorTransitionInfo(layer);
}
bool AnimatorControllerPlayable::IsInTransition(int layer) const { return animator_->IsInTransition(layer); }

// ---- set-up ----------------------------------------------------------------------------

Animator::Animator() : runtime_(this), events_(std::make_unique<EventReceivers>()) {}

Animator::Animator(std::shared_ptr<const AnimatorController> controller) : Animator() {
  SetController(std::move(controller));
}

Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  // A refused controller leaves the slots, root motion and rig as they were.
  if (!runtime_.SetController(std::move(controller))) return;
  RebuildBehaviourSlots();
  ResetRootMotion();
  // Before Awake the rig is left alone; Awake builds it from whichever controller is set by then.
  if (awake_) BuildRigFromController();
}

void Animator::RebuildBehaviourSlots() {
  behaviours_.clear();
  stateBase_.clear();
  int slots = 0;
  if (const AnimatorController* c = runtime_.Controller()) {
    for (const auto& layer : c->Layers()) {
      // Each layer's first slot in one flat list. Layers of 3 and 2 states get bases 0 and 3, so
      // state 1 of layer 1 is slot 4 of 5.
      stateBase_.push_back(slots);
      slots += static_cast<int>(layer.states.size());
    }
  }
  behaviours_.resize(static_cast<std::size_t>(slots));
}

void Animator::Rebind() {
  // Unlike SetController, this keeps the behaviours already added to the states.
  if (!runtime_.Rebind()) return;
  ResetRootMotion();
  if (awake_) BuildRigFromController();
}

void Animator::ResetRootMotion() {
  deltaPosition_ = Vec3(0.0f);
  deltaRotation_ = kQuatIdentity;
  velocity_ = Vec3(0.0f);
}

void Animator::Awake() {
  awake_ = true;
  detailSlot_ = GetEngine().Detail().NextSlot();
  BuildRigFromController();
}

void Animator::BuildRigFromController() {
  const AnimatorController* c = runtime_.Controller();
  if (c && c->Rig()) BuildRig(*c->Rig());
}

void Animator::BuildRig(const HumanoidRig& rig) {
  // Cleared first, so bones absent from the new rig read as null.
  for (auto& b : bones_) b.Reset();
  SceneObject& self = GetSceneObject();
  for (const HumanBoneDef& def : rig.bones) {
    Transform* parent = &self.GetTransform();
    if (def.parent) {
      // Looks among the bones placed earlier in this loop, so the rig must list parents before
      // children. A bone out of order is skipped, and bones hanging from it then fail the same
      // way.
      Transform* p = GetBoneTransform(*def.parent);
      if (!p) {
        Log::Error(Describe() + ": bone " + std::string(HumanBoneName(def.bone)) + " comes before its parent");
        continue;
      }
      parent = p;
    }
    const std::string name(HumanBoneName(def.bone));
    Transform* existing = nullptr;
    // A child that already has the bone's name is reused, so building again after Rebind or a new
    // controller does not duplicate the skeleton.
    for (std::size_t i = 0; i < parent->ChildCount(); ++i)
      if (parent->GetChild(i).GetSceneObject().Name() == name) existing = &parent->GetChild(i);
    SceneObject& bone =
        existing ? existing->GetSceneObject() : GetScene().CreateSceneObject(name, &parent->GetSceneObject());
    // Only a new bone takes the rig's position; a reused one keeps its place.
    if (!existing) bone.GetTransform().SetLocalPosition(def.localPosition);
    bones_[static_cast<int>(def.bone)] = Handle<SceneObject>(&bone);
  }
  isHuman_ = !rig.bones.empty();
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
  const int i = static_cast<int>(bone);
  if (i < 0 || i >= kHumanBoneCount) return nullptr;
  SceneObject* go = bones_[i].Get();
  return go ? &go->GetTransform() : nullptr;
}

std::string Animator::Describe() const { return "Animator on '" + GetSceneObject().Name() + "'"; }

// ---- events and behaviours -------------------------------------------------------------

int Animator::RegisterEvent(std::string_view function, Component& owner, EventFn fn) {
  EventReceivers& ev = *events_;
  // Never during a dispatch: compacting moves the entries that OnAnimationEvent is stepping
  // through.
  if (ev.dispatching == 0) ev.Compact();
  EventReceivers::Receiver r;
  r.functionHash = StringToHash(function);
  r.owner = Handle<Component>(&owner);
  r.fn = std::move(fn);
  r.id = ev.nextId++;
  const int id = r.id;
  (ev.dispatching > 0 ? ev.added : ev.list).push_back(std::move(r));
  return id;
}

int Animator::RegisterEvent(std::string_view function, Component& owner, std::function<void()> fn) {
  return RegisterEvent(function, owner, EventFn([f = std::move(fn)](const AnimationEvent&) { f(); }));
}

void Animator::UnregisterEvent(int id) {
  events_->Remove([id](const EventReceivers::Receiver& r) { return r.id == id; });
}

void Animator::UnregisterEvents(const Component& owner) {
  events_->Remove([&owner](const EventReceivers::Receiver& r) { return r.owner.Get() == &owner; });
}

void Animator::OnAnimationEvent(int layer, const AnimatorPlaying& playing, const AnimatorStateDef& state,
                                const AnimationEventDef& ev) {
  AnimationEvent event;
  event.functionName = ev.function;
  event.floatParameter = ev.floatParameter;
  event.intParameter = ev.intParameter;
  event.stringParameter = ev.stringParameter;
  event.time = ev.time;
  event.stateInfo = runtime_.Info(layer, playing);
  event.layer = layer;
  bool delivered = false;
  auto& list = events_->list;
  // New receivers wait in `added` during a dispatch, so they first hear the events of a later
  // update.
  const std::size_t count = list.size();
  for (std::size_t r = 0; r < count; ++r) {
    // Tested just before each call, so a receiver removed, or whose owner was destroyed, by an
    // earlier one is passed over.
    if (list[r].removed || list[r].functionHash != ev.functionHash || !list[r].owner) continue;
    delivered = true;
    list[r].fn(event);
  }
  if (!delivered)
    Log::Error(Describe() + ": animation event '" + ev.function + "' of state '" + state.name + "' has no receiver");
}

int Animator::BehaviourSlot(std::string_view state) const {
  int layer = 0, index = 0;
  if (!runtime_.Resolve(StringToHash(state), -1, state, "AddBehaviour", layer, index)) return -1;
  // Same layout as RebuildBehaviourSlots; -1 above means the state was not resolved.
  return stateBase_[static_cast<std::size_t>(layer)] + index;
}

void Animator::OnStateHook(AnimatorStateHook hook, int li, const AnimatorPlaying& p) {
  // Slots follow the controller set through this component; a controller swapped on the
  // runtime directly has no behaviours here.
  if (static_cast<std::size_t>(li) >= stateBase_.size()) return;
  const auto slot = static_cast<std::size_t>(stateBase_[static_cast<std::size_t>(li)] + p.state);
  if (slot >= behaviours_.size()) return;
  auto& list = behaviours_[slot];
  if (list.empty()) return;
  // Taken once, so all behaviours of the state see the same snapshot even if one of them changes
  // the animator.
  const AnimatorStateInfo info = runtime_.Info(li, p);
  AnimatorControllerPlayable playable(*this);
  // Index loop: a behaviour may add behaviours to the same state.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Refers to the behaviour itself, not to its list entry, so it holds when the list grows
    // during the call.
    StateMachineBehaviour& b = *list[i];
    switch (hook) {
      case AnimatorStateHook::Enter:
        // Both overloads are called, the shorter first; a behaviour that overrides both acts twice
        // per hook.
        b.OnStateEnter(*this, info, li);
        b.OnStateEnter(*this, info, li, playable);
        break;
      case AnimatorStateHook::Update:
        b.OnStateUpdate(*this, info, li);
        b.OnStateUpdate(*this, info, li, playable);
        break;
      case AnimatorStateHook::Exit:
        b.OnStateExit(*this, info, li);
        b.OnStateExit(*this, info, li, playable);
        break;
    }
  }
}

// ---- the update ------------------------------------------------------------------------

void Animator::Update() {
  if (updateMode == AnimatorUpdateMode::AnimatePhysics) return;
  const float dt =
      updateMode == AnimatorUpdateMode::UnscaledTime ? GetTime().UnscaledDeltaTime() : GetTime().DeltaTime();
  if (!(dt > 0.0f)) return;
  const DetailFocus& focus = GetEngine().Detail();
  detailTier_ = thinFarAway ? focus.TierOf(GetTransform().Position(), DetailFocus::kCharacterReach) : DetailTier::Near;
  detailInterval_ = DetailFocus::IntervalOf(detailTier_);
  if (!focus.Due(detailSlot_, detailInterval_)) {
    skippedTime_ += dt;
    return;
  }
  const double total = skippedTime_ + dt;
  skippedTime_ = 0.0;
  Advance(static_cast<float>(total));
}

void Animator::FixedUpdate() {
  if (updateMode != AnimatorUpdateMode::AnimatePhysics) return;
  // The time scale is tested because the fixed step length does not show a pause.
  if (GetTime().TimeScale() > 0.0f) Advance(GetTime().FixedDeltaTime());
}

void Animator::Advance(float deltaTime) {
  if (!runtime_.HasController()) return;
  const float playback = std::isfinite(speed) ? speed : 0.0f;
  // Playback time: 0.02 s at speed 1.5 advances 0.03 s, and a negative speed gives a negative
  // step. Values that are not finite count as 0.
  const double dt = (std::isfinite(deltaTime) && deltaTime > 0.0f ? deltaTime : 0.0) * playback;
  ++events_->dispatching;
  const bool ran = runtime_.Update(dt);
  // Waiting receivers join and removed ones leave only when the outermost run has ended.
  if (--events_->dispatching == 0) events_->Compact();
  if (!ran) return;
  ++updateCount_;
  // Takes the real time step rather than dt, so velocity is what the object really does: 0.04 m in
  // 0.02 s reads 2 m/s whatever the playback speed.
  ApplyRootMotion(runtime_.BaseMove(), runtime_.BaseTurn(),
                  deltaTime > 0.0f && std::isfinite(deltaTime) ? deltaTime : 0.0);
}

void Animator::RefreshMoveReceivers() {
  const SceneObject& self = GetSceneObject();
  // The list holds plain pointers into the object's components, so it must be rebuilt after any
  // change to them and before use. The scanned flag forces the first scan whatever the version is.
  if (moveReceiversScanned_ && self.ComponentsVersion() == moveReceiversVersion_) return;
  moveReceiversScanned_ = true;
  moveReceiversVersion_ = self.ComponentsVersion();
  moveReceivers_.clear();
  for (const auto& c : self.Components())
    if (dynamic_cast<AnimatorMoveReceiver*>(c.get())) moveReceivers_.push_back(c.get());
}

void Animator::ApplyRootMotion(const Vec3& localMove, const Vec3& localTurn, double dt) {
  Transform& t = GetTransform();
  const Quat rotation = t.Rotation();
  const Quat localDelta = math::Euler(localTurn);
  deltaPosition_ = rotation * localMove;
  // The turn is given in local axes; this restates it in world axes, so that deltaRotation_ *
  // rotation equals rotation * localDelta.
  deltaRotation_ = math::Normalize(rotation * localDelta * math::Inverse(rotation));
  velocity_ = dt > 0.0 ? deltaPosition_ / static_cast<float>(dt) : Vec3(0.0f);
  // Worked out before the receivers run, so OnAnimatorMove can read where the root would go.
  rootPosition_ = t.Position() + deltaPosition_;
  rootRotation_ = math::Normalize(deltaRotation_ * rotation);

  RefreshMoveReceivers();
  bool handled = false;
  for (std::size_t i = 0; i < moveReceivers_.size(); ++i) {
    Component* c = moveReceivers_[i];
    // A disabled receiver does not count as handling the move.
    if (!c->IsActiveAndEnabled()) continue;
    handled = true;
    dynamic_cast<AnimatorMoveReceiver*>(c)->OnAnimatorMove();
  }
  // One active receiver is enough to take over the movement; the transform is set here only when
  // none did and applyRootMotion is on.
  if (!handled && applyRootMotion) t.SetPositionAndRotation(rootPosition_, rootRotation_);
}

}  // namespace vigil
