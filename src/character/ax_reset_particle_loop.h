#pragma once
// Switches looping on or off for every particle system on its object and active children
// (a muzzle flash that should stop with the last shot, a dust trail that ends with a roll).
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class ParticleSystem;

class axResetParticleLoop : public Component {
 public:
  axResetParticleLoop() = default;

  std::vector<Handle<ParticleSystem>> particleSystems;
  std::int32_t particleCount = 0;

  void ResetParticleLoop(bool loop);

  // The systems are gathered again whenever the component is enabled, and once more before
  // its first frame so a scene built after it was added is seen too.
  void OnEnable() override { Gather(); }
  void Start() override { Gather(); }

 private:
  void Gather();
};

}  // namespace vigil
