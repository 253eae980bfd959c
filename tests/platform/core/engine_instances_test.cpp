// What an engine keeps for the game (Keep, Instance) and which engine code with none at hand
// means (Engine::Current): two engines in one process never share them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/core.h"
#include "platform/core/engine_instance.h"

namespace vigil {
namespace {

// A class that names its running instance by a static, as the game's services do.
class Beacon : public Component {
 public:
  static inline EngineInstance<Beacon> Instance;
  void Awake() override { Instance = this; }
};

// Registers itself while it is being built, before it has an object.
class EarlyBeacon : public Component {
 public:
  static inline EngineInstance<EarlyBeacon> Instance;
  EarlyBeacon() { Instance.SetCurrent(this); }
};

// Reads the static from inside its engine's frame.
class BeaconReader : public Component {
 public:
  Beacon* seen = nullptr;
  void Update() override { seen = Beacon::Instance.Get(); }
};

TEST(EngineInstances, TwoEnginesEachKeepTheirOwnInstance) {
  Engine a;
  Engine b;
  Beacon& beaconA = a.GetScene().CreateSceneObject("beacon").AddComponent<Beacon>();
  Beacon& beaconB = b.GetScene().CreateSceneObject("beacon").AddComponent<Beacon>();
  EXPECT_EQ(Beacon::Instance.In(a).Get(), &beaconA) << "a later engine's beacon must not take over";
  EXPECT_EQ(Beacon::Instance.In(b).Get(), &beaconB);

  auto& readerA = a.GetScene().CreateSceneObject("reader").AddComponent<BeaconReader>();
  auto& readerB = b.GetScene().CreateSceneObject("reader").AddComponent<BeaconReader>();
  a.RunFrame();
  b.RunFrame();
  EXPECT_EQ(readerA.seen, &beaconA) << "inside its frame an engine's code reads its own instance";
  EXPECT_EQ(readerB.seen, &beaconB);
}

TEST(EngineInstances, AComponentBuiltInOneEngineRegistersThereWhicheverIsCurrent) {
  Engine b;  // the first, so the current one between frames
  Engine a;
  EarlyBeacon& early = a.GetScene().CreateSceneObject("early").AddComponent<EarlyBeacon>();
  EXPECT_EQ(EarlyBeacon::Instance.In(a).Get(), &early);
  EXPECT_EQ(EarlyBeacon::Instance.In(b).Get(), nullptr);
}

TEST(EngineInstances, AGoneInstanceReadsEmptyAndAResetEmptiesOnlyTheCurrentEngine) {
  Engine b;  // the first, so the current one between frames
  Engine a;
  SceneObject& objectA = a.GetScene().CreateSceneObject("beacon");
  objectA.AddComponent<Beacon>();
  Beacon& beaconB = b.GetScene().CreateSceneObject("beacon").AddComponent<Beacon>();
  EXPECT_EQ(Beacon::Instance, &beaconB);
  Beacon::Instance = nullptr;
  EXPECT_EQ(Beacon::Instance, nullptr);
  EXPECT_NE(Beacon::Instance.In(a).Get(), nullptr);
  a.GetScene().Destroy(objectA);
  a.RunFrame();
  EXPECT_EQ(Beacon::Instance.In(a).Get(), nullptr);
}

TEST(EngineInstances, CurrentIsTheRunningOrScopedEngineElseTheFirstLiveOne) {
  EXPECT_EQ(Engine::Current(), nullptr);
  auto a = std::make_unique<Engine>();
  EXPECT_EQ(Engine::Current(), a.get());
  auto b = std::make_unique<Engine>();
  EXPECT_EQ(Engine::Current(), a.get()) << "a later engine does not take over";
  {
    const EngineScope scope(*b);
    EXPECT_EQ(Engine::Current(), b.get());
    EXPECT_EQ(EngineScope::CurrentBinding(), nullptr) << "a passing scope is no binding";
  }
  EXPECT_EQ(Engine::Current(), a.get());
  {
    EngineScope binding(*b);
    binding.MarkBinding();
    EXPECT_EQ(EngineScope::CurrentBinding(), b.get());
    const Engine c;
    EXPECT_EQ(Engine::Current(), b.get()) << "a newer engine does not override a binding";
  }
  a.reset();  // out of turn: the other one is left
  EXPECT_EQ(Engine::Current(), b.get());
  b.reset();
  EXPECT_EQ(Engine::Current(), nullptr);
}

TEST(EngineInstances, KeptObjectsBelongToTheirEngine) {
  struct Counter {
    int value = 0;
  };
  Engine a;
  Engine b;
  a.Keep<Counter>().value = 3;
  EXPECT_EQ(a.Keep<Counter>().value, 3);
  EXPECT_EQ(b.Keep<Counter>().value, 0);
}

}  // namespace
}  // namespace vigil
