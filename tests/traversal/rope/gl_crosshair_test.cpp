// The crosshair as drawn: an outlined dot in the middle, a clear gap, four outlined ticks; white
// on a target the rope can take and red on none, readable over a light sky.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/gl_fixture.h"
#include "traversal/rope/ax_screen_crosshair.h"
#include "traversal/rope/rope_setup.h"

namespace vigil::test {
namespace {

class Crosshair : public GlScene {
 protected:
  const Vec3 sky{0.80f, 0.85f, 0.90f};

  void SetUp() override {
    GlScene::SetUp();
    if (IsSkipped()) return;
    Camera& cam = MakeCamera();
    cam.clearFlags = Camera::ClearFlags::SolidColor;
    cam.backgroundColor = {sky.x, sky.y, sky.z, 1.0f};
    SceneObject& root = Make("Hud");
    root.AddComponent<Canvas>();
    root.AddComponent<CanvasScaler>().uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    hud = AddGrapplingRopeHud(root);
    hud.crosshair->Init(nullptr);
  }
  // The pixel whose centre lies k + 0.5 pixels from the screen's centre along (dx, dy).
  Vec3 Along(int dx, int dy, int k) const {
    const int x = dx > 0 ? kWidth / 2 + k : dx < 0 ? kWidth / 2 - 1 - k : kWidth / 2;
    const int y = dy > 0 ? kHeight / 2 - 1 - k : dy < 0 ? kHeight / 2 + k : kHeight / 2;
    return Rgb(picture, x, y);
  }
  static float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

  GrapplingRopeHud hud;
};

TEST_F(Crosshair, DotGapAndTicksAreOutlinedAndTurnRedWithoutATarget) {
  Draw();
  EXPECT_LT(Distance(Along(0, 0, 0), sky), 0.02f) << "hidden until aiming";

  struct Case {
    bool valid;
    Vec3 mark;  // the colour the dot and the ticks take
  } cases[] = {{true, {1.0f, 1.0f, 1.0f}}, {false, {0.9f, 0.2f, 0.15f}}};
  hud.crosshair->SetActiveAim(true);
  for (const Case& c : cases) {
    hud.crosshair->SetAimToCenter(c.valid);
    Draw();
    EXPECT_LT(Distance(Along(1, 0, 0), c.mark), 0.15f) << "the dot, valid " << c.valid;
    const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : dirs) {
      SCOPED_TRACE(testing::Message() << "direction " << d[0] << "," << d[1] << " valid " << c.valid);
      EXPECT_LT(Distance(Along(d[0], d[1], 5), sky), 0.05f) << "the gap shows what is aimed at";
      EXPECT_LT(Distance(Along(d[0], d[1], 14), c.mark), 0.15f) << "the tick";
      // Dark rims around the dot and past the tick's end, so white reads on a light sky.
      float rim = 1.0f, end = 1.0f;
      for (int k = 2; k <= 5; ++k) rim = std::min(rim, Luma(Along(d[0], d[1], k)));
      for (int k = 19; k <= 23; ++k) end = std::min(end, Luma(Along(d[0], d[1], k)));
      EXPECT_LT(rim, Luma(sky) - 0.4f);
      EXPECT_LT(end, Luma(sky) - 0.4f);
      EXPECT_LT(Distance(Along(d[0], d[1], 26), sky), 0.05f) << "nothing beyond";
    }
  }
  hud.crosshair->SetActiveAim(false);
  Draw();
  EXPECT_LT(Distance(Along(0, 0, 0), sky), 0.02f) << "hidden again";
}

}  // namespace
}  // namespace vigil::test
