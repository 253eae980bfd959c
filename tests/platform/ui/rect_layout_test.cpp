// Rectangle placement through anchors, pivot and the canvas scaler, on phone and desktop screens.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace vigil {
namespace {

// Checks how an interface rectangle ends up in screen pixels, mainly through a table of cases run
// by one parameterised test. A case builds a canvas with a scaler, a full-canvas panel and a
// widget, then compares the widget's rectangle with pixel values worked out by hand. The path is
// screen size to scale factor, scale factor to canvas size in units, then anchors, pivot and
// offsets to a rectangle that is scaled back to pixels. The shorter tests after the table pin the
// limits: bad reference resolutions, fixed pixel scale, refused screen sizes and the clamped fill
// amount.
struct LayoutCase {
  std::string name;
  Vec2 screen;
  float match;
  Vec2 parentScale;  // the widget sits in a full-canvas panel with this scale
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  Vec2 expectedScale;  // x: canvas scale factor
  Vec2 expectedMin;    // screen pixels
  Vec2 expectedSize;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// LayoutCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class RectLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RectLayoutTest, ScreenRectFollowsAnchorsPivotAndScaler) {
  const LayoutCase& c = GetParam();
  Engine engine;
  auto& ui = engine.AddSystem<UiSystem>(engine, c.screen);
  // A fatal check, because the expected pixels below mean nothing if the system holds another
  // screen size.
  ASSERT_EQ(ui.ScreenSize(), c.screen);
  Scene& scene = engine.GetScene();
  SceneObject& root = scene.CreateSceneObject("Canvas");
  Canvas& canvas = root.AddComponent<Canvas>();
  auto& scaler = root.AddComponent<CanvasScaler>();
  // Set explicitly so that the table does not depend on the component's defaults. A 1280 x 720
  // screen against it gives 2/3 on both axes, so the 200 x 100 widget covers 133.333 x 66.667
  // pixels.
  scaler.referenceResolution = Vec2(1920.0f, 1080.0f);
  // 0 follows the width ratio, 1 the height ratio. On 2160 x 1080 those are 1.125 and 1, which is
  // why the two landscape phone cases expect different scales on the same screen. On 1080 x 2340,
  // 0.5 gives sqrt(0.5625 * 2.16667) = 1.10397.
  scaler.matchWidthOrHeight = c.match;

  SceneObject& panel = scene.CreateSceneObject("Panel", &root);
  // The panel fills the canvas, so with a parent scale of 1 the widget's anchors are in effect
  // fractions of the whole screen.
  panel.AddComponent<RectTransform>().StretchToParent();
  // The scale works about the panel's centre and reaches its children. At 0.5 on 1920 x 1080 the
  // panel covers 480 to 1440 by 270 to 810, so a 200 x 100 child in its top right corner becomes
  // 100 x 50 with its minimum at (1340, 760).
  panel.GetTransform().SetLocalScale(Vec3(c.parentScale, 1.0f));

  SceneObject& widget = scene.CreateSceneObject("Widget", &panel);
  auto& rt = widget.AddComponent<RectTransform>();
  // Where both anchors coincide, sizeDelta is the size itself. Where they differ, it is added to
  // the span between them: the portrait bar is 1080 / 1.10397 = 978.29 units wide less 40, and
  // 938.29 units come back as 1035.841 pixels.
  rt.anchorMin = c.anchorMin;
  rt.anchorMax = c.anchorMax;
  // The pivot is the point of the widget that anchoredPosition places, with y pointing up. With
  // pivot (0, 1) and offset (-300, 50) from the centre (960, 540), the top left corner lands at
  // (660, 590) and the minimum at (660, 490).
  rt.pivot = c.pivot;
  rt.anchoredPosition = c.anchoredPosition;
  rt.sizeDelta = c.sizeDelta;

  EXPECT_NEAR(canvas.ScaleFactor(), c.expectedScale.x, 1e-4f);
  // The canvas is two levels up, so the lookup has to pass the panel, which has none of its own.
  EXPECT_EQ(rt.GetCanvas(), &canvas);
  const Rect r = rt.ScreenRect();
  // The tolerance leaves room for table values rounded to three decimals, such as 640 - 66.667 =
  // 573.333.
  EXPECT_NEAR(r.min.x, c.expectedMin.x, 0.01f);
  EXPECT_NEAR(r.min.y, c.expectedMin.y, 0.01f);
  EXPECT_NEAR(r.size.x, c.expectedSize.x, 0.01f);
  EXPECT_NEAR(r.size.y, c.expectedSize.y, 0.01f);
  // The screen rectangle is the canvas rectangle in pixels.
  const Rect cr = rt.CanvasRect();
  // One position and one size, taken from different axes, are enough to show that a single factor
  // serves both. In the match-width phone case 20 units become 22.5 pixels and 100 become 112.5.
  EXPECT_NEAR(cr.min.x * canvas.ScaleFactor(), r.min.x, 0.01f);
  EXPECT_NEAR(cr.size.y * canvas.ScaleFactor(), r.size.y, 0.01f);
}

// Reference 1920 x 1080. With match 0.5 the scale is sqrt(width ratio * height ratio).
INSTANTIATE_TEST_SUITE_P(PhoneAndDesktop, RectLayoutTest,
                         ::testing::Values(LayoutCase{"DesktopReferenceCentred",
                                                      {1920, 1080},
                                                      0.5f,
                                                      {1, 1},
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0, 0},
                                                      {200, 100},
                                                      {1, 0},
                                                      {860, 490},
                                                      {200, 100}},
                                           LayoutCase{"DesktopSmallWindowScalesDown",
                                                      {1280, 720},
                                                      0.5f,
                                                      {1, 1},
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0, 0},
                                                      {200, 100},
                                                      {2.0f / 3.0f, 0},
                                                      {573.333f, 326.667f},
                                                      {133.333f, 66.667f}},
                                           LayoutCase{"DesktopOffsetFromCentre",
                                                      {1920, 1080},
                                                      0.5f,
                                                      {1, 1},
                                                      {0.5f, 0.5f},
                                                      {0.5f, 0.5f},
                                                      {0, 1},
                                                      {-300, 50},
                                                      {200, 100},
                                                      {1, 0},
                                                      {660, 490},
                                                      {200, 100}},
                                           LayoutCase{"PhoneLandscapeMatchWidthBottomLeft",
                                                      {2160, 1080},
                                                      0.0f,
                                                      {1, 1},
                                                      {0, 0},
                                                      {0, 0},
                                                      {0, 0},
                                                      {20, 30},
                                                      {200, 100},
                                                      {1.125f, 0},
                                                      {22.5f, 33.75f},
                                                      {225, 112.5f}},
                                           LayoutCase{"PhoneLandscapeMatchHeightTopRight",
                                                      {2160, 1080},
                                                      1.0f,
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {-10, -10},
                                                      {100, 50},
                                                      {1, 0},
                                                      {2050, 1020},
                                                      {100, 50}},
                                           LayoutCase{"PhonePortraitStretchedBottomBar",
                                                      {1080, 2340},
                                                      0.5f,
                                                      {1, 1},
                                                      {0, 0},
                                                      {1, 0},
                                                      {0.5f, 0},
                                                      {0, 40},
                                                      {-40, 120},
                                                      {1.103970f, 0},
                                                      {22.079f, 44.159f},
                                                      {1035.841f, 132.476f}},
                                           LayoutCase{"DesktopScaledPanelTopRightChild",
                                                      {1920, 1080},
                                                      0.5f,
                                                      {0.5f, 0.5f},
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {0, 0},
                                                      {200, 100},
                                                      {1, 0},
                                                      {1340, 760},
                                                      {100, 50}}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(CanvasScalerTest, ImpossibleReferenceResolutionsGiveScaleOne) {
  const float inf = std::numeric_limits<float>::infinity();
  // One bad component is enough to reject the pair. Used as divisors, an infinite reference would
  // give a ratio of 0, a zero one an infinite ratio and a negative one a negative ratio, and none
  // of these can scale a layout.
  for (Vec2 reference : {Vec2(inf, 1080.0f), Vec2(1920.0f, inf), Vec2(0.0f, 1080.0f), Vec2(-1.0f, 1080.0f)}) {
    Engine engine;
    // No interface system or canvas is needed here, since ComputeScaleFactor is handed the screen
    // size as an argument.
    CanvasScaler& scaler = engine.GetScene().CreateSceneObject("Canvas").AddComponent<CanvasScaler>();
    scaler.referenceResolution = reference;
    // Compared exactly, because the fallback is the plain value 1 and not a rounded result. The
    // streamed text tells which reference failed, as the loop's rounds share this line.
    EXPECT_EQ(scaler.ComputeScaleFactor(Vec2(1920.0f, 1080.0f)), 1.0f) << reference.x << " x " << reference.y;
  }
}

TEST(CanvasScalerTest, ConstantPixelSizeIgnoresTheScreen) {
  Engine engine;
  engine.AddSystem<UiSystem>(engine, Vec2(2340, 1080));
  SceneObject& root = engine.GetScene().CreateSceneObject("Canvas");
  Canvas& canvas = root.AddComponent<Canvas>();
  auto& scaler = root.AddComponent<CanvasScaler>();
  scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  scaler.scaleFactor = 2.0f;
  // No frame has run since the fields were set, so the factor has to follow them at the moment it
  // is asked for.
  EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 2.0f);
  // The canvas size is the screen divided by the factor: 2340 / 2 = 1170 and 1080 / 2 = 540.
  EXPECT_EQ(canvas.Size(), Vec2(1170, 540));
  scaler.scaleFactor = 0.0f;  // nonsense falls back to one pixel per unit
  EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 1.0f);
}

TEST(UiSystemTest, RefusesScreenSizesBelowOnePixel) {
  Engine engine;
  auto& ui = engine.AddSystem<UiSystem>(engine, Vec2(800, 600));
  // One component below a pixel refuses the whole size, even though the other is valid.
  EXPECT_FALSE(ui.SetScreenSize(Vec2(0, 600)));
  // NaN makes any ordered comparison false, so a check written only as "less than one" would let
  // it through.
  EXPECT_FALSE(ui.SetScreenSize(Vec2(800, std::nanf(""))));
  // A refused call leaves the earlier size whole. Neither the valid 600 nor the valid 800 may be
  // taken over by itself.
  EXPECT_EQ(ui.ScreenSize(), Vec2(800, 600));
  EXPECT_TRUE(ui.SetScreenSize(Vec2(1080, 2340)));
  EXPECT_EQ(ui.ScreenSize(), Vec2(1080, 2340));
}

TEST(ImageTest, FillAmountStaysWithinZeroToOne) {
  Engine engine;
  Image& image = engine.GetScene().CreateSceneObject("Bar").AddComponent<Image>();
  struct Case {
    float in, out;
  };
  // The NaN case needs its own handling, since an ordinary clamp built on comparisons can hand NaN
  // back. The expected values are exact floats, so plain equality is enough.
  for (Case c : {Case{0.25f, 0.25f}, Case{-0.5f, 0.0f}, Case{1.5f, 1.0f}, Case{std::nanf(""), 0.0f}}) {
    image.SetFillAmount(c.in);
    EXPECT_EQ(image.FillAmount(), c.out) << c.in;
  }
}

}  // namespace
}  // namespace vigil
