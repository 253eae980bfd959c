#include "platform/core/scene.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace vigil {

// ---- delayed calls ----

void DelayedCalls::Schedule(Component* owner, std::string_view name, double delay, double rate,
                            std::function<void()> fn) {
  // NaN, infinite and negative delays become 0, which makes the call due at the current time.
  if (!std::isfinite(delay) || delay < 0.0) delay = 0.0;
  entries_.push_back(
      Entry{owner, std::string(name), time_.TimeSinceStart() + delay, rate, std::move(fn), nextSeq_++, false});
}

// Only flags the matches. While Run is on the stack they stay in the vector, and Run removes them
// at its end.
void DelayedCalls::Cancel(const Component* owner, std::string_view name) {
  for (auto& e : entries_)
    if (e.owner == owner && e.name == name) e.cancelled = true;
  if (running_ == 0) Compact();
}

void DelayedCalls::CancelAll(const Component* owner) {
  for (auto& e : entries_)
    if (e.owner == owner) e.cancelled = true;
  if (running_ == 0) Compact();
}

bool DelayedCalls::IsPending(const Component* owner, std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return !e.cancelled && e.owner == owner && e.name == name; });
}

bool DelayedCalls::IsPending(const Component* owner) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return !e.cancelled && e.owner == owner; });
}

std::size_t DelayedCalls::PendingCount() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled; }));
}

void DelayedCalls::Run() {
  if (entries_.empty()) return;
  // The margin absorbs rounding: a call scheduled at 0.1 with delay 0.2 is due at
  // 0.30000000000000004 and would otherwise miss a frame at 0.3.
  const double now = time_.FrameTime() + 1e-9;
  // Calls scheduled during the pass, repeats included, wait for the next frame; a zero-delay
  // call that schedules itself would otherwise never let the frame end.
  const std::uint64_t firstNew = nextSeq_;
  ++running_;
  for (;;) {
    // Searches afresh each round, because the last call may have added or cancelled entries. A
    // round either cancels its entry or gives it a seq of at least firstNew, so the loop ends.
    std::size_t best = entries_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.cancelled || e.due > now || e.seq >= firstNew) continue;
      if (best == entries_.size() || e.due < entries_[best].due ||
          (e.due == entries_[best].due && e.seq < entries_[best].seq))
        best = i;
    }
    if (best == entries_.size()) break;
    const bool repeats = entries_[best].rate > 0.0;
    // Moved out first: the call may schedule more, and a growing vector would relocate the
    // function while it runs.
    std::function<void()> fn = std::move(entries_[best].fn);
    if (!repeats) {
      entries_[best].cancelled = true;  // a one-shot call is no longer pending inside itself
    } else {
      // Steps from the old due time, not from now, so the rhythm does not drift. With rate 0.5,
      // due 1.0 and now 2.2 it fires once and becomes due at 1.5; the new seq holds the missed
      // repeats back to one per pass.
      entries_[best].due += entries_[best].rate;
      entries_[best].seq = nextSeq_++;
    }
    const std::uint64_t seq = entries_[best].seq;
    if (fn) fn();
    if (repeats) {
      // The call may have cancelled itself or scheduled more (the vector may have moved).
      for (auto& e : entries_)
        if (e.seq == seq) {
          if (!e.cancelled) e.fn = std::move(fn);
          break;
        }
    }
  }
  --running_;
  Compact();
}

void DelayedCalls::Compact() {
  std::erase_if(entries_, [](const Entry& e) { return e.cancelled; });
}

// ---- scene ----

namespace {
// One counter for every scene of the process (engines may live on several test threads).
std::uint64_t NextComponentsVersion() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

Scene::Scene(Engine& engine)
    : engine_(engine),
      componentsVersion_(NextComponentsVersion()),
      routines_(engine.GetTime()),
      delayed_(engine.GetTime()) {}

Scene::~Scene() {
  // Everything goes, persistent objects too; hooks still run so components can let go.
  for (auto& o : objects_)
    if (!o->transform_.Parent()) MarkDestroying(*o);
  // Must run in the destructor body, while routines_ and delayed_ still exist: DestroyComponentNow
  // uses both.
  ProcessDestroyQueue();
}

SceneObject& Scene::CreateSceneObject(std::string name, SceneObject* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  SceneObject& go = *objects_.back();
  if (parent) go.transform_.SetParent(&parent->transform_, false);
  return go;
}

std::size_t Scene::DispatchListSize(HookFlags hook) const {
  const std::vector<Component*>& list = hook == kHookFixedUpdate ? fixedList_
                                        : hook == kHookUpdate    ? updateList_
                                                                 : lateList_;
  // Null entries are holes left by RemoveFromLists and do not count.
  return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const Component* c) { return c; }));
}

void Scene::Register(Component* c) {
  componentsVersion_ = NextComponentsVersion();
  if (c->hooks_ & kHookFixedUpdate) fixedList_.push_back(c);
  if (c->hooks_ & kHookUpdate) updateList_.push_back(c);
  if (c->hooks_ & kHookLateUpdate) lateList_.push_back(c);
}

// Caches three conditions in the one flag Dispatch tests, so code that changes any of them has to
// call this afterwards.
void Scene::UpdateDispatchable(Component* c) {
  c->dispatchable_ = c->activeAndEnabled_ && c->started_ && !c->destroying_;
}

void Scene::RefreshComponent(Component* c) {
  SceneObject& go = *c->sceneObject_;
  if (c->destroying_) return;
  // Awake does not wait for enabled_: a disabled component on an active object gets Awake, but no
  // OnEnable or Start. The flag is set before the call so that a nested refresh cannot repeat it.
  if (!c->awoken_ && go.activeInHierarchy_) {
    c->awoken_ = true;
    c->Awake();
    if (c->destroying_) return;
  }
  // Computed after Awake, which may itself have changed the enabled or active state.
  const bool shouldBe = c->enabled_ && go.activeInHierarchy_ && c->awoken_;
  if (shouldBe == c->activeAndEnabled_) return;
  c->activeAndEnabled_ = shouldBe;
  UpdateDispatchable(c);
  if (shouldBe) {
    // startQueued_ keeps a component that is switched off and on before FlushStarts from being
    // queued twice.
    if (!c->started_ && !c->startQueued_) {
      c->startQueued_ = true;
      pendingStart_.push_back(c);
    }
    c->OnEnable();
  } else {
    // Routines are stopped after the hook, so one started inside OnDisable ends too. Delayed calls
    // are left alone here.
    c->OnDisable();
    routines_.StopAllOf(c);
  }
}

void Scene::FlushStarts() {
  // Index loop: a Start may add components, which then start in this same pass.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    c->startQueued_ = false;
    // A component disabled since it was queued is dropped without Start. Its startQueued_ is
    // already cleared, so enabling it again queues it anew.
    if (c->started_ || !c->activeAndEnabled_ || c->destroying_) continue;
    c->started_ = true;
    UpdateDispatchable(c);
    c->Start();
  }
  pendingStart_.clear();
}

void Scene::Dispatch(std::vector<Component*>& list, void (Component::*hook)()) {
  // Components added during the pass are appended and not started yet, so they wait.
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    // Tested right before the call, so a component disabled or destroyed by an earlier hook of
    // this pass is skipped.
    if (c && c->dispatchable_) (c->*hook)();
  }
}

// A positive delay stores a Handle, since the object may be gone by then. Otherwise the object is
// marked now: dispatch stops at once, while its farewell hooks wait for ProcessDestroyQueue.
void Scene::Destroy(SceneObject& object, double delay) {
  if (delay > 0.0) {
    timedDestroys_.push_back(
        TimedDestroy{Handle<SceneObject>(&object), {}, engine_.GetTime().TimeSinceStart() + delay});
    return;
  }
  MarkDestroying(object);
}

void Scene::Destroy(Component& component, double delay) {
  if (delay > 0.0) {
    timedDestroys_.push_back(
        TimedDestroy{{}, Handle<Component>(&component), engine_.GetTime().TimeSinceStart() + delay});
    return;
  }
  // The queue holds raw pointers, so a component may enter only once; a second entry would dangle
  // after the first had freed it.
  if (component.destroying_) return;
  component.destroying_ = true;
  UpdateDispatchable(&component);
  componentsToDestroy_.push_back(&component);
}

void Scene::MarkDestroying(SceneObject& object) {
  // The early return also skips the subtree, so children added after the first marking are left to
  // MarkChildrenOfDying.
  if (object.destroying_) return;
  object.destroying_ = true;
  objectsToDestroy_ = true;
  for (auto& c : object.components_) {
    c->destroying_ = true;
    UpdateDispatchable(c.get());
  }
  for (std::size_t i = 0; i < object.transform_.ChildCount(); ++i)
    MarkDestroying(object.transform_.GetChild(i).GetSceneObject());
}

void Scene::MarkChildrenOfDying() {
  // Objects created under or moved to a dying object after it was marked go with it.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    SceneObject& o = *objects_[i];
    if (!o.destroying_) continue;
    for (Transform* child : o.transform_.children_) MarkDestroying(child->GetSceneObject());
  }
}

// Only the root carries the flag. A child later moved under a root without it is unloaded with
// that root.
void Scene::DontDestroyOnLoad(SceneObject& object) { object.transform_.Root().GetSceneObject().persistent_ = true; }

void Scene::ProcessTimedDestroys() {
  if (timedDestroys_.empty()) return;
  const double now = engine_.GetTime().FrameTime() + 1e-9;
  std::vector<TimedDestroy> due;
  std::erase_if(timedDestroys_, [&](const TimedDestroy& d) {
    if (!d.object && !d.component) return true;
    if (d.due > now) return false;
    due.push_back(d);
    return true;
  });
  for (auto& d : due) {
    if (SceneObject* o = d.object.Get()) Destroy(*o);
    if (Component* c = d.component.Get()) Destroy(*c);
  }
}

void Scene::RemoveFromLists(Component* c) {
  for (auto* list : {&fixedList_, &updateList_, &lateList_})
    for (auto& p : *list)
      if (p == c) p = nullptr;
  for (auto& p : pendingStart_)
    if (p == c) p = nullptr;
  std::erase(pendingStart_, nullptr);
  listsDirty_ = true;
  componentsVersion_ = NextComponentsVersion();
}

void Scene::SweepFarewelled() {
  if (!sweepPending_) return;
  sweepPending_ = false;
  for (auto* list : {&fixedList_, &updateList_, &lateList_})
    for (auto& p : *list)
      if (p && p->farewellDone_) p = nullptr;
  std::erase_if(pendingStart_, [](const Component* p) { return !p || p->farewellDone_; });
  listsDirty_ = true;
  componentsVersion_ = NextComponentsVersion();
}

void Scene::DestroyComponentNow(Component* c, bool sweepLater) {
  if (c->farewellDone_) return;
  c->farewellDone_ = true;
  if (c->activeAndEnabled_) {
    c->activeAndEnabled_ = false;
    c->OnDisable();
  }
  if (c->awoken_) c->OnDestroy();
  routines_.StopAllOf(c);
  delayed_.CancelAll(c);
  // A level's unload says farewell to thousands of components: one sweep of the lists for
  // them all instead of one per component.
  if (sweepLater) sweepPending_ = true;
  else RemoveFromLists(c);
}

void Scene::ProcessDestroyQueue() {
  // OnDestroy hooks may request more destruction; keep going until nothing is left.
  while (!componentsToDestroy_.empty() || objectsToDestroy_) {
    std::vector<Component*> comps;
    comps.swap(componentsToDestroy_);
    for (Component* c : comps) {
      SceneObject& go = *c->sceneObject_;
      if (go.destroying_) continue;  // goes with its object below
      DestroyComponentNow(c);
      auto it = std::find_if(go.components_.begin(), go.components_.end(), [&](const auto& p) { return p.get() == c; });
      if (it != go.components_.end()) {
        go.components_.erase(it);
        ++go.componentsVersion_;
      }
    }
    if (objectsToDestroy_) {
      MarkChildrenOfDying();
      objectsToDestroy_ = false;
      for (std::size_t i = 0; i < objects_.size(); ++i) {
        SceneObject& o = *objects_[i];
        if (!o.destroying_) continue;
        for (std::size_t k = 0; k < o.components_.size(); ++k) DestroyComponentNow(o.components_[k].get(), true);
      }
      // The hooks may have marked more objects or hung new ones under dying ones: give those
      // their hooks too before anything is freed.
      MarkChildrenOfDying();
      if (objectsToDestroy_) continue;
      SweepFarewelled();
      // Detach and free every marked object; no live object is left under a dying one.
      std::vector<std::unique_ptr<SceneObject>> dead;
      for (auto& o : objects_)
        if (o->destroying_) {
          if (Transform* p = o->transform_.parent_; p && !p->GetSceneObject().destroying_)
            std::erase(p->children_, &o->transform_);
          dead.push_back(std::move(o));
        }
      std::erase(objects_, nullptr);
      for (auto& o : dead) {
        for (auto& c : o->components_) c->MarkDead();
        o->MarkDead();
      }
      dead.clear();
    }
  }
  if (listsDirty_) {
    listsDirty_ = false;
    for (auto* list : {&fixedList_, &updateList_, &lateList_}) std::erase(*list, nullptr);
  }
}

void Scene::UnloadNonPersistent() {
  for (auto& o : objects_)
    if (!o->transform_.Parent() && !o->persistent_) MarkDestroying(*o);
  ProcessDestroyQueue();
  // Timed destroys of what survived the unload (persistent objects) still fall due.
  std::erase_if(timedDestroys_, [](const TimedDestroy& d) { return !d.object && !d.component; });
}

// With duplicate names the oldest object wins, as objects_ keeps creation order.
SceneObject* Scene::Find(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroying_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
  return nullptr;
}

SceneObject* Scene::FindIncludingInactive(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroying_ && o->name_ == name) return o.get();
  return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (!o->destroying_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
  return nullptr;
}

// Appends to out without clearing it.
void Scene::FindSceneObjectsWithTag(std::string_view tag, std::vector<SceneObject*>& out) const {
  for (const auto& o : objects_)
    if (!o->destroying_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
}

}  // namespace vigil
