#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_layout.h"

namespace vigil {

namespace {

bool CatchesHits(const SceneObject& object) {
  // Only laid-out widgets (or the canvas itself) have a rectangle to hit.
  if (!object.GetComponent<RectTransform>() && !ui_detail::RootCanvasOn(object)) return false;
  for (const auto& c : object.Components()) {
    if (!c->IsActiveAndEnabled()) continue;
    if (dynamic_cast<const Button*>(c.get())) return true;
    if (const auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
  }
  return false;
}

// Depth first, parents before children: the order widgets are drawn in.
void CollectDrawOrder(const SceneObject& object, std::vector<const SceneObject*>& out) {
  if (!object.ActiveInHierarchy() || object.IsBeingDestroyed()) return;
  // A switched-off canvas draws nothing, nested ones too, so none of it can be hit.
  if (const Canvas* canvas = object.GetComponent<Canvas>(); canvas && !canvas->Enabled()) return;
  out.push_back(&object);
  const Transform& t = object.GetTransform();
  for (std::size_t i = 0; i < t.ChildCount(); ++i) CollectDrawOrder(t.GetChild(i).GetSceneObject(), out);
}

}  // namespace

void CollectUiDrawList(const Scene& scene, std::vector<UiDrawEntry>& out) {
  struct Root {
    const Canvas* canvas;
    std::size_t order;
  };
  // Kept between calls: drawing asks every frame and should not allocate.
  thread_local std::vector<Root> roots;
  thread_local std::vector<const SceneObject*> drawn;
  roots.clear();
  out.clear();
  for (std::size_t i = 0; i < scene.Objects().size(); ++i) {
    const SceneObject& o = *scene.Objects()[i];
    if (!o.ActiveInHierarchy() || o.IsBeingDestroyed()) continue;
    if (const Canvas* c = ui_detail::RootCanvasOn(o); c && c->IsActiveAndEnabled()) roots.push_back({c, i});
  }
  // Bottom first: lower sorting order, then earlier in the scene. An insertion sort keeps
  // equal orders in scene order without the buffer stable_sort allocates.
  for (std::size_t i = 1; i < roots.size(); ++i)
    for (std::size_t j = i; j > 0 && roots[j - 1].canvas->sortingOrder > roots[j].canvas->sortingOrder; --j)
      std::swap(roots[j - 1], roots[j]);
  for (const Root& root : roots) {
    drawn.clear();
    CollectDrawOrder(root.canvas->GetSceneObject(), drawn);
    for (const SceneObject* o : drawn) out.push_back({o, root.canvas});
  }
}

Button* UiHitTest(const Scene& scene, Vec2 screenPoint) {
  thread_local std::vector<UiDrawEntry> list;
  CollectUiDrawList(scene, list);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const SceneObject& o = *it->object;
    if (!CatchesHits(o)) continue;
    const Vec2 canvasPoint = screenPoint / it->canvas->ScaleFactor();
    if (!ui_detail::CanvasRectOf(ui_detail::FrameOf(o)).Contains(canvasPoint)) continue;
    Button* button = o.GetComponentInParent<Button>();
    if (!button) return nullptr;  // a panel or picture over everything below it
    if (button->IsInteractable()) return button;
    // A hidden, disabled or non-interactable button lets the hit through.
  }
  return nullptr;
}

UiSystem::UiSystem(Engine& engine, Vec2 screenSize) : engine_(engine), screenSize_(1920.0f, 1080.0f) {
  SetScreenSize(screenSize);
}

bool UiSystem::SetScreenSize(Vec2 pixels) {
  if (!(pixels.x >= 1.0f) || !(pixels.y >= 1.0f) || !std::isfinite(pixels.x) || !std::isfinite(pixels.y)) return false;
  screenSize_ = pixels;
  return true;
}

Button* UiSystem::HitTest(Vec2 screenPoint) const { return UiHitTest(engine_.GetScene(), screenPoint); }

void UiSystem::PointerDown(int pointerId, Vec2 screenPoint) {
  PointerCancel(pointerId);  // a second down without an up replaces the first press
  Button* button = HitTest(screenPoint);
  if (!button) return;
  pressed_[pointerId] = Handle<Button>(button);
  if (button->pressCount_++ == 0) button->onPressChanged.Invoke(true);
}

Button* UiSystem::PointerUp(int pointerId, Vec2 screenPoint) {
  auto it = pressed_.find(pointerId);
  if (it == pressed_.end()) return nullptr;
  Button* pressed = it->second.Get();
  pressed_.erase(it);
  if (!pressed) return nullptr;
  if (--pressed->pressCount_ == 0) pressed->onPressChanged.Invoke(false);
  if (HitTest(screenPoint) != pressed) return nullptr;
  return pressed->Click() ? pressed : nullptr;
}

void UiSystem::PointerCancel(int pointerId) {
  auto it = pressed_.find(pointerId);
  if (it == pressed_.end()) return;
  Button* b = it->second.Get();
  pressed_.erase(it);
  if (b && --b->pressCount_ == 0) b->onPressChanged.Invoke(false);
}

Button* UiSystem::Tap(Vec2 screenPoint, int pointerId) {
  PointerDown(pointerId, screenPoint);
  return PointerUp(pointerId, screenPoint);
}

void UiSystem::OnSceneUnloading() {
  for (auto& [id, handle] : pressed_)
    if (Button* b = handle.Get()) --b->pressCount_;
  pressed_.clear();
}

}  // namespace vigil
