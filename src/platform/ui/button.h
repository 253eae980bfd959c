#pragma once
// A pressable widget. Scenes bind their operations to onClick; a click reaches the listeners
// only while the button is interactable, enabled and its object active in the hierarchy.
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"

namespace vigil {

class Button : public Component {
 public:
  Button() = default;

  bool interactable = true;
  // Whether a click is heard (the interface click); action pads that make their own sounds
  // turn it off.
  bool clickSound = true;
  Event<> onClick;

  // Whether a click would reach the listeners now.
  bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
  // Runs the listeners when interactable, then tells the UiSystem's onButtonClicked; returns
  // whether it did.
  bool Click();

  // Pointer state kept by the UiSystem (pressed between pointer down and up on it).
  bool IsPressed() const { return pressCount_ > 0; }
  // True when the first pointer goes down on it, false when the last one lets go (up or
  // cancelled), so a tap within one frame is seen as both.
  Event<bool> onPressChanged;

  // Tints multiplied into the graphics on the button's own object, so a press and a
  // disabled button show.
  Vec4 normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 pressedColor{0.70f, 0.70f, 0.70f, 1.0f};
  Vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  Vec4 focusedColor{1.25f, 1.25f, 1.25f, 1.0f};
  Vec4 CurrentTint() const {
    if (!IsInteractable()) return disabledColor;
    if (IsPressed()) return pressedColor;
    return focusShown_ ? focusedColor : normalColor;
  }

  // Keys or a gamepad have the focus on it and are in use: drawn with a frame.
  bool ShowsFocus() const { return focusShown_; }

 private:
  friend class UiSystem;
  int pressCount_ = 0;
  bool focusShown_ = false;
};

}  // namespace vigil
