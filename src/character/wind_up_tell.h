#pragma once
// What a player reads before a thug's blow: while the thug winds up, his figure glows hot and
// then flashes as the swing starts, so the blow can be blocked or dodged. Tints the emissive
// part of every mesh under the character and gives each its own back afterwards.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class AIMeleeCore;
class MeshRenderer;

class WindUpTell : public Component {
 public:
  Vec3 glow{0.9f, 0.55f, 0.1f};  // emissive at the end of the wind-up

  bool Glowing() const { return glowing_; }

  void Start() override;
  void LateUpdate() override;

 private:
  void Apply(float amount);
  AIMeleeCore* ai_ = nullptr;
  Handle<Component> owner_;
  std::vector<Handle<MeshRenderer>> meshes_;
  std::vector<Vec3> base_;
  bool glowing_ = false;
  float windUp_ = 0.0f;
};

}  // namespace vigil
