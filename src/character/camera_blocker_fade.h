#pragma once
// Keeps the hero in view when someone steps between him and the camera. Walls and buildings
// already pull the camera in (the camera's own sphere cast); enemies and cars would make it
// jump in and out in a brawl, so they fade instead: the same cast, from the hero's head back
// to the camera, finds what stands between, and its meshes turn see-through until it moves.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class MeshRenderer;
class SceneObject;

class CameraBlockerFade : public Component {
 public:
  std::uint32_t fadeLayers = 1u << 9;  // enemies
  float fadedAlpha = 0.28f;
  float fadePerSecond = 8.0f;  // unscaled

  // Objects between the camera and the hero this frame, and those still faded at all.
  int Blocking() const { return blocking_; }
  int Faded() const;
  // How far faded an object is (0 clear .. 1 fully faded), -1 when it is not faded.
  float FadeOf(const SceneObject& object) const;

  void Start() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  // A fixed set of slots, their lists grown once: people stepping in and out of the line of
  // sight in a brawl cost no allocations.
  static constexpr int kSlots = 8;
  struct Entry {
    Handle<SceneObject> root;  // empty: a free slot
    std::vector<Handle<MeshRenderer>> meshes;
    std::vector<float> alphas;  // each mesh's own
    float amount = 0.0f;
    bool blocking = false;
  };
  void Apply(Entry& e) const;
  Entry* Slot(SceneObject& owner);
  std::array<Entry, kSlots> faded_{};
  std::vector<MeshRenderer*> scratch_;
  std::array<RaycastHit, 8> hits_{};
  int blocking_ = 0;
};

}  // namespace vigil
