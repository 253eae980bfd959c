#include "game_flow/picture_reveal.h"

#include "platform/core/scene_object.h"
#include "platform/ui/graphic.h"

namespace vigil {

void PictureReveal::Update() {
  Image* image = GetSceneObject().GetComponent<Image>();
  if (!image) return;
  const float alpha = image->sprite.HasTexture() ? 1.0f : 0.0f;
  if (image->color.w != alpha) image->color.w = alpha;
}

}  // namespace vigil
