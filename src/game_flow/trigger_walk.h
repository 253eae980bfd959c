#pragma once
// A walk trigger: two characters stand still until the player steps into this trigger
// volume, then both start walking (the "walk" animator switch plus their WayPoints mover,
// which the scene placed disabled). Anything else entering, and leaving, does nothing.
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Animator;

class Trigger_Walk : public Component {
 public:
  static constexpr const char* kWalkParameter = "walk";

  Trigger_Walk() = default;

  Handle<Animator> Man1;
  Handle<Animator> Man2;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  bool SetWalk(const Handle<Animator>& man, const char* field, bool walk);
  bool StartMover(const Handle<Animator>& man, const char* field);
};

}  // namespace vigil
