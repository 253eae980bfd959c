#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/input/input_system.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_panel.h"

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
  if (const TouchOnly* touchOnly = object.GetComponent<TouchOnly>(); touchOnly && !touchOnly->Shown()) return;
  out.push_back(&object);
  const Transform& t = object.GetTransform();
  for (std::size_t i = 0; i < t.ChildCount(); ++i) CollectDrawOrder(t.GetChild(i).GetSceneObject(), out);
}

Vec2 CentreOf(const Button& b) {
  const auto* rt = b.GetSceneObject().GetComponent<RectTransform>();
  return rt ? rt->ScreenRect().Center() : Vec2(0.0f);
}

}  // namespace

bool IsShownOnScreen(const SceneObject& object) {
  if (!object.ActiveInHierarchy() || object.IsBeingDestroyed()) return false;
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
    const SceneObject& o = t->GetSceneObject();
    if (const Canvas* canvas = o.GetComponent<Canvas>(); canvas && !canvas->Enabled()) return false;
    if (const TouchOnly* touchOnly = o.GetComponent<TouchOnly>(); touchOnly && !touchOnly->Shown()) return false;
  }
  return true;
}

bool TouchOnly::Shown() const {
  if (!Enabled()) return true;
  const UiSystem* ui = GetEngine().GetSystem<UiSystem>();
  return !ui || ui->TouchControlsShown();
}

namespace {

// Depth first through the active hierarchy, as GetComponentsInChildren lists them, without
// a list: a panel shown in play looks its buttons up without allocating.
Button* ButtonNamed(const SceneObject& root, const std::string& name) {
  if (name.empty() || !root.ActiveInHierarchy()) return nullptr;
  if (root.Name() == name)
    if (Button* b = root.GetComponent<Button>()) return b;
  const Transform& t = root.GetTransform();
  for (std::size_t i = 0; i < t.ChildCount(); ++i)
    if (Button* b = ButtonNamed(t.GetChild(i).GetSceneObject(), name)) return b;
  return nullptr;
}

}  // namespace

Button* UiPanel::MainButton() const {
  if (!mainButton.empty()) return ButtonNamed(GetSceneObject(), mainButton);
  return GetSceneObject().GetComponentInChildren<Button>();
}

Button* UiPanel::BackButton() const {
  if (backButton.empty()) return nullptr;
  if (Button* b = ButtonNamed(GetSceneObject(), backButton)) return b;
  // The screen's back button may sit beside the panel (the menu's one Back).
  SceneObject* o = GetScene().Find(backButton);
  return o ? o->GetComponent<Button>() : nullptr;
}

void CollectUiDrawList(const Scene& scene, std::vector<UiDrawEntry>& out) {
  struct Root {
    const Canvas* canvas;
    std::size_t order;
  };
  // Kept between calls: drawing asks every frame and should not allocate.
  thread_local std::vector<Root> roots;
  thread_local std::vector<const SceneObject*> drawn;
  // The objects holding a canvas, by scene index: rescanning thousands of buildings every
  // frame for the few canvases cost more than the rest of the frame in a large city. Rebuilt
  // when a component joins or leaves the scene, or an index no longer holds its object.
  struct Holder {
    const SceneObject* object;
    std::size_t index;
  };
  thread_local std::vector<Holder> holders;
  thread_local const Scene* holdersScene = nullptr;
  thread_local std::uint64_t holdersVersion = 0;
  const auto& objects = scene.Objects();
  bool stale = holdersScene != &scene || holdersVersion != scene.ComponentsVersion();
  for (std::size_t k = 0; !stale && k < holders.size(); ++k)
    stale = holders[k].index >= objects.size() || objects[holders[k].index].get() != holders[k].object;
  if (stale) {
    holders.clear();
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->GetComponent<Canvas>()) holders.push_back({objects[i].get(), i});
    holdersScene = &scene;
    holdersVersion = scene.ComponentsVersion();
  }
  roots.clear();
  out.clear();
  for (const Holder& h : holders) {
    const SceneObject& o = *h.object;
    if (!o.ActiveInHierarchy() || o.IsBeingDestroyed()) continue;
    if (const Canvas* c = ui_detail::RootCanvasOn(o); c && c->IsActiveAndEnabled()) roots.push_back({c, h.index});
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
  navButtons_.reserve(32);
  sparePresses_.reserve(kSparePresses);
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
  if (sparePresses_.empty()) {
    pressed_[pointerId] = Handle<Button>(button);
  } else {
    auto node = std::move(sparePresses_.back());
    sparePresses_.pop_back();
    node.key() = pointerId;
    node.mapped() = Handle<Button>(button);
    pressed_.insert(std::move(node));
  }
  if (button->pressCount_++ == 0) button->onPressChanged.Invoke(true);
}

Button* UiSystem::PointerUp(int pointerId, Vec2 screenPoint) {
  auto it = pressed_.find(pointerId);
  if (it == pressed_.end()) return nullptr;
  Button* pressed = it->second.Get();
  Release(it);
  if (!pressed) return nullptr;
  if (--pressed->pressCount_ == 0) pressed->onPressChanged.Invoke(false);
  if (HitTest(screenPoint) != pressed) return nullptr;
  return pressed->Click() ? pressed : nullptr;
}

void UiSystem::Release(std::map<int, Handle<Button>>::iterator press) {
  auto node = pressed_.extract(press);
  if (sparePresses_.size() >= kSparePresses) return;
  node.mapped() = Handle<Button>();
  sparePresses_.push_back(std::move(node));
}

void UiSystem::PointerCancel(int pointerId) {
  auto it = pressed_.find(pointerId);
  if (it == pressed_.end()) return;
  Button* b = it->second.Get();
  Release(it);
  if (b && --b->pressCount_ == 0) b->onPressChanged.Invoke(false);
}

Button* UiSystem::Tap(Vec2 screenPoint, int pointerId) {
  PointerDown(pointerId, screenPoint);
  return PointerUp(pointerId, screenPoint);
}

void UiSystem::NoteInput(InputKind kind) { lastInput_ = kind; }

void UiSystem::DevicePointerDown(int pointerId, Vec2 screenPoint) {
  NoteInput(pointerId == kMousePointer ? InputKind::Mouse : InputKind::Touch);
  if (TouchControls* c = engine_.GetScene().FindObjectOfType<TouchControls>()) c->PointerDown(pointerId, screenPoint);
  PointerDown(pointerId, screenPoint);
}

void UiSystem::DevicePointerMove(int pointerId, Vec2 screenPoint) {
  if (TouchControls* c = engine_.GetScene().FindObjectOfType<TouchControls>()) c->PointerMove(pointerId, screenPoint);
}

Button* UiSystem::DevicePointerUp(int pointerId, Vec2 screenPoint) {
  if (TouchControls* c = engine_.GetScene().FindObjectOfType<TouchControls>()) c->PointerUp(pointerId, screenPoint);
  return PointerUp(pointerId, screenPoint);
}

void UiSystem::DevicePointerCancel(int pointerId) {
  if (TouchControls* c = engine_.GetScene().FindObjectOfType<TouchControls>()) c->PointerCancel(pointerId);
  PointerCancel(pointerId);
}

UiPanel* UiSystem::TopPanel() const {
  // In play no panel is open, and the draw list of every canvas (each enemy's health bar
  // among them) is not needed to find none: the panels are known once per set of components.
  thread_local std::vector<Handle<UiPanel>> panels;
  thread_local std::uint64_t panelsVersion = 0;
  const Scene& scene = engine_.GetScene();
  if (panelsVersion != scene.ComponentsVersion()) {
    panels.clear();
    for (const auto& o : scene.Objects())
      if (UiPanel* p = o->GetComponent<UiPanel>()) panels.emplace_back(p);
    panelsVersion = scene.ComponentsVersion();
  }
  if (std::none_of(panels.begin(), panels.end(), [](const Handle<UiPanel>& h) {
        const UiPanel* p = h.Get();
        return p && p->IsActiveAndEnabled();
      }))
    return nullptr;
  thread_local std::vector<UiDrawEntry> list;
  CollectUiDrawList(engine_.GetScene(), list);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (UiPanel* p = it->object->GetComponent<UiPanel>(); p && p->IsActiveAndEnabled()) return p;
  return nullptr;
}

void UiSystem::OnFrameBegin() {
  ++frame_;
  WatchInputKind();
  Navigate();
}

void UiSystem::WatchInputKind() {
  const InputSystem* input = engine_.GetSystem<InputSystem>();
  if (!input) return;
  if (input->AnyKeyboardKeyDown() || input->AnyGamepadButtonDown()) {
    NoteInput(InputKind::Keys);
  } else if (input->AnyMouseButtonDown() || input->MouseDelta() != Vec2(0.0f)) {
    NoteInput(InputKind::Mouse);
  }
}

void UiSystem::SetFocus(Button* button) {
  Button* old = focused_.Get();
  if (old && old != button) old->focusShown_ = false;
  if (old != button) focused_ = Handle<Button>(button);
  if (button) button->focusShown_ = lastInput_ == InputKind::Keys;
}

void UiSystem::Navigate() {
  UiPanel* panel = TopPanel();
  if (panel != focusPanel_.Get()) {
    focusPanel_ = Handle<UiPanel>(panel);
    SetFocus(panel ? panel->MainButton() : nullptr);
  }
  if (!panel) return SetFocus(nullptr);
  // The panel's buttons that can be pressed now, and its back button wherever it is.
  std::vector<Button*>& buttons = navButtons_;
  buttons.clear();
  panel->GetSceneObject().GetComponentsInChildren(buttons);
  std::erase_if(buttons, [](const Button* b) { return !b->IsInteractable() || !IsShownOnScreen(b->GetSceneObject()); });
  Button* back = panel->BackButton();
  if (back && (!back->IsInteractable() || !IsShownOnScreen(back->GetSceneObject()))) back = nullptr;
  if (back && std::find(buttons.begin(), buttons.end(), back) == buttons.end()) buttons.push_back(back);
  auto listed = [&](const Button* b) { return b && std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
  Button* focus = focused_.Get();
  if (!listed(focus)) {
    focus = panel->MainButton();
    if (!listed(focus)) focus = buttons.empty() ? nullptr : buttons.front();
  }
  SetFocus(focus);
  const InputSystem* input = engine_.GetSystem<InputSystem>();
  if (!input || !focus) return;

  Vec2 direction(0.0f);
  if (input->GetKeyDown(KeyCode::UpArrow) || input->GetGamepadButtonDown(GamepadButton::DPadUp)) direction = {0, 1};
  if (input->GetKeyDown(KeyCode::DownArrow) || input->GetGamepadButtonDown(GamepadButton::DPadDown))
    direction = {0, -1};
  if (input->GetKeyDown(KeyCode::LeftArrow) || input->GetGamepadButtonDown(GamepadButton::DPadLeft))
    direction = {-1, 0};
  if (input->GetKeyDown(KeyCode::RightArrow) || input->GetGamepadButtonDown(GamepadButton::DPadRight))
    direction = {1, 0};
  if (direction != Vec2(0.0f)) {
    // The nearest button that way, a step across counting more than one along.
    const Vec2 from = CentreOf(*focus);
    Button* best = nullptr;
    float bestScore = 0.0f;
    for (Button* b : buttons) {
      if (b == focus) continue;
      const Vec2 d = CentreOf(*b) - from;
      const float along = d.x * direction.x + d.y * direction.y;
      if (along < 1.0f) continue;
      const float across = std::fabs(d.x * direction.y - d.y * direction.x);
      const float score = along + 2.0f * across;
      if (!best || score < bestScore) {
        best = b;
        bestScore = score;
      }
    }
    if (best) SetFocus(best);
    return;
  }
  if (input->GetKeyDown(KeyCode::Return) || input->GetKeyDown(KeyCode::KeypadEnter) ||
      input->GetGamepadButtonDown(GamepadButton::A)) {
    focus->Click();
    return;
  }
  if (back && (input->GetKeyDown(KeyCode::Escape) || input->GetGamepadButtonDown(GamepadButton::B))) {
    backFrame_ = frame_;
    back->Click();
  }
}

void UiSystem::OnSceneUnloading() {
  SetFocus(nullptr);
  focusPanel_ = Handle<UiPanel>();
  for (auto& [id, handle] : pressed_)
    if (Button* b = handle.Get()) --b->pressCount_;
  pressed_.clear();
}

}  // namespace vigil
