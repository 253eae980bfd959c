#include "platform/animation/animator_runtime.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace vigil {
namespace {

// Float sums of frame intervals land a hair short of round durations (15 x 1/60 s).
constexpr double kTransitionEpsilon = 1e-6;

// 'name' or "hash N", for messages. Appending (rather than "'" + std::string + "'") also
// sidesteps a false -Wrestrict from GCC 12's string concatenation; plain concatenation is
// fine again once the build no longer supports g++ 12.
std::string Named(std::string_view name, std::int32_t hash) {
  std::string out;
  if (name.empty()) return out.append("hash ").append(std::to_string(hash));
  return out.append("'").append(name).append("'");
}

std::string_view TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float:
      return "Float";
    case AnimatorParameterType::Int:
      return "Int";
    case AnimatorParameterType::Bool:
      return "Bool";
    case AnimatorParameterType::Trigger:
      return "Trigger";
  }
  return "?";
}

}  // namespace

// ---- set-up ----------------------------------------------------------------------------

std::string AnimatorRuntime::Who() const { return hooks_ ? hooks_->Describe() : std::string("Animator"); }

const AnimatorStateDef& AnimatorRuntime::StateDef(int li, int state) const {
  return controller_->Layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(state)];
}

bool AnimatorRuntime::SetController(std::shared_ptr<const AnimatorController> controller) {
  if (updating_) {
    Log::Error(Who() + ": the controller can't be changed during the animator's own update");
    return false;
  }
  // The old controller's states go without hooks: their behaviours go with them.
  layers_.clear();
  controller_ = std::move(controller);
  // Parameter errors are logged once per controller, so a new one starts with an empty list.
  // Rebind keeps the list, because its controller stays the same.
  reported_.clear();
  ResetToDefaults();
  return true;
}

bool AnimatorRuntime::Rebind() {
  if (updating_) {
    Log::Error(Who() + ": Rebind can't run during the animator's own update");
    return false;
  }
  // The exits must come before the reset, which rebuilds layers_ and so loses what was playing.
  // The reset also drops pending requests and puts the parameters back to their defaults.
  ExitPlayingStates();
  ResetToDefaults();
  return true;
}

void AnimatorRuntime::ResetToDefaults() {
  layers_.clear();
  params_.clear();
  baseMove_ = Vec3(0.0f);
  baseTurn_ = Vec3(0.0f);
  if (!controller_) return;
  // Values are pushed in the controller's order, so an index from FindParameter, or one stored in
  // a condition, can be used on params_ directly.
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
    // With fresh set, an event at time 0 of the default state fires in the first update. The Enter
    // hook waits for that update too, so a Play made before it replaces the default state without
    // an enter and exit.
    run.current.fresh = true;
    layers_.push_back(run);
  }
}

void AnimatorRuntime::ExitPlayingStates() {
  // Behaviours pair every enter with an exit. The hooks count as part of an update: they may
  // not swap the controller, rebind or advance meanwhile (the layers are about to go).
  updating_ = true;
  for (int li = 0; li < LayerCount(); ++li) {
    const LayerRun l = layers_[static_cast<std::size_t>(li)];
    // A layer that has not been updated yet had no Enter and gets no Exit. In a blend both states
    // have been entered, so both are exited.
    if (!l.entered) continue;
    Hook(AnimatorStateHook::Exit, li, l.current);
    if (l.inTransition) Hook(AnimatorStateHook::Exit, li, l.next);
  }
  updating_ = false;
}

void AnimatorRuntime::Hook(AnimatorStateHook hook, int li, const AnimatorPlaying& p) {
  if (hooks_) hooks_->OnStateHook(hook, li, p);
}

// ---- parameters ------------------------------------------------------------------------

void AnimatorRuntime::ReportOnce(std::int32_t key, const std::string& text) const {
  // The key is the parameter hash, or 0 for a missing controller, so a wrong name used every frame
  // logs one line. A different mistake with the same hash stays silent after the first.
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return;
  reported_.push_back(key);
  Log::Error(text);
}

AnimatorRuntime::ParamValue* AnimatorRuntime::Param(std::int32_t id, AnimatorParameterType type, std::string_view name,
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
  // A trigger keeps its state in b just like a bool, so GetBool may read one. Writing stays
  // strict: SetBool on a trigger is reported and changes nothing.
  const bool triggerAsBool =
      forRead && type == AnimatorParameterType::Bool && def.type == AnimatorParameterType::Trigger;
  if (def.type != type && !triggerAsBool) {
    ReportOnce(id, Who() + ": parameter '" + def.name + "' is of type " + std::string(TypeName(def.type)) + ", not " +
                       std::string(TypeName(type)));
    return nullptr;
  }
  return &params_[static_cast<std::size_t>(index)];
}

void AnimatorRuntime::SetFloat(std::int32_t id, float value, std::string_view name) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Float, name, false)) {
    p->f = value;
    // Setting the value outright also stops the damping, otherwise the next damped call would
    // start with the speed left from an earlier one.
    p->velocity = 0.0f;
  }
}

void AnimatorRuntime::SetFloat(std::int32_t id, float value, float dampTime, float deltaTime, std::string_view name) {
  ParamValue* p = Param(id, AnimatorParameterType::Float, name, false);
  if (!p) return;
  // Written as a negation so that a NaN dampTime also takes the direct path.
  if (!(dampTime > 0.0f)) {
    p->f = value;
    p->velocity = 0.0f;
    return;
  }
  // The value approaches its target over several calls, and p->velocity carries the speed from one
  // to the next, so callers repeat the call with the time since the last one.
  p->f = math::SmoothDamp(p->f, value, p->velocity, dampTime, std::numeric_limits<float>::infinity(), deltaTime);
}

float AnimatorRuntime::GetFloat(std::int32_t id) const {
  const ParamValue* p = Param(id, AnimatorParameterType::Float, {}, true);
  return p ? p->f : 0.0f;
}

void AnimatorRuntime::SetInteger(std::int32_t id, std::int32_t value, std::string_view name) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Int, name, false)) p->i = value;
}
std::int32_t AnimatorRuntime::GetInteger(std::int32_t id) const {
  const ParamValue* p = Param(id, AnimatorParameterType::Int, {}, true);
  return p ? p->i : 0;
}

void AnimatorRuntime::SetBool(std::int32_t id, bool value, std::string_view name) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Bool, name, false)) p->b = value;
}
bool AnimatorRuntime::GetBool(std::int32_t id) const {
  const ParamValue* p = Param(id, AnimatorParameterType::Bool, {}, true);
  return p ? p->b : false;
}

void AnimatorRuntime::SetTrigger(std::int32_t id, std::string_view name) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Trigger, name, false)) p->b = true;
}
void AnimatorRuntime::ResetTrigger(std::int32_t id, std::string_view name) {
  if (ParamValue* p = Param(id, AnimatorParameterType::Trigger, name, false)) p->b = false;
}

bool AnimatorRuntime::HasParameter(std::int32_t id) const { return controller_ && controller_->FindParameter(id) >= 0; }

// ---- requests --------------------------------------------------------------------------

bool AnimatorRuntime::Resolve(std::int32_t hash, int layer, std::string_view name, const char* op, int& outLayer,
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
  // Layer -1 searches from layer 0 upwards and takes the first match: a state known to layers 1
  // and 2 is played on layer 1.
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

void AnimatorRuntime::Enqueue(std::int32_t hash, std::string_view name, int layer, const char* op, RequestKind kind,
                              float time, bool timeNormalized, float duration, bool fixed) {
  int l = 0, s = 0;
  if (!Resolve(hash, layer, name, op, l, s)) return;
  if (!std::isfinite(duration) || duration < 0.0f) duration = 0.0f;
  const double length = StateDef(l, s).length;
  Request r;
  r.kind = kind;
  r.state = s;
  // Compared with the raw argument, since the next line replaces a non-finite time with 0.
  r.keepIfPlaying = time == kKeepTime;
  const double t = std::isfinite(time) ? time : 0.0;
  // Request times are kept in clip seconds: a normalised 0.25 into a 2 second state becomes 0.5.
  r.time = timeNormalized ? t * length : t;
  r.duration = duration;
  r.fixed = fixed;
  // A layer holds one request, so a later call before its next update replaces an earlier one. A
  // call made from a hook waits for the following update, or is used in this one if the target
  // layer's turn is still to come.
  layers_[static_cast<std::size_t>(l)].pending = r;
}

void AnimatorRuntime::Play(std::int32_t stateHash, std::string_view name, int layer, float time, bool timeNormalized,
                           const char* op) {
  Enqueue(stateHash, name, layer, op, RequestKind::Play, time, timeNormalized, 0.0f, false);
}

void AnimatorRuntime::CrossFade(std::int32_t stateHash, std::string_view name, int layer, float duration, float offset,
                                bool fixed, const char* op) {
  // The fixed flag governs both numbers: with it, offset and duration are seconds; without it,
  // offset is a fraction of the destination's length and duration counts passes of the source.
  Enqueue(stateHash, name, layer, op, RequestKind::CrossFade, offset, !fixed, duration, fixed);
}

// ---- queries ---------------------------------------------------------------------------

AnimatorStateInfo AnimatorRuntime::Info(int li, const AnimatorPlaying& p) const {
  AnimatorStateInfo info;
  if (p.state < 0) return info;
  const AnimatorStateDef& s = StateDef(li, p.state);
  info.shortNameHash = s.nameHash;
  info.fullPathHash = s.fullPathHash;
  info.tagHash = s.tagHash;
  // Not wrapped: 5 seconds into a 2 second loop gives 2.5, meaning halfway through the third pass.
  info.normalizedTime = static_cast<float>(p.time / s.length);
  info.length = s.length;
  info.speed = s.speed;
  info.speedMultiplier = s.speedParameter >= 0 ? params_[static_cast<std::size_t>(s.speedParameter)].f : 1.0f;
  info.loop = s.loop;
  return info;
}

AnimatorStateInfo AnimatorRuntime::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  return Info(layer, layers_[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo AnimatorRuntime::GetNextAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  const LayerRun& l = layers_[static_cast<std::size_t>(layer)];
  return l.inTransition ? Info(layer, l.next) : AnimatorStateInfo{};
}

AnimatorTransitionInfo AnimatorRuntime::GetAnimatorTransitionInfo(int layer) const {
  AnimatorTransitionInfo info;
  if (layer < 0 || layer >= LayerCount()) return info;
  const LayerRun& l = layers_[static_cast<std::size_t>(layer)];
  if (!l.inTransition) return info;
  info.duration = static_cast<float>(l.transitionDuration);
  info.hasFixedDuration = l.transitionFixed;
  info.anyState = l.transitionAny;
  // The duration is above zero here, as both places that start a blend switch at once otherwise.
  // The clamp matters to callers inside event hooks, which run before the blend is ended: 0.3 of
  // 0.25 seconds reads as 1, not 1.2.
  info.normalizedTime = static_cast<float>(std::clamp(l.transitionElapsed / l.transitionDuration, 0.0, 1.0));
  return info;
}

bool AnimatorRuntime::IsInTransition(int layer) const {
  return layer >= 0 && layer < LayerCount() && layers_[static_cast<std::size_t>(layer)].inTransition;
}

bool AnimatorRuntime::HasState(int layer, std::int32_t stateHash) const {
  return controller_ && controller_->FindState(layer, stateHash) >= 0;
}

bool AnimatorRuntime::IsTagPlaying(std::int32_t tagHash, std::span<const int> layers) const {
  for (int li : layers) {
    if (li < 0 || li >= LayerCount()) continue;
    const LayerRun& l = layers_[static_cast<std::size_t>(li)];
    if (StateDef(li, l.current.state).tagHash == tagHash) return true;
    // During a blend the incoming state counts as well, so a tag shows from the start of the fade
    // towards it until the end of the fade away from it.
    if (l.inTransition && StateDef(li, l.next.state).tagHash == tagHash) return true;
  }
  return false;
}

bool AnimatorRuntime::IsTagPlaying(std::int32_t tagHash) const {
  for (int li = 0; li < LayerCount(); ++li) {
    const int one[1] = {li};
    if (IsTagPlaying(tagHash, std::span<const int>(one))) return true;
  }
  return false;
}

std::string_view AnimatorRuntime::GetLayerName(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  return controller_->Layers()[static_cast<std::size_t>(layer)].name;
}

int AnimatorRuntime::GetLayerIndex(std::string_view name) const {
  return controller_ ? controller_->FindLayer(name) : -1;
}

float AnimatorRuntime::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < LayerCount() ? layers_[static_cast<std::size_t>(layer)].weight : 0.0f;
}

void AnimatorRuntime::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= LayerCount()) {
    Log::Error(Who() + ".SetLayerWeight: layer " + std::to_string(layer) + " does not exist");
    return;
  }
  // A non-finite weight is ignored and the old one kept. Others are limited to 0..1, so 1.5 is
  // stored as 1.
  if (!std::isfinite(weight)) return;
  layers_[static_cast<std::size_t>(layer)].weight = math::Clamp01(weight);
}

// ---- the update ------------------------------------------------------------------------

bool AnimatorRuntime::Update(double dt) {
  if (!controller_) return false;
  if (updating_) {
    Log::Error(Who() + ": Advance called from inside its own update");
    return false;
  }
  updating_ = true;
  baseMove_ = Vec3(0.0f);
  baseTurn_ = Vec3(0.0f);
  for (int li = 0; li < LayerCount(); ++li) UpdateLayer(li, dt);
  updating_ = false;
  return true;
}

double AnimatorRuntime::StateSpeed(int li, const AnimatorPlaying& p) const {
  const AnimatorStateDef& s = StateDef(li, p.state);
  const double m = s.speedParameter >= 0 ? params_[static_cast<std::size_t>(s.speedParameter)].f : 1.0;
  const double v = s.speed * m;
  // An infinite or NaN speed freezes the state for this update; added to the playback time, it
  // would spoil that time for good.
  return std::isfinite(v) ? v : 0.0;
}

void AnimatorRuntime::AdvancePlaying(int li, AnimatorPlaying& p, double dt, Vec3* move, Vec3* turn) {
  const AnimatorStateDef& s = StateDef(li, p.state);
  p.prevTime = p.time;
  // Time keeps growing past the length, even for loops, because events and exit times count passes
  // by it. A negative speed makes it run backwards.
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
  // The span is clip time, so the speed is already in it and a backward run gives negative motion.
  // At 1.5 metres per second and double speed, a 0.1 second update spans 0.2 and moves 0.3 metres.
  // In a 1 second clip that does not loop, going from 0.9 to 1.1 spans just 0.1.
  const double span = b - a;
  float factor = 1.0f;
  if (rm.hasVelocityCurve) {
    // The curve is read once, at the middle of the advance. A 1 second loop going from 1.9 to 2.3
    // has its middle at 2.1, which wraps to 0.1.
    double mid = (a + b) * 0.5 / s.length;
    if (s.loop) mid -= std::floor(mid);
    factor = rm.velocityCurve.Evaluate(static_cast<float>(mid));
  }
  *move = rm.velocity * (factor * static_cast<float>(span));
  *turn = rm.angularVelocity * static_cast<float>(span);
}

void AnimatorRuntime::FireEvents(int li, AnimatorPlaying& p) {
  const AnimatorStateDef& s = StateDef(li, p.state);
  const bool fresh = p.fresh;
  // Cleared before the early returns, so the inclusive start belongs to the first advance after
  // entry. An advance that runs backwards fires no events.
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
  // After a very long step the passes beyond this limit are dropped, which bounds the hook calls
  // made in one update.
  lastPass = std::min(lastPass, firstPass + kMaxPassesPerUpdate);
  for (long pass = std::max(0L, firstPass); pass <= lastPass; ++pass) {
    for (std::size_t e = 0; e < s.events.size(); ++e) {
      const AnimationEventDef& ev = s.events[e];
      const double at = static_cast<double>(pass) + ev.time;
      // The interval is open at its start and closed at its end, so an event on the border of two
      // updates fires once. When a loop goes from 0.98 to 1.02, an event at 0 is tested as 0.0 and
      // 1.0 and fires for the second pass. A fresh state includes its start, otherwise an event
      // right at the entry time would be missed.
      const bool after = fresh ? at >= from : at > from;
      if (!after || at > to) continue;
      if (hooks_) hooks_->OnAnimationEvent(li, p, s, ev);
    }
  }
}

bool AnimatorRuntime::ConditionsHold(const AnimatorTransitionDef& t) const {
  // The conditions are joined by "and"; an empty list passes and leaves the decision to the exit
  // time.
  for (const AnimatorCondition& c : t.conditions) {
    const ParamValue& v = params_[static_cast<std::size_t>(c.parameter)];
    const AnimatorParameterType type = controller_->Parameters()[static_cast<std::size_t>(c.parameter)].type;
    const bool isFloat = type == AnimatorParameterType::Float;
    const double value = isFloat ? static_cast<double>(v.f) : static_cast<double>(v.i);
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If:
        ok = v.b;
        break;
      case AnimatorConditionMode::IfNot:
        ok = !v.b;
        break;
      case AnimatorConditionMode::Greater:
        ok = value > c.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = value < c.threshold;
        break;
      case AnimatorConditionMode::Equals:
        // The threshold is a float and is cut to a whole number here, so 3.0 equals the int 3.
        ok = v.i == static_cast<std::int32_t>(c.threshold);
        break;
      case AnimatorConditionMode::NotEqual:
        ok = v.i != static_cast<std::int32_t>(c.threshold);
        break;
    }
    if (!ok) return false;
  }
  return true;
}

bool AnimatorRuntime::ExitTimeReached(int li, const AnimatorPlaying& p, float exitTime) const {
  const AnimatorStateDef& s = StateDef(li, p.state);
  const double from = p.prevTime / s.length;
  const double to = p.time / s.length;
  // With exit time 0.75, going from 1.70 to 1.80 gives floors of 0.95 and 1.05, which are 0 and 1,
  // so the point was passed. From 1.80 to 1.90 both are 1, and the transition waits for the next
  // pass even if its conditions hold.
  if (s.loop && exitTime < 1.0f) {
    // Once per pass, as the pass goes by that point.
    return std::floor(to - exitTime) > std::floor(from - exitTime);
  }
  // Without looping, or with an exit time of 1 or more, the test stays true once the time is past
  // that point, so conditions met later can still start the transition. In a loop, 2.0 means after
  // two whole passes.
  return to >= exitTime;
}

void AnimatorRuntime::StartTransition(int li, const AnimatorTransitionDef& t, bool anyState) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  for (const AnimatorCondition& c : t.conditions)
    if (controller_->Parameters()[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      params_[static_cast<std::size_t>(c.parameter)].b = false;
  const AnimatorStateDef& dest = StateDef(li, t.destination);
  AnimatorPlaying target;
  target.state = t.destination;
  target.time = static_cast<double>(t.offset) * dest.length;
  target.prevTime = target.time;
  target.fresh = true;
  if (t.duration <= 0.0f) {
    const AnimatorPlaying old = l.current;
    l.current = target;
    Hook(AnimatorStateHook::Exit, li, old);
    Hook(AnimatorStateHook::Enter, li, target);
    return;
  }
  BeginBlend(li, target, t.duration, t.hasFixedDuration, anyState);
}

// The layer blends from what it plays now into `target`, which enters at once.
void AnimatorRuntime::BeginBlend(int li, const AnimatorPlaying& target, double duration, bool fixed, bool anyState) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  l.next = target;
  l.inTransition = true;
  l.transitionFixed = fixed;
  l.transitionAny = anyState;
  l.transitionDuration = duration;
  l.transitionElapsed = 0.0;
  Hook(AnimatorStateHook::Enter, li, target);
}

bool AnimatorRuntime::EvaluateTransitions(int li) {
  const AnimatorLayerDef& def = controller_->Layers()[static_cast<std::size_t>(li)];
  const LayerRun& l = layers_[static_cast<std::size_t>(li)];
  // Any-state transitions go before the state's own, and within a list the first one that passes
  // wins. At most one starts per update, even an immediate one. The exit time test needs the times
  // of this update's advance, so this must run after it.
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

void AnimatorRuntime::ApplyRequest(int li) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  const Request r = l.pending;
  l.pending = Request{};
  AnimatorPlaying target;
  target.state = r.state;
  target.time = r.time;
  target.prevTime = r.time;
  target.fresh = true;
  if (!l.entered) {
    // Nothing has played yet: the request replaces the default state.
    l.entered = true;
    l.current = target;
    l.inTransition = false;
    Hook(AnimatorStateHook::Enter, li, target);
    return;
  }
  if (r.kind == RequestKind::Play || r.duration <= 0.0) {
    if (r.keepIfPlaying && !l.inTransition && l.current.state == r.state) return;
    const AnimatorPlaying oldCurrent = l.current;
    const AnimatorPlaying oldNext = l.next;
    const bool hadNext = l.inTransition;
    l.current = target;
    l.inTransition = false;
    Hook(AnimatorStateHook::Exit, li, oldCurrent);
    if (hadNext) Hook(AnimatorStateHook::Exit, li, oldNext);
    Hook(AnimatorStateHook::Enter, li, target);
    return;
  }
  if (l.inTransition) {
    // A blend interrupted by a new one: its target carries on as the source.
    const AnimatorPlaying old = l.current;
    l.current = l.next;
    l.inTransition = false;
    Hook(AnimatorStateHook::Exit, li, old);
  }
  BeginBlend(li, target, r.duration, r.fixed, false);
}

void AnimatorRuntime::UpdateLayer(int li, double dt) {
  LayerRun& l = layers_[static_cast<std::size_t>(li)];
  // 1. requests, or the default state's entry on the first update
  if (l.pending.kind != RequestKind::None) {
    ApplyRequest(li);
  } else if (!l.entered) {
    l.entered = true;
    Hook(AnimatorStateHook::Enter, li, l.current);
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
      // Here the duration is in passes of the source: 0.25 of a 2 second state at speed 1 takes
      // 0.5 seconds. The absolute value lets a state playing backwards finish its blend; at speed
      // 0 the blend stands still.
      l.transitionElapsed += dt * std::abs(sourceSpeed) / StateDef(li, l.current.state).length;
    }
  }
  if (base) {
    // Root motion is mixed by the progress that includes this update: at 0.1 of 0.25 seconds, the
    // source gives 60 percent and the target 40.
    const float w =
        l.inTransition ? static_cast<float>(std::clamp(l.transitionElapsed / l.transitionDuration, 0.0, 1.0)) : 0.0f;
    baseMove_ = moveA * (1.0f - w) + moveB * w;
    baseTurn_ = turnA * (1.0f - w) + turnB * w;
  }

  // 3. events of what played
  FireEvents(li, l.current);
  if (l.inTransition) FireEvents(li, l.next);

  // 4. end of a transition
  if (l.inTransition && l.transitionElapsed + kTransitionEpsilon >= l.transitionDuration) {
    const AnimatorPlaying old = l.current;
    // The target carries on from the time it reached while blending. Its Enter was sent when the
    // blend began, so the old state's Exit is the one hook due.
    l.current = l.next;
    l.inTransition = false;
    Hook(AnimatorStateHook::Exit, li, old);
  }

  // 5. automatic transitions
  if (!l.inTransition) EvaluateTransitions(li);

  // 6. behaviours
  const AnimatorPlaying current = l.current;
  // Sent last, so a state entered in this update also gets its Update now, and one that has just
  // exited gets none.
  Hook(AnimatorStateHook::Update, li, current);
  if (l.inTransition) {
    const AnimatorPlaying next = l.next;
    Hook(AnimatorStateHook::Update, li, next);
  }
}

}  // namespace vigil
