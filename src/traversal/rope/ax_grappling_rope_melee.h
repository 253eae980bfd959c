#pragma once
// The rope for a melee fighter: attacks are held while aiming (the throw button is also the
// attack button), and an interrupt that finds the character climbing puts the weapons away.
// Without a melee input on the character it behaves as the basic rope.
#include <cstdint>

#include "character/ax_melee_combat_input.h"
#include "traversal/rope/ax_grappling_rope_basic.h"

// The draw/hide components come with the combat layers; until a branch has them the
// variants have nothing to hide.
#if __has_include("character/ax_draw_hide_shooter_weapons.h")
#include "character/ax_draw_hide_shooter_weapons.h"
#define VIGIL_ROPE_HAS_DRAW_HIDE 1
#else
#define VIGIL_ROPE_HAS_DRAW_HIDE 0
#endif

namespace vigil {

class axGrapplingRopeMelee : public axGrapplingRopeBasic {
 public:
  axGrapplingRopeMelee() = default;

  Handle<axMeleeCombatInput> meleeCombatInput;  // the character's input when it is a melee input
#if VIGIL_ROPE_HAS_DRAW_HIDE
  Handle<axDrawHideMeleeWeapons> drawHideWeapons;  // on the character, if any
#endif
  std::int32_t isFreeClimbHash = Animator::StringToHash("IsFreeClimb");

  // The animator's "IsFreeClimb", written by the free climb.
  bool IsFreeClimb() const;

  Routine SetUp() override;
  void SetAimingMode(bool enable, bool isCancled) override;
  void Interrupt() override;
};

}  // namespace vigil
