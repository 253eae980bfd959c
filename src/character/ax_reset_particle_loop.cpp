/*
 * Collects the particle systems at and below its object and sets their loop flag on request,
 * passing over handles that have become empty.
 */
#include "character/ax_reset_particle_loop.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/render/particle_system.h"

namespace vigil {

void axResetParticleLoop::Gather() {
  std::vector<ParticleSystem*> found;
  GetSceneObject().GetComponentsInChildren<ParticleSystem>(found);
  particleSystems.assign(found.begin(), found.end());
  particleCount = static_cast<std::int32_t>(particleSystems.size());
}

void axResetParticleLoop::ResetParticleLoop(bool loop) {
  // Both fields are public and can disagree: a negative count acts as 0, and a too large one stops
  // at the list's end.
  const std::size_t n = std::min(particleSystems.size(), static_cast<std::size_t>(std::max(particleCount, 0)));
  for (std::size_t i = 0; i < n; ++i)
    if (ParticleSystem* ps = particleSystems[i].Get()) ps->main.loop = loop;
}

}  // namespace vigil
