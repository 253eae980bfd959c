#pragma once
// The on-screen controls of a touch screen, which a mouse can press too: a movement stick, a
// look area and a button per action. They feed the input model as a device would: the stick
// sets the "Horizontal" and "Vertical" axes, the look area the "Mouse X" and "Mouse Y" axes,
// and every button its on-screen button name, so the character's input bindings read them
// with nothing special. A press shows: the control's image turns more opaque while held.
//
// Pointers reach the controls through TouchControls, the component on their root: the window's
// device pump hands it every finger and (with a free cursor) the mouse. A control keeps the
// pointer that pressed it until that pointer goes up, wherever it moves.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/input/input_names.h"

namespace vigil {

class DeviceInputSource;
class Image;
class Scene;
class SceneObject;

// The on-screen button names the controls feed. Bindings name these as their on-screen names.
namespace touch {
inline constexpr std::string_view kJump = "Jump";
inline constexpr std::string_view kSprint = "Sprint";
inline constexpr std::string_view kCrouch = "Crouch";
inline constexpr std::string_view kRopeAim = "RopeAim";
inline constexpr std::string_view kRopeThrow = "RopeThrow";
inline constexpr std::string_view kRopeCancel = "RopeCancel";
inline constexpr std::string_view kRopebtn = "Ropebtn";  // the hookshot's rope button
inline constexpr std::string_view kFly = "Fly";
inline constexpr std::string_view kClimb = "Climb";
inline constexpr std::string_view kDescend = "Descend";
inline constexpr std::string_view kEscape = "Escape";
inline constexpr std::string_view kAttack = "Attack";
inline constexpr std::string_view kShoot = "Shoot";
inline constexpr std::string_view kPause = "Pause";
inline constexpr std::array<std::string_view, 14> kButtons = {kJump,       kSprint,  kCrouch, kRopeAim, kRopeThrow,
                                                              kRopeCancel, kRopebtn, kFly,    kClimb,   kDescend,
                                                              kEscape,     kAttack,  kShoot,  kPause};
}  // namespace touch

// Shared pointer handling of the three kinds of control.
class TouchControl : public Component {
 public:
  // Alpha of the control's image at rest and while pressed.
  float idleAlpha = 0.35f;
  float pressedAlpha = 0.75f;

  bool IsPressed() const { return pointer_ != kNoPointer; }
  int Pointer() const { return pointer_; }

  // Screen pixels, bottom-left origin. Down returns whether this control took the pointer.
  bool PointerDown(int pointerId, Vec2 screenPoint);
  void PointerMove(int pointerId, Vec2 screenPoint);
  void PointerUp(int pointerId, Vec2 screenPoint);
  // Released without an action (finger cancelled, focus lost).
  void Release();

  bool Contains(Vec2 screenPoint) const;
  void OnDisable() override { Release(); }

 protected:
  static constexpr int kNoPointer = -1000;
  virtual void Pressed(Vec2 /*screenPoint*/) {}
  virtual void Moved(Vec2 /*screenPoint*/) {}
  virtual void Released() {}
  // Where the input goes (the input system's device source, made when missing); null without
  // an input system.
  DeviceInputSource* Device() const;
  float ScreenScale() const;
  void ShowPressed(bool pressed);

 private:
  int pointer_ = kNoPointer;
};

// A button feeding an on-screen button name.
class TouchButtonControl : public TouchControl {
 public:
  TouchButtonControl() = default;
  explicit TouchButtonControl(std::string name) : buttonName(std::move(name)) {}
  std::string buttonName;
  void Awake() override;

 protected:
  void Pressed(Vec2) override;
  void Released() override;
};

// An interface button that is also an on-screen button: its name (the object's name unless
// set) is declared to the input system when it wakes, so bindings and scripts can name it,
// and it is held while a pointer holds the button. For buttons of a scene's own interface;
// the buttons TouchControls builds feed their names themselves.
class OnScreenButton : public Component {
 public:
  OnScreenButton() = default;
  explicit OnScreenButton(std::string name) : buttonName(std::move(name)) {}
  std::string buttonName;
  const std::string& Name() const;
  void Awake() override;
  void OnDisable() override;

 private:
  void Feed(bool down);
  bool held_ = false;
};

// A thumb stick: the press point is its centre, the thumb's offset up to `radius` canvas units
// gives -1..1 on each axis. The image named "Knob" under it follows the thumb.
class TouchStick : public TouchControl {
 public:
  float radius = 70.0f;
  AxisId horizontal = AxisId::Horizontal;
  AxisId vertical = AxisId::Vertical;
  Vec2 Value() const { return value_; }

 protected:
  void Pressed(Vec2 screenPoint) override;
  void Moved(Vec2 screenPoint) override;
  void Released() override;

 private:
  void Push(Vec2 value);
  Vec2 centre_{0.0f};
  Vec2 value_{0.0f};
};

// A drag area that turns the camera: the drag of each frame, in pixels, reaches the "Mouse X"
// and "Mouse Y" axes like mouse motion does (x 0.1, times `sensitivity`).
class TouchLookArea : public TouchControl {
 public:
  float sensitivity = 1.0f;
  void Update() override;

 protected:
  void Pressed(Vec2 screenPoint) override;
  void Moved(Vec2 screenPoint) override;
  void Released() override;

 private:
  Vec2 last_{0.0f};
  Vec2 drag_{0.0f};
  bool pushedMotion_ = false;
};

// The root of a set of controls: routes pointers to them (buttons first, then the stick, then
// the look area; later in the hierarchy first within each).
class TouchControls : public Component {
 public:
  bool PointerDown(int pointerId, Vec2 screenPoint);
  void PointerMove(int pointerId, Vec2 screenPoint);
  void PointerUp(int pointerId, Vec2 screenPoint);
  void PointerCancel(int pointerId);
  void ReleaseAll();
  // Shown and switched on.
  bool Visible() const { return IsActiveAndEnabled(); }

  // The game's layout on a canvas of its own scaled from 1280 x 720: the stick at the lower
  // left, the look area over the right half, the action buttons (80 units square) at the lower
  // right and along the right edge, pause at the upper right. Objects are named "Touch" plus
  // the button name ("TouchJump", "TouchRopebtn"), "TouchStick" and "TouchLook".
  static TouchControls& Build(Scene& scene);
  static constexpr float kButtonSize = 80.0f;

 private:
  void Collect(std::vector<TouchControl*>& out) const;
};

}  // namespace vigil
