#include "platform/animation/animator_controller.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/animation/animator_hash.h"
#include "platform/core/asset_paths.h"
#include "platform/core/file_cache.h"
#include "platform/core/log.h"

namespace vigil {

using json = nlohmann::json;

// Reads one controller; the first problem found stops the read and is the one reported.
class AnimatorControllerReader {
 public:
  explicit AnimatorControllerReader(std::string_view source) : source_(source) {}

  // The sole place where a problem in the content is logged. The controller is filled in place, so
  // after a failure it may be half complete; it is dropped here and the caller gets null, not a
  // partial result.
  std::shared_ptr<const AnimatorController> Read(const json& root) {
    auto c = std::make_shared<AnimatorController>();
    if (!ReadController(root, *c)) {
      Log::Error("Animator controller '" + source_ + "': " + error_);
      return nullptr;
    }
    // The pointer becomes one to const here: the parameters and states hold indices into each
    // other's lists, so the lists must not change once the reading is done.
    return c;
  }

 private:
  using Members = std::initializer_list<std::string_view>;

  // Returns false so that a check can record its message and leave in one statement. It overwrites
  // error_, so a caller that gets false must return at once and not go on reading. An empty
  // `where` stands for the controller itself and adds no prefix.
  bool Fail(const std::string& where, const std::string& what) {
    error_ = where.empty() ? what : where + ": " + what;
    return false;
  }

  // Besides the type, this checks every member name against the allowed list. A misspelt optional
  // member such as "wieght" is thus reported, where the readers below would take it as absent and
  // keep the default. A new member must be added to its list here as well as being read.
  bool CheckObject(const json& j, const std::string& where, Members allowed) {
    if (!j.is_object()) return Fail(where, "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
        return Fail(where, "unknown member '" + it.key() + "'");
    return true;
  }

  // Each reader leaves `out` alone when the member is absent and fails on a wrong type.
  bool ReadString(const json& j, const char* key, std::string& out, const std::string& where, bool required = false) {
    // The find calls in these readers rely on `j` being an object, so CheckObject has to come
    // before them.
    auto it = j.find(key);
    // An absent optional member counts as success, and `out` keeps the default its definition
    // struct gave it. A member that is present but null is not absent: it fails the type test
    // below.
    if (it == j.end()) return required ? Fail(where, std::string("missing '") + key + "'") : true;
    if (!it->is_string()) return Fail(where, std::string("'") + key + "' must be a string");
    out = it->get<std::string>();
    return true;
  }
  bool ReadFloat(const json& j, const char* key, float& out, const std::string& where, bool required = false) {
    auto it = j.find(key);
    if (it == j.end()) return required ? Fail(where, std::string("missing '") + key + "'") : true;
    if (!it->is_number()) return Fail(where, std::string("'") + key + "' must be a number");
    const double v = it->get<double>();
    if (!std::isfinite(v)) return Fail(where, std::string("'") + key + "' must be finite");
    out = static_cast<float>(v);
    return true;
  }
  bool ReadBool(const json& j, const char* key, bool& out, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) return Fail(where, std::string("'") + key + "' must be true or false");
    out = it->get<bool>();
    return true;
  }
  bool ReadInt(const json& j, const char* key, std::int32_t& out, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // A number written with a fraction is refused even when it is whole: 3 passes, 3.0 does not.
    if (!it->is_number_integer()) return Fail(where, std::string("'") + key + "' must be an integer");
    const auto v = it->get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return Fail(where, std::string("'") + key + "' is out of range");
    out = static_cast<std::int32_t>(v);
    return true;
  }
  bool ReadVec3(const json& j, const char* key, Vec3& out, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() != 3) return Fail(where, std::string("'") + key + "' must be [x, y, z]");
    for (int i = 0; i < 3; ++i) {
      const json& e = (*it)[static_cast<std::size_t>(i)];
      // The type test must come first, since get throws on an element that isn't a number.
      if (!e.is_number() || !std::isfinite(e.get<double>()))
        return Fail(where, std::string("'") + key + "' must hold three finite numbers");
      // Elements are stored as they pass, so a bad third element leaves the first two already
      // changed. That does no harm because a failure discards the whole controller.
      out[i] = e.get<float>();
    }
    return true;
  }
  // Null means that the error is already recorded and the caller must fail. An absent optional
  // list gives the shared empty list, so callers can loop without a special case. The result
  // points into `j`, or to the static list, and is not owned by the caller.
  const json* Array(const json& j, const char* key, const std::string& where, bool required) {
    auto it = j.find(key);
    if (it == j.end()) {
      if (required) Fail(where, std::string("missing '") + key + "'");
      return required ? nullptr : &kEmptyArray;
    }
    if (!it->is_array()) {
      Fail(where, std::string("'") + key + "' must be a list");
      return nullptr;
    }
    return &*it;
  }

  bool ReadController(const json& root, AnimatorController& c) {
    if (!CheckObject(root, "", {"name", "parameters", "rig", "layers"})) return false;
    if (!ReadString(root, "name", c.name_, "")) return false;
    const json* params = Array(root, "parameters", "", false);
    if (!params) return false;
    for (const json& p : *params)
      if (!ReadParameter(p, c)) return false;
    // The index holds (hash, position) pairs beside the list itself, so parameters keep their
    // order in the JSON, and the positions stored in states and conditions stay valid while the
    // index is sorted.
    c.parameterIndex_.reserve(c.parameters_.size());
    for (std::size_t i = 0; i < c.parameters_.size(); ++i)
      c.parameterIndex_.emplace_back(c.parameters_[i].hash, static_cast<int>(i));
    // FindParameter does a binary search on this index, so the sort has to precede the layers,
    // whose speed parameters and conditions are looked up by hash.
    std::sort(c.parameterIndex_.begin(), c.parameterIndex_.end());

    if (auto it = root.find("rig"); it != root.end())
      if (!ReadRig(*it, c)) return false;

    const json* layers = Array(root, "layers", "", true);
    if (!layers) return false;
    if (layers->empty()) return Fail("", "a controller needs at least one layer");
    // States of every layer first, so transitions can name any state of their layer.
    for (const json& l : *layers)
      if (!ReadLayerStates(l, c)) return false;
    // The first pass appended exactly one layer per element or failed, so element i of the list
    // and layers_[i] are the same layer.
    for (std::size_t i = 0; i < layers->size(); ++i)
      if (!ReadLayerTransitions((*layers)[i], c, c.layers_[i])) return false;
    return true;
  }

  // The type is read before "default" because it decides which reader, and so which field, the
  // default goes through: 1.5 is accepted for a Float but refused for an Int.
  bool ReadParameter(const json& p, AnimatorController& c) {
    // Until the name is known, messages give the position, counted from 0: the third entry is
    // "parameter 2". Afterwards they give the name. The other readers do the same.
    std::string where = "parameter " + std::to_string(c.parameters_.size());
    if (!CheckObject(p, where, {"name", "type", "default"})) return false;
    AnimatorParameterDef def;
    if (!ReadString(p, "name", def.name, where, true)) return false;
    where = "parameter '" + def.name + "'";
    if (def.name.empty()) return Fail(where, "the name is empty");
    std::string type;
    if (!ReadString(p, "type", type, where, true)) return false;
    if (type == "Float") {
      def.type = AnimatorParameterType::Float;
      if (!ReadFloat(p, "default", def.defaultFloat, where)) return false;
    } else if (type == "Int") {
      def.type = AnimatorParameterType::Int;
      if (!ReadInt(p, "default", def.defaultInt, where)) return false;
    } else if (type == "Bool" || type == "Trigger") {
      def.type = type == "Bool" ? AnimatorParameterType::Bool : AnimatorParameterType::Trigger;
      if (!ReadBool(p, "default", def.defaultBool, where)) return false;
    } else {
      return Fail(where, "unknown type '" + type + "' (Float, Int, Bool or Trigger)");
    }
    def.hash = AnimatorStringToHash(def.name);
    // Lookups go by hash alone, so two parameters with one hash could not be told apart. The
    // message separates a name that is really repeated from two different names that happen to
    // share a hash.
    for (const auto& other : c.parameters_)
      if (other.hash == def.hash)
        return Fail(where, other.name == def.name ? "defined twice" : "its hash collides with '" + other.name + "'");
    c.parameters_.push_back(std::move(def));
    return true;
  }

  // Accepts either the string "Standard" or an explicit list of bones. The list is built in a
  // local rig and moved into the controller once every bone has passed.
  bool ReadRig(const json& r, AnimatorController& c) {
    if (r.is_string()) {
      if (r.get<std::string>() != "Standard")
        return Fail("rig", "unknown rig '" + r.get<std::string>() + "' (\"Standard\" or a bone list)");
      c.rig_ = HumanoidRig::Standard();
      return true;
    }
    if (!r.is_array()) return Fail("rig", "expected \"Standard\" or a list of bones");
    HumanoidRig rig;
    // Indexed by bone number. It serves two tests: that a bone is listed once, and that a parent
    // comes earlier in the list.
    bool seen[kHumanBoneCount] = {};
    for (const json& b : r) {
      std::string where = "rig bone " + std::to_string(rig.bones.size());
      if (!CheckObject(b, where, {"bone", "parent", "position"})) return false;
      std::string name, parent;
      if (!ReadString(b, "bone", name, where, true)) return false;
      where = "rig bone '" + name + "'";
      auto bone = HumanBoneFromName(name);
      if (!bone) return Fail(where, "not a humanoid bone");
      if (seen[static_cast<int>(*bone)]) return Fail(where, "listed twice");
      HumanBoneDef def;
      def.bone = *bone;
      if (!ReadString(b, "parent", parent, where)) return false;
      // With no parent given, or an empty one, def.parent keeps its default.
      if (!parent.empty()) {
        auto p = HumanBoneFromName(parent);
        if (!p) return Fail(where, "parent '" + parent + "' is not a humanoid bone");
        // Whoever walks the list in order therefore meets each parent before its children, and a
        // cycle cannot be written. The bone itself is marked as seen only further down, so one
        // that names itself as its parent fails here too.
        if (!seen[static_cast<int>(*p)]) return Fail(where, "parent '" + parent + "' must be listed before it");
        def.parent = *p;
      }
      if (!ReadVec3(b, "position", def.localPosition, where)) return false;
      seen[static_cast<int>(*bone)] = true;
      rig.bones.push_back(def);
    }
    c.rig_ = std::move(rig);
    return true;
  }

  // First of the two passes over a layer. It reads everything except the transitions, which
  // CheckObject lets through by name and ReadLayerTransitions reads later.
  bool ReadLayerStates(const json& l, AnimatorController& c) {
    std::string where = "layer " + std::to_string(c.layers_.size());
    if (!CheckObject(l, where, {"name", "weight", "defaultState", "states", "anyStateTransitions"})) return false;
    AnimatorLayerDef layer;
    if (!ReadString(l, "name", layer.name, where, true)) return false;
    where = "layer '" + layer.name + "'";
    if (layer.name.empty()) return Fail(where, "the name is empty");
    // The layer under construction is not in layers_ yet, so a match here is an earlier layer of
    // the same name.
    if (c.FindLayer(layer.name) >= 0) return Fail(where, "defined twice");
    if (!ReadFloat(l, "weight", layer.defaultWeight, where)) return false;
    if (layer.defaultWeight < 0.0f || layer.defaultWeight > 1.0f)
      return Fail(where, "'weight' must be between 0 and 1");
    const json* states = Array(l, "states", where, true);
    if (!states) return false;
    if (states->empty()) return Fail(where, "a layer needs at least one state");
    for (const json& s : *states)
      if (!ReadState(s, c, layer, where)) return false;
    std::string defaultState;
    if (!ReadString(l, "defaultState", defaultState, where)) return false;
    // The name can be resolved only after all states are in. It must be the short name: "Run" is
    // found, "Base.Run" is not. If it is left out, the index keeps the default from the struct.
    if (!defaultState.empty()) {
      layer.defaultState = StateIndex(layer, defaultState);
      if (layer.defaultState < 0) return Fail(where, "unknown default state '" + defaultState + "'");
    }
    c.layers_.push_back(std::move(layer));
    return true;
  }

  // Compares whole names, not hashes, within one layer, and returns -1 when there is no match. The
  // reader uses it both to resolve names and to detect a state defined twice.
  static int StateIndex(const AnimatorLayerDef& layer, std::string_view name) {
    for (std::size_t i = 0; i < layer.states.size(); ++i)
      if (layer.states[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // The layer is passed as a separate object because it is not yet part of `c`; `c` is needed only
  // to resolve the speed parameter. The state is appended at the very end, so layer.states holds
  // only states that passed every check.
  bool ReadState(const json& s, const AnimatorController& c, AnimatorLayerDef& layer, const std::string& layerWhere) {
    std::string where = layerWhere + ", state " + std::to_string(layer.states.size());
    if (!CheckObject(
            s, where,
            {"name", "tag", "length", "loop", "speed", "speedParameter", "rootMotion", "events", "transitions"}))
      return false;
    AnimatorStateDef st;
    if (!ReadString(s, "name", st.name, where, true)) return false;
    where = layerWhere + ", state '" + st.name + "'";
    if (st.name.empty()) return Fail(where, "the name is empty");
    if (StateIndex(layer, st.name) >= 0) return Fail(where, "defined twice");
    st.nameHash = AnimatorStringToHash(st.name);
    // A state can be addressed in two ways, so both hashes are kept: state "Run" in layer "Base"
    // gets the hash of "Run" and the hash of "Base.Run".
    st.fullPathHash = AnimatorStringToHash(layer.name + "." + st.name);
    // Equal names were refused above, so a match here means two different names with the same
    // hash, and a lookup by that hash would find just the first of them.
    for (const auto& other : layer.states)
      if (other.nameHash == st.nameHash || other.fullPathHash == st.fullPathHash)
        return Fail(where, "its hash collides with '" + other.name + "'");
    if (!ReadString(s, "tag", st.tag, where)) return false;
    st.tagHash = AnimatorStringToHash(st.tag);
    if (!ReadFloat(s, "length", st.length, where)) return false;
    // Tested on the stored float, after the default had its chance to stand. Besides 0 and
    // negative lengths this refuses a value such as 1e-50, which is positive in the JSON but
    // becomes 0 as a float.
    if (!(st.length > 0.0f)) return Fail(where, "'length' must be more than 0 seconds");
    if (!ReadBool(s, "loop", st.loop, where)) return false;
    if (!ReadFloat(s, "speed", st.speed, where)) return false;
    std::string speedParameter;
    if (!ReadString(s, "speedParameter", speedParameter, where)) return false;
    if (!speedParameter.empty()) {
      // Stored as an index into the parameter list, so playback needs no lookup by name. An
      // unknown name gives -1 and is refused, as is a parameter that is not a Float.
      st.speedParameter = c.FindParameter(AnimatorStringToHash(speedParameter));
      if (st.speedParameter < 0) return Fail(where, "unknown speed parameter '" + speedParameter + "'");
      if (c.parameters_[static_cast<std::size_t>(st.speedParameter)].type != AnimatorParameterType::Float)
        return Fail(where, "speed parameter '" + speedParameter + "' must be a Float");
    }
    if (auto it = s.find("rootMotion"); it != s.end())
      if (!ReadRootMotion(*it, st.rootMotion, where + ", rootMotion")) return false;
    const json* events = Array(s, "events", where, false);
    if (!events) return false;
    for (const json& e : *events)
      if (!ReadEvent(e, st, where)) return false;
    // Puts events in order of their moment whatever order they were written in. The sort is
    // stable, so events at the same time keep their written order: times 0.5 (a), 0.2 (b), 0.5 (c)
    // become b, a, c. It runs after the loop, so the event numbers in messages still match the
    // list as written.
    std::stable_sort(st.events.begin(), st.events.end(),
                     [](const AnimationEventDef& a, const AnimationEventDef& b) { return a.time < b.time; });
    layer.states.push_back(std::move(st));
    return true;
  }

  // The optional curve is read last because its absence ends the method early; a member read after
  // that return would be skipped for motions without a curve.
  bool ReadRootMotion(const json& r, RootMotionDef& rm, const std::string& where) {
    if (!CheckObject(r, where, {"velocity", "velocityCurve", "angularVelocity"})) return false;
    if (!ReadVec3(r, "velocity", rm.velocity, where)) return false;
    if (!ReadVec3(r, "angularVelocity", rm.angularVelocity, where)) return false;
    auto it = r.find("velocityCurve");
    if (it == r.end()) return true;
    if (!it->is_array() || it->empty()) return Fail(where, "'velocityCurve' must be a list of keys");
    // Checked ahead of the loop because a refusal by AddKey is reported as two keys at the same
    // time, which would be the wrong message for a list that is too long.
    if (it->size() > AnimationCurve::kMaxKeys)
      return Fail(where, "'velocityCurve' holds more than " + std::to_string(AnimationCurve::kMaxKeys) + " keys");
    for (const json& k : *it) {
      if (!k.is_array() || (k.size() != 2 && k.size() != 4))
        return Fail(where, "a curve key is [time, value] or [time, value, inTangent, outTangent]");
      // A short key leaves the tangents at zero: [0.5, 2] becomes time 0.5, value 2 and both
      // tangents 0.
      float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (std::size_t i = 0; i < k.size(); ++i) {
        if (!k[i].is_number() || !std::isfinite(k[i].get<double>()))
          return Fail(where, "curve keys hold finite numbers");
        f[i] = k[i].get<float>();
      }
      if (rm.velocityCurve.AddKey(Keyframe{f[0], f[1], f[2], f[3]}) < 0)
        return Fail(where, "two curve keys at time " + std::to_string(f[0]));
    }
    // Set only after at least one key was added, since an empty list was refused above, so a set
    // flag goes with a curve that has keys.
    rm.hasVelocityCurve = true;
    return true;
  }

  bool ReadEvent(const json& e, AnimatorStateDef& st, const std::string& stateWhere) {
    std::string where = stateWhere + ", event " + std::to_string(st.events.size());
    if (!CheckObject(e, where, {"time", "function", "float", "int", "string"})) return false;
    AnimationEventDef ev;
    if (!ReadFloat(e, "time", ev.time, where, true)) return false;
    if (!ReadString(e, "function", ev.function, where, true)) return false;
    if (ev.function.empty()) return Fail(where, "the function name is empty");
    where = stateWhere + ", event '" + ev.function + "'";
    // The time is a fraction of one pass of the state, not seconds: in a state of 2 s, 0.25 is the
    // moment 0.5 s after the start. Both ends are allowed.
    if (ev.time < 0.0f || ev.time > 1.0f) return Fail(where, "'time' must be between 0 and 1");
    if (!ReadFloat(e, "float", ev.floatParameter, where)) return false;
    if (!ReadInt(e, "int", ev.intParameter, where)) return false;
    if (!ReadString(e, "string", ev.stringParameter, where)) return false;
    ev.functionHash = AnimatorStringToHash(ev.function);
    st.events.push_back(std::move(ev));
    return true;
  }

  // Second pass, run once all states have their final positions. A state may therefore name one
  // listed after it, or itself, as the target.
  bool ReadLayerTransitions(const json& l, const AnimatorController& c, AnimatorLayerDef& layer) {
    const std::string layerWhere = "layer '" + layer.name + "'";
    // The first pass has already checked that "states" is there and is a list, which indexing a
    // const JSON object requires. Each element gave one state in the same order, so states[i]
    // belongs to layer.states[i].
    const json& states = l["states"];
    for (std::size_t i = 0; i < states.size(); ++i) {
      AnimatorStateDef& st = layer.states[i];
      const std::string where = layerWhere + ", state '" + st.name + "'";
      const json* list = Array(states[i], "transitions", where, false);
      if (!list) return false;
      for (const json& t : *list) {
        AnimatorTransitionDef def;
        if (!ReadTransition(t, c, layer, where, false, def)) return false;
        st.transitions.push_back(std::move(def));
      }
    }
    const json* any = Array(l, "anyStateTransitions", layerWhere, false);
    if (!any) return false;
    for (const json& t : *any) {
      AnimatorTransitionDef def;
      if (!ReadTransition(t, c, layer, layerWhere + ", any state", true, def)) return false;
      layer.anyStateTransitions.push_back(std::move(def));
    }
    return true;
  }

  // Fills `def` and leaves it to the caller to append it, so that one method serves both a state's
  // own transitions and the any-state ones. The order of the list is kept, and it matters because
  // transitions are tested in order and the first that holds wins.
  bool ReadTransition(const json& t, const AnimatorController& c, const AnimatorLayerDef& layer,
                      const std::string& from, bool anyState, AnimatorTransitionDef& def) {
    std::string where = from + ", transition";
    if (!CheckObject(t, where,
                     {"to", "conditions", "hasExitTime", "exitTime", "duration", "fixedDuration", "offset",
                      "canTransitionToSelf"}))
      return false;
    std::string to;
    if (!ReadString(t, "to", to, where, true)) return false;
    where = from + ", transition to '" + to + "'";
    // The target is looked up in this layer alone and stored as an index, so a transition can't
    // lead to a state of another layer.
    def.destination = StateIndex(layer, to);
    if (def.destination < 0) return Fail(from, "transition to unknown state '" + to + "'");
    if (!ReadBool(t, "hasExitTime", def.hasExitTime, where)) return false;
    if (!ReadFloat(t, "exitTime", def.exitTime, where)) return false;
    if (!ReadFloat(t, "duration", def.duration, where)) return false;
    if (!ReadBool(t, "fixedDuration", def.hasFixedDuration, where)) return false;
    if (!ReadFloat(t, "offset", def.offset, where)) return false;
    if (!ReadBool(t, "canTransitionToSelf", def.canTransitionToSelf, where)) return false;
    if (def.exitTime < 0.0f) return Fail(where, "'exitTime' must not be negative");
    if (def.duration < 0.0f) return Fail(where, "'duration' must not be negative");
    if (def.offset < 0.0f) return Fail(where, "'offset' must not be negative");
    // Looks for the member itself, not its value, so even an explicit false is refused on a
    // state's own transition.
    if (!anyState && t.contains("canTransitionToSelf"))
      return Fail(where, "'canTransitionToSelf' belongs to any-state transitions");
    const json* conditions = Array(t, "conditions", where, false);
    if (!conditions) return false;
    for (const json& cj : *conditions) {
      AnimatorCondition cond;
      if (!ReadCondition(cj, c, where, cond)) return false;
      def.conditions.push_back(cond);
    }
    // With neither, nothing would say when the transition is to start. An exit time alone is
    // enough, and so is a single condition.
    if (def.conditions.empty() && !def.hasExitTime) return Fail(where, "needs a condition or an exit time");
    return true;
  }

  bool ReadCondition(const json& cj, const AnimatorController& c, const std::string& where, AnimatorCondition& cond) {
    if (!CheckObject(cj, where + ", condition", {"parameter", "mode", "threshold"})) return false;
    std::string name, mode;
    if (!ReadString(cj, "parameter", name, where + ", condition", true)) return false;
    const std::string cw = where + ", condition on '" + name + "'";
    // The condition stores the parameter's index, not its hash, which ties it to the order of the
    // parameter list in this controller.
    cond.parameter = c.FindParameter(AnimatorStringToHash(name));
    if (cond.parameter < 0) return Fail(where, "condition on unknown parameter '" + name + "'");
    if (!ReadString(cj, "mode", mode, cw, true)) return false;
    if (!ReadFloat(cj, "threshold", cond.threshold, cw)) return false;
    static constexpr std::pair<std::string_view, AnimatorConditionMode> kModes[] = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual},
    };
    auto m = std::find_if(std::begin(kModes), std::end(kModes), [&](const auto& e) { return e.first == mode; });
    if (m == std::end(kModes)) return Fail(cw, "unknown mode '" + mode + "'");
    cond.mode = m->second;
    using M = AnimatorConditionMode;
    // Starts as false, so a parameter type without a case below is refused until its modes are
    // listed.
    bool ok = false;
    switch (c.parameters_[static_cast<std::size_t>(cond.parameter)].type) {
      case AnimatorParameterType::Float:
        // Exact comparison is not offered for a Float: "Equals" fails here but passes for an Int.
        ok = cond.mode == M::Greater || cond.mode == M::Less;
        break;
      case AnimatorParameterType::Int:
        // Leaves the four comparisons: Greater, Less, Equals and NotEqual.
        ok = cond.mode != M::If && cond.mode != M::IfNot;
        break;
      case AnimatorParameterType::Bool:
        ok = cond.mode == M::If || cond.mode == M::IfNot;
        break;
      case AnimatorParameterType::Trigger:
        // A trigger can be tested for being set but not for being unset, so "IfNot" is refused.
        ok = cond.mode == M::If;
        break;
    }
    if (!ok) return Fail(cw, "mode '" + mode + "' does not suit its parameter type");
    return true;
  }

  // Shared by all readers and static, so the pointer that Array returns for an absent list stays
  // valid after the call.
  static inline const json kEmptyArray = json::array();
  std::string source_;
  std::string error_;
};

// `source` only labels log messages, so text from memory can carry any name. A syntax error is
// logged here with the parser's own description; problems with the content are logged by the
// reader.
std::shared_ptr<const AnimatorController> AnimatorController::LoadFromJson(std::string_view text,
                                                                           std::string_view source) {
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    Log::Error("Animator controller '" + std::string(source) + "': bad JSON: " + e.what());
    return nullptr;
  }
  return AnimatorControllerReader(source).Read(root);
}

std::shared_ptr<const AnimatorController> AnimatorController::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("Animator controller '" + path.string() + "' couldn't be opened");
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    Log::Error("Animator controller '" + path.string() + "' couldn't be read");
    return nullptr;
  }
  const std::string source = path.string();
  const std::string content = text.str();
  return Cache().Get(source, content, [&] { return LoadFromJson(content, source); });
}

std::filesystem::path AnimatorController::DefaultAssetRoot() { return FindAssetRoot(); }

FileCache<AnimatorController>& AnimatorController::Cache() {
  static FileCache<AnimatorController> cache;
  return cache;
}

std::shared_ptr<const AnimatorController> AnimatorController::LoadAsset(std::string_view name) {
  return LoadAsset(name, DefaultAssetRoot());
}

std::shared_ptr<const AnimatorController> AnimatorController::LoadAsset(std::string_view name,
                                                                        const std::filesystem::path& assetRoot) {
  // Only ASCII letters, digits, '_' and '-' pass, so a name cannot contain a dot or a path
  // separator: "hero-2" passes, while "hero.json" and "npc/hero" are refused. The ranges are
  // spelled out so that the result does not depend on the locale. An empty name is refused as
  // well.
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
  });
  if (!plain) {
    Log::Error("Animator controller name '" + std::string(name) + "' is not a plain asset name");
    return nullptr;
  }
  // For "hero" this gives animators/hero.json below the asset root.
  return LoadFile(assetRoot / "animators" / (std::string(name) + ".json"));
}

// Binary search in the sorted index. Pairing the hash with the lowest int makes the search stop at
// the entry for that hash whatever its position is. With entries (-5, 1) and (12, 0), looking for
// 12 stops at (12, 0) and returns 0; looking for 3 stops there too, but the hash differs, so the
// result is -1.
int AnimatorController::FindParameter(std::int32_t hash) const {
  auto it =
      std::lower_bound(parameterIndex_.begin(), parameterIndex_.end(), std::pair<std::int32_t, int>(hash, INT32_MIN));
  return it != parameterIndex_.end() && it->first == hash ? it->second : -1;
}

// Accepts the hash of the short name or of the full path and walks the states in order, so the
// cost grows with the size of the layer. A layer index out of range gives -1, just like an unknown
// state.
int AnimatorController::FindState(int layer, std::int32_t hash) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  const auto& states = layers_[static_cast<std::size_t>(layer)].states;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].nameHash == hash || states[i].fullPathHash == hash) return static_cast<int>(i);
  return -1;
}

// Compares exact names, including case. The reader calls it before adding a layer, so names are
// unique in a finished controller and the first match is the only one.
int AnimatorController::FindLayer(std::string_view name) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace vigil
