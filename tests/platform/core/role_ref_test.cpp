// Guarded role references: an interface a component plays, or an object's transform, read
// through its owner's handle.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/core.h"
#include "platform/core/role_ref.h"

namespace vigil {
namespace {

// Checks that a guarded reference to an interface or a transform reads as empty once the component
// or object that owns it is gone. Speaker is the role, Loud a component that plays it and Quiet
// one that does not. Both tests run a frame after Destroy before they expect the reference to be
// empty.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual int Say() const = 0;
};

class Loud : public Component, public Speaker {
 public:
  int Say() const override { return 7; }
};

class Quiet : public Component {};

class RoleRefTest : public ::testing::Test {
 protected:
  Engine engine;
  Scene& scene() { return engine.GetScene(); }
};

TEST_F(RoleRefTest, FindsTheRoleAndEmptiesWhenItsOwnerIsDestroyed) {
  SceneObject& go = scene().CreateSceneObject("Talker");
  go.AddComponent<Quiet>();
  EXPECT_FALSE(FindRole<Speaker>(go)) << "nobody plays the role yet";
  Loud& loud = go.AddComponent<Loud>();
  RoleRef<Speaker> ref = FindRole<Speaker>(go);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->Say(), 7);
  // Speaker is not a Component itself, so the reference is tied to the component that plays the
  // role.
  EXPECT_EQ(ref.Owner(), &loud);
  RoleRef<Speaker> copy = ref;
  scene().Destroy(loud);
  EXPECT_TRUE(ref) << "destruction takes effect at the end of the frame";
  engine.RunFrame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(copy);
  EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(RoleRefTest, AnObjectsTransformGoesWithTheObject) {
  SceneObject& parent = scene().CreateSceneObject("Body");
  SceneObject& head = scene().CreateSceneObject("Head", &parent);
  // The object is the owner here, so destroying its parent must empty the reference too.
  RoleRef<Transform> ref(head, head.GetTransform());
  EXPECT_EQ(ref.Get(), &head.GetTransform());
  scene().Destroy(parent);  // the child goes with it
  engine.RunFrame();
  EXPECT_FALSE(ref);
  ref.Reset();
  EXPECT_EQ(ref.Owner(), nullptr);
}

}  // namespace
}  // namespace vigil
