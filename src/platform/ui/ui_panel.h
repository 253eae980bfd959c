#pragma once
// Marks for the interface's keyboard, gamepad and touch handling (the UiSystem reads them).
#include <string>

#include "platform/core/component.h"

namespace vigil {

class Button;

// A panel that keys and a gamepad can drive: while it is the topmost one shown, its buttons
// take the focus. `mainButton` (the name of a button under it; the first one when empty) has
// the focus when the panel appears, so Return or A presses it at once; `backButton` (under it,
// or anywhere in the scene) is what Escape or B presses.
class UiPanel : public Component {
 public:
  UiPanel() = default;
  std::string mainButton;
  std::string backButton;

  Button* MainButton() const;
  Button* BackButton() const;
};

// An on-screen control for touch screens only: not drawn and not hit while the player uses the
// mouse, keys or a gamepad; the first touch brings it back.
class TouchOnly : public Component {
 public:
  TouchOnly() = default;
  bool Shown() const;
};

}  // namespace vigil
