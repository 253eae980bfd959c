#pragma once
// The key hint on a level's mission panel.
#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;
class Text;

// The mission panel's key hint: one line naming the desktop controls, written from the
// player's own bindings when the level starts, so it says what the keys really do.
class ControlsHint : public Component {
 public:
  Handle<SceneObject> player;
  Handle<Text> text;
  void Start() override;
  // The hint for a player object (empty without one).
  static std::string For(const SceneObject& player);
};

}  // namespace vigil
