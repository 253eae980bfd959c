// Component lifecycle, frame order, activation and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"

namespace vigil {
namespace {

using Trace = std::vector<std::string>;

// Each hook appends the component's name, a dot and the hook's name, so one trace compares the
// exact order of calls, also across components that share it. It overrides all eight hooks, so a
// hook missing from the trace was not called.
class Recorder : public Component {
 public:
  Recorder(Trace& trace, std::string name) : trace_(trace), name_(std::move(name)) {}
  void Awake() override { trace_.push_back(name_ + ".Awake"); }
  void OnEnable() override { trace_.push_back(name_ + ".OnEnable"); }
  void Start() override { trace_.push_back(name_ + ".Start"); }
  void FixedUpdate() override { trace_.push_back(name_ + ".FixedUpdate"); }
  void Update() override { trace_.push_back(name_ + ".Update"); }
  void LateUpdate() override { trace_.push_back(name_ + ".LateUpdate"); }
  void OnDisable() override { trace_.push_back(name_ + ".OnDisable"); }
  void OnDestroy() override { trace_.push_back(name_ + ".OnDestroy"); }

 private:
  // Held by reference, so the vector must outlive the component: OnDestroy still writes to it
  // during teardown.
  Trace& trace_;
  std::string name_;
};

// Counts hooks without recording, and overrides only Update.
class UpdateOnly : public Component {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

class LifecycleTest : public ::testing::Test {
 protected:
  // Simulated time makes the results independent of the machine's speed. Each frame advances the
  // clock by 0.02 s, so 1000 frames make 20 s.
  LifecycleTest() { engine.SetClock(std::make_unique<SimulatedClock>(0.02)); }
  Trace trace;  // outlives the engine, whose teardown still runs hooks
  Engine engine;
  // Bound in its initialiser, so it must stay declared after the engine, because members are built
  // in order of declaration.
  Scene& scene = engine.GetScene();
};

TEST_F(LifecycleTest, FirstFrameRunsStartBeforeAnyStepAndHooksInFrameOrder) {
  SceneObject& go = scene.CreateSceneObject("A");
  // On an active object, Awake and OnEnable run inside AddComponent, before any frame. Start waits
  // for the next frame.
  go.AddComponent<Recorder>(trace, "a");
  EXPECT_EQ(trace, (Trace{"a.Awake", "a.OnEnable"}));
  trace.clear();
  engine.RunFrame();  // exactly one physics step at 0.02 s
  EXPECT_EQ(trace, (Trace{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  trace.clear();
  // The second frame shows the steady state: the same hooks without Start.
  engine.RunFrame();
  EXPECT_EQ(trace, (Trace{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  SceneObject& go = scene.CreateSceneObject("A");
  // Adds one Recorder from inside the Update pass, that is, while the engine is going through the
  // components it updates.
  struct Spawner : Component {
    Trace* trace;
    bool done = false;
    void Update() override {
      // Without this flag the second frame would add another recorder, and its Awake and OnEnable
      // would end up in the trace checked last.
      if (done) return;
      done = true;
      GetSceneObject().AddComponent<Recorder>(*trace, "late");
    }
  };
  auto& s = go.AddComponent<Spawner>();
  // Must be set before the first frame, as Update dereferences it without a check.
  s.trace = &trace;
  engine.RunFrame();
  // Awake and OnEnable came from the AddComponent call itself. No late.Update follows, so the pass
  // already under way does not pick up the newcomer.
  EXPECT_EQ(trace, (Trace{"late.Awake", "late.OnEnable"}));
  trace.clear();
  engine.RunFrame();
  EXPECT_EQ(trace, (Trace{"late.Start", "late.FixedUpdate", "late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentAndObjectInactiveThroughParentGetNoHooks) {
  SceneObject& parent = scene.CreateSceneObject("Parent");
  SceneObject& child = scene.CreateSceneObject("Child", &parent);
  // One component is enabled on the child and one is disabled on the parent, which separates the
  // two reasons for getting no hooks: a component's own switch and an inactive ancestor.
  auto& inChild = child.AddComponent<UpdateOnly>();
  auto& disabled = parent.AddComponent<UpdateOnly>();
  disabled.SetEnabled(false);
  engine.RunFrames(3);
  EXPECT_EQ(inChild.updates, 3);
  EXPECT_EQ(disabled.updates, 0);

  parent.SetActive(false);
  // The child keeps its own flag when the parent is switched off. Only the combined state over its
  // ancestors changes, so reactivating the parent restores the child without touching it.
  EXPECT_TRUE(child.ActiveSelf());
  EXPECT_FALSE(child.ActiveInHierarchy());
  EXPECT_FALSE(inChild.IsActiveAndEnabled());
  engine.RunFrames(3);
  EXPECT_EQ(inChild.updates, 3);

  parent.SetActive(true);
  disabled.SetEnabled(true);
  engine.RunFrames(2);
  // The child's 3 updates from before plus 2 new ones make 5. The other component starts from 0
  // and gets 2.
  EXPECT_EQ(inChild.updates, 5);
  EXPECT_EQ(disabled.updates, 2);
}

// A hook that moves its object to another parent while the hierarchy is switched must not
// make the switch skip a sibling.
TEST_F(LifecycleTest, ReparentingInActivationHooksSkipsNoSibling) {
  // Moves its object in just one of the two hooks, chosen by onEnable. While away is null neither
  // hook moves anything, so the OnEnable that may run inside AddComponent has no effect.
  struct MoveAway : Component {
    bool onEnable = false;
    Transform* away = nullptr;
    void OnEnable() override {
      if (onEnable && away) GetTransform().SetParent(away);
    }
    void OnDisable() override {
      if (!onEnable && away) GetTransform().SetParent(away);
    }
  };
  for (bool activating : {false, true}) {
    SCOPED_TRACE(activating ? "OnEnable while activating" : "OnDisable while deactivating");
    SceneObject& elsewhere = scene.CreateSceneObject("Elsewhere");
    SceneObject& parent = scene.CreateSceneObject("P");
    // The parent starts in the opposite state, so the SetActive call further down is a real switch
    // that fires the hooks.
    parent.SetActive(!activating);
    // Created before S1 and S2 so that it leaves the parent from ahead of them. A walk by index
    // over the live child list would go from 0 to 1 after the removal and miss S1, which has slid
    // into place 0.
    SceneObject& mover = scene.CreateSceneObject("Mover", &parent);
    auto& move = mover.AddComponent<MoveAway>();
    move.onEnable = activating;
    move.away = &elsewhere.GetTransform();
    std::vector<UpdateOnly*> siblings;
    for (const char* name : {"S1", "S2"})
      siblings.push_back(&scene.CreateSceneObject(name, &parent).AddComponent<UpdateOnly>());
    engine.RunFrame();

    parent.SetActive(activating);
    EXPECT_EQ(&mover.GetTransform().Parent()->GetSceneObject(), &elsewhere);
    // Holds in both passes: the new parent is active, whichever way the old one was switched.
    EXPECT_TRUE(mover.ActiveInHierarchy());
    std::vector<int> before;
    // Taken after the switch, so the differences below cover just the two frames that follow.
    for (UpdateOnly* u : siblings) before.push_back(u->updates);
    engine.RunFrames(2);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      EXPECT_EQ(siblings[i]->GetSceneObject().ActiveInHierarchy(), activating) << i;
      // A skipped sibling would show the opposite number: 0 instead of 2 when activating, 2
      // instead of 0 when deactivating.
      EXPECT_EQ(siblings[i]->updates - before[i], activating ? 2 : 0) << i;
    }
    scene.Destroy(elsewhere);
    scene.Destroy(parent);
    // Destruction waits for the end of a frame, so this frame clears both trees before the next
    // pass creates objects with the same names.
    engine.RunFrame();
  }
}

TEST_F(LifecycleTest, AwakeWaitsForFirstActivationAndStartRunsOnce) {
  SceneObject& go = scene.CreateSceneObject("A");
  // Switched off before the component is added. On an active object, Awake would already run
  // inside AddComponent.
  go.SetActive(false);
  go.AddComponent<Recorder>(trace, "a");
  engine.RunFrame();
  EXPECT_TRUE(trace.empty());
  go.SetActive(true);
  engine.RunFrame();
  // With no frame between them, the two switches still record OnDisable and OnEnable, so these
  // hooks run inside SetActive. Awake and Start do not come a second time.
  go.SetActive(false);
  go.SetActive(true);
  engine.RunFrame();
  EXPECT_EQ(trace, (Trace{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate",
                          "a.OnDisable", "a.OnEnable", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, DestructionTakesEffectAtEndOfFrameAndHandlesReadEmpty) {
  SceneObject& go = scene.CreateSceneObject("Doomed");
  SceneObject& child = scene.CreateSceneObject("Child", &go);
  auto& rec = go.AddComponent<Recorder>(trace, "a");
  // Taken while the objects are alive. After the frame the plain references to them dangle, and
  // only the handles may be asked.
  Handle<Recorder> handle(&rec);
  Handle<SceneObject> childHandle(&child);
  struct Killer : Component {
    Handle<SceneObject> target;
    bool seenAfterDestroy = false;
    void Update() override {
      // An empty handle ends the hook, so a target that is already gone is not dereferenced.
      if (!target) return;
      Destroy(*target);
      seenAfterDestroy = static_cast<bool>(target);  // still there until the end of the frame
    }
  };
  // Sits on an object of its own, outside the doomed tree, so that its flag can still be read
  // after the frame.
  auto& killer = scene.CreateSceneObject("Killer").AddComponent<Killer>();
  killer.target = Handle<SceneObject>(&go);
  engine.RunFrame();
  EXPECT_TRUE(killer.seenAfterDestroy);
  EXPECT_FALSE(handle);
  // Only the parent was passed to Destroy; the child goes with it.
  EXPECT_FALSE(childHandle);
  EXPECT_EQ(scene.Find("Doomed"), nullptr);
  EXPECT_EQ(scene.FindIncludingInactive("Child"), nullptr);
  // Stops the test here if the trace is too short, as size() - 2 is unsigned and would wrap
  // around.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "a.OnDisable");
  EXPECT_EQ(trace.back(), "a.OnDestroy");
}

// Whatever hangs under a dying object when the destruction takes effect goes with it, with
// its goodbye hooks, even if it got there after Destroy was called.
TEST_F(LifecycleTest, ObjectsAttachedToADyingObjectGoWithIt) {
  // Does nothing while trace is null, so the first three cases get a plain dying object. Only the
  // last case sets it, and then the child appears in the middle of the destruction.
  struct SpawnOnDestroy : Component {
    Trace* trace = nullptr;
    void OnDestroy() override {
      if (trace) GetScene().CreateSceneObject("C", &GetSceneObject()).AddComponent<Recorder>(*trace, "c");
    }
  };
  struct Case {
    const char* name;
    std::function<void(Scene&, SceneObject& dying, SpawnOnDestroy& spawn, Trace&)> attach;  // after Destroy
  };
  const Case cases[] = {
      {"created under it", [](Scene& s, SceneObject& dying, SpawnOnDestroy&,
                              Trace& t) { s.CreateSceneObject("C", &dying).AddComponent<Recorder>(t, "c"); }},
      {"moved under it",
       [](Scene& s, SceneObject& dying, SpawnOnDestroy&, Trace& t) {
         // Starts as a root object, so its Awake and OnEnable have run before it is moved under
         // the dying one.
         SceneObject& c = s.CreateSceneObject("C");
         c.AddComponent<Recorder>(t, "c");
         c.GetTransform().SetParent(&dying.GetTransform());
       }},
      {"created two levels below it",
       [](Scene& s, SceneObject& dying, SpawnOnDestroy&, Trace& t) {
         // The recorder sits on a grandchild, so handling only direct children would miss it.
         SceneObject& mid = s.CreateSceneObject("Mid", &dying);
         s.CreateSceneObject("C", &mid).AddComponent<Recorder>(t, "c");
       }},
      {"created by its OnDestroy", [](Scene&, SceneObject&, SpawnOnDestroy& spawn, Trace& t) { spawn.trace = &t; }},
  };
  // Survives all cases and is the one object that ObjectCount must still find after each of them.
  scene.CreateSceneObject("Bystander");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    SceneObject& dying = scene.CreateSceneObject("Dying");
    auto& spawn = dying.AddComponent<SpawnOnDestroy>();
    Handle<SceneObject> dyingHandle(&dying);
    scene.Destroy(dying);
    // Has to come after Destroy and before the frame: the new object joins a parent that is
    // already marked but still there.
    c.attach(scene, dying, spawn, trace);
    engine.RunFrame();
    EXPECT_FALSE(dyingHandle);
    EXPECT_EQ(scene.FindIncludingInactive("C"), nullptr);
    EXPECT_EQ(scene.ObjectCount(), 1u);
    // Exactly one goodbye: 0 would mean it was dropped without its hook, 2 that it was destroyed
    // twice.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "c.OnDestroy"), 1) << ::testing::PrintToString(trace);
  }
}

TEST_F(LifecycleTest, DestroyAfterDelayCountsGameTime) {
  SceneObject& go = scene.CreateSceneObject("Doomed");
  Handle<SceneObject> h(&go);
  // Game time adds up to 5.0 + 0 + 4.9 = 9.9 s at the last check that finds it alive, and to 10.1
  // s after the final run.
  scene.Destroy(go, 10.0);
  engine.RunFor(5.0);
  engine.GetTime().SetTimeScale(0.0f);
  for (int i = 0; i < 1000; ++i) engine.RunFrame();  // 20 s of real time, no game time
  EXPECT_TRUE(h);
  engine.GetTime().SetTimeScale(1.0f);
  engine.RunFor(4.9);
  EXPECT_TRUE(h);
  engine.RunFor(0.2);
  EXPECT_FALSE(h);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesItsObject) {
  SceneObject& go = scene.CreateSceneObject("A");
  auto& doomed = go.AddComponent<Recorder>(trace, "doomed");
  go.AddComponent<UpdateOnly>();
  Handle<Recorder> h(&doomed);
  scene.Destroy(doomed);
  // Drops the Awake and OnEnable recorded by AddComponent, leaving what happens after Destroy.
  trace.clear();
  engine.RunFrame();
  EXPECT_FALSE(h);
  EXPECT_EQ(go.GetComponent<Recorder>(), nullptr);
  EXPECT_NE(go.GetComponent<UpdateOnly>(), nullptr);
  // Being destroyed, it got no Start or frame hooks, only its goodbye.
  EXPECT_EQ(trace, (Trace{"doomed.OnDisable", "doomed.OnDestroy"}));
}

TEST_F(LifecycleTest, LookupsSeeOnlyActiveObjects) {
  SceneObject& a = scene.CreateSceneObject("A");
  SceneObject& b = scene.CreateSceneObject("B");
  b.SetTag("Player");
  auto& ua = a.AddComponent<UpdateOnly>();
  auto& ub = b.AddComponent<UpdateOnly>();
  EXPECT_EQ(scene.FindObjectOfType<UpdateOnly>(), &ua);
  // With A inactive the same search falls through to B's component, while passing true still finds
  // A's.
  a.SetActive(false);
  EXPECT_EQ(scene.FindObjectOfType<UpdateOnly>(), &ub);
  EXPECT_EQ(scene.FindObjectOfType<UpdateOnly>(true), &ua);
  EXPECT_EQ(scene.Find("A"), nullptr);
  EXPECT_EQ(scene.FindWithTag("Player"), &b);
  std::vector<UpdateOnly*> all;
  scene.FindObjectsOfType(all, true);
  EXPECT_EQ(all.size(), 2u);
}

TEST_F(LifecycleTest, OnlyOverriddenHooksAreDispatched) {
  SceneObject& go = scene.CreateSceneObject("A");
  go.AddComponent<UpdateOnly>();
  go.AddComponent<Recorder>(trace, "r");
  // The dispatch lists hold one entry per overridden hook: the update-only component is on
  // one list, the recorder on all three.
  engine.RunFrame();
  EXPECT_EQ(scene.DispatchListSize(kHookUpdate), 2u);
  EXPECT_EQ(scene.DispatchListSize(kHookFixedUpdate), 1u);
  EXPECT_EQ(scene.DispatchListSize(kHookLateUpdate), 1u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.Update"), 1);
}

TEST_F(LifecycleTest, HierarchyKeepsWorldPoseWhenReparented) {
  SceneObject& parent = scene.CreateSceneObject("P");
  parent.GetTransform().SetPosition({10, 0, 0});
  parent.GetTransform().SetRotation(math::Euler(0, 90, 0));
  SceneObject& child = scene.CreateSceneObject("C");
  // World offset from the parent is (0, 0, 5), which makes the local position easy to work out by
  // hand.
  child.GetTransform().SetPosition({10, 0, 5});
  // The second argument asks to keep the world pose, so the local pose is recomputed from the
  // parent's.
  child.GetTransform().SetParent(&parent.GetTransform(), true);
  EXPECT_TRUE(math::Equal(child.GetTransform().Position(), Vec3(10, 0, 5)));
  // Local: 5 m ahead in world z is 5 m to the parent's left after its 90 degree yaw.
  EXPECT_NEAR(child.GetTransform().LocalPosition().x, -5.0f, 1e-5f);
  // Moving the parent by -10 in x carries the child from (10, 0, 5) to (0, 0, 5), so its z stays
  // 5.
  parent.GetTransform().SetPosition({0, 0, 0});
  EXPECT_NEAR(child.GetTransform().Position().z, 5.0f, 1e-5f);
  EXPECT_EQ(parent.GetTransform().Find("C"), &child.GetTransform());
}

}  // namespace
}  // namespace vigil
