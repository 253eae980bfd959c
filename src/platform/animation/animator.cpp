#include "platform/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {
namespace {

// Float sums of frame intervals land a hair short of round durations (15 x 1/60 s).
constexpr double kTransitionEpsilon = 1e-6;

// 'name' or "hash N", for messages. Appending (rather than "'" + std::string + "'") also
// sidesteps a false -Wrestrict from GCC 12's string concatenation.
std::string Named(std::string_view name, std::int32_t hash) {
  std::string out;
  if (name.empty()) return out.append("hash ").append(std::to_string(hash));
  return out.append("'").append(name).append("'");
}

std::string_view TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "Float";
    case AnimatorParameterType::Int: return "Int";
    case AnimatorParameterType::Bool: return "Bool";
    case AnimatorParameterType::Trigger: return "Trigger";
  }
  return "?";
}

}  // namespace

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

Animator::Animator(std::shared_ptr<const AnimatorController> controller) { SetController(std::move(controller)); }

Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  if (updating_) {
    Log::Error(Who() + ": the controller can't be changed during the animator's own update");
    return;
  }
  // The old controller's behaviours go with it, without hooks; Rebind must not exit its
  // states through the new controller's slots.
  layers_.clear();
  controller_ = std::move(controller);
  behaviours_.clear();
  stateBase_.clear();
  int slots = 0;
  if (controller_) {
    for (const auto& layer : controller_->Layers()) {
      stateBase_.push_back(slots);
      slots += static_cast<int>(layer.states.size());
    }
  }
  behaviours_.resize(static_cast<std::size_t>(slots));
  reported_.clear();
  Rebind();
}

void Animator::Rebind() {
  if (updating_) {
    Log::Error(Who() + ": Rebind can't run during the animator's own update");
    return;
  }
  ExitPlayingStates();
  layers_.clear();
  params_.clear();
  deltaPosition_ = Vec3(0.0f);
  deltaRotation_ = kQuatIdentity;
  velocity_ = Vec3(0.0f);
  if (!controller_) return;
  for (const auto& def : controller_->Parameters()) {
    ParamValue v;
    v.f = def.defaultFloat;
    v.i = def.defaultInt;
    v.b = def.defaultBool;
    params_.push_back(v);
  }
  for (const auto& def : controller_->Layers()) {
    LayerRun run;
    run.weight = def.defaultWeight;
    run.current.state = def.defaultState;
    run.current.fresh = true;
    layers_.push_back(run);
  }
  if (awake_) BuildRigFromController();
}

void Animator::ExitPlayingStates() {
  // Behaviours pair every enter with an exit. The hooks count as part of an update: they may
  // not swap the controller, rebind or advance meanwhile (the layers are about to go).
  updating_ = true;
  for (int li = 0; li < LayerCount(); ++li) {
    const LayerRun l = layers_[static_cast<std::size_t>(li)];
    if (!l.entered) continue;
    CallExit(li, l.current);
    if (l.inTransition) CallExit(li, l.next);
  }
  updating_ = false;
}

void Animator::Awake() {
  awake_ = true;
  BuildRigFromController();
}

void Animator::BuildRigFromController() {
  if (controller_ && controller_->Rig()) BuildRig(*controller_->Rig());
}

void Animator::BuildRig(const HumanoidRig& rig) {
  for (auto& b : bones_) b.Reset();
  SceneObject& self = GetSceneObject();
  for (const HumanBoneDef& def : rig.bones) {
    Transform* parent = &self.GetTransform();
    if (def.parent) {
      Transform* p = GetBoneTransform(*def.parent);
      if (!p) {
        Log::Error(Who() + ": bone " + std::string(HumanBoneName(def.bone)) + " comes before its parent");
        continue;
      }
      parent = p;
    }
    const std::string name(HumanBoneName(def.bone));
    Transform* existing = nullptr;
    for (std::size_t i = 0; i < parent->ChildCount(); ++i)
      if (parent->GetChild(i).GetSceneObject().Name() == name) existing = &parent->GetChild(i);
    SceneObject& bone = existing ? existing->GetSceneObject() : GetScene().CreateSceneObject(name, &parent->GetSceneObject());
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

std::string Animator::Who() const { return "Animator on '" + GetSceneObject().Name() + "'"; }

// ---- parameters ------------------------------------------------------------------------

void Animator::ReportOnce(std::int32_t key, const std::string& text) const {
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return;
  reported_.push_back(key);
  Log::Error(text);
}

Animator::ParamValue* Animator::Param(std::int32_t id, AnimatorParameterType type, std::string_view name,
                                      bool forRead) const {
  if (!controller_) {
    ReportOnce(0, Who() + " has no controller");
    return nullptr;
  }
  const int index = controller_->FindParameter(id);
  if (index < 0) {
    ReportOnce(id, Who() + ": parameter " + Named(name, id) + " does not exist");
    return nullptr;
  }
  const AnimatorParameterDef& def = controller_->Parameters()[static_cast<std::size_t>(index)];
  const bool triggerAsBool = forRead && type == AnimatorParameterType::Bool && def.type == AnimatorParameterType::Trigger;
  if (def.type != type && !triggerAsBool) {
    ReportOnce(id, Who() + ": parameter '" + def.name + "' is of type " + std::string(TypeName(def.type)) + ", not " +
                       std::string(TypeName(type)));
    return nullptr;
  }
  return &params_[static_cast<std::size_t>(index)];
}

void Animator::SetFloat(std::int32_t id, float value) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Float, {}, false)) {
    p->f = value;
    p->velocity = 0.0f;
  }
}

void Animator::SetFloatNamed(std::string_view name, float value) {
  if (ParamValue* p = Param(StringToHash(name), AnimatorParameterType::Float, name, false)) {
    p->f = value;
    p->velocity = 0.0f;
  }
}

void Animator::SetFloat(std::int32_t id, float value, float dampTime, float deltaTime) {
  ParamValue* p = Param(id, AnimatorParameterType::Float, {}, false);
  if (!p) return;
  if (!(dampTime > 0.0f)) {
    p->f = value;
    p->velocity = 0.0f;
    return;
  }
  p->f = math::SmoothDamp(p->f, value, p->velocity, dampTime, std::numeric_limits<float>::infinity(), deltaTime);
}

void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
  if (!Param(StringToHash(name), AnimatorParameterType::Float, name, false)) return;
  SetFloat(StringToHash(name), value, dampTime, deltaTime);
}

float Animator::GetFloat(std::int32_t id) const {
  const ParamValue* p = Param(id, AnimatorParameterType::Float, {}, true);
  return p ? p->f : 0.0f;
}

void Animator::SetInteger(std::int32_t id, std::int32_t value) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Int, {}, false)) p->i = value;
}
void Animator::SetInteger(std::string_view name, std::int32_t value) {
  if (ParamValue* p = Param(StringToHash(name), AnimatorParameterType::Int, name, false)) p->i = value;
}
std::int32_t Animator::GetInteger(std::int32_t id) const {
  const ParamValue* p = Param(id, AnimatorParameterType::Int, {}, true);
  return p ? p->i : 0;
}

void Animator::SetBool(std::int32_t id, bool value) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Bool, {}, false)) p->b = value;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (ParamValue* p = Param(StringToHash(name), AnimatorParameterType::Bool, name, false)) p->b = value;
}
bool Animator::GetBool(std::int32_t id) const {
  const ParamValue* p = Param(id, AnimatorParameterType::Bool, {}, true);
  return p ? p->b : false;
}

void Animator::SetTrigger(std::int32_t id) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Trigger, {}, false)) p->b = true;
}
void Animator::SetTrigger(std::string_view name) {
  if (ParamValue* p = Param(StringToHash(name), AnimatorParameterType::Trigger, name, false)) p->b = true;
}
void Animator::ResetTrigger(std::int32_t id) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Trigger, {}, false)) p->b = false;
}
void Animator::ResetTrigger(std::string_view name) {
  if (ParamValue* p = Param(StringToHash(name), AnimatorParameterType::Trigger, name, false)) p->b = false;
}

bool Animator::HasParameter(std::int32_t id) const { return controller_ && controller_->FindParameter(id) >= 0; }

// ---- requests --------------------------------------------------------------------------

bool Animator::Resolve(std::int32_t hash, int layer, std::string_view name, const char* op, int& outLayer,
                       int& outState) const {
  // Built only for a message: resolving runs on every cross-fade and must not allocate.
  auto what = [&] { return Named(name, hash); };
  if (!controller_) {
    Log::Error(Who() + "." + op + ": no controller to play state " + what());
    return false;
  }
  if (layer >= LayerCount() || layer < -1) {
    Log::Error(Who() + "." + op + ": layer " + std::to_string(layer) + " does not exist");
    return false;
  }
  const int first = layer < 0 ? 0 : layer;
  const int last = layer < 0 ? LayerCount() - 1 : layer;
  for (int l = first; l <= last; ++l) {
    const int s = controller_->FindState(l, hash);
    if (s >= 0) {
      outLayer = l;
      outState = s;
      return true;
    }
  }
  Log::Error(Who() + "." + op + ": state " + what() + " could not be found");
  return false;
}

void Animator::Enqueue(std::int32_t hash, std::string_view name, int layer, const char* op, RequestKind kind, float time,
                       bool timeNormalized, float duration, bool fixed) {
  int l = 0, s = 0;
  if (!Resolve(hash, layer, name, op, l, s)) return;
  if (!std::isfinite(duration) || duration < 0.0f) duration = 0.0f;
  const double length = controller_->Layers()[static_cast<std::size_t>(l)].states[static_cast<std::size_t>(s)].length;
  Request r;
  r.kind = kind;
  r.state = s;
  r.keepIfPlaying = time == kKeepTime;
  const double t = std::isfinite(time) ? time : 0.0;
  r.time = timeNormalized ? t * length : t;
  r.duration = duration;
  r.fixed = fixed;
  layers_[static_cast<std::size_t>(l)].pending = r;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  Enqueue(StringToHash(state), state, layer, "Play", RequestKind::Play, normalizedTime, true, 0.0f, false);
}
void Animator::Play(std::int32_t stateHash, int layer, float normalizedTime) {
  Enqueue(stateHash, {}, layer, "Play", RequestKind::Play, normalizedTime, true, 0.0f, false);
}
void Animator::PlayInFixedTime(std::string_view state, int layer, float fixedTime) {
  Enqueue(StringToHash(state), state, layer, "PlayInFixedTime", RequestKind::Play, fixedTime, false, 0.0f, false);
}
void Animator::PlayInFixedTime(std::int32_t stateHash, int layer, float fixedTime) {
  Enqueue(stateHash, {}, layer, "PlayInFixedTime", RequestKind::Play, fixedTime, false, 0.0f, false);
}
void Animator::CrossFade(std::string_view state, float duration, int layer, float offset) {
  Enqueue(StringToHash(state), state, layer, "CrossFade", RequestKind::CrossFade, offset, true, duration, false);
}
void Animator::CrossFade(std::int32_t stateHash, float duration, int layer, float offset) {
  Enqueue(stateHash, {}, layer, "CrossFade", RequestKind::CrossFade, offset, true, duration, false);
}
void Animator::CrossFadeInFixedTime(std::string_view state, float duration, int layer, float offset) {
  Enqueue(StringToHash(state), state, layer, "CrossFadeInFixedTime", RequestKind::CrossFade, offset, false, duration, true);
}
void Animator::CrossFadeInFixedTime(std::int32_t stateHash, float duration, int layer, float offset) {
  Enqueue(stateHash, {}, layer, "CrossFadeInFixedTime", RequestKind::CrossFade, offset, false, duration, true);
}

// ---- queries ---------------------------------------------------------------------------

AnimatorStateInfo Animator::Info(int li, const Playing& p) const {
  AnimatorStateInfo info;
  if (p.state < 0) return info;
  const AnimatorStateDef& s = controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(p.state)];
  info.shortNameHash = s.nameHash;
  info.fullPathHash = s.fullPathHash;
  info.tagHash = s.tagHash;
  info.normalizedTime = static_cast<float>(p.time / s.length);
  info.length = s.length;
  info.speed = s.speed;
  info.speedMultiplier = s.speedParameter >= 0 ? params_[static_cast<std::size_t>(s.speedParameter)].f : 1.0f;
  info.loop = s.loop;
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  return Info(layer, layers_[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  const LayerRun& l = layers_[static_cast<std::size_t>(layer)];
  return l.inTransition ? Info(layer, l.next) : AnimatorStateInfo{};
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
  AnimatorTransitionInfo info;
  if (layer < 0 || layer >= LayerCount()) return info;
  const LayerRun& l = layers_[static_cast<std::size_t>(layer)];
  if (!l.inTransition) return info;
  info.duration = static_cast<float>(l.transitionDuration);
  info.hasFixedDuration = l.transitionFixed;
  info.anyState = l.transitionAny;
  info.normalizedTime = static_cast<float>(std::clamp(l.transitionElapsed / l.transitionDuration, 0.0, 1.0));
  return info;
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < LayerCount() && layers_[static_cast<std::size_t>(layer)].inTransition;
}

bool Animator::HasState(int layer, std::int32_t stateHash) const {
  return controller_ && controller_->FindState(layer, stateHash) >= 0;
}

bool Animator::IsTagPlaying(std::int32_t tagHash, std::span<const int> layers) const {
  for (int li : layers) {
    if (li < 0 || li >= LayerCount()) continue;
    const LayerRun& l = layers_[static_cast<std::size_t>(li)];
    const auto& states = controller_->Layers()[static_cast<std::size_t>(li)].states;
    if (states[static_cast<std::size_t>(l.current.state)].tagHash == tagHash) return true;
    if (l.inTransition && states[static_cast<std::size_t>(l.next.state)].tagHash == tagHash) return true;
  }
  return false;
}

bool Animator::IsTagPlaying(std::string_view tag) const {
  const std::int32_t h = StringToHash(tag);
  for (int li = 0; li < LayerCount(); ++li) {
    const int one[1] = {li};
    if (IsTagPlaying(h, std::span<const int>(one))) return true;
  }
  return false;
}

std::string_view Animator::GetLayerName(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  return controller_->Layers()[static_cast<std::size_t>(layer)].name;
}

int Animator::GetLayerIndex(std::string_view name) const { return controller_ ? controller_->FindLayer(name) : -1; }

float Animator::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < LayerCount() ? layers_[static_cast<std::size_t>(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= LayerCount()) {
    Log::Error(Who() + ".SetLayerWeight: layer " + std::to_string(layer) + " does not exist");
    return;
  }
  if (!std::isfinite(weight)) return;
  layers_[static_cast<std::size_t>(layer)].weight = math::Clamp01(weight);
}

// ---- events and behaviours -------------------------------------------------------------

int Animator::RegisterEvent(std::string_view function, Component& owner, EventFn fn) {
  if (dispatching_ == 0) CompactReceivers();
  EventReceiver r;
  r.functionHash = StringToHash(function);
  r.owner = Handle<Component>(&owner);
  r.fn = std::move(fn);
  r.id = nextReceiverId_++;
  const int id = r.id;
  // While events are being delivered the list must not move under the call in progress.
  (dispatching_ > 0 ? addedReceivers_ : receivers_).push_back(std::move(r));
  return id;
}

int Animator::RegisterEvent(std::string_view function, Component& owner, std::function<void()> fn) {
  return RegisterEvent(function, owner, EventFn([f = std::move(fn)](const AnimationEvent&) { f(); }));
}

void Animator::UnregisterEvent(int id) {
  for (auto* list : {&receivers_, &addedReceivers_})
    for (auto& r : *list)
      if (r.id == id) r.removed = true;
  if (dispatching_ == 0) CompactReceivers();
}

void Animator::UnregisterEvents(const Component& owner) {
  for (auto* list : {&receivers_, &addedReceivers_})
    for (auto& r : *list)
      if (r.owner.Get() == &owner) r.removed = true;
  if (dispatching_ == 0) CompactReceivers();
}

void Animator::CompactReceivers() {
  std::erase_if(receivers_, [](const EventReceiver& r) { return r.removed || !r.owner; });
  if (addedReceivers_.empty()) return;
  for (auto& r : addedReceivers_)
    if (!r.removed) receivers_.push_back(std::move(r));
  addedReceivers_.clear();
}

int Animator::BehaviourSlot(std::string_view state) const {
  int layer = 0, index = 0;
  if (!Resolve(StringToHash(state), -1, state, "AddBehaviour", layer, index)) return -1;
  return stateBase_[static_cast<std::size_t>(layer)] + index;
}

template <class Call>
void Animator::ForEachBehaviour(int li, const Playing& p, Call&& call) {
  auto& list = behaviours_[static_cast<std::size_t>(stateBase_[static_cast<std::size_t>(li)] + p.state)];
  if (list.empty()) return;
  const AnimatorStateInfo info = Info(li, p);
  AnimatorControllerPlayable playable(*this);
  // Index loop: a behaviour may add behaviours to the same state.
  for (std::size_t i = 0; i < list.size(); ++i) call(*list[i], info, playable);
}

void Animator::CallEnter(int li, const Playing& p) {
  ForEachBehaviour(li, p, [&](StateMachineBehaviour& b, const AnimatorStateInfo& info, AnimatorControllerPlayable& playable) {
    b.OnStateEnter(*this, info, li);
    b.OnStateEnter(*this, info, li, playable);
  });
}

void Animator::CallUpdate(int li, const Playing& p) {
  ForEachBehaviour(li, p, [&](StateMachineBehaviour& b, const AnimatorStateInfo& info, AnimatorControllerPlayable& playable) {
    b.OnStateUpdate(*this, info, li);
    b.OnStateUpdate(*this, info, li, playable);
  });
}

void Animator::CallExit(int li, const Playing& p) {
  ForEachBehaviour(li, p, [&](StateMachineBehaviour& b, const AnimatorStateInfo& info, AnimatorControllerPlayable& playable) {
    b.OnStateExit(*this, info, li);
    b.OnStateExit(*this, info, li, playable);
  });
}

// ---- the update ------------------------------------------------------------------------

void Animator::Update() {
  if (updateMode == AnimatorUpdateMode::AnimatePhysics) return;
  const float dt = updateMode == AnimatorUpdateMode::UnscaledTime ? GetTime().UnscaledDeltaTime() : GetTime().DeltaTime();
  if (dt > 0.0f) Advance(dt);
}

void Animator::FixedUpdate() {
  if (updateMode != AnimatorUpdateMode::AnimatePhysics) return;
  if (GetTime().TimeScale() > 0.0f) Advance(GetTime().FixedDeltaTime());
}

void Animator::Advance(float deltaTime) {
  if (!controller_) return;
  if (updating_) {
    Log::Error(Who() + ": Advance called from inside its own update");
    return;
  }
  const float playback = std::isfinite(speed) ? speed : 0.0f;
  const double dt = (std::isfinite(deltaTime) && deltaTime > 0.0f ? deltaTime : 0.0) * playback;
  updating_ = true;
  ++dispatching_;
  baseMove_ = Vec3(0.0f);
  baseTurn_ = Vec3(0.0f);
  for (int li = 0; li < LayerCount(); ++li) UpdateLayer(li, dt);
  --dispatching_;
  if (dispatching_ == 0) CompactReceivers();
  updating_ = false;
  ++updateCount_;
  ApplyRootMotion(baseMove_, baseTurn_, deltaTime > 0.0f && std::isfinite(deltaTime) ? deltaTime : 0.0);
}

double Animator::StateSpeed(int li, const Playing& p) const {
  const AnimatorStateDef& s = controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(p.state)];
  const double m = s.speedParameter >= 0 ? params_[static_cast<std::size_t>(s.speedParameter)].f : 1.0;
  const double v = s.speed * m;
  return std::isfinite(v) ? v : 0.0;
}

void Animator::AdvancePlaying(int li, Playing& p, double dt, Vec3* move, Vec3* turn) {
  const AnimatorStateDef& s = controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(p.state)];
  p.prevTime = p.time;
  p.time += dt * StateSpeed(li, p);
  if (!move) return;
  const RootMotionDef& rm = s.rootMotion;
  if (rm.IsStill()) {
    *move = Vec3(0.0f);
    *turn = Vec3(0.0f);
    return;
  }
  double a = p.prevTime, b = p.time;
  if (!s.loop) {
    // A finished clip holds its last pose: no motion past its end (or before its start).
    a = std::clamp(a, 0.0, static_cast<double>(s.length));
    b = std::clamp(b, 0.0, static_cast<double>(s.length));
  }
  const double span = b - a;
  float factor = 1.0f;
  if (rm.hasVelocityCurve) {
    double mid = (a + b) * 0.5 / s.length;
    if (s.loop) mid -= std::floor(mid);
    factor = rm.velocityCurve.Evaluate(static_cast<float>(mid));
  }
  *move = rm.velocity * (factor * static_cast<float>(span));
  *turn = rm.angularVelocity * static_cast<float>(span);
}

void Animator::FireEvents(int li, Playing& p) {
  const AnimatorStateDef& s = controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(p.state)];
  const bool fresh = p.fresh;
  p.fresh = false;
  if (s.events.empty() || p.time < p.prevTime) return;
  const double from = p.prevTime / s.length;
  const double to = p.time / s.length;
  if (to == from && !fresh) return;
  // Passes touched by this advance; a non-looping state has only its first.
  long firstPass = static_cast<long>(std::floor(from));
  long lastPass = static_cast<long>(std::floor(to));
  if (!s.loop) {
    firstPass = 0;
    lastPass = 0;
  }
  constexpr long kMaxPassesPerUpdate = 64;
  lastPass = std::min(lastPass, firstPass + kMaxPassesPerUpdate);
  for (long pass = std::max(0L, firstPass); pass <= lastPass; ++pass) {
    for (std::size_t e = 0; e < s.events.size(); ++e) {
      const AnimationEventDef& ev = s.events[e];
      const double at = static_cast<double>(pass) + ev.time;
      const bool after = fresh ? at >= from : at > from;
      if (!after || at > to) continue;
      AnimationEvent event;
      event.functionName = ev.function;
      event.floatParameter = ev.floatParameter;
      event.intParameter = ev.intParameter;
      event.stringParameter = ev.stringParameter;
      event.time = ev.time;
      event.stateInfo = Info(li, p);
      event.layer = li;
      bool delivered = false;
      const std::size_t count = receivers_.size();
      for (std::size_t r = 0; r < count; ++r) {
        if (receivers_[r].removed || receivers_[r].functionHash != ev.functionHash || !receivers_[r].owner) continue;
        delivered = true;
        receivers_[r].fn(event);
      }
      if (!delivered) Log::Error(Who() + ": animation event '" + ev.function + "' of state '" + s.name + "' has no receiver");
    }
  }
}

bool Animator::ConditionsHold(const AnimatorTransitionDef& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    const ParamValue& v = params_[static_cast<std::size_t>(c.parameter)];
    const AnimatorParameterType type = controller_->Parameters()[static_cast<std::size_t>(c.parameter)].type;
    const bool isFloat = type == AnimatorParameterType::Float;
    const double value = isFloat ? static_cast<double>(v.f) : static_cast<double>(v.i);
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
      case AnimatorConditionMode::Greater: ok = value > c.threshold; break;
      case AnimatorConditionMode::Less: ok = value < c.threshold; break;
      case AnimatorConditionMode::Equals: ok = v.i == static_cast<std::int32_t>(c.threshold); break;
      case AnimatorConditionMode::NotEqual: ok = v.i != static_cast<std::int32_t>(c.threshold); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::ExitTimeReached(int li, const Playing& p, float exitTime) const {
  const AnimatorStateDef& s = controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(p.state)];
  const double from = p.prevTime / s.length;
  const double to = p.time / s.length;
  if (s.loop && exitTime < 1.0f) {
    // Once per pass, as the pass goes by that point.
    return std::floor(to - exitTime) > std::floor(from - exitTime);
  }
  return to >= exitTime;
}

void Animator::StartTransition(int li, const AnimatorTransitionDef& t, bool anyState) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  for (const AnimatorCondition& c : t.conditions)
    if (controller_->Parameters()[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      params_[static_cast<std::size_t>(c.parameter)].b = false;
  const AnimatorStateDef& dest =
      controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(t.destination)];
  Playing target;
  target.state = t.destination;
  target.time = static_cast<double>(t.offset) * dest.length;
  target.prevTime = target.time;
  target.fresh = true;
  if (t.duration <= 0.0f) {
    const Playing old = l.current;
    l.current = target;
    CallExit(li, old);
    CallEnter(li, target);
    return;
  }
  l.next = target;
  l.inTransition = true;
  l.transitionFixed = t.hasFixedDuration;
  l.transitionAny = anyState;
  l.transitionDuration = t.duration;
  l.transitionElapsed = 0.0;
  CallEnter(li, target);
}

bool Animator::EvaluateTransitions(int li) {
  const AnimatorLayerDef& def = controller_->Layers()[static_cast<std::size_t>(li)];
  const LayerRun& l = layers_[static_cast<std::size_t>(li)];
  for (const AnimatorTransitionDef& t : def.anyStateTransitions) {
    if (t.destination == l.current.state && !t.canTransitionToSelf) continue;
    if (t.hasExitTime && !ExitTimeReached(li, l.current, t.exitTime)) continue;
    if (!ConditionsHold(t)) continue;
    StartTransition(li, t, true);
    return true;
  }
  const AnimatorStateDef& s = def.states[static_cast<std::size_t>(l.current.state)];
  for (const AnimatorTransitionDef& t : s.transitions) {
    if (t.hasExitTime && !ExitTimeReached(li, l.current, t.exitTime)) continue;
    if (!ConditionsHold(t)) continue;
    StartTransition(li, t, false);
    return true;
  }
  return false;
}

void Animator::ApplyRequest(int li) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  const Request r = l.pending;
  l.pending = Request{};
  Playing target;
  target.state = r.state;
  target.time = r.time;
  target.prevTime = r.time;
  target.fresh = true;
  if (!l.entered) {
    // Nothing has played yet: the request replaces the default state.
    l.entered = true;
    l.current = target;
    l.inTransition = false;
    CallEnter(li, target);
    return;
  }
  if (r.kind == RequestKind::Play || r.duration <= 0.0) {
    if (r.keepIfPlaying && !l.inTransition && l.current.state == r.state) return;
    const Playing oldCurrent = l.current;
    const Playing oldNext = l.next;
    const bool hadNext = l.inTransition;
    l.current = target;
    l.inTransition = false;
    CallExit(li, oldCurrent);
    if (hadNext) CallExit(li, oldNext);
    CallEnter(li, target);
    return;
  }
  if (l.inTransition) {
    // A blend interrupted by a new one: its target carries on as the source.
    const Playing old = l.current;
    l.current = l.next;
    l.inTransition = false;
    CallExit(li, old);
  }
  l.next = target;
  l.inTransition = true;
  l.transitionFixed = r.fixed;
  l.transitionAny = false;
  l.transitionDuration = r.duration;
  l.transitionElapsed = 0.0;
  CallEnter(li, target);
}

void Animator::UpdateLayer(int li, double dt) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  // 1. requests, or the default state's entry on the first update
  if (l.pending.kind != RequestKind::None) {
    ApplyRequest(li);
  } else if (!l.entered) {
    l.entered = true;
    CallEnter(li, l.current);
  }

  // 2. advance
  const bool base = li == 0;
  Vec3 moveA(0.0f), turnA(0.0f), moveB(0.0f), turnB(0.0f);
  const double sourceSpeed = StateSpeed(li, l.current);
  AdvancePlaying(li, l.current, dt, base ? &moveA : nullptr, base ? &turnA : nullptr);
  if (l.inTransition) {
    AdvancePlaying(li, l.next, dt, base ? &moveB : nullptr, base ? &turnB : nullptr);
    if (l.transitionFixed) {
      l.transitionElapsed += dt;
    } else {
      const double length = controller_->Layers()[static_cast<std::size_t>(li)]
                                .states[static_cast<std::size_t>(l.current.state)]
                                .length;
      l.transitionElapsed += dt * std::abs(sourceSpeed) / length;
    }
  }
  if (base) {
    const float w = l.inTransition ? static_cast<float>(std::clamp(l.transitionElapsed / l.transitionDuration, 0.0, 1.0)) : 0.0f;
    baseMove_ = moveA * (1.0f - w) + moveB * w;
    baseTurn_ = turnA * (1.0f - w) + turnB * w;
  }

  // 3. events of what played
  FireEvents(li, l.current);
  if (l.inTransition) FireEvents(li, l.next);

  // 4. end of a transition
  if (l.inTransition && l.transitionElapsed + kTransitionEpsilon >= l.transitionDuration) {
    const Playing old = l.current;
    l.current = l.next;
    l.inTransition = false;
    CallExit(li, old);
  }

  // 5. automatic transitions
  if (!l.inTransition) EvaluateTransitions(li);

  // 6. behaviours
  const Playing current = l.current;
  CallUpdate(li, current);
  if (l.inTransition) {
    const Playing next = l.next;
    CallUpdate(li, next);
  }
}

void Animator::RefreshMoveReceivers() {
  const auto& comps = GetSceneObject().Components();
  // Instance ids only grow, so any change of the component list changes count or sum.
  std::uint64_t sum = 0;
  for (const auto& c : comps) sum += c->InstanceId();
  if (comps.size() == moveSignatureCount_ && sum == moveSignatureSum_) return;
  moveSignatureCount_ = comps.size();
  moveSignatureSum_ = sum;
  moveReceivers_.clear();
  for (const auto& c : comps)
    if (dynamic_cast<AnimatorMoveReceiver*>(c.get())) moveReceivers_.push_back(c.get());
}

void Animator::ApplyRootMotion(const Vec3& localMove, const Vec3& localTurn, double dt) {
  Transform& t = GetTransform();
  const Quat rotation = t.Rotation();
  const Quat localDelta = math::Euler(localTurn);
  deltaPosition_ = rotation * localMove;
  deltaRotation_ = math::Normalize(rotation * localDelta * math::Inverse(rotation));
  velocity_ = dt > 0.0 ? deltaPosition_ / static_cast<float>(dt) : Vec3(0.0f);
  rootPosition_ = t.Position() + deltaPosition_;
  rootRotation_ = math::Normalize(deltaRotation_ * rotation);

  RefreshMoveReceivers();
  bool handled = false;
  for (std::size_t i = 0; i < moveReceivers_.size(); ++i) {
    Component* c = moveReceivers_[i];
    if (!c->IsActiveAndEnabled()) continue;
    handled = true;
    dynamic_cast<AnimatorMoveReceiver*>(c)->OnAnimatorMove();
  }
  if (!handled && applyRootMotion) t.SetPositionAndRotation(rootPosition_, rootRotation_);
}

}  // namespace vigil
