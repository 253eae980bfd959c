// What the quality table changes in the drawn picture.
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "platform/render/render_quality.h"
#include "platform/ui/ui.h"

namespace vigil::test {
namespace {

class Quality : public GlScene {};

TEST_F(Quality, AThingBetweenTwoLevelsDrawDistancesShowsOnlyAtTheFartherLevel) {
  Camera& cam = MakeCamera();
  cam.clearFlags = Camera::ClearFlags::SolidColor;
  cam.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
  cam.farClipPlane = 5000.0f;
  cam.fog = false;
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({50.0f, 30.0f, 0.0f});
  for (int q = 0; q + 1 < kQualityLevels; ++q) {
    SCOPED_TRACE(q);
    const float between =
        (QualitySettingsFor(q).drawDistance + std::min(QualitySettingsFor(q + 1).drawDistance, 4000.0f)) * 0.5f;
    SceneObject& o = Make("Far", {0.0f, 0.0f, between});
    o.GetTransform().SetLocalScale(Vec3(between * 0.2f));
    o.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    render->SetQualityLevel(q);
    EXPECT_LT(Rgb(Draw(), kWidth / 2, kHeight / 2).x, 0.1f) << "drawn beyond the level's distance";
    render->SetQualityLevel(q + 1);
    EXPECT_GT(Rgb(Draw(), kWidth / 2, kHeight / 2).x, 0.3f) << "not drawn inside the next level's distance";
    o.SetActive(false);
  }
}

// Each level's world is drawn at its render scale and filtered up; the interface over it is
// drawn at the picture's own size, so its edges fall on single pixels at every level.
TEST_F(Quality, TheWorldTakesTheLevelsRenderScaleAndTheInterfaceStaysAtFullResolution) {
  Camera& cam = MakeCamera();
  cam.clearFlags = Camera::ClearFlags::SolidColor;
  cam.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
  cam.fog = false;
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({50.0f, 30.0f, 0.0f});
  // A turned box: its slanted edges cross every column and row somewhere.
  MakeBox("Box", {0.0f, 0.0f, 6.0f}, Vec3(3.0f), {1.0f, 0.0f, 0.0f, 1.0f})
      .GetTransform()
      .SetEulerAngles({0.0f, 0.0f, 33.0f});
  SceneObject& canvas = Make("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<CanvasScaler>().uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  // A white bar with its edges on odd pixels: columns 11..30 and rows 5..12 from the bottom.
  SceneObject& bar = engine.GetScene().CreateSceneObject("Bar", &canvas);
  auto& rect = bar.AddComponent<RectTransform>();
  rect.anchorMin = rect.anchorMax = {0.0f, 0.0f};
  rect.anchoredPosition = {21.0f, 9.0f};
  rect.sizeDelta = {20.0f, 8.0f};
  bar.AddComponent<Image>().color = {1.0f, 1.0f, 1.0f, 1.0f};
  auto inBar = [](int x, int yUp) { return x >= 11 && x <= 30 && yUp >= 5 && yUp <= 12; };
  for (int q = 0; q < kQualityLevels; ++q) {
    SCOPED_TRACE(q);
    render->SetQualityLevel(q);
    const FramePixels& p = Draw();
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    // The bar: white exactly inside its rectangle, not white one pixel outside it.
    for (int x = 9; x <= 32; ++x)
      for (int yUp = 3; yUp <= 14; ++yUp) {
        const bool white = Luma(Rgb(p, x, kHeight - 1 - yUp)) > 0.95f;
        EXPECT_EQ(white, inBar(x, yUp)) << "at " << x << "," << yUp;
      }
    // The world: at half scale every pixel pair (2i, 2i + 1) across and down is one world
    // pixel; at full scale the box's slanted edges split some pairs.
    int splitPairs = 0;
    for (int y = 0; y + 1 < kHeight; y += 2)
      for (int x = 0; x + 1 < kWidth; x += 2) {
        if (inBar(x, kHeight - 1 - y) || inBar(x + 1, kHeight - 2 - y) || inBar(x, kHeight - 2 - y) ||
            inBar(x + 1, kHeight - 1 - y))
          continue;
        const std::uint32_t a = p.At(x, y);
        if (p.At(x + 1, y) != a || p.At(x, y + 1) != a || p.At(x + 1, y + 1) != a) ++splitPairs;
      }
    const float scale = QualitySettingsFor(q).renderScale;
    if (scale == 0.5f) {
      EXPECT_EQ(splitPairs, 0) << "the world was not drawn at half resolution";
    } else {
      EXPECT_GT(splitPairs, 20) << "the world was not drawn at full resolution";
    }
    // The box is there at every level.
    EXPECT_GT(Rgb(p, kWidth / 2, kHeight / 2).x, 0.3f);
  }
}

// At a full screen's size the world and the picture fill many whole tiles of a software
// rasteriser, where it takes its fast paths: the colours must still come out as drawn, in
// every pixel, at every level (a byte-order mix-up once showed as red and blue swapped on
// whole tiles). A colour with three distinct channels, behind a bar of the interface.
TEST_F(Quality, AFullSizePictureKeepsItsColoursInEveryPixelAtEveryLevel) {
  ASSERT_TRUE(render->SetSize(1280, 720));
  ui->SetScreenSize({1280.0f, 720.0f});
  Camera& cam = MakeCamera();
  cam.clearFlags = Camera::ClearFlags::SolidColor;
  cam.fog = false;
  cam.backgroundColor = {0.8f, 0.5f, 0.2f, 1.0f};
  // A box of another colour over part of the view: the world is more than the clear.
  MakeBox("Box", {2.0f, 0.0f, 8.0f}, Vec3(4.0f), {0.1f, 0.3f, 0.9f, 1.0f}).GetTransform().SetEulerAngles({0, 0, 20});
  SceneObject& canvas = Make("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<CanvasScaler>().uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  SceneObject& bar = engine.GetScene().CreateSceneObject("Bar", &canvas);
  auto& rect = bar.AddComponent<RectTransform>();
  rect.anchorMin = rect.anchorMax = {0.0f, 1.0f};
  rect.anchoredPosition = {200.0f, -40.0f};
  rect.sizeDelta = {320.0f, 20.0f};
  bar.AddComponent<Image>().color = {0.9f, 0.1f, 0.4f, 0.75f};
  for (int q = 0; q < kQualityLevels; ++q) {
    SCOPED_TRACE(q);
    render->SetQualityLevel(q);
    const FramePixels& p = Draw();
    ASSERT_EQ(p.width, 1280);
    int background = 0, box = 0, barPixels = 0, other = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const Vec3 c = Rgb(p, x, y);
        // Channel order tells the three apart whatever the light does to the box.
        if (c.x > c.y && c.y > c.z && c.z > 0.1f) ++background;
        else if (c.z > c.y && c.y > c.x) ++box;
        else if (c.x > c.z && c.z > c.y) ++barPixels;
        else ++other;
      }
    EXPECT_GT(background, 1280 * 720 / 2);
    EXPECT_GT(box, 20000);
    EXPECT_GT(barPixels, 300 * 16);
    // Only the box's edges may blend into something else.
    EXPECT_LT(other, 4000);
  }
}

}  // namespace
}  // namespace vigil::test
