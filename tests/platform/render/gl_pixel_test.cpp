#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace vigil::test {
namespace {

class Pixels : public GlScene {};

TEST_F(Pixels, RedBoxInFrontIsRedAtTheCentreAndOneBehindIsNotDrawn) {
  MakeCamera({0.0f, 0.0f, 0.0f});
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({50.0f, 30.0f, 0.0f});
  MeshRenderer& front = MakeBox("Front", {0.0f, 0.0f, 5.0f}, Vec3(1.0f), {1.0f, 0.0f, 0.0f, 1.0f});
  const FramePixels& p = Draw();
  const Vec3 c = Rgb(p, kWidth / 2, kHeight / 2);
  EXPECT_GT(c.x, 0.5f);
  EXPECT_LT(c.y, 0.2f);
  EXPECT_LT(c.z, 0.2f);
  // The corner shows sky, not box.
  EXPECT_GT(Rgb(p, 2, 2).z, Rgb(p, 2, 2).x);

  front.GetTransform().SetPosition({0.0f, 0.0f, -5.0f});
  const FramePixels& q = Draw();
  const Vec3 behind = Rgb(q, kWidth / 2, kHeight / 2);
  EXPECT_LT(behind.x, behind.z) << "a box behind the camera showed through";
  EXPECT_EQ(render->LastFrame().visibleRenderers, 0);
  EXPECT_EQ(render->LastFrame().culledRenderers, 1);
}

}  // namespace
}  // namespace vigil::test
