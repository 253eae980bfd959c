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

namespace vigil::test {
namespace {

TEST_F(Pixels, APointInShadowIsDarkerAtTopQualityThanAtTheLowest) {
  // A roof over the ground, the sun straight above: the ground under the roof is in shadow.
  MakeCamera({0.0f, 6.0f, -6.0f}, {45.0f, 0.0f, 0.0f});
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({90.0f, 0.0f, 0.0f});
  MakeBox("Ground", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f}, {0.8f, 0.8f, 0.8f, 1.0f});
  MakeBox("Roof", {0.0f, 3.0f, 0.0f}, {3.0f, 0.2f, 3.0f}, {0.8f, 0.8f, 0.8f, 1.0f});
  Camera& cam = *Camera::Main(engine.GetScene());
  // Where the ground point under the roof's edge shows: just past the roof, seen from the camera.
  const Vec3 shaded{0.0f, 0.0f, 1.2f};
  render->SetQualityLevel(0);
  Draw();
  const Vec3 vp = cam.WorldToViewportPoint(shaded);
  const int x = static_cast<int>(vp.x * kWidth), y = static_cast<int>((1.0f - vp.y) * kHeight);
  const float low = Luma(Rgb(picture, x, y));
  render->SetQualityLevel(2);
  Draw();
  const float high = Luma(Rgb(picture, x, y));
  EXPECT_LT(high, low * 0.8f) << "low " << low << " high " << high;
  // A sunlit point away from the roof is as bright either way.
  const Vec3 lit = cam.WorldToViewportPoint({6.0f, 0.0f, 4.0f});
  const int lx = static_cast<int>(lit.x * kWidth), ly = static_cast<int>((1.0f - lit.y) * kHeight);
  const float litHigh = Luma(Rgb(picture, lx, ly));
  render->SetQualityLevel(0);
  Draw();
  EXPECT_NEAR(Luma(Rgb(picture, lx, ly)), litHigh, 0.03f);
}

TEST_F(Pixels, ShadowsFallAtEveryShadowedQualityOnGroundNearOrIntoTheFog) {
  // The same roof; the ground reaches into the fog when the fog starts close, which draws it
  // with another shader than ground wholly nearer than the fog.
  Camera& cam = MakeCamera({0.0f, 6.0f, -6.0f}, {45.0f, 0.0f, 0.0f});
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({90.0f, 0.0f, 0.0f});
  MakeBox("Ground", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f}, {0.8f, 0.8f, 0.8f, 1.0f});
  MakeBox("Roof", {0.0f, 3.0f, 0.0f}, {3.0f, 0.2f, 3.0f}, {0.8f, 0.8f, 0.8f, 1.0f});
  cam.fogEnd = 400.0f;
  const Vec3 vp = cam.WorldToViewportPoint({0.0f, 0.0f, 1.2f});
  const int x = static_cast<int>(vp.x * kWidth), y = static_cast<int>((1.0f - vp.y) * kHeight);
  struct Case {
    int quality;
    float fogStart;
  };
  for (const Case c : {Case{1, 60.0f}, Case{1, 4.0f}, Case{2, 60.0f}, Case{2, 4.0f}}) {
    SCOPED_TRACE("quality " + std::to_string(c.quality) + ", fog from " + std::to_string(c.fogStart) + " m");
    cam.fogStart = c.fogStart;
    render->SetQualityLevel(0);
    Draw();
    const float unshadowed = Luma(Rgb(picture, x, y));
    render->SetQualityLevel(c.quality);
    Draw();
    const float shadowed = Luma(Rgb(picture, x, y));
    EXPECT_LT(shadowed, unshadowed * 0.8f) << "without shadows " << unshadowed << ", with " << shadowed;
  }
}

class Interface : public GlScene {
 protected:
  // A canvas at 1:1 pixels over a black picture.
  SceneObject& MakeCanvas() {
    MakeCamera().clearFlags = Camera::ClearFlags::SolidColor;
    Camera::Main(engine.GetScene())->backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    SceneObject& root = Make("Canvas");
    root.AddComponent<Canvas>();
    root.AddComponent<CanvasScaler>().uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    return root;
  }
  SceneObject& MakeWidget(SceneObject& parent, const char* name, Vec2 centre, Vec2 size) {
    SceneObject& o = engine.GetScene().CreateSceneObject(name, &parent);
    auto& r = o.AddComponent<RectTransform>();
    r.anchorMin = r.anchorMax = {0.0f, 0.0f};
    r.anchoredPosition = centre;
    r.sizeDelta = size;
    return o;
  }
  // Pixels (y up, like the interface) brighter than `threshold` and where they lie.
  struct Lit {
    int count = 0;
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
  };
  Lit LitPixels(float threshold = 0.2f) {
    Lit l;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Luma(Rgb(picture, x, kHeight - 1 - y)) > threshold) {
          ++l.count;
          l.minX = std::min(l.minX, x);
          l.maxX = std::max(l.maxX, x);
          l.minY = std::min(l.minY, y);
          l.maxY = std::max(l.maxY, y);
        }
    return l;
  }
};

TEST_F(Interface, TextDrawsGlyphPixelsInsideItsRectangleOnly) {
  SceneObject& canvas = MakeCanvas();
  // Far more text than fits: it wraps and is cut at the rectangle's edges.
  SceneObject& label = MakeWidget(canvas, "Label", {80.0f, 60.0f}, {60.0f, 30.0f});
  auto& text = label.AddComponent<Text>("Crossing the city by rope and hookshot, again and again");
  text.fontSize = 14;
  Draw();
  const Lit lit = LitPixels();
  EXPECT_GT(lit.count, 40) << "no glyphs drawn";
  EXPECT_GE(lit.minX, 50);
  EXPECT_LE(lit.maxX, 109);
  EXPECT_GE(lit.minY, 45);
  EXPECT_LE(lit.maxY, 74);
  // It wrapped: glyphs on more than one line, so more than one glyph height is covered.
  EXPECT_GT(lit.maxY - lit.minY, 16);

  struct Case {
    Text::Alignment alignment;
    bool left, top;
  } cases[] = {{Text::Alignment::UpperLeft, true, true}, {Text::Alignment::LowerRight, false, false}};
  for (const Case& c : cases) {
    text.SetText("Hi");
    text.alignment = c.alignment;
    Draw();
    const Lit short_ = LitPixels();
    EXPECT_EQ(short_.minX < 80, c.left);
    EXPECT_EQ(short_.minY > 60, c.top);
  }
}

TEST_F(Interface, PressedAndDisabledTintsShowAndTheTopWidgetIsTheOneHit) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& b = MakeWidget(canvas, "Play", {80.0f, 60.0f}, {60.0f, 40.0f});
  b.AddComponent<Image>().color = {1.0f, 1.0f, 1.0f, 1.0f};
  auto& button = b.AddComponent<Button>();
  Draw();
  const float normal = Luma(Rgb(picture, 80, 60));
  ui->PointerDown(UiSystem::kMousePointer, {80.0f, 60.0f});
  ASSERT_TRUE(button.IsPressed());
  Draw();
  const float pressed = Luma(Rgb(picture, 80, 60));
  EXPECT_LT(pressed, normal - 0.15f);
  ui->PointerCancel(UiSystem::kMousePointer);
  button.interactable = false;
  Draw();
  EXPECT_LT(Luma(Rgb(picture, 80, 60)), normal - 0.3f);  // dimmed and half see-through over black

  // A panel drawn over the button covers it on screen and takes the tap.
  button.interactable = true;
  SceneObject& panel = MakeWidget(canvas, "Panel", {80.0f, 60.0f}, {20.0f, 20.0f});
  panel.AddComponent<Image>().color = {1.0f, 0.0f, 0.0f, 1.0f};
  Draw();
  EXPECT_GT(Rgb(picture, 80, 60).x, 0.9f);
  EXPECT_LT(Rgb(picture, 80, 60).y, 0.1f);
  EXPECT_EQ(ui->HitTest({80.0f, 60.0f}), nullptr);
  EXPECT_EQ(ui->HitTest({55.0f, 60.0f}), &button);
}

TEST_F(Interface, FilledBarsShowTheirAmountAndSlicedImagesKeepTheirBorder) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& bar = MakeWidget(canvas, "Health", {80.0f, 60.0f}, {100.0f, 10.0f});
  auto& img = bar.AddComponent<Image>();
  img.type = Image::Type::Filled;
  img.fillMethod = Image::FillMethod::Horizontal;
  img.SetFillAmount(0.25f);
  Draw();
  Lit lit = LitPixels();
  EXPECT_EQ(lit.minX, 30);
  EXPECT_NEAR(lit.maxX, 54, 1);
  img.SetFillAmount(1.0f);
  img.type = Image::Type::Sliced;
  // A 16 x 16 sprite with a white border of four texels round a black middle.
  auto tex = std::make_shared<Texture>();
  tex->width = tex->height = 16;
  tex->rgba.assign(16 * 16 * 4, 255);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x)
      for (int k = 0; k < 3; ++k) tex->rgba[static_cast<std::size_t>((y * 16 + x) * 4 + k)] = 0;
  img.sprite = Sprite("frame", tex);
  img.sprite.border = {4.0f, 4.0f, 4.0f, 4.0f};
  bar.GetComponent<RectTransform>()->sizeDelta = {100.0f, 40.0f};
  Draw();
  // The border stays four pixels wide at 100 x 40, where a plain stretch would make it 25;
  // the middle stretches dark.
  EXPECT_GT(Luma(Rgb(picture, 31, 60)), 0.9f);
  EXPECT_LT(Luma(Rgb(picture, 45, 60)), 0.1f);
  EXPECT_LT(Luma(Rgb(picture, 80, 60)), 0.1f);
  EXPECT_GT(Luma(Rgb(picture, 80, 60 + 18)), 0.9f);
}

}  // namespace
}  // namespace vigil::test

#include "platform/animation/animator.h"
#include "platform/render/humanoid_figure.h"

namespace vigil::test {
namespace {

TEST_F(Pixels, AFiguresArmIsSomewhereElseInTwoFramesOfTheWalk) {
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
  // Seen from the side, so the arm swings across the picture.
  // Close enough that a hand without multisampled edges still covers a few pixels.
  MakeCamera({1.8f, 1.0f, 0.0f}, {0.0f, -90.0f, 0.0f}).clearFlags = Camera::ClearFlags::SolidColor;
  Camera::Main(engine.GetScene())->backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({30.0f, -60.0f, 0.0f});
  SceneObject& hero = Make("Hero");
  auto& animator = hero.AddComponent<Animator>(AnimatorController::LoadAsset("walker"));
  FigureLook look;
  look.suit = {0.1f, 0.2f, 0.8f, 1.0f};
  look.accent = {1.0f, 0.0f, 0.0f, 1.0f};  // red hands: easy to find
  EXPECT_GT(BuildHumanoidFigure(animator, look), 10);
  animator.Play("Walk", 0, 0.0f);
  // Where the red hand pixels are, on average.
  auto handCentre = [&]() {
    Draw();
    Vec2 sum{0.0f};
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Vec3 c = Rgb(picture, x, y);
        if (c.x > 0.5f && c.y < 0.25f && c.z < 0.25f) {
          sum += Vec2(static_cast<float>(x), static_cast<float>(y));
          ++n;
        }
      }
    EXPECT_GT(n, 3) << "no hand in the picture";
    return n ? sum / static_cast<float>(n) : Vec2(-1.0f);
  };
  engine.RunFrame();
  const Vec2 first = handCentre();
  engine.RunFor(0.5);  // half a stride later the arms have swapped
  const Vec2 second = handCentre();
  EXPECT_GT(glm::distance(first, second), 4.0f) << first.x << "," << first.y << " vs " << second.x << "," << second.y;
}

}  // namespace
}  // namespace vigil::test

#include "support/test_support.h"

namespace vigil::test {
namespace {

TEST_F(Pixels, LinesParticlesAndPicturesShowWhereTheyAre) {
  MakeCamera().clearFlags = Camera::ClearFlags::SolidColor;
  Camera& cam = *Camera::Main(engine.GetScene());
  cam.backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
  cam.fog = false;
  // A green rope across the view, 5 m ahead.
  auto& line = Make("Rope").AddComponent<LineRenderer>();
  const Vec3 ends[] = {{-3.0f, 0.0f, 5.0f}, {3.0f, 0.0f, 5.0f}};
  line.SetPositions(ends);
  line.startWidth = line.endWidth = 0.3f;
  line.startColor = line.endColor = {0.0f, 1.0f, 0.0f, 1.0f};
  Draw();
  EXPECT_GT(Rgb(picture, kWidth / 2, kHeight / 2).y, 0.8f);
  EXPECT_LT(Rgb(picture, kWidth / 2, 5).y, 0.1f);
  line.SetPositionCount(0);

  // A burst of white sparks at the same place.
  auto& sparks = Make("Sparks", {0.0f, 0.0f, 5.0f}).AddComponent<ParticleSystem>();
  sparks.main.playOnAwake = false;
  sparks.main.startSpeed = 0.0f;
  sparks.main.startSize = 1.0f;
  sparks.shape.kind = ParticleSystem::ShapeModule::Kind::Point;
  sparks.Emit(5);
  Draw();
  EXPECT_GT(Luma(Rgb(picture, kWidth / 2, kHeight / 2)), 0.8f);
  sparks.Clear();

  // A quad with a blue picture from a PNG file; a missing file draws untextured, with one
  // error line.
  TempDir dir;
  FramePixels blue;
  blue.width = blue.height = 4;
  blue.rgba.assign(64, 0);
  for (std::size_t i = 0; i < 64; i += 4) {
    blue.rgba[i + 2] = 255;
    blue.rgba[i + 3] = 255;
  }
  std::string error;
  ASSERT_TRUE(WritePng(blue, (dir / "blue.png").string(), error)) << error;
  SceneObject& q = Make("Poster", {0.0f, 0.0f, 4.0f});
  q.GetTransform().SetLocalScale(Vec3(3.0f));
  auto& poster = q.AddComponent<MeshRenderer>(MeshKind::Quad, Vec4(1.0f));
  poster.material.texturePath = (dir / "blue.png").string();
  poster.material.emissive = Vec3(0.0f);
  Draw();
  Vec3 c = Rgb(picture, kWidth / 2, kHeight / 2);
  EXPECT_GT(c.z, 0.3f);
  EXPECT_LT(c.x, 0.1f);
  poster.material.texturePath = (dir / "missing.png").string();
  LogCapture capture;
  Draw();
  Draw();
  EXPECT_EQ(capture.errors().size(), 1u);
  c = Rgb(picture, kWidth / 2, kHeight / 2);
  EXPECT_GT(c.x, 0.3f);  // white-ish: the base colour alone
}

}  // namespace
}  // namespace vigil::test
