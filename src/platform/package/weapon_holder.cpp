/*
 * Swaps a loose weapon for its holstered copy over a timed equip. EquipWeapon starts the animation
 * and a routine that shows the holder at once and hides the weapon after the delay; isEquiped and
 * inEquip keep a second equip from starting.
 */
#include "platform/package/weapon_holder.h"

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {

void WeaponHolder::Start() { FindAnimator(); }

Animator* WeaponHolder::FindAnimator() {
  if (!animator) {
    for (Transform* t = &GetTransform(); t && !animator; t = t->Parent())
      animator = t->GetSceneObject().GetComponent<Animator>();
  }
  return animator.Get();
}

void WeaponHolder::SetActiveHolder(bool active) {
  if (SceneObject* go = holderObject.Get()) go->SetActive(active);
  if (active) onActiveHolder.Invoke();
  else onDisableHolder.Invoke();
}

void WeaponHolder::SetActiveWeapon(bool active) {
  if (SceneObject* go = weaponObject.Get()) go->SetActive(active);
  if (active) onActiveWeapon.Invoke();
  else onDisableWeapon.Invoke();
}

void WeaponHolder::EquipWeapon() {
  if (isEquiped || inEquip) return;
  if (Animator* a = FindAnimator(); a && a->HasController()) {
    const std::int32_t state = Animator::StringToHash(equipAnim);
    // Only the first layer that has the state is faded; without one the equip goes on unanimated.
    for (int layer = 0; layer < a->LayerCount(); ++layer) {
      if (!a->HasState(layer, state)) continue;
      a->CrossFadeInFixedTime(state, 0.25f, layer);
      break;
    }
  }
  // Set before the routine starts: with no delay it never waits, and its own reset of inEquip must
  // come last.
  inEquip = true;
  StartRoutine(EquipRoutine());
}

Routine WeaponHolder::EquipRoutine() {
  SetActiveHolder(true);
  float left = equipDelay;
  while (left > 0.0f) {
    co_await NextFrame();
    left -= GetTime().DeltaTime();
  }
  SetActiveWeapon(false);
  isEquiped = true;
  inEquip = false;
}

}  // namespace vigil
