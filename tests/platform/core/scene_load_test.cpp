// Scene registration and loading, persistent objects, and the singleton pattern on top.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"

namespace vigil {
namespace {

// A process-wide service in the usual shape: the first copy persists, later ones remove
// themselves in Awake.
class Service : public Component {
 public:
  static inline Service* Instance = nullptr;
  static inline int awakes = 0;
  void Awake() override {
    ++awakes;
    if (Instance && Instance != this) {
      Destroy(GetSceneObject());
      return;
    }
    Instance = this;
    GetScene().DontDestroyOnLoad(GetSceneObject());
  }
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }
  int updates = 0;
  void Update() override { ++updates; }
};

class Loader : public Component {
 public:
  std::string next;
  void Start() override {
    Invoke("Go", 3.0, [this] { GetEngine().LoadScene(next); });
  }
};

class SceneLoadTest : public ::testing::Test {
 protected:
  SceneLoadTest() {
    Service::Instance = nullptr;
    Service::awakes = 0;
    engine.SetClock(std::make_unique<SimulatedClock>(0.1));
    engine.RegisterScene("First", [this](Scene& s) {
      s.CreateSceneObject("Ads").AddComponent<Service>();
      auto& l = s.CreateSceneObject("Loader").AddComponent<Loader>();
      l.next = "Second";
      // Work that must vanish with the scene.
      l.Invoke("Stale", 10.0, [this] { ++staleCalls; });
      l.StartRoutine([](int& n) -> Routine {
        for (;;) {
          co_await NextFrame();
          ++n;
        }
      }(staleTicks));
      built.push_back("First");
    });
    engine.RegisterScene("Second", [this](Scene& s) {
      s.CreateSceneObject("Ads").AddComponent<Service>();  // the copy every scene carries
      s.CreateSceneObject("Marker");
      built.push_back("Second");
    });
  }
  ~SceneLoadTest() override { Service::Instance = nullptr; }
  Engine engine;
  std::vector<std::string> built;
  int staleCalls = 0;
  int staleTicks = 0;
};

TEST_F(SceneLoadTest, LoadRequestedByDelayedCallReplacesSceneAtEndOfThatFrame) {
  ASSERT_TRUE(engine.LoadSceneImmediately("First"));
  Scene& scene = engine.GetScene();
  Service* first = Service::Instance;
  ASSERT_NE(first, nullptr);
  Handle<Service> firstHandle(first);
  engine.RunFor(2.95);
  EXPECT_EQ(engine.ActiveSceneName(), "First");
  int ticksBefore = 0;
  bool sawLoaderInLate = false;
  // A late hook in the frame where the call fires still sees the old scene.
  struct LateProbe : Component {
    bool* saw;
    void LateUpdate() override {
      if (GetEngine().IsSceneLoadPending()) *saw = GetScene().Find("Loader") != nullptr;
    }
  };
  scene.CreateSceneObject("Probe").AddComponent<LateProbe>().saw = &sawLoaderInLate;
  ticksBefore = staleTicks;
  engine.RunFrame();  // t = 3.0: the call fires, the load happens at the end of this frame
  EXPECT_TRUE(sawLoaderInLate);
  EXPECT_EQ(engine.ActiveSceneName(), "Second");
  EXPECT_EQ(built, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(scene.Find("Loader"), nullptr);
  EXPECT_NE(scene.Find("Marker"), nullptr);

  // The persistent service survived; the new scene's copy removed itself.
  engine.RunFrame();
  EXPECT_TRUE(firstHandle);
  EXPECT_EQ(Service::Instance, first);
  std::vector<Service*> services;
  scene.FindObjectsOfType(services, true);
  EXPECT_EQ(services.size(), 1u);
  EXPECT_EQ(Service::awakes, 2);

  // Delayed calls and routines of the old scene are gone with it.
  const int ticksAtLoad = staleTicks;
  EXPECT_GE(ticksAtLoad, ticksBefore);
  engine.RunFor(20.0);
  EXPECT_EQ(staleCalls, 0);
  EXPECT_EQ(staleTicks, ticksAtLoad);
  EXPECT_EQ(scene.Delayed().PendingCount(), 0u);
  EXPECT_GT(first->updates, 100);
}

// "Destroy after N s" on what outlives a load is still carried out, on time.
TEST_F(SceneLoadTest, TimedDestroyOfPersistentObjectOrComponentSurvivesALoad) {
  for (bool wholeObject : {true, false}) {
    SCOPED_TRACE(wholeObject ? "object" : "component");
    ASSERT_TRUE(engine.LoadSceneImmediately("Second"));
    Scene& scene = engine.GetScene();
    Service* service = Service::Instance;
    ASSERT_NE(service, nullptr);
    Handle<SceneObject> object(&service->GetSceneObject());
    Handle<Service> component(service);
    if (wholeObject) {
      scene.Destroy(service->GetSceneObject(), 1.0);
    } else {
      scene.Destroy(*service, 1.0);
    }
    engine.RunFrames(3);
    engine.LoadScene("Second");
    engine.RunFrames(6);  // 0.9 s after the call, the load behind it
    EXPECT_EQ(built.back(), "Second");
    EXPECT_EQ(built.size(), wholeObject ? 2u : 4u);
    EXPECT_TRUE(component);
    engine.RunFrame();
    EXPECT_FALSE(component);
    EXPECT_EQ(static_cast<bool>(object), !wholeObject);
    if (object) scene.Destroy(*object);
    engine.RunFrame();
  }
}

// An immediate load asked for from the scene's own code (a hook, a delayed call) must not
// free that code's objects under it: it waits for the frame's load point.
TEST_F(SceneLoadTest, ImmediateLoadFromInsideAFrameWaitsForTheLoadPoint) {
  struct Switcher : Component {
    int* after = nullptr;
    void Update() override {
      ASSERT_TRUE(GetEngine().LoadSceneImmediately("Second"));
      // Still here and still in the old scene: the caller's object is alive.
      *after = GetScene().Find("Loader") != nullptr ? 1 : 0;
    }
  };
  ASSERT_TRUE(engine.LoadSceneImmediately("First"));
  int after = -1;
  engine.GetScene().CreateSceneObject("Switcher").AddComponent<Switcher>().after = &after;
  engine.RunFrame();
  EXPECT_EQ(after, 1);
  EXPECT_EQ(engine.ActiveSceneName(), "Second");
  EXPECT_EQ(built, (std::vector<std::string>{"First", "Second"}));
  // Between frames it is immediate again.
  ASSERT_TRUE(engine.LoadSceneImmediately("First"));
  EXPECT_EQ(engine.ActiveSceneName(), "First");
  EXPECT_FALSE(engine.IsSceneLoadPending());
}

TEST_F(SceneLoadTest, UnknownSceneLogsAndKeepsTheCurrentOne) {
  ASSERT_TRUE(engine.LoadSceneImmediately("Second"));
  LogCapture capture;
  EXPECT_FALSE(engine.LoadScene("Nowhere"));
  engine.RunFrame();
  EXPECT_EQ(engine.ActiveSceneName(), "Second");
  EXPECT_EQ(capture.errors(),
            (std::vector<std::string>{"Scene 'Nowhere' couldn't be loaded because it has not been registered"}));
}

TEST_F(SceneLoadTest, SceneLoadedEventCarriesTheName) {
  std::vector<std::string> loaded;
  engine.sceneLoaded.AddListener([&](const std::string& n) { loaded.push_back(n); });
  engine.LoadSceneImmediately("Second");
  engine.LoadScene("Second");
  engine.RunFrame();
  EXPECT_EQ(loaded, (std::vector<std::string>{"Second", "Second"}));
}

}  // namespace
}  // namespace vigil
