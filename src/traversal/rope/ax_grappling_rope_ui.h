#pragma once
// The rope-amount display on the heads-up display: a panel shown while the rope is limited,
// with a text such as "3/10".
#include <cstdint>

#include "platform/core/object.h"
#include "platform/core/scene_object.h"
#include "platform/package/action_behaviour.h"
#include "platform/ui/graphic.h"

namespace vigil {

class axGrapplingRopeUI : public ActionBehaviour {
 public:
  axGrapplingRopeUI() = default;

  Handle<SceneObject> background;  // shown or hidden as a whole
  Handle<Text> amountText;
  bool isActivated = false;  // whether background is shown

  void SetActive(bool active);
  void UpdateAmount(std::int32_t currentAmount, std::int32_t maxAmount);

  void Start() override { ReadActivated(); }

 private:
  // Read once, before the first change: scenes built in code wire the panel after adding us.
  void ReadActivated();
  bool read_ = false;
};

}  // namespace vigil
