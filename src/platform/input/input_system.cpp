#include "platform/input/input_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace vigil {
namespace {

enum class MouseChannel : std::uint8_t { None, X, Y, Wheel };

struct AxisDef {
  // Either key of a pair counts, so holding both gives no more than holding one.
  std::array<KeyCode, 2> negative{KeyCode::None, KeyCode::None};
  std::array<KeyCode, 2> positive{KeyCode::None, KeyCode::None};
  int stick = -1;  // the analog axis that also feeds this one
  MouseChannel mouse = MouseChannel::None;
};

constexpr int Ix(AxisId a) { return static_cast<int>(a); }

// Rows are indexed by the AxisId value, so their order must match the enum. An empty row has no
// keys, stick or mouse channel and reports just the value stored by Axis.
constexpr std::array<AxisDef, kAxisCount> kAxisDefs = {{
    {{KeyCode::A, KeyCode::LeftArrow}, {KeyCode::D, KeyCode::RightArrow}, Ix(AxisId::LeftStickX), MouseChannel::None},
    {{KeyCode::S, KeyCode::DownArrow}, {KeyCode::W, KeyCode::UpArrow}, Ix(AxisId::LeftStickY), MouseChannel::None},
    {{}, {}, -1, MouseChannel::X},
    {{}, {}, -1, MouseChannel::Y},
    {{}, {}, -1, MouseChannel::Wheel},
    {},
    {},
    {},
    {},
    {},
    {},
}};

// Checks the first slot of each pair, so a row with a single key for a direction must put it
// there.
bool HasKeys(const AxisDef& d) { return d.negative[0] != KeyCode::None || d.positive[0] != KeyCode::None; }

// Keeps the sign of the larger magnitude: 0.3 and -0.8 give -0.8. On a tie the first argument
// wins, so -1 and 1 give -1.
float Strongest(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

// The scale may be negative, which flips a mouse axis; the other three numbers may not.
bool IsFiniteSettings(const AxisSettings& s) {
  return std::isfinite(s.gravity) && std::isfinite(s.sensitivity) && std::isfinite(s.deadZone) &&
         std::isfinite(s.scale) && s.gravity >= 0.0f && s.sensitivity >= 0.0f && s.deadZone >= 0.0f;
}

std::size_t KeyIndex(KeyCode key) { return static_cast<std::size_t>(key); }
// The bitsets do no range check on indexing, so each key has to pass here before its index is
// used.
bool ValidKey(KeyCode key) { return key != KeyCode::None && KeyIndex(key) < kKeyCodeLimit; }
std::size_t PadIndex(GamepadButton b) { return static_cast<std::size_t>(b); }
bool ValidPad(GamepadButton b) { return PadIndex(b) < kGamepadButtonCount; }

// Edge flags are set just on a real change, so a repeated down from key repeat raises nothing new.
// The up branch leaves the down flag standing, which is how a press and release within one frame
// stays visible.
template <class Bits>
void Press(Bits& b, std::size_t i, bool down) {
  if (down) {
    if (!b.held[i]) {
      b.held[i] = true;
      b.down[i] = true;
    }
  } else if (b.held[i]) {
    b.held[i] = false;
    b.up[i] = true;
  }
}

constexpr std::string_view kNotPressed = "it reads as not pressed";

}  // namespace

InputSystem::InputSystem(Engine& engine) : engine_(engine) {
  // With this scale, 25 pixels of motion in a frame read as 2.5; mouse axes are not limited to the
  // range -1 to 1.
  for (AxisId a : {AxisId::MouseX, AxisId::MouseY, AxisId::MouseScrollWheel}) settings_[Index(a)].scale = 0.1f;
  DeclareTouchButton("RightStickClick");
}

InputSystem::~InputSystem() = default;

InputSource& InputSystem::AddSource(std::unique_ptr<InputSource> source) {
  sources_.push_back(std::move(source));
  return *sources_.back();
}

// Matches by address and returns false if the source is not in the list. During a pump the slot is
// left null rather than erased, since erasing would shift the later sources down and the index
// loop would skip one.
bool InputSystem::RemoveSource(const InputSource& source) {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].get() != &source) continue;
    if (pumping_) {
      // It may be the one pumping right now: keep it alive until the pump loop is done.
      retired_.push_back(std::move(sources_[i]));
    } else {
      sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
  }
  return false;
}

void InputSystem::OnFrameBegin() {
  keys_.down.reset();
  keys_.up.reset();
  gamepad_.down.reset();
  gamepad_.up.reset();
  for (TouchState& t : touches_) t.down = t.up = false;
  mouseDelta_ = Vec2(0.0f, 0.0f);
  wheel_ = 0.0f;
  if (releaseTouchesPending_) {
    releaseTouchesPending_ = false;
    ReleaseTouches();
  }

  const Time& time = engine_.GetTime();
  const InputFrameInfo info{time.FrameTime(), time.FrameCount(), time.UnscaledTime()};
  pumping_ = true;
  // Index loop: a source's handler may add sources while it runs.
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i]) sources_[i]->Pump(info, *this);
  pumping_ = false;
  std::erase(sources_, nullptr);
  retired_.clear();

  UpdateAxes(time.UnscaledDeltaTime());
}

// Just sets a flag: up edges raised here would be wiped by the next frame begin before that frame
// could read them.
void InputSystem::OnSceneUnloading() { releaseTouchesPending_ = true; }

// --- sink ---

void InputSystem::Key(KeyCode key, bool down) {
  if (ValidKey(key)) Press(keys_, KeyIndex(key), down);
}

void InputSystem::Gamepad(GamepadButton button, bool down) {
  if (ValidPad(button)) Press(gamepad_, PadIndex(button), down);
}

// Returns true for a declared button even when the event changes nothing; false means the name is
// unknown or empty.
bool InputSystem::TouchButton(std::string_view name, bool down) {
  int i = FindTouch(name);
  if (i < 0) {
    if (!name.empty()) ReportUnknown(unknownTouch_, "on-screen button", name, kNotPressed);
    return false;
  }
  TouchState& t = touches_[static_cast<std::size_t>(i)];
  if (down && !t.held) {
    t.held = t.down = true;
  } else if (!down && t.held) {
    t.held = false;
    t.up = true;
  }
  return true;
}

namespace {

// No device or player moves an axis this far in one frame (a stick gives 1, a fast mouse
// flick a few thousand pixels); beyond it a value only breaks what it turns.
constexpr float kMaxAxisValue = 1.0e4f;
constexpr float kMaxPointerPixels = 1.0e5f;

bool Sane(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

}  // namespace

void InputSystem::DropAbsurd(std::string_view what, float value) {
  if (reportedAbsurd_) return;
  reportedAbsurd_ = true;
  Log::Error("Input: dropped " + std::string(what) + " value " + std::to_string(value) +
             " (not a finite number within +-10000); further ones are dropped quietly");
}

bool InputSystem::Axis(AxisId axis, float value) {
  if (Index(axis) >= kAxisCount) return false;
  if (!Sane(value, kMaxAxisValue)) {
    DropAbsurd("an axis", value);
    return false;
  }
  axisSet_[Index(axis)] = value;
  return true;
}

void InputSystem::MouseMotion(Vec2 position, Vec2 delta) {
  if (Sane(position.x, kMaxPointerPixels) && Sane(position.y, kMaxPointerPixels)) mousePosition_ = position;
  if (Sane(delta.x, kMaxPointerPixels) && Sane(delta.y, kMaxPointerPixels)) {
    mouseDelta_.x = std::clamp(mouseDelta_.x + delta.x, -kMaxPointerPixels, kMaxPointerPixels);
    mouseDelta_.y = std::clamp(mouseDelta_.y + delta.y, -kMaxPointerPixels, kMaxPointerPixels);
  } else {
    DropAbsurd("a mouse motion", std::isfinite(delta.x) && std::fabs(delta.x) > kMaxPointerPixels ? delta.x : delta.y);
  }
}

void InputSystem::MouseWheel(float notches) {
  if (Sane(notches, kMaxAxisValue)) {
    wheel_ = std::clamp(wheel_ + notches, -kMaxAxisValue, kMaxAxisValue);
  } else {
    DropAbsurd("a mouse wheel", notches);
  }
}

void InputSystem::ReleaseAll() {
  // Up flags are taken from the held bits, so this must come before the reset. Down flags stay, so
  // a key pressed earlier in the same frame still reads as pressed until the next one. Axis values
  // set through Axis are not touched.
  keys_.up |= keys_.held;
  keys_.held.reset();
  gamepad_.up |= gamepad_.held;
  gamepad_.held.reset();
  ReleaseTouches();
}

void InputSystem::ReleaseTouches() {
  for (TouchState& t : touches_) {
    if (!t.held) continue;
    t.held = false;
    t.up = true;
  }
}

// --- axes ---

void InputSystem::UpdateAxes(float dt) {
  // An unusable time step counts as zero, which freezes the smoothing for this frame but still
  // updates the rest.
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  for (std::size_t i = 0; i < kAxisCount; ++i) {
    const AxisDef& def = kAxisDefs[i];
    const AxisSettings& s = settings_[i];
    float keyRaw = 0.0f;
    if (HasKeys(def)) {
      // GetKey also counts a press already released this frame, so a short tap still moves the
      // axis by one step.
      auto pressed = [&](const std::array<KeyCode, 2>& keys) {
        for (KeyCode k : keys)
          if (k != KeyCode::None && GetKey(k)) return true;
        return false;
      };
      // Opposite keys held together cancel to 0, and the smoothed value then falls back by gravity
      // as if none were held.
      keyRaw = (pressed(def.positive) ? 1.0f : 0.0f) - (pressed(def.negative) ? 1.0f : 0.0f);
      float& smooth = keySmoothed_[i];
      if (keyRaw != 0.0f) {
        // With sensitivity 3 and a step of 0.1 s, a value of 0.6 when the opposite key is pressed
        // jumps to 0 and ends the frame at -0.3; without snap it would only come down to 0.3.
        if (s.snap && smooth * keyRaw < 0.0f) smooth = 0.0f;
        smooth = math::MoveTowards(smooth, keyRaw, s.sensitivity * dt);
      } else {
        smooth = math::MoveTowards(smooth, 0.0f, s.gravity * dt);
      }
    }
    // Everything but the keys passes through unsmoothed.
    float other = axisSet_[i];
    if (def.stick >= 0) {
      // Reads the stored stick value, not the computed axis, so the order of the rows does not
      // matter. At or above the dead zone the stick passes unchanged, without rescaling: with
      // 0.19, a value of 0.18 gives 0 and 0.2 gives 0.2.
      float stick = axisSet_[static_cast<std::size_t>(def.stick)];
      other = Strongest(other, std::fabs(stick) >= s.deadZone ? stick : 0.0f);
    }
    switch (def.mouse) {
      case MouseChannel::X:
        other = Strongest(other, mouseDelta_.x * s.scale);
        break;
      case MouseChannel::Y:
        other = Strongest(other, mouseDelta_.y * s.scale);
        break;
      case MouseChannel::Wheel:
        other = Strongest(other, wheel_ * s.scale);
        break;
      case MouseChannel::None:
        break;
    }
    // On equal strength the keys win, being the first argument: key -1 against stick 1 reads -1.
    axisRaw_[i] = Strongest(keyRaw, other);
    axisSmoothed_[i] = Strongest(keySmoothed_[i], other);
  }
}

bool InputSystem::SetAxisSettings(AxisId axis, const AxisSettings& settings) {
  if (Index(axis) >= kAxisCount || !IsFiniteSettings(settings)) {
    Log::Error("Axis settings must be finite, with gravity, sensitivity and dead zone 0 or more");
    return false;
  }
  settings_[Index(axis)] = settings;
  return true;
}

// --- reads ---

void InputSystem::ReportUnknown(std::set<std::string, std::less<>>& reported, std::string_view kind,
                                std::string_view name, std::string_view consequence) const {
  // The set compares string views directly, so a repeated bad name builds no string; only the
  // first report allocates.
  if (reported.find(name) != reported.end()) return;
  reported.emplace(name);
  Log::Error("Unknown " + std::string(kind) + " name '" + std::string(name) + "'; " + std::string(consequence));
}

std::optional<KeyCode> InputSystem::LookUpKey(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  auto key = KeyCodeFromName(name);
  if (!key) ReportUnknown(unknownKeys_, "key", name, kNotPressed);
  return key;
}

std::optional<GamepadButton> InputSystem::LookUpGamepad(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  auto button = GamepadButtonFromName(name);
  if (!button) ReportUnknown(unknownGamepad_, "gamepad button", name, kNotPressed);
  return button;
}

std::optional<AxisId> InputSystem::LookUpAxis(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  auto axis = AxisFromName(name);
  if (!axis) ReportUnknown(unknownAxes_, "axis", name, "it reads as 0");
  return axis;
}

bool InputSystem::AnyMouseButtonDown() const {
  for (int i = 0; i < kMouseButtonCount; ++i)
    if (keys_.down[KeyIndex(MouseButtonKey(i))]) return true;
  return false;
}

bool InputSystem::AnyKeyboardKeyDown() const {
  if (!keys_.down.any()) return false;
  std::bitset<kKeyCodeLimit> keyboard = keys_.down;
  for (int i = 0; i < kMouseButtonCount; ++i) keyboard.reset(KeyIndex(MouseButtonKey(i)));
  return keyboard.any();
}

bool InputSystem::GetKey(KeyCode key) const {
  // Including the down flag makes a tap that began and ended within this frame read as pressed
  // once.
  return ValidKey(key) && (keys_.held[KeyIndex(key)] || keys_.down[KeyIndex(key)]);
}
bool InputSystem::GetKeyDown(KeyCode key) const { return ValidKey(key) && keys_.down[KeyIndex(key)]; }
bool InputSystem::GetKeyUp(KeyCode key) const { return ValidKey(key) && keys_.up[KeyIndex(key)]; }

bool InputSystem::GetKey(std::string_view name) const {
  auto key = LookUpKey(name);
  return key && GetKey(*key);
}
bool InputSystem::GetKeyDown(std::string_view name) const {
  auto key = LookUpKey(name);
  return key && GetKeyDown(*key);
}
bool InputSystem::GetKeyUp(std::string_view name) const {
  auto key = LookUpKey(name);
  return key && GetKeyUp(*key);
}

bool InputSystem::GetGamepadButton(GamepadButton b) const {
  return ValidPad(b) && (gamepad_.held[PadIndex(b)] || gamepad_.down[PadIndex(b)]);
}
bool InputSystem::GetGamepadButtonDown(GamepadButton b) const { return ValidPad(b) && gamepad_.down[PadIndex(b)]; }
bool InputSystem::GetGamepadButtonUp(GamepadButton b) const { return ValidPad(b) && gamepad_.up[PadIndex(b)]; }

bool InputSystem::GetGamepadButton(std::string_view name) const {
  auto b = LookUpGamepad(name);
  return b && GetGamepadButton(*b);
}
bool InputSystem::GetGamepadButtonDown(std::string_view name) const {
  auto b = LookUpGamepad(name);
  return b && GetGamepadButtonDown(*b);
}
bool InputSystem::GetGamepadButtonUp(std::string_view name) const {
  auto b = LookUpGamepad(name);
  return b && GetGamepadButtonUp(*b);
}

bool InputSystem::DeclareTouchButton(std::string_view name) {
  if (name.empty()) {
    Log::Error("An on-screen button needs a name");
    return false;
  }
  // Declaring a name again keeps the existing entry and its pressed state.
  if (FindTouch(name) < 0) touches_.push_back(TouchState{std::string(name)});
  return true;
}

int InputSystem::FindTouch(std::string_view name) const {
  // A handful of controls: a scan of short names, no hashing needed.
  for (std::size_t i = 0; i < touches_.size(); ++i)
    if (touches_[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer goes into the button vector, so use it before another button is declared, which may
// move the entries.
const InputSystem::TouchState* InputSystem::LookUpTouch(std::string_view name) const {
  if (name.empty()) return nullptr;
  int i = FindTouch(name);
  if (i < 0) {
    ReportUnknown(unknownTouch_, "on-screen button", name, kNotPressed);
    return nullptr;
  }
  return &touches_[static_cast<std::size_t>(i)];
}

bool InputSystem::GetTouchButton(std::string_view name) const {
  const TouchState* t = LookUpTouch(name);
  return t && (t->held || t->down);
}
bool InputSystem::GetTouchButtonDown(std::string_view name) const {
  const TouchState* t = LookUpTouch(name);
  return t && t->down;
}
bool InputSystem::GetTouchButtonUp(std::string_view name) const {
  const TouchState* t = LookUpTouch(name);
  return t && t->up;
}

float InputSystem::GetAxis(std::string_view name) const {
  auto axis = LookUpAxis(name);
  return axis ? GetAxis(*axis) : 0.0f;
}

float InputSystem::GetAxisRaw(std::string_view name) const {
  auto axis = LookUpAxis(name);
  return axis ? GetAxisRaw(*axis) : 0.0f;
}

}  // namespace vigil
