// The HUD's fight widgets add no heap allocations to a steady frame of a real level: the same
// walk through level 0, turning the view so that arrows come and go and the map scrolls,
// allocates exactly as much with the map, the arrows, the hurt pulse and the camera fade on as
// with them off. A count of heap allocations, not a timing: the benchmarks' counter replaces
// operator new in this executable.
#include <gtest/gtest.h>

#include <cstdint>

#include "alloc_counter.h"
#include "character/camera_blocker_fade.h"
#include "content/game_fixture.h"
#include "game_flow/game_controller.h"
#include "hud/hud_combat.h"
#include "platform/package/health_component.h"

namespace vigil::test {
namespace {

struct Walk {
  std::uint64_t allocations = 0;
  int arrowsSeen = 0, marks = 0;
};

Walk WalkLevel0(bool hud) {
  Walk out;
  GameWorld w;
  w.settings.SetInt("VigilLevel", 0);
  w.Start("GamePlay");
  w.Run(0.3);
  Scene& scene = w.engine.GetScene();
  auto* gc = scene.FindObjectOfType<GameController>();
  if (!gc) return out;
  gc->CloseInstruction();
  // The enemies stand where the level puts them: their minds are off, so only the HUD differs.
  std::vector<HealthComponent*> all;
  scene.FindObjectsOfType(all);
  for (HealthComponent* h : all)
    if (h->GetSceneObject().CompareTag("Enemy")) h->SetEnabled(false);
  auto* map = scene.FindObjectOfType<HudMap>();
  auto* arrows = scene.FindObjectOfType<EnemyArrows>();
  if (!hud) {
    if (map) map->SetEnabled(false);
    if (arrows) arrows->SetEnabled(false);
    if (auto* c = scene.FindObjectOfType<HurtPulse>()) c->SetEnabled(false);
    if (auto* c = scene.FindObjectOfType<CameraBlockerFade>()) c->SetEnabled(false);
  }
  w.Play("0 axis Vertical 0.6\n0 axis Mouse X 0.25\n");
  w.Run(5.0);  // every buffer reaches its size
  bench::AllocationScope scope;
  for (int f = 0; f < 300; ++f) {
    w.engine.RunFrame();
    if (arrows) out.arrowsSeen = std::max(out.arrowsSeen, arrows->Shown());
  }
  out.allocations = scope.count();
  out.marks = map ? map->Marks() : 0;
  return out;
}

TEST(HudSteadyFrame, TheMapArrowsPulseAndFadeAddNoAllocations) {
  const Walk off = WalkLevel0(false), on = WalkLevel0(true);
  EXPECT_EQ(on.allocations, off.allocations) << "heap allocations in 300 frames, HUD on against off";
  // The widgets did their work.
  EXPECT_EQ(on.marks, 6);
  EXPECT_GT(on.arrowsSeen, 0);
}

}  // namespace
}  // namespace vigil::test
