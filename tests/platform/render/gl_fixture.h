/*
 * Gives pixel tests a scene, an interface system and a renderer of fixed size, plus helpers to
 * place objects and read colours back. A test builds its scene, calls Draw, then samples the
 * picture with Rgb and Luma; each Draw overwrites the last picture.
 */
#pragma once
// A small engine with the real GL back end drawing offscreen, for pixel tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/render/gl_backend.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace vigil::test {

class GlScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.RegisterScene("Test", [](Scene&) {});
    engine.LoadSceneImmediately("Test");
    std::string error;
    auto backend = GlBackend::CreateOffscreen(error);
    // The skip returns from SetUp and gtest then leaves out the test body, so no test uses the
    // null `ui` and `render`.
    if (!backend) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    ui = &engine.AddSystem<UiSystem>(engine, Vec2(kWidth, kHeight));
    render = &engine.AddSystem<RenderSystem>(engine, std::move(backend));
    render->SetSize(kWidth, kHeight);
  }

  SceneObject& Make(const char* name, Vec3 at = kVec3Zero) {
    SceneObject& o = engine.GetScene().CreateSceneObject(name);
    o.GetTransform().SetPosition(at);
    return o;
  }
  Camera& MakeCamera(Vec3 at = kVec3Zero, Vec3 euler = kVec3Zero) {
    SceneObject& o = Make("Camera", at);
    // Camera::Main prefers this tag, so tests can fetch the camera again through it.
    o.SetTag("MainCamera");
    o.GetTransform().SetEulerAngles(euler);
    return o.AddComponent<Camera>();
  }
  MeshRenderer& MakeBox(const char* name, Vec3 at, Vec3 scale, Vec4 color) {
    SceneObject& o = Make(name, at);
    o.GetTransform().SetLocalScale(scale);
    return o.AddComponent<MeshRenderer>(MeshKind::Box, color);
  }

  // Draws one frame and reads it back (rows top-down).
  const FramePixels& Draw() {
    render->RenderNow();
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(render->ReadPicture(picture));
    // With the variable set to a folder, each Draw also leaves a PNG there, numbered from 0 within
    // the test.
    if (const char* dir = std::getenv("VIGIL_TEST_PICTURES")) {
      std::string error;
      WritePng(picture,
               std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                   std::to_string(shot++) + ".png",
               error);
    }
    return picture;
  }
  // Colour channels of pixel (x, y), y from the top.
  static Vec3 Rgb(const FramePixels& p, int x, int y) {
    // Red sits in the top byte and the lowest is dropped: 0xFF000080 gives (1, 0, 0).
    const std::uint32_t v = p.At(x, y);
    return {static_cast<float>(v >> 24) / 255.0f, static_cast<float>((v >> 16) & 255) / 255.0f,
            static_cast<float>((v >> 8) & 255) / 255.0f};
  }
  // The weights add up to 1, so white gives 1 and pure green 0.59.
  static float Luma(const Vec3& c) { return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z; }

  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  Engine engine;
  UiSystem* ui = nullptr;
  RenderSystem* render = nullptr;
  FramePixels picture;
  int shot = 0;
};

}  // namespace vigil::test
