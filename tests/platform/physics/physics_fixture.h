#pragma once
// A headless engine stepping 0.02 s per frame with a physics world, and builders for the
// small scenes the physics tests need.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/physics/physics.h"

namespace vigil::test {

// Records every physics callback its object receives.
class ContactRecorder : public Component {
 public:
  struct Entry {
    std::string kind;  // "enter", "exit", "collision"
    std::string other;
  };
  std::vector<Entry> entries;
  std::vector<Collision> collisions;  // pointers valid only in the callback: copy what is needed
  std::vector<float> otherSpeeds;
  std::vector<Vec3> relativeVelocities;
  std::vector<Vec3> firstNormals;
  std::vector<Vec3> impulses;

  void OnTriggerEnter(Collider& other) override { entries.push_back({"enter", other.GetSceneObject().Name()}); }
  void OnTriggerExit(Collider& other) override { entries.push_back({"exit", other.GetSceneObject().Name()}); }
  void OnCollisionEnter(const Collision& c) override {
    entries.push_back({"collision", c.sceneObject->Name()});
    otherSpeeds.push_back(math::Magnitude(c.otherVelocity));
    relativeVelocities.push_back(c.relativeVelocity);
    firstNormals.push_back(c.contacts.empty() ? Vec3(0.0f) : c.contacts[0].normal);
    impulses.push_back(c.impulse);
  }
  int Count(const std::string& kind) const {
    int n = 0;
    for (const auto& e : entries) n += e.kind == kind;
    return n;
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() {
    engine.SetClock(std::make_unique<SimulatedClock>(0.02));
    physics = &engine.AddSystem<PhysicsWorld>();
  }

  Scene& scene() { return engine.GetScene(); }

  SceneObject& Object(const std::string& name, const Vec3& position, int layer = 0) {
    SceneObject& go = scene().CreateSceneObject(name);
    go.GetTransform().SetPosition(position);
    go.SetLayer(layer);
    return go;
  }
  // A static box (no rigid body).
  BoxCollider& StaticBox(const std::string& name, const Vec3& position, const Vec3& size, int layer = 0) {
    return Object(name, position, layer).AddComponent<BoxCollider>(size);
  }
  // A dynamic sphere body.
  Rigidbody& Ball(const std::string& name, const Vec3& position, float radius = 0.5f, float mass = 1.0f,
                  int layer = 0) {
    SceneObject& go = Object(name, position, layer);
    go.AddComponent<SphereCollider>(radius);
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    rb.mass = mass;
    return rb;
  }
  Rigidbody& BoxBody(const std::string& name, const Vec3& position, const Vec3& size, float mass = 1.0f,
                     int layer = 0) {
    SceneObject& go = Object(name, position, layer);
    go.AddComponent<BoxCollider>(size);
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    rb.mass = mass;
    return rb;
  }
  // A floor whose top face is at y = 0.
  BoxCollider& Floor(float halfSize = 50.0f) {
    return StaticBox("Floor", Vec3(0.0f, -0.5f, 0.0f), Vec3(2.0f * halfSize, 1.0f, 2.0f * halfSize));
  }

  void Steps(int n) { engine.RunFrames(n); }

  Engine engine;
  PhysicsWorld* physics = nullptr;
};

}  // namespace vigil::test
