/*
 * Forwards a component's requests to the scene its object belongs to. Delayed calls and routines
 * are held by the scene's schedulers, with `this` passed as their owner so they can be cancelled
 * or queried per component. The scene is reached through sceneObject_, which starts out null, so a
 * component's constructor is too early for these calls.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace vigil {

Transform& Component::GetTransform() const { return sceneObject_->GetTransform(); }
Scene& Component::GetScene() const { return sceneObject_->GetScene(); }
Engine& Component::GetEngine() const { return sceneObject_->GetScene().GetEngine(); }
const Time& Component::GetTime() const { return GetEngine().GetTime(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Stored before the refresh, which receives only the component and has to find the new value in
  // it.
  enabled_ = enabled;
  GetScene().RefreshComponent(this);
}

void Component::Invoke(std::string_view name, double delay, std::function<void()> fn) {
  GetScene().Delayed().Schedule(this, name, delay, 0.0, std::move(fn));
}

void Component::InvokeRepeating(std::string_view name, double delay, double rate, std::function<void()> fn) {
  // Negated so that a NaN rate lands here too; 0 is the same rate Invoke passes for a single call.
  if (!(rate > 0.0)) {
    Log::Error("InvokeRepeating needs a rate above 0; '" + std::string(name) + "' runs once");
    rate = 0.0;
  }
  GetScene().Delayed().Schedule(this, name, delay, rate, std::move(fn));
}

void Component::CancelInvoke(std::string_view name) { GetScene().Delayed().Cancel(this, name); }
void Component::CancelInvoke() { GetScene().Delayed().CancelAll(this); }
bool Component::IsInvoking(std::string_view name) const { return GetScene().Delayed().IsPending(this, name); }
bool Component::IsInvoking() const { return GetScene().Delayed().IsPending(this); }

RoutineHandle Component::StartRoutine(Routine routine) {
  // A component already being destroyed is refused as well, under the same log line, and the
  // caller gets a default handle.
  if (!activeAndEnabled_ || destroying_) {
    Log::Error("Routine couldn't be started because '" + sceneObject_->Name() +
               "' is inactive or its component is disabled");
    return {};
  }
  return GetScene().Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { GetScene().Routines().Stop(handle); }
void Component::StopAllRoutines() { GetScene().Routines().StopAllOf(this); }
bool Component::IsRoutineRunning(RoutineHandle handle) const { return GetScene().Routines().IsRunning(handle); }

void Component::Destroy(SceneObject& object, double delay) const { GetScene().Destroy(object, delay); }
void Component::Destroy(Component& component, double delay) const { GetScene().Destroy(component, delay); }

}  // namespace vigil
