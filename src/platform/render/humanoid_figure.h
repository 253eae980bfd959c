#pragma once
// A figure built from capsules, boxes and spheres that rides a humanoid animator's bones, so
// every state's clip shows as moving limbs: the hero, walkers and enemies alike. The parts
// are child objects of the bones, named "<Bone>Part", drawn with one material colour each.
#include "platform/core/math.h"

namespace vigil {

class Animator;

struct FigureLook {
  Vec4 suit{0.10f, 0.22f, 0.75f, 1.0f};    // body and limbs
  Vec4 accent{0.95f, 0.80f, 0.20f, 1.0f};  // chest stripe and gloves
  Vec4 skin{0.86f, 0.68f, 0.55f, 1.0f};
  Vec4 boots{0.12f, 0.12f, 0.16f, 1.0f};
  float height = 1.8f;  // of the rig the parts are sized for
};

// Builds the rig if the animator has none yet, adds the clip player (AnimatorPose) after the
// animator if missing, and hangs the parts on the bones. Returns the number of parts made.
int BuildHumanoidFigure(Animator& animator, const FigureLook& look = {});

}  // namespace vigil
