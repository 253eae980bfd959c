#pragma once
// An animator controller: the parameters, layers, states and transitions that animators play.
// Controllers are data (assets/animators/*.json), immutable once loaded and shared by every
// animator that plays them; each animator keeps its own parameter values and playback.
//
// File format (unknown members are errors, so a misspelt key never goes unnoticed):
//   {
//     "name": "Player",
//     "parameters": [ {"name": "IsGrounded", "type": "Bool", "default": true}, ... ],
//         type: "Float" | "Int" | "Bool" | "Trigger"; "default" optional (0 / false)
//     "rig": "Standard"                      optional: the standard humanoid, or a list of
//         | [ {"bone": "Hips", "parent": "", "position": [0, 0.95, 0]}, ... ]   bones, parents first
//     "layers": [ {
//       "name": "Base Layer", "weight": 1, "defaultState": "Idle",   (weight 1, first state)
//       "states": [ {
//         "name": "Walk", "tag": "", "length": 1.0, "loop": true, "speed": 1,
//         "speedParameter": "AnimationSpeed",          optional float multiplying the speed
//         "rootMotion": {                              optional, in the object's local frame
//           "velocity": [0, 0, 1.5],                   metres per second of clip time
//           "velocityCurve": [[0, 1], [0.5, 1.2, 0, 0]],   optional factor over the pass
//           "angularVelocity": [0, 0, 0] },            Euler degrees per second
//         "events": [ {"time": 0.4, "function": "ThrowRope",
//                      "float": 0, "int": 0, "string": ""} ],   time: 0..1 of a pass
//         "transitions": [ <transition> ] } ],
//       "anyStateTransitions": [ <transition> ] } ]
//   }
//   <transition>: {"to": "Run", "conditions": [ {"parameter": "InputMagnitude",
//                  "mode": "Greater", "threshold": 0.5} ],
//                  "hasExitTime": false, "exitTime": 0.75, "duration": 0.25,
//                  "fixedDuration": true, "offset": 0, "canTransitionToSelf": false}
//   Condition modes: "If" / "IfNot" (bools; "If" for triggers), "Greater" / "Less" (ints and
//   floats), "Equals" / "NotEqual" (ints). A transition needs a condition or an exit time.
//   "duration" is seconds with fixedDuration, else passes of the source state; "offset" is the
//   normalised start time of the destination.
//
// Loading checks everything and either returns a complete controller or nothing, with one
// error line naming the file and the offending element.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/human_body_bones.h"
#include "platform/core/animation_curve.h"
#include "platform/core/math.h"

namespace vigil {

template <class T>
class FileCache;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameterDef {
  std::string name;
  std::int32_t hash = 0;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0.0f;
  std::int32_t defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  int parameter = 0;  // index into the controller's parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.0f;
};

struct AnimatorTransitionDef {
  int destination = 0;  // state index within the layer
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0.75f;
  float duration = 0.25f;
  bool hasFixedDuration = true;
  float offset = 0.0f;
  bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimationEventDef {
  float time = 0.0f;  // 0..1 of a pass
  std::string function;
  std::int32_t functionHash = 0;
  float floatParameter = 0.0f;
  std::int32_t intParameter = 0;
  std::string stringParameter;
};

struct RootMotionDef {
  Vec3 velocity{0.0f};
  bool hasVelocityCurve = false;
  AnimationCurve velocityCurve;  // factor over the normalised time of a pass
  Vec3 angularVelocity{0.0f};    // Euler degrees per second
  bool IsStill() const { return velocity == Vec3(0.0f) && angularVelocity == Vec3(0.0f); }
};

struct AnimatorStateDef {
  std::string name;
  std::string tag;
  std::int32_t nameHash = 0;
  std::int32_t fullPathHash = 0;
  std::int32_t tagHash = 0;
  float length = 1.0f;
  bool loop = false;
  float speed = 1.0f;
  int speedParameter = -1;  // float parameter index, -1 for none
  RootMotionDef rootMotion;
  std::vector<AnimationEventDef> events;  // sorted by time
  std::vector<AnimatorTransitionDef> transitions;
};

struct AnimatorLayerDef {
  std::string name;
  float defaultWeight = 1.0f;
  int defaultState = 0;
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorTransitionDef> anyStateTransitions;
};

class AnimatorController {
 public:
  // From a file; `source` in messages is the file name.
  static std::shared_ptr<const AnimatorController> LoadFile(const std::filesystem::path& path);
  // From JSON text; `source` names it in error messages.
  static std::shared_ptr<const AnimatorController> LoadFromJson(std::string_view json, std::string_view source);
  // assets/animators/<name>.json under the asset folder (by default FindAssetRoot(): the
  // environment's, the installed game's or the source tree's assets/).
  // Names are plain file stems: letters, digits, '_' and '-'.
  static std::shared_ptr<const AnimatorController> LoadAsset(std::string_view name);
  static std::shared_ptr<const AnimatorController> LoadAsset(std::string_view name,
                                                             const std::filesystem::path& assetRoot);
  static std::filesystem::path DefaultAssetRoot();
  // Files loaded so far, by path: each file is parsed once while its text stays the same.
  static FileCache<AnimatorController>& Cache();

  const std::string& Name() const { return name_; }
  const std::vector<AnimatorParameterDef>& Parameters() const { return parameters_; }
  const std::vector<AnimatorLayerDef>& Layers() const { return layers_; }
  const std::optional<HumanoidRig>& Rig() const { return rig_; }

  // Index of the parameter with that hash, or -1.
  int FindParameter(std::int32_t hash) const;
  // Index of the state whose short-name or full-path hash matches, or -1.
  int FindState(int layer, std::int32_t hash) const;
  // Index of the layer with that name, or -1.
  int FindLayer(std::string_view name) const;

 private:
  friend class AnimatorControllerReader;
  std::string name_;
  std::vector<AnimatorParameterDef> parameters_;
  std::vector<std::pair<std::int32_t, int>> parameterIndex_;  // sorted by hash
  std::vector<AnimatorLayerDef> layers_;
  std::optional<HumanoidRig> rig_;
};

}  // namespace vigil
