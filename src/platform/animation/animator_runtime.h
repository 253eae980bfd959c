#pragma once
// The animator's playback without a scene: parameter values, Play / cross-fade requests and
// the layer-by-layer update of an AnimatorController. It knows no scene object, transform or
// component; whoever drives it (the Animator component, a tool, a test) learns of state
// hooks and timed events through AnimatorRuntimeHooks and reads the base layer's root motion
// after each update. The update order is the one described in animator.h.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/animation/animator_hash.h"
#include "platform/animation/animator_state_info.h"
#include "platform/core/math.h"

namespace vigil {

// One playing instance of a state on a layer.
struct AnimatorPlaying {
  int state = -1;
  double time = 0.0;      // seconds of clip time, passes counted
  double prevTime = 0.0;  // before this update's advance
  bool fresh = false;     // not advanced yet: an event at its start time still fires
};

enum class AnimatorStateHook : std::uint8_t { Enter, Update, Exit };

// What the runtime tells its driver. Calls come from inside the runtime's update (or from
// Rebind for the exit hooks), with Updating() true.
class AnimatorRuntimeHooks {
 public:
  virtual void OnStateHook(AnimatorStateHook hook, int layer, const AnimatorPlaying& playing) = 0;
  // A timed event whose moment this update passed.
  virtual void OnAnimationEvent(int layer, const AnimatorPlaying& playing, const AnimatorStateDef& state,
                                const AnimationEventDef& event) = 0;
  // "Animator on 'Hero'": who the runtime's log lines speak of.
  virtual std::string Describe() const = 0;

 protected:
  ~AnimatorRuntimeHooks() = default;
};

class AnimatorRuntime {
 public:
  // Play's default time: restart the state unless it is already the current one.
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  explicit AnimatorRuntime(AnimatorRuntimeHooks* hooks = nullptr) : hooks_(hooks) {}
  AnimatorRuntime(const AnimatorRuntime&) = delete;
  AnimatorRuntime& operator=(const AnimatorRuntime&) = delete;

  // A new controller starts from its default states and parameter values; the old one's
  // states get no exit hooks. False (and a log line) during the runtime's own update.
  bool SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* Controller() const { return controller_.get(); }
  bool HasController() const { return controller_ != nullptr; }
  // Back to default states and parameter values, the playing states' exit hooks first.
  bool Rebind();
  bool Updating() const { return updating_; }

  // Parameters. Unknown names and wrong types are reported once per parameter.
  void SetFloat(std::int32_t id, float value, std::string_view name = {});
  void SetFloat(std::int32_t id, float value, float dampTime, float deltaTime, std::string_view name = {});
  float GetFloat(std::int32_t id) const;
  void SetInteger(std::int32_t id, std::int32_t value, std::string_view name = {});
  std::int32_t GetInteger(std::int32_t id) const;
  void SetBool(std::int32_t id, bool value, std::string_view name = {});
  bool GetBool(std::int32_t id) const;
  void SetTrigger(std::int32_t id, std::string_view name = {});
  void ResetTrigger(std::int32_t id, std::string_view name = {});
  bool HasParameter(std::int32_t id) const;

  // Requests, taking effect at the start of the next update. `op` names the call in errors.
  void Play(std::int32_t stateHash, std::string_view name, int layer, float time, bool timeNormalized, const char* op);
  void CrossFade(std::int32_t stateHash, std::string_view name, int layer, float duration, float offset, bool fixed,
                 const char* op);
  // Layer and state index of a state by hash (layer -1: the first that holds it).
  bool Resolve(std::int32_t hash, int layer, std::string_view name, const char* op, int& outLayer, int& outState) const;

  // Queries.
  AnimatorStateInfo Info(int layer, const AnimatorPlaying& playing) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
  bool IsInTransition(int layer) const;
  bool HasState(int layer, std::int32_t stateHash) const;
  bool IsTagPlaying(std::int32_t tagHash, std::span<const int> layers) const;
  bool IsTagPlaying(std::int32_t tagHash) const;

  int LayerCount() const { return static_cast<int>(layers_.size()); }
  std::string_view GetLayerName(int layer) const;
  int GetLayerIndex(std::string_view name) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // One update of dt seconds of playback (speeds already applied by the caller). False when
  // nothing ran: no controller, or called from inside its own update.
  bool Update(double dt);
  // The base layer's root motion of the last update, in the object's local frame.
  Vec3 BaseMove() const { return baseMove_; }
  Vec3 BaseTurn() const { return baseTurn_; }

 private:
  enum class RequestKind : std::uint8_t { None, Play, CrossFade };
  struct Request {
    RequestKind kind = RequestKind::None;
    int state = -1;
    double time = 0.0;  // seconds into the target
    double duration = 0.0;
    bool fixed = false;
    bool keepIfPlaying = false;
  };
  struct LayerRun {
    AnimatorPlaying current;
    AnimatorPlaying next;
    bool inTransition = false;
    bool transitionFixed = false;
    bool transitionAny = false;
    double transitionDuration = 0.0;
    double transitionElapsed = 0.0;
    float weight = 1.0f;
    Request pending;
    bool entered = false;
  };
  struct ParamValue {
    float f = 0.0f;
    std::int32_t i = 0;
    bool b = false;
    float velocity = 0.0f;  // damped float state
  };

  ParamValue* Param(std::int32_t id, AnimatorParameterType type, std::string_view name, bool forRead) const;
  void ReportOnce(std::int32_t key, const std::string& text) const;
  std::string Who() const;
  void Enqueue(std::int32_t hash, std::string_view name, int layer, const char* op, RequestKind kind, float time,
               bool timeNormalized, float duration, bool fixed);
  const AnimatorStateDef& StateDef(int li, int state) const;

  void ResetToDefaults();
  void ExitPlayingStates();
  void UpdateLayer(int li, double dt);
  void ApplyRequest(int li);
  double StateSpeed(int li, const AnimatorPlaying& p) const;
  void AdvancePlaying(int li, AnimatorPlaying& p, double dt, Vec3* move, Vec3* turn);
  void FireEvents(int li, AnimatorPlaying& p);
  bool EvaluateTransitions(int li);
  bool ConditionsHold(const AnimatorTransitionDef& t) const;
  bool ExitTimeReached(int li, const AnimatorPlaying& p, float exitTime) const;
  void StartTransition(int li, const AnimatorTransitionDef& t, bool anyState);
  void BeginBlend(int li, const AnimatorPlaying& target, double duration, bool fixed, bool anyState);
  void Hook(AnimatorStateHook hook, int li, const AnimatorPlaying& p);

  AnimatorRuntimeHooks* hooks_;
  std::shared_ptr<const AnimatorController> controller_;
  std::vector<LayerRun> layers_;
  mutable std::vector<ParamValue> params_;
  mutable std::vector<std::int32_t> reported_;
  bool updating_ = false;
  Vec3 baseMove_{0.0f};
  Vec3 baseTurn_{0.0f};
};

}  // namespace vigil
