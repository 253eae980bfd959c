#pragma once
// The interface's engine system: the screen size that canvases scale against, hit testing
// and pointer routing. Mouse and touches are pointers: the mouse is kMousePointer, touches
// use their finger id (0 and up). A click is a press and a release on the same button.
//
// Hit order: canvases by sortingOrder (higher first), then scene order (later first); inside
// a canvas, later in the hierarchy's depth-first order is on top. The topmost widget that
// catches hits (a button, or a graphic with raycastTarget) decides: the nearest Button on it
// or above it in the hierarchy takes the hit; a catcher with no button blocks the hit. Buttons
// that are hidden, disabled or not interactable are passed over, so the next one below
// can take the hit.
//
// Every pointer a player has takes one path: the window's mouse and fingers, and the clicks
// and touches of input scripts, go through DevicePointerDown/Move/Up, which hand them to the
// scene's on-screen controls and then to the buttons. What was used last (a touch, the mouse,
// keys or a gamepad) decides whether the touch-only controls are shown.
//
// Keys and gamepad drive panels (objects with a UiPanel): the topmost panel's buttons take the
// focus, its main button first; arrows or the D-pad move it, Return or A presses it, Escape or
// B presses the panel's back button. The focus shows (a frame and a lighter tint) while keys
// or a gamepad are in use.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class Button;
class Canvas;
class UiPanel;
class Scene;
class SceneObject;

class UiSystem : public EngineSystem {
 public:
  static constexpr int kMousePointer = -1;

  // What the player used last.
  enum class InputKind { Mouse, Keys, Touch };

  explicit UiSystem(Engine& engine, Vec2 screenSize = {1920.0f, 1080.0f});

  Vec2 ScreenSize() const { return screenSize_; }
  // Sizes below one pixel are refused (the size stays as it was).
  bool SetScreenSize(Vec2 pixels);

  // The button a pointer at this screen point (pixels, bottom-left origin) would press.
  Button* HitTest(Vec2 screenPoint) const;

  // Pointer routing. Down remembers the button hit; up clicks it when the pointer is
  // still over it (and it is still interactable). Returns the clicked button or null.
  void PointerDown(int pointerId, Vec2 screenPoint);
  Button* PointerUp(int pointerId, Vec2 screenPoint);
  // A press whose pointer went away (touch cancelled, window lost focus): no click.
  void PointerCancel(int pointerId);
  // Down and up at one point.
  Button* Tap(Vec2 screenPoint, int pointerId = kMousePointer);

  // The device path (mouse: kMousePointer; fingers: 0 and up). A finger shows the touch-only
  // controls before it lands, so the first touch already reaches them.
  void DevicePointerDown(int pointerId, Vec2 screenPoint);
  void DevicePointerMove(int pointerId, Vec2 screenPoint);
  Button* DevicePointerUp(int pointerId, Vec2 screenPoint);
  void DevicePointerCancel(int pointerId);

  InputKind LastInput() const { return lastInput_; }
  void NoteInput(InputKind kind);
  // Touch-only controls are drawn and hit only after a touch, until the next key or mouse use.
  bool TouchControlsShown() const { return lastInput_ == InputKind::Touch; }

  // Keyboard and gamepad focus.
  Button* FocusedButton() const { return focused_.Get(); }
  // The topmost panel shown now, or null.
  UiPanel* TopPanel() const;
  // Escape or B went to a panel's back button this frame: the level's own Escape (pause) waits
  // for the next press.
  bool BackPressedThisFrame() const { return backFrame_ == frame_ && frame_ != 0; }

  void OnFrameBegin() override;
  void OnSceneUnloading() override;

  // Every click that reached a button's listeners, however it came (pointer, script, code):
  // the one place the interface click sound listens.
  Event<Button*> onButtonClicked;

 private:
  Engine& engine_;
  void WatchInputKind();
  void Navigate();
  void SetFocus(Button* button);

  Vec2 screenSize_;
  std::map<int, Handle<Button>> pressed_;
  // Nodes of ended presses, kept for the next ones: a tap in play does not allocate a node.
  static constexpr std::size_t kSparePresses = 8;
  std::vector<std::map<int, Handle<Button>>::node_type> sparePresses_;
  void Release(std::map<int, Handle<Button>>::iterator press);
  InputKind lastInput_ = InputKind::Mouse;
  Handle<Button> focused_;
  Handle<UiPanel> focusPanel_;
  // Navigate's list of the focused panel's buttons, kept so a panel shown in play does not
  // allocate one.
  std::vector<Button*> navButtons_;
  std::uint64_t frame_ = 0;
  std::uint64_t backFrame_ = 0;
};

// Whether the object is drawn now: active, under an enabled canvas, and not a touch-only
// control hidden for mouse and keys.
bool IsShownOnScreen(const SceneObject& object);

// Same hit rule for a scene and a screen size, without an engine system (the UiSystem uses it).
Button* UiHitTest(const Scene& scene, Vec2 screenPoint);

// Every interface object in the order it is drawn, bottom first, each with the root canvas
// that scales it. Hit testing walks this same list from the top, so what is seen on top is
// what takes the tap.
struct UiDrawEntry {
  const SceneObject* object;
  const Canvas* canvas;
};
void CollectUiDrawList(const Scene& scene, std::vector<UiDrawEntry>& out);

}  // namespace vigil
