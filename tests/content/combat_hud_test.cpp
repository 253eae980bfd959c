// Combat a player can read, in the real level 0 through the game's own input: the hit flash
// and the hit pause of a landed blow, the red edge pulse and sound when the hero is hurt, the
// HUD map and its marks, the arrows to enemies out of view, and the camera keeping the hero in
// view when a wall or an enemy comes between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "character/camera_blocker_fade.h"
#include "character/hit_feedback.h"
#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "hud/hud_combat.h"
#include "platform/audio/audio_source.h"
#include "platform/package/character_camera.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace vigil::test {
namespace {

struct Level0 {
  Level0() {
    w.settings.SetInt("VigilLevel", 0);
    w.Start("GamePlay");
    w.Run(0.3);
    Scene& s = w.engine.GetScene();
    gc = s.FindObjectOfType<GameController>();
    // The mission panel's OK, as the player's click gives it: the HUD comes up.
    if (gc) gc->CloseInstruction();
    w.Run(0.2);
    hero = gc ? gc->Player.Get() : nullptr;
    pause = s.FindObjectOfType<HitPause>();
    pulse = s.FindObjectOfType<HurtPulse>();
    map = s.FindObjectOfType<HudMap>();
    arrows = s.FindObjectOfType<EnemyArrows>();
    cam = s.FindObjectOfType<CharacterCamera>();
    fade = s.FindObjectOfType<CameraBlockerFade>();
  }
  HealthComponent* Enemy(int k) {
    SceneObject* o = w.Find("L0_Enemy_" + std::to_string(k));
    return o ? o->GetComponent<HealthComponent>() : nullptr;
  }
  static void Place(SceneObject& o, const Vec3& at, float yaw) {
    o.GetTransform().SetPosition(at);
    o.GetTransform().SetEulerAngles(Vec3(0.0f, yaw, 0.0f));
    if (auto* rb = o.GetComponent<Rigidbody>()) {
      rb->SetPosition(at);
      rb->SetRotation(o.GetTransform().Rotation());
      rb->SetVelocity(Vec3(0.0f));
    }
  }
  // Enemies that would walk into the picture are put to sleep (switched off).
  void OnlyEnemies(std::initializer_list<int> keep) {
    for (int k = 0; k < 6; ++k)
      if (std::find(keep.begin(), keep.end(), k) == keep.end())
        if (HealthComponent* e = Enemy(k)) e->GetSceneObject().SetActive(false);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) w.engine.RunFrame();
  }
  float Scale() const { return w.engine.GetTime().TimeScale(); }
  GameWorld w;
  GameController* gc = nullptr;
  SceneObject* hero = nullptr;
  HitPause* pause = nullptr;
  HurtPulse* pulse = nullptr;
  HudMap* map = nullptr;
  EnemyArrows* arrows = nullptr;
  CharacterCamera* cam = nullptr;
  CameraBlockerFade* fade = nullptr;
};

// The hero punches a thug in front of him: the thug flashes, and the game runs at a crawl for
// exactly four frames after the blow, then at full speed again.
TEST(CombatHudTest, ALandedBlowFlashesTheThugAndHoldsTheGameForFourFrames) {
  Level0 lv;
  ASSERT_NE(lv.hero, nullptr);
  ASSERT_NE(lv.pause, nullptr);
  lv.OnlyEnemies({0});
  HealthComponent* thug = lv.Enemy(0);
  ASSERT_NE(thug, nullptr);
  Level0::Place(*lv.hero, {3.0f, 0.05f, 18.8f}, 0.0f);
  Level0::Place(thug->GetSceneObject(), {3.0f, 0.0f, 20.0f}, 180.0f);
  lv.Frames(2);
  lv.w.Play("0 tap Mouse0\n");
  std::vector<float> scales;
  int hitFrame = -1;
  bool flashed = false;
  for (int f = 0; f < 90; ++f) {
    lv.w.engine.RunFrame();
    scales.push_back(lv.Scale());
    if (hitFrame < 0 && thug->currentHealth < thug->MaxHealth()) {
      hitFrame = f;
      flashed = thug->GetSceneObject().GetComponent<HitFlash>()->Flashing();
    }
  }
  ASSERT_GE(hitFrame, 0) << "the punch never landed";
  EXPECT_TRUE(flashed);
  const auto slow = std::count(scales.begin(), scales.end(), lv.pause->timeScale);
  EXPECT_EQ(slow, 4) << "frames of hit pause";
  // The slow frames follow the blow's frame one after another, and full speed comes back.
  for (int f = hitFrame; f < hitFrame + 4 && f < static_cast<int>(scales.size()); ++f)
    EXPECT_EQ(scales[static_cast<std::size_t>(f)], lv.pause->timeScale) << "frame " << f - hitFrame;
  EXPECT_EQ(scales.back(), 1.0f);
  EXPECT_FALSE(lv.pause->Active());
  EXPECT_EQ(lv.pause->Pauses(), 1);
  EXPECT_FALSE(thug->GetSceneObject().GetComponent<HitFlash>()->Flashing()) << "the flash is short";
}

// A pause never stacks into a freeze and never fights a menu for the game's speed.
TEST(CombatHudTest, AHitPauseNeverStacksAndLeavesMenusTheirSpeed) {
  struct Case {
    const char* name;
    void (*run)(Level0&);
  };
  const Case cases[] = {
      {"blows one after another",
       [](Level0& lv) {
         // A blow every frame for a second: short pauses with full-speed gaps, never a freeze.
         int slowInARow = 0, longest = 0, fast = 0;
         for (int f = 0; f < 60; ++f) {
           lv.pause->Request();
           lv.w.engine.RunFrame();
           slowInARow = lv.Scale() < 1.0f ? slowInARow + 1 : 0;
           longest = std::max(longest, slowInARow);
           fast += lv.Scale() == 1.0f;
         }
         EXPECT_LE(longest, 5);
         EXPECT_GE(fast, 30);
       }},
      {"the game paused",
       [](Level0& lv) {
         lv.gc->Pause();
         EXPECT_FALSE(lv.pause->Request());
         lv.Frames(10);
         EXPECT_EQ(lv.Scale(), 0.0f);
       }},
      {"the pause menu opened mid-pause",
       [](Level0& lv) {
         ASSERT_TRUE(lv.pause->Request());
         lv.Frames(1);
         lv.gc->Pause();
         lv.Frames(10);
         EXPECT_EQ(lv.Scale(), 0.0f) << "the menu keeps the game stopped";
         EXPECT_FALSE(lv.pause->Active());
         lv.gc->Resume();
         lv.Frames(10);
         EXPECT_EQ(lv.Scale(), 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Level0 lv;
    ASSERT_NE(lv.pause, nullptr);
    ASSERT_NE(lv.gc, nullptr);
    c.run(lv);
  }
}

// A thug's blow on the hero: the screen's edges pulse red at once and fade within a second, the
// hurt sound plays on the effects source, and the hero flashes too.
TEST(CombatHudTest, AThugsBlowPulsesTheScreenEdgesAndPlaysTheHurtSound) {
  Level0 lv;
  ASSERT_NE(lv.hero, nullptr);
  ASSERT_NE(lv.pulse, nullptr);
  lv.OnlyEnemies({0});
  HealthComponent* thug = lv.Enemy(0);
  auto* hurt = lv.hero->GetComponent<HealthComponent>();
  ASSERT_NE(thug, nullptr);
  Level0::Place(*lv.hero, {3.0f, 0.05f, 18.5f}, 0.0f);
  Level0::Place(thug->GetSceneObject(), {3.0f, 0.0f, 20.0f}, 180.0f);
  const float before = hurt->currentHealth;
  auto* image = lv.pulse->GetSceneObject().GetComponent<Image>();
  EXPECT_EQ(image->color.w, 0.0f) << "no pulse before a hit";
  int f = 0;
  for (; f < 60 * 15 && hurt->currentHealth >= before; ++f) lv.w.engine.RunFrame();
  ASSERT_LT(hurt->currentHealth, before) << "the thug never hit the hero";
  EXPECT_TRUE(lv.hero->GetComponent<HitFlash>()->Flashing());
  float peak = 0.0f;
  for (int k = 0; k < 8; ++k) {
    lv.w.engine.RunFrame();
    peak = std::max(peak, lv.pulse->Alpha());
    EXPECT_EQ(image->color.w, lv.pulse->Alpha());
  }
  EXPECT_GE(peak, 0.4f) << "the pulse shows within a few frames";
  EXPECT_EQ(lv.pulse->Pulses(), 1);
  EXPECT_EQ(lv.pulse->SoundsPlayed(), 1);
  // Kept off him from now on, the pulse is gone before a second is out.
  thug->GetSceneObject().SetActive(false);
  lv.Frames(50);
  EXPECT_EQ(lv.pulse->Alpha(), 0.0f);
  EXPECT_EQ(image->color.w, 0.0f);
  // With the sound switched off the pulse still shows, silently.
  lv.pulse->sound->SetMute(true);
  DamageInfo blow(5);
  hurt->TakeDamage(blow);
  lv.Frames(3);
  EXPECT_GT(lv.pulse->Alpha(), 0.2f);
  EXPECT_EQ(lv.pulse->SoundsPlayed(), 1);
}

// The map is drawn from the level: buildings where its buildings stand, streets on its
// streets, the city blocks between. One red mark per enemy left, one fewer after a kill, and
// the hero's arrow points where he faces.
TEST(CombatHudTest, TheMapShowsTheCityTheHerosHeadingAndAMarkPerEnemyLeft) {
  Level0 lv;
  ASSERT_NE(lv.map, nullptr);
  ASSERT_NE(lv.hero, nullptr);
  ASSERT_NE(lv.cam, nullptr);
  const Texture* pic = lv.map->Picture();
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(lv.map->Buildings(), 38);
  auto colourAt = [&](float x, float z) {
    const Vec2 t = lv.map->TexelOf({x, 0.0f, z});
    const auto i =
        (static_cast<std::size_t>(t.y) * static_cast<std::size_t>(pic->width) + static_cast<std::size_t>(t.x)) * 4;
    return Vec3(pic->rgba[i], pic->rgba[i + 1], pic->rgba[i + 2]);
  };
  const Vec3 building = colourAt(-15.5f, 25.5f), street = colourAt(-20.0f, 10.0f), block = colourAt(-24.0f, 25.5f);
  EXPECT_GT(building.x, street.x + 40.0f) << "buildings stand out pale";
  EXPECT_GT(street.x, block.x + 15.0f) << "streets are lighter than the blocks";
  EXPECT_NE(colourAt(-20.0f, 25.5f), colourAt(-24.0f, 25.5f)) << "two buildings with a gap between are two";
  EXPECT_EQ(lv.map->Marks(), 6);
  // A thug 20 m north of the hero sits above the hero's arrow.
  HealthComponent* thug = lv.Enemy(0);
  // He walks east, the way the view looks.
  Level0::Place(*lv.hero, {0.0f, 0.05f, 20.0f}, 0.0f);
  lv.cam->mouseX = 90.0f;
  lv.w.Play("0 axis Vertical 1\n0.6 axis Vertical 0\n");
  lv.w.Run(0.8);
  Level0::Place(thug->GetSceneObject(), lv.hero->GetTransform().Position() + Vec3(0.0f, 0.0f, 20.0f), 0.0f);
  lv.Frames(1);
  EXPECT_EQ(lv.map->PlayerFrame(), hud::kArrowFrames / 4) << "facing east";
  bool above = false;
  for (int i = 0; i < lv.map->Marks(); ++i) {
    const Vec2 d = lv.map->MarkAt(i) - lv.map->PlayerMarkAt();
    above = above || (std::fabs(d.x) < 3.0f && d.y > 25.0f && d.y < 45.0f);
  }
  EXPECT_TRUE(above);
  lv.cam->mouseX = 180.0f;
  lv.w.Play("0 axis Vertical 1\n0.6 axis Vertical 0\n");
  lv.w.Run(0.8);
  EXPECT_EQ(lv.map->PlayerFrame(), hud::kArrowFrames / 2) << "facing south";
  // A kill drops a mark.
  DamageInfo lethal(10000);
  thug->TakeDamage(lethal);
  lv.Frames(1);
  EXPECT_EQ(lv.map->Marks(), 5);
}

// An enemy behind the camera gets an arrow at the bottom of the screen pointing down (behind);
// one in plain view gets none.
TEST(CombatHudTest, AnEnemyBehindTheCameraGetsAnArrowAndOneInViewDoesNot) {
  Level0 lv;
  ASSERT_NE(lv.arrows, nullptr);
  ASSERT_NE(lv.cam, nullptr);
  lv.OnlyEnemies({0});
  HealthComponent* thug = lv.Enemy(0);
  ASSERT_NE(thug, nullptr);
  Level0::Place(*lv.hero, {0.0f, 0.05f, 26.0f}, 0.0f);
  lv.cam->mouseX = 0.0f;
  lv.cam->mouseY = 10.0f;
  Level0::Place(thug->GetSceneObject(), {0.0f, 0.0f, 38.0f}, 180.0f);
  lv.Frames(2);
  EXPECT_EQ(lv.arrows->Shown(), 0) << "he is in plain view";
  Level0::Place(thug->GetSceneObject(), {1.0f, 0.0f, 14.0f}, 0.0f);
  lv.Frames(2);
  ASSERT_EQ(lv.arrows->Shown(), 1);
  EXPECT_LT(lv.arrows->ArrowAt(0).y, -200.0f) << "at the bottom edge";
  const int frame = lv.arrows->FrameOf(0);
  EXPECT_LE(std::abs(frame - hud::kArrowFrames / 2), 3) << "pointing down, frame " << frame;
  // Far to the left of the view (west, as the view looks north): on the left edge, pointing left.
  Level0::Place(thug->GetSceneObject(), {-25.0f, 0.0f, 30.0f}, 0.0f);
  lv.Frames(2);
  ASSERT_EQ(lv.arrows->Shown(), 1);
  EXPECT_LT(lv.arrows->ArrowAt(0).x, -300.0f);
  EXPECT_LE(std::abs(lv.arrows->FrameOf(0) - hud::kArrowFrames * 3 / 4), 3);
}

// The camera keeps the hero in view: a building behind him pulls it in; a thug between them
// leaves it where it is and turns see-through, and clears again when he steps away.
TEST(CombatHudTest, AWallPullsTheCameraInAndAThugBetweenFades) {
  Level0 lv;
  ASSERT_NE(lv.cam, nullptr);
  ASSERT_NE(lv.fade, nullptr);
  lv.OnlyEnemies({0});
  HealthComponent* thug = lv.Enemy(0);
  // In the open street the camera stays at its distance.
  Level0::Place(*lv.hero, {3.0f, 0.05f, 30.0f}, 180.0f);
  lv.cam->mouseX = 180.0f;
  lv.cam->mouseY = 10.0f;
  Level0::Place(thug->GetSceneObject(), {-6.0f, 0.0f, 40.0f}, 0.0f);
  lv.Frames(20);
  const float open = lv.cam->distance;
  EXPECT_GT(open, 2.0f);
  // His back to a building's face: the camera comes in front of the wall.
  Level0::Place(*lv.hero, {-15.5f, 0.05f, 18.6f}, 180.0f);
  lv.cam->mouseX = 180.0f;
  lv.Frames(20);
  EXPECT_LT(lv.cam->distance, 1.0f);
  // Back in the street, a thug steps in right behind him, between him and the camera.
  Level0::Place(*lv.hero, {3.0f, 0.05f, 30.0f}, 180.0f);
  lv.cam->mouseX = 180.0f;
  std::vector<MeshRenderer*> meshes;
  thug->GetSceneObject().GetComponentsInChildren(meshes, true);
  ASSERT_FALSE(meshes.empty());
  for (int f = 0; f < 30; ++f) {
    Level0::Place(thug->GetSceneObject(), {3.0f, 0.0f, 31.4f}, 180.0f);
    lv.w.engine.RunFrame();
  }
  EXPECT_GT(lv.cam->distance, 2.0f) << "the camera does not jump in for a thug";
  EXPECT_EQ(lv.fade->Blocking(), 1);
  EXPECT_GT(lv.fade->FadeOf(thug->GetSceneObject()), 0.9f);
  EXPECT_LT(meshes.front()->material.baseColor.w, 0.5f);
  // He steps aside: solid again.
  for (int f = 0; f < 30; ++f) {
    Level0::Place(thug->GetSceneObject(), {-6.0f, 0.0f, 31.4f}, 180.0f);
    lv.w.engine.RunFrame();
  }
  EXPECT_EQ(lv.fade->Blocking(), 0);
  EXPECT_EQ(lv.fade->Faded(), 0);
  EXPECT_EQ(meshes.front()->material.baseColor.w, 1.0f);
}

}  // namespace
}  // namespace vigil::test

namespace vigil::test {
namespace {

// The map keeps clear of every control of the HUD, touch controls included, on a desktop
// screen and on a wide phone's.
TEST(CombatHudTest, TheMapOverlapsNoControlOfTheHud) {
  for (const Vec2 screen : {Vec2(1280.0f, 720.0f), Vec2(2340.0f, 1080.0f), Vec2(1024.0f, 768.0f)}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)));
    Level0 lv;
    ASSERT_TRUE(lv.w.ui->SetScreenSize(screen));
    lv.Frames(1);
    ASSERT_NE(lv.map, nullptr);
    const Rect map = lv.w.Find("Map")->GetComponent<RectTransform>()->ScreenRect();
    int checked = 0;
    // Controls, or the parts of a screen-wide holder (the rope's amount, the arrows' layer).
    std::function<void(const SceneObject&)> check = [&](const SceneObject& o) {
      for (std::size_t i = 0; i < o.GetTransform().ChildCount(); ++i) {
        const SceneObject& c = o.GetTransform().GetChild(i).GetSceneObject();
        const auto* rt = c.GetComponent<RectTransform>();
        if (!rt) continue;
        const Rect r = rt->ScreenRect();
        if (r.size.x >= screen.x - 1.0f && r.size.y >= screen.y - 1.0f) {
          check(c);
          continue;
        }
        const bool apart =
            r.Max().x <= map.min.x || map.Max().x <= r.min.x || r.Max().y <= map.min.y || map.Max().y <= r.min.y;
        EXPECT_TRUE(apart) << c.Name() << " lies under the map";
        ++checked;
      }
    };
    for (const char* group : {"VigilUi", "VigilUi2"}) {
      SceneObject* g = lv.w.FindAny(group);
      ASSERT_NE(g, nullptr);
      check(*g);
    }
    EXPECT_GE(checked, 14);
  }
}

}  // namespace
}  // namespace vigil::test

namespace vigil::test {
namespace {

// Two thugs side by side behind the camera share one arrow; apart, each has his own.
TEST(CombatHudTest, EnemiesStandingTogetherShareAnArrow) {
  Level0 lv;
  ASSERT_NE(lv.arrows, nullptr);
  lv.OnlyEnemies({0, 1});
  HealthComponent* a = lv.Enemy(0);
  HealthComponent* b = lv.Enemy(1);
  Level0::Place(*lv.hero, {0.0f, 0.05f, 26.0f}, 0.0f);
  lv.cam->mouseX = 0.0f;
  lv.cam->mouseY = 10.0f;
  Level0::Place(a->GetSceneObject(), {0.5f, 0.0f, 12.0f}, 0.0f);
  Level0::Place(b->GetSceneObject(), {1.5f, 0.0f, 12.0f}, 0.0f);
  lv.Frames(2);
  EXPECT_EQ(lv.arrows->OffScreen(), 2);
  EXPECT_EQ(lv.arrows->Shown(), 1);
  // One behind, one far out to the left.
  Level0::Place(b->GetSceneObject(), {-25.0f, 0.0f, 30.0f}, 0.0f);
  lv.Frames(2);
  EXPECT_EQ(lv.arrows->OffScreen(), 2);
  EXPECT_EQ(lv.arrows->Shown(), 2);
}

}  // namespace
}  // namespace vigil::test
