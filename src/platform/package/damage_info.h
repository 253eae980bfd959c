/*
 * Carries the amount, reaction settings, parties and position of one hit as plain data.
 */
#pragma once
// One hit as the character's damage intake receives it.
#include <string>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class Transform;
class SceneObject;

struct DamageInfo {
  DamageInfo() = default;
  // Member initialisers run before this body, so DamageInfo(20, true) ends with hitReaction false
  // and both ids -1, while DamageInfo(20) keeps true and 0.
  explicit DamageInfo(int damageValue, bool ignoreReaction = false) : damageValue(damageValue) {
    if (ignoreReaction) {
      hitReaction = false;
      recoil_id = -1;
      reaction_id = -1;
    }
  }
  int damageValue = 15;
  float staminaBlockCost = 5.0f;
  float staminaRecoveryDelay = 1.0f;
  bool ignoreDefense = false;
  bool activeRagdoll = false;
  bool hitReaction = true;
  int recoil_id = 0;
  int reaction_id = 0;
  std::string damageType;
  Handle<SceneObject> sender;
  Handle<SceneObject> receiver;
  Vec3 hitPosition{0.0f};
};

}  // namespace vigil
