/*
 * Turns pointer presses on the touch controls into events for the input system's device source.
 * TouchControls gathers the controls under its object on each call and offers a press to them
 * until one takes it; moves and ups go to the whole list, and a control reacts to the pointer id
 * it stored. TouchControl keeps that press state and calls the Pressed, Moved and Released hooks,
 * where the derived kinds push their events. The look area instead sums its drag and pushes it
 * from Update. OnScreenButton stands apart: it follows the press changes of a Button on its own
 * object.
 */
#include "platform/ui/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/input/device_input_source.h"
#include "platform/input/input_system.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace vigil {

// --- TouchControl ---

DeviceInputSource* TouchControl::Device() const {
  auto* input = GetEngine().GetSystem<InputSystem>();
  if (!input) return nullptr;
  if (auto* device = input->GetSource<DeviceInputSource>()) return device;
  return &input->AddSource<DeviceInputSource>();
}

float TouchControl::ScreenScale() const {
  // Without a canvas the scale is 1, so canvas units and pixels count as the same.
  const auto* rect = GetSceneObject().GetComponent<RectTransform>();
  const Canvas* canvas = rect ? rect->GetCanvas() : nullptr;
  return canvas ? canvas->ScaleFactor() : 1.0f;
}

bool TouchControl::Contains(Vec2 screenPoint) const {
  const auto* rect = GetSceneObject().GetComponent<RectTransform>();
  return rect && IsActiveAndEnabled() && rect->ScreenRect().Contains(screenPoint);
}

void TouchControl::ShowPressed(bool pressed) {
  if (auto* image = GetSceneObject().GetComponent<Image>()) image->color.w = pressed ? pressedAlpha : idleAlpha;
}

bool TouchControl::PointerDown(int pointerId, Vec2 screenPoint) {
  // A held control refuses a second finger, and TouchControls then tries the next one: a second
  // finger on a held button that lies over the look area starts a look drag.
  if (IsPressed() || !Contains(screenPoint)) return false;
  pointer_ = pointerId;
  ShowPressed(true);
  Pressed(screenPoint);
  return true;
}

void TouchControl::PointerMove(int pointerId, Vec2 screenPoint) {
  // No bounds check here: a thumb that slides off the control still steers it.
  if (pointerId == pointer_) Moved(screenPoint);
}

void TouchControl::PointerUp(int pointerId, Vec2 /*screenPoint*/) {
  if (pointerId == pointer_) Release();
}

void TouchControl::Release() {
  // Up, cancel, ReleaseAll and OnDisable all end here; this check makes Released run once per
  // press, whichever comes first.
  if (!IsPressed()) return;
  pointer_ = kNoPointer;
  ShowPressed(false);
  Released();
}

// --- TouchButtonControl ---

void TouchButtonControl::Awake() {
  if (auto* input = GetEngine().GetSystem<InputSystem>()) input->DeclareTouchButton(buttonName);
  ShowPressed(false);
}

void TouchButtonControl::Pressed(Vec2) {
  DeviceInputSource* device = Device();
  if (!device) return;
  // Declared again because buttonName is a public field that may have changed since Awake.
  if (auto* input = GetEngine().GetSystem<InputSystem>()) input->DeclareTouchButton(buttonName);
  device->Push(TouchButtonEvent{buttonName, true});
}

void TouchButtonControl::Released() {
  if (DeviceInputSource* device = Device()) device->Push(TouchButtonEvent{buttonName, false});
}

// --- OnScreenButton ---

const std::string& OnScreenButton::Name() const { return buttonName.empty() ? GetSceneObject().Name() : buttonName; }

void OnScreenButton::Awake() {
  if (auto* input = GetEngine().GetSystem<InputSystem>()) input->DeclareTouchButton(Name());
  // The Button is looked up once, so it must be on the object before this component wakes.
  if (auto* button = GetSceneObject().GetComponent<Button>())
    button->onPressChanged.AddListener(*this, [this](bool down) { Feed(down); });
  else Log::Error("OnScreenButton on '" + GetSceneObject().Name() + "' has no Button to follow");
}

// Hidden while held (a panel over it, the level over): it lets go.
void OnScreenButton::OnDisable() {
  if (held_) Feed(false);
}

void OnScreenButton::Feed(bool down) {
  // Passes on changes only. A press needs an active component but a release does not, so the
  // Feed(false) from OnDisable gets through, and a later release from the Button finds held_
  // already false and is dropped.
  if (down == held_ || (down && !IsActiveAndEnabled())) return;
  held_ = down;
  DeviceInputSource* device = nullptr;
  if (auto* input = GetEngine().GetSystem<InputSystem>()) {
    input->DeclareTouchButton(Name());  // a name set after it woke
    device = input->GetSource<DeviceInputSource>();
    if (!device) device = &input->AddSource<DeviceInputSource>();
  }
  if (device) device->Push(TouchButtonEvent{Name(), down});
}

// --- TouchStick ---

void TouchStick::Pressed(Vec2 screenPoint) {
  centre_ = screenPoint;
  // The stick starts at rest wherever the thumb lands, so the press itself gives no movement.
  Push(Vec2(0.0f));
}

void TouchStick::Moved(Vec2 screenPoint) {
  // The radius in screen pixels: 70 units at a canvas scale of 1.5 make 105 pixels, so a drag of
  // 52.5 pixels to the right reads 0.5. The floor of one pixel keeps a zero radius from dividing
  // by zero.
  const float reach = std::max(radius * ScreenScale(), 1.0f);
  Vec2 v = (screenPoint - centre_) / reach;
  const float length = glm::length(v);
  // Shortens the vector and keeps its direction: (1.2, 1.6) has length 2 and becomes (0.6, 0.8),
  // so a diagonal is no faster than a straight push.
  if (length > 1.0f) v /= length;
  Push(v);
}

void TouchStick::Released() { Push(Vec2(0.0f)); }

void TouchStick::Push(Vec2 value) {
  // A value that is not finite is dropped whole; the axes and the knob stay at the last good one.
  if (!std::isfinite(value.x) || !std::isfinite(value.y)) return;
  value_ = value;
  if (DeviceInputSource* device = Device()) {
    device->Push(AxisEvent{horizontal, value.x});
    device->Push(AxisEvent{vertical, value.y});
  }
  // The knob shows where the thumb is, in the stick's own units.
  for (std::size_t i = 0; i < GetTransform().ChildCount(); ++i) {
    SceneObject& child = GetTransform().GetChild(i).GetSceneObject();
    if (child.Name() != "Knob") continue;
    // Canvas units, not pixels, so the canvas scale is not applied twice: (0.6, 0.8) at radius 70
    // moves the knob to (42, 56).
    if (auto* knob = child.GetComponent<RectTransform>()) knob->anchoredPosition = value * radius;
  }
}

// --- TouchLookArea ---

void TouchLookArea::Pressed(Vec2 screenPoint) { last_ = screenPoint; }

void TouchLookArea::Moved(Vec2 screenPoint) {
  // Several moves can arrive between two updates, so they add up here until Update sends them.
  drag_ += screenPoint - last_;
  last_ = screenPoint;
}

// Drag not yet sent is discarded, but pushedMotion_ stays set, so the next Update still returns
// the axes to 0.
void TouchLookArea::Released() { drag_ = Vec2(0.0f); }

void TouchLookArea::Update() {
  // The drag of one frame is that frame's look, like mouse motion; no drag reads 0 again.
  const bool moved = drag_.x != 0.0f || drag_.y != 0.0f;
  // After the last drag one more frame pushes 0, then the axes are left alone. At sensitivity 1, a
  // 20 pixel drag pushes 2, the next still frame 0, and later ones nothing.
  if (!moved && !pushedMotion_) return;
  if (DeviceInputSource* device = Device()) {
    device->Push(AxisEvent{AxisId::MouseX, drag_.x * 0.1f * sensitivity});
    device->Push(AxisEvent{AxisId::MouseY, drag_.y * 0.1f * sensitivity});
  }
  pushedMotion_ = moved;
  drag_ = Vec2(0.0f);
}

// --- TouchControls ---

void TouchControls::Collect(std::vector<TouchControl*>& out) const {
  out.clear();
  std::vector<TouchButtonControl*> buttons;
  std::vector<TouchStick*> sticks;
  std::vector<TouchLookArea*> looks;
  GetSceneObject().GetComponentsInChildren(buttons);
  GetSceneObject().GetComponentsInChildren(sticks);
  GetSceneObject().GetComponentsInChildren(looks);
  // Later in the hierarchy is drawn on top, so it is hit first.
  out.insert(out.end(), buttons.rbegin(), buttons.rend());
  out.insert(out.end(), sticks.rbegin(), sticks.rend());
  out.insert(out.end(), looks.rbegin(), looks.rend());
}

bool TouchControls::PointerDown(int pointerId, Vec2 screenPoint) {
  // Only new presses are refused while hidden; moves and ups are still routed, so a held control
  // can be let go.
  if (!Visible()) return false;
  std::vector<TouchControl*> controls;
  Collect(controls);
  for (TouchControl* c : controls)
    if (c->PointerDown(pointerId, screenPoint)) return true;
  return false;
}

void TouchControls::PointerMove(int pointerId, Vec2 screenPoint) {
  std::vector<TouchControl*> controls;
  Collect(controls);
  for (TouchControl* c : controls) c->PointerMove(pointerId, screenPoint);
}

void TouchControls::PointerUp(int pointerId, Vec2 screenPoint) {
  std::vector<TouchControl*> controls;
  Collect(controls);
  for (TouchControl* c : controls) c->PointerUp(pointerId, screenPoint);
}

void TouchControls::PointerCancel(int pointerId) {
  std::vector<TouchControl*> controls;
  Collect(controls);
  for (TouchControl* c : controls)
    if (c->Pointer() == pointerId) c->Release();
}

void TouchControls::ReleaseAll() {
  std::vector<TouchControl*> controls;
  Collect(controls);
  for (TouchControl* c : controls) c->Release();
}

namespace {

// A square-ish widget anchored to a corner of its parent: `anchor` is the corner (0 or 1 on
// each axis) and `offset` the widget centre's distance from it in canvas units.
RectTransform& Place(SceneObject& go, Vec2 anchor, Vec2 offset, Vec2 size) {
  auto& rect = go.AddComponent<RectTransform>();
  // Equal anchors span nothing, so sizeDelta is the widget's full size.
  rect.anchorMin = anchor;
  rect.anchorMax = anchor;
  rect.pivot = Vec2(0.5f);
  rect.anchoredPosition = offset;
  rect.sizeDelta = size;
  return rect;
}

Image& Face(SceneObject& go, Vec3 rgb, float alpha) {
  auto& image = go.AddComponent<Image>();
  image.color = Vec4(rgb, alpha);
  return image;
}

void Label(Scene& scene, SceneObject& parent, std::string_view text) {
  SceneObject& label = scene.CreateSceneObject("Label", &parent);
  label.AddComponent<RectTransform>().StretchToParent();
  auto& t = label.AddComponent<Text>(std::string(text));
  t.fontSize = 16;
  t.alignment = Text::Alignment::MiddleCenter;
  t.raycastTarget = false;  // the button under it takes the press
}

}  // namespace

TouchControls& TouchControls::Build(Scene& scene) {
  SceneObject& root = scene.CreateSceneObject("TouchControls");
  root.AddComponent<RectTransform>().StretchToParent();
  auto& canvas = root.AddComponent<Canvas>();
  canvas.sortingOrder = 50;  // over the game's interface, under pop-up panels of higher order
  auto& scaler = root.AddComponent<CanvasScaler>();
  scaler.referenceResolution = Vec2(1280.0f, 720.0f);
  scaler.matchWidthOrHeight = 1.0f;  // thumbs care about the height of a landscape screen
  auto& controls = root.AddComponent<TouchControls>();

  // The look area first: everything placed after it is on top of it.
  SceneObject& look = scene.CreateSceneObject("TouchLook", &root);
  auto& lookRect = look.AddComponent<RectTransform>();
  lookRect.anchorMin = Vec2(0.5f, 0.0f);
  lookRect.anchorMax = Vec2(1.0f, 1.0f);
  lookRect.sizeDelta = Vec2(0.0f);
  // It gets no Image, so nothing is drawn, ShowPressed has no effect on it, and it does not block
  // UiHitTest for widgets below.
  look.AddComponent<TouchLookArea>();

  SceneObject& stick = scene.CreateSceneObject("TouchStick", &root);
  Place(stick, Vec2(0.0f, 0.0f), Vec2(150.0f, 150.0f), Vec2(220.0f));
  Face(stick, Vec3(1.0f), 0.25f);
  stick.AddComponent<TouchStick>();
  SceneObject& knob = scene.CreateSceneObject("Knob", &stick);
  Place(knob, Vec2(0.5f), Vec2(0.0f), Vec2(90.0f));
  Face(knob, Vec3(1.0f), 0.5f).raycastTarget = false;

  // Action buttons: a grid of four columns from the lower right corner upwards; pause alone
  // at the upper right.
  constexpr float kStep = kButtonSize + 12.0f;
  int slot = 0;
  for (std::string_view name : touch::kButtons) {
    SceneObject& go = scene.CreateSceneObject("Touch" + std::string(name), &root);
    if (name == touch::kPause) {
      Place(go, Vec2(1.0f, 1.0f), Vec2(-60.0f, -60.0f), Vec2(kButtonSize));
    } else {
      // The order of touch::kButtons decides the places. Steps are 92 units: slot 5 is column 1,
      // row 1, centred 152 units left of and 152 above the corner.
      const int column = slot % 4, row = slot / 4;
      Place(go, Vec2(1.0f, 0.0f), Vec2(-60.0f - column * kStep, 60.0f + row * kStep), Vec2(kButtonSize));
      // Pause takes no slot, so it leaves no gap in the grid.
      ++slot;
    }
    Face(go, Vec3(1.0f), 0.35f);
    go.AddComponent<Button>();  // scenes can bind operations (Ropebtn, Pause) to the press too
    // The constructor sets the name before Awake declares it, and Face has already added the image
    // whose alpha Awake sets.
    go.AddComponent<TouchButtonControl>(std::string(name));
    Label(scene, go, name);
  }
  return controls;
}

}  // namespace vigil
