// A steady frame of a representative scene allocates nothing: the player walking and looking
// round a city block, with the interface (a HUD, buttons, the on-screen controls), music and
// the render system's frame walk all running. A count of heap allocations, not a timing: the
// global operator new is replaced by the counter linked into this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "alloc_counter.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "platform/audio/audio.h"
#include "platform/package/package_fixture.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

namespace vigil::testing_package {
namespace {

class SteadyFrame : public ::testing::Test {
 protected:
  SteadyFrame() {
    w.engine.AddSystem<UiSystem>(w.engine, Vec2(1280, 720));
    audio = &w.engine.AddSystem<AudioSystem>();
    w.engine.AddSystem<RenderSystem>(w.engine);
    AudioListener::SetVolume(1.0f);
    BuildCityBlock();
    BuildInterface();
    w.Player<axThirdPersonController, axShooterMeleeInput>(Vec3(0.0f, 0.0f, -20.0f));
    w.camera->GetSceneObject().AddComponent<AudioListener>();
  }

  void BuildCityBlock() {
    w.Ground();
    // Four by four buildings of varied heights around a street crossing; the walk stays on the
    // street between them.
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const float x = (i < 2 ? -1.0f : 1.0f) * (12.0f + 12.0f * static_cast<float>(i % 2));
        const float z = (j < 2 ? -1.0f : 1.0f) * (12.0f + 12.0f * static_cast<float>(j % 2));
        const float h = 10.0f + 6.0f * static_cast<float>((i * 7 + j * 3) % 5);
        SceneObject& b = w.Box("Building" + std::to_string(i * 4 + j), {x, h * 0.5f, z}, {8.0f, h, 8.0f}, "FreeClimb");
        b.AddComponent<MeshRenderer>();
      }
    }
    SceneObject& car = w.scene().CreateSceneObject("Car");
    car.GetTransform().SetPosition({4.0f, 0.75f, 6.0f});
    car.SetTag("Vehicle");
    car.AddComponent<BoxCollider>(Vec3(2.0f, 1.5f, 4.0f));
    car.AddComponent<MeshRenderer>();
  }

  void BuildInterface() {
    SceneObject& hud = w.scene().CreateSceneObject("VigilUi");
    hud.AddComponent<Canvas>();
    hud.AddComponent<CanvasScaler>().referenceResolution = Vec2(1280, 720);
    SceneObject& health = w.scene().CreateSceneObject("Health", &hud);
    health.AddComponent<RectTransform>().sizeDelta = Vec2(300, 24);
    health.AddComponent<Image>().type = Image::Type::Filled;
    SceneObject& coins = w.scene().CreateSceneObject("Coins", &hud);
    coins.AddComponent<RectTransform>().anchoredPosition = Vec2(0, 300);
    coins.AddComponent<Text>("1000");
    SceneObject& pause = w.scene().CreateSceneObject("Pause", &hud);
    pause.AddComponent<RectTransform>().anchoredPosition = Vec2(560, 300);
    pause.AddComponent<Image>();
    pause.AddComponent<Button>();
    TouchControls::Build(w.scene());

    SceneObject& music = w.scene().CreateSceneObject("BgMusic");
    music.SetActive(false);
    auto& source = music.AddComponent<AudioSource>(audio->Clips().Get(clips::kLevelMusic));
    source.loop = true;
    music.SetActive(true);
    SceneObject& siren = w.scene().CreateSceneObject("Siren");
    siren.GetTransform().SetPosition({20.0f, 2.0f, 0.0f});
    siren.SetActive(false);
    auto& positional = siren.AddComponent<AudioSource>(audio->Clips().Get(clips::kMenuMusic));
    positional.loop = true;
    positional.spatialBlend = 1.0f;
    siren.SetActive(true);
  }

  ~SteadyFrame() override { AudioListener::SetVolume(1.0f); }

  PackageWorld w;
  AudioSystem* audio = nullptr;
};

TEST_F(SteadyFrame, WalkingAndLookingRoundACityBlockAllocatesNothing) {
  // Up and down the street: every 150 frames the camera swings round and the player walks
  // back, turning the view a little every frame. Steady means doing it again: the first two
  // legs let every lazily grown buffer (contact lists, draw lists, voice tables) reach its size.
  w.Play("0 down W\n0 axis Mouse X 0.15");
  constexpr int kLeg = 150;
  int step = 0;
  auto frame = [this, &step] {
    if (step > 0 && step % kLeg == 0) w.camera->mouseX += 180.0f;
    w.engine.Step(0.02);  // one physics step and one frame
    ++step;
  };
  for (int i = 0; i < 2 * kLeg; ++i) frame();
  const Vec3 before = w.PlayerPosition();
  float farthest = 0.0f;
  bench::AllocationScope scope;
  for (int i = 0; i < 2 * kLeg; ++i) {
    frame();
    farthest = std::max(farthest, glm::length(w.PlayerPosition() - before));
  }
  const std::uint64_t allocations = scope.count();
  EXPECT_EQ(allocations, 0u) << "heap allocations in " << 2 * kLeg << " steady frames";
  // The frames did the work: the player walked and the music played.
  EXPECT_GT(farthest, 5.0f);
  EXPECT_TRUE(w.scene().Find("BgMusic")->GetComponent<AudioSource>()->IsPlaying());
  EXPECT_GE(audio->Null()->VoiceCount(), 2u);
}

}  // namespace
}  // namespace vigil::testing_package
