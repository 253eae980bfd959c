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
#include <map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class Button;
class Canvas;
class Scene;
class SceneObject;

class UiSystem : public EngineSystem {
 public:
  static constexpr int kMousePointer = -1;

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

  void OnSceneUnloading() override;

  // Every click that reached a button's listeners, however it came (pointer, script, code):
  // the one place the interface click sound listens.
  Event<Button*> onButtonClicked;

 private:
  Engine& engine_;
  Vec2 screenSize_;
  std::map<int, Handle<Button>> pressed_;
};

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
