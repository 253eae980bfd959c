#pragma once
// The input system: a device-independent picture of the player's input, sampled once per
// frame at frame begin (step 2 of the frame order), so every component sees the same frame
// during Update, LateUpdate and the routines.
//
// Three button namespaces, read by their own calls because their names overlap ("A" is a
// key and a gamepad button; "RightStickClick" a gamepad and an on-screen button):
//   GetKey*           keyboard keys and mouse buttons ("T", "LeftControl", "Mouse0")
//   GetGamepadButton* gamepad buttons ("A", "RightStickClick", "DPadUp")
//   GetTouchButton*   on-screen buttons, by the name their control declares
// Each reads held / went down this frame / went up this frame. A press that goes down and up
// within one frame reads held, down and up in that frame and nothing in the next, so polling
// readers never miss a short tap. Down and up flags stay until the next frame begin (a
// FixedUpdate in the next frame's physics steps still sees them; read presses in Update).
//
// Axes (GetAxis / GetAxisRaw), each the strongest (largest magnitude) of its inputs:
//   "Horizontal"  keys A/LeftArrow (-1) and D/RightArrow (+1); gamepad "LeftStickX"
//   "Vertical"    keys S/DownArrow (-1) and W/UpArrow (+1); gamepad "LeftStickY"
//   "Mouse X", "Mouse Y"  pointer motion this frame in pixels x 0.1 (right, up positive)
//   "Mouse ScrollWheel"   wheel notches this frame x 0.1 (away from the user positive)
//   "LeftStickX" ... "RightTrigger"  the gamepad's analog values as reported
// plus, for every axis, a value set by name (an axis event or script line), held until
// changed. The key part of an axis is smoothed: it moves towards the pressed direction by
// `sensitivity` per second and back to 0 by `gravity` per second, and with `snap` a press
// of the opposite direction starts from 0. GetAxisRaw gives the key part unsmoothed
// (-1, 0 or 1). The gamepad stick counts from its dead zone up. Smoothing runs on unscaled
// time, so a paused game's menus still respond.
//
// Names are checked against the known-name tables: an unknown name reads false / 0 and
// logs one error line the first time it is used; an empty name (a binding left unset) reads
// false silently. Name reads hash the name and allocate nothing; the enum overloads skip
// even the hash.
#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/input/input_names.h"
#include "platform/input/input_source.h"

namespace vigil {

struct AxisSettings {
  float gravity = 3.0f;      // per second, back to 0 while no key of the axis is held
  float sensitivity = 3.0f;  // per second, towards the held key's direction
  bool snap = true;          // the opposite key starts from 0
  float deadZone = 0.19f;    // the gamepad stick feeding the axis counts from here
  float scale = 1.0f;        // mouse axes: pixels or notches to axis units
};

class InputSystem final : public EngineSystem, private InputSink {
 public:
  explicit InputSystem(Engine& engine);
  ~InputSystem() override;

  // Sources, pulled in the order added. The system owns them.
  template <class T, class... Args>
  T& AddSource(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    AddSource(std::move(owned));
    return ref;
  }
  InputSource& AddSource(std::unique_ptr<InputSource> source);
  // Safe from inside a source's own pump (takes effect after it).
  bool RemoveSource(const InputSource& source);
  template <class T>
  T* GetSource() const {
    for (const auto& s : sources_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  void OnFrameBegin() override;
  // On-screen controls belong to the scene: their buttons go up at the next frame begin.
  void OnSceneUnloading() override;

  // Keys and mouse buttons
  bool GetKey(std::string_view name) const;
  bool GetKeyDown(std::string_view name) const;
  bool GetKeyUp(std::string_view name) const;
  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  bool AnyKey() const { return keys_.held.any() || keys_.down.any(); }
  bool AnyKeyDown() const { return keys_.down.any(); }
  // A keyboard key (not a mouse button) went down this frame.
  bool AnyKeyboardKeyDown() const;
  bool AnyMouseButtonDown() const;
  bool AnyGamepadButtonDown() const { return gamepad_.down.any(); }

  // Gamepad buttons
  bool GetGamepadButton(std::string_view name) const;
  bool GetGamepadButtonDown(std::string_view name) const;
  bool GetGamepadButtonUp(std::string_view name) const;
  bool GetGamepadButton(GamepadButton button) const;
  bool GetGamepadButtonDown(GamepadButton button) const;
  bool GetGamepadButtonUp(GamepadButton button) const;

  // On-screen buttons. A control declares its name once (repeats are fine); "RightStickClick"
  // is declared from the start because the character's default bindings name it.
  bool DeclareTouchButton(std::string_view name);
  bool IsTouchButtonDeclared(std::string_view name) const { return FindTouch(name) >= 0; }
  bool GetTouchButton(std::string_view name) const;
  bool GetTouchButtonDown(std::string_view name) const;
  bool GetTouchButtonUp(std::string_view name) const;

  // Axes
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const;
  float GetAxis(AxisId axis) const { return axisSmoothed_[Index(axis)]; }
  float GetAxisRaw(AxisId axis) const { return axisRaw_[Index(axis)]; }
  const AxisSettings& GetAxisSettings(AxisId axis) const { return settings_[Index(axis)]; }
  // Refuses negative or non-finite numbers (one error line; settings unchanged).
  bool SetAxisSettings(AxisId axis, const AxisSettings& settings);

  // Pointer, in pixels with a bottom-left origin (as the interface's hit testing uses).
  Vec2 MousePosition() const { return mousePosition_; }
  Vec2 MouseDelta() const { return mouseDelta_; }

 private:
  template <std::size_t N>
  struct Buttons {
    std::bitset<N> held, down, up;
  };
  struct TouchState {
    std::string name;
    bool held = false, down = false, up = false;
  };

  static std::size_t Index(AxisId axis) { return static_cast<std::size_t>(axis); }
  // InputSink
  void Key(KeyCode key, bool down) override;
  void Gamepad(GamepadButton button, bool down) override;
  bool TouchButton(std::string_view name, bool down) override;
  bool Axis(AxisId axis, float value) override;
  void MouseMotion(Vec2 position, Vec2 delta) override;
  void MouseWheel(float notches) override;
  void ReleaseAll() override;

  int FindTouch(std::string_view name) const;
  const TouchState* LookUpTouch(std::string_view name) const;
  void ReleaseTouches();
  void UpdateAxes(float dt);
  void ReportUnknown(std::set<std::string, std::less<>>& reported, std::string_view kind, std::string_view name,
                     std::string_view consequence) const;
  std::optional<KeyCode> LookUpKey(std::string_view name) const;
  std::optional<GamepadButton> LookUpGamepad(std::string_view name) const;
  std::optional<AxisId> LookUpAxis(std::string_view name) const;
  // One error line per run for values no device makes.
  void DropAbsurd(std::string_view what, float value);

  Engine& engine_;
  std::vector<std::unique_ptr<InputSource>> sources_;
  std::vector<std::unique_ptr<InputSource>> retired_;  // removed while pumping
  bool pumping_ = false;
  bool releaseTouchesPending_ = false;

  Buttons<kKeyCodeLimit> keys_;
  Buttons<kGamepadButtonCount> gamepad_;
  std::vector<TouchState> touches_;

  std::array<AxisSettings, kAxisCount> settings_{};
  bool reportedAbsurd_ = false;
  std::array<float, kAxisCount> axisSet_{};       // value set by name, held until changed
  std::array<float, kAxisCount> keySmoothed_{};   // smoothed key part
  std::array<float, kAxisCount> axisSmoothed_{};  // what GetAxis reads this frame
  std::array<float, kAxisCount> axisRaw_{};       // what GetAxisRaw reads this frame

  Vec2 mousePosition_{0.0f, 0.0f};
  Vec2 mouseDelta_{0.0f, 0.0f};
  float wheel_ = 0.0f;

  // Unknown names already reported, one error line each.
  mutable std::set<std::string, std::less<>> unknownKeys_, unknownGamepad_, unknownTouch_, unknownAxes_;
};

}  // namespace vigil
