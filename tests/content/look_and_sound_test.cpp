// What the player sees and hears in the real scenes: people as animated figures, the pistol in
// the hand, the interface click on button presses.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "hud/controls_hint.h"
#include "hud/hud_display.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_clip_library.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/shooter_manager.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_system.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_screen_crosshair.h"

namespace vigil::test {
namespace {

float Distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

Vec3 Normalized(const Vec3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 1e-6f ? v / len : v;
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Shows the object and whatever hides it from above, as its shot would.
void Reveal(SceneObject& o) {
  for (Transform* t = &o.GetTransform(); t; t = t->Parent()) t->GetSceneObject().SetActive(true);
}

TEST(CutsceneLookTest, PeopleAreFiguresWhoseLimbsMove) {
  GameWorld w;
  w.Start("Cutscene");
  w.Run(0.1);
  for (const char* name : {"Brother", "Gangster_Outer", "Gangster_Enter", "GangsterRechd", "Gangster3", "Gangster4",
                           "CutsceneHero", "CutsceneHero1", "CutsceneBoss2", "CutsceneHero4"}) {
    SceneObject* o = w.FindAny(name);
    ASSERT_NE(o, nullptr) << name;
    Reveal(*o);
    w.Run(0.2);
    const Animator* animator = o->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr) << name;
    ASSERT_TRUE(animator->IsHuman()) << name;
    std::vector<MeshRenderer*> meshes;
    o->GetComponentsInChildren(meshes, true);
    int parts = 0;
    for (const MeshRenderer* m : meshes) {
      const std::string& part = m->GetSceneObject().Name();
      if (part.size() > 4 && part.compare(part.size() - 4, 4, "Part") == 0) ++parts;
      else ADD_FAILURE() << name << " still draws " << part;
    }
    EXPECT_GE(parts, 10) << name;
    // Two frames of the idle apart, the arms and the head are somewhere else.
    const Transform* hand = animator->GetBoneTransform(HumanBodyBones::LeftHand);
    const Transform* head = animator->GetBoneTransform(HumanBodyBones::Head);
    ASSERT_TRUE(hand && head) << name;
    const Vec3 hand0 = hand->Position(), head0 = head->Position();
    w.Run(0.5);
    EXPECT_GT(Distance(hand->Position(), hand0), 0.01f) << name;
    EXPECT_GT(Distance(head->Position(), head0), 0.002f) << name;
  }
}

// The hero's pistol is held in the right hand through aiming, shooting and reloading: the grip
// stays in the palm while the hand moves, and an aimed arm points the barrel forward.
TEST(PistolLookTest, HerosPistolRidesTheRightHand) {
  GameWorld w;
  w.settings.SetInt("VigilLevel", 0);
  w.Start("GamePlay");
  w.Run(0.5);
  auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
  ASSERT_NE(gc, nullptr);
  SceneObject& player = *gc->Player;
  const Animator* animator = player.GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  const Transform* hand = animator->GetBoneTransform(HumanBodyBones::RightHand);
  const Transform* forearm = animator->GetBoneTransform(HumanBodyBones::RightLowerArm);
  SceneObject* pistol = w.FindAny("Pistol");
  SceneObject* muzzle = w.FindAny("PistolMuzzle");
  ASSERT_TRUE(hand && forearm && pistol && muzzle);

  w.Play("0 down Mouse1\n0.8 tap Mouse0\n1.2 tap R\n2.8 up Mouse1\n");

  Vec3 lowest = hand->Position(), highest = hand->Position();
  float worstGrip = 0.0f, bestAim = -1.0f;
  for (int frame = 0; frame < 200; ++frame) {
    w.engine.RunFrame();
    const Vec3 h = hand->Position();
    worstGrip = std::max(worstGrip, Distance(pistol->GetTransform().Position(), h));
    lowest.y = std::min(lowest.y, h.y);
    highest.y = std::max(highest.y, h.y);
    // The barrel runs along the forearm, out of the hand.
    const Vec3 barrel = Normalized(muzzle->GetTransform().Position() - pistol->GetTransform().Position());
    EXPECT_GT(Dot(barrel, Normalized(h - forearm->Position())), 0.8f) << "frame " << frame;
    bestAim = std::max(bestAim, Dot(barrel, player.GetTransform().Forward()));
  }
  EXPECT_LT(worstGrip, 0.08f);
  EXPECT_GT(highest.y - lowest.y, 0.2f);  // the arm came up to aim: the hand did move
  EXPECT_GT(bestAim, 0.9f);               // and the aimed gun pointed ahead
  EXPECT_GT(gc->Player->GetComponentInChildren<ShooterWeapon>(true)->shotsFired, 0);
}

// Aiming the pistol shows the HUD's crosshair (white on the thug in the view); the rope's aim
// takes the same crosshair over and gives it back; letting go of the aim hides it.
TEST(PistolLookTest, AimedPistolShowsTheCrosshairAndSharesItWithTheRope) {
  GameWorld w;
  w.settings.SetInt("VigilLevel", 0);
  w.Start("GamePlay");
  w.Run(0.5);
  auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
  auto* hud = w.engine.GetScene().FindObjectOfType<HudDisplay>(true);
  auto* cross = w.engine.GetScene().FindObjectOfType<axScreenCrosshair>(true);
  ASSERT_TRUE(gc && hud && cross);
  SceneObject& player = *gc->Player;
  auto* rope = player.GetComponent<axGrapplingRope>();
  auto* view = player.GetComponent<CharacterInput>()->MainCamera();
  ASSERT_TRUE(rope && view);
  player.GetComponent<Rigidbody>()->SetPosition({3.0f, 0.0f, 15.0f});
  player.GetTransform().SetPosition({3.0f, 0.0f, 15.0f});
  auto play = [&](const char* text, double seconds) {
    w.Play(text);
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
      view->AimAt({3.0f, 1.2f, 20.0f});
      w.engine.RunFrame();
    }
  };
  play("0 down Mouse1\n", 0.5);
  EXPECT_TRUE(hud->ShowsGunCrosshair());
  EXPECT_TRUE(cross->isAimActive);
  EXPECT_TRUE(cross->isValid) << "white on the thug";
  play("0 tap T\n", 0.3);
  EXPECT_TRUE(rope->isAiming);
  EXPECT_FALSE(hud->ShowsGunCrosshair());
  EXPECT_TRUE(cross->isAimActive) << "the rope's now";
  play("0 tap T\n", 0.3);
  EXPECT_FALSE(rope->isAiming);
  EXPECT_TRUE(hud->ShowsGunCrosshair()) << "the gun is still aimed";
  EXPECT_TRUE(cross->isAimActive);
  play("0 up Mouse1\n", 0.3);
  EXPECT_FALSE(hud->ShowsGunCrosshair());
  EXPECT_FALSE(cross->isAimActive);
}

// Aimed up at a roof, level at a thug or down at the street, the hero's arm points the gun at
// the point under the crosshair.
TEST(PistolLookTest, AimedGunPointsAtTheCrosshair) {
  struct Case {
    const char* name;
    Vec3 point;
  };
  const Case cases[] = {
      {"level, the thug's chest", {3.0f, 1.2f, 20.0f}},
      {"up at 30 degrees", {3.0f, 7.3f, 25.0f}},
      {"down at the street", {3.0f, 0.0f, 19.0f}},
  };
  for (const Case& c : cases) {
    GameWorld w;
    w.settings.SetInt("VigilLevel", 0);
    w.Start("GamePlay");
    w.Run(0.5);
    SceneObject& player = *w.engine.GetScene().FindObjectOfType<GameController>()->Player;
    auto* view = player.GetComponent<CharacterInput>()->MainCamera();
    auto* manager = player.GetComponent<ShooterManager>();
    SceneObject* pistol = w.FindAny("Pistol");
    SceneObject* muzzle = w.FindAny("PistolMuzzle");
    ASSERT_TRUE(view && manager && pistol && muzzle);
    player.GetComponent<Rigidbody>()->SetPosition({3.0f, 0.0f, 15.0f});
    player.GetTransform().SetPosition({3.0f, 0.0f, 15.0f});
    w.Play("0 down Mouse1\n");
    for (int i = 0; i < 45; ++i) {
      view->AimAt(c.point);
      w.engine.RunFrame();
    }
    const Vec3 barrel = pistol->GetTransform().Forward();
    const Vec3 wanted = Normalized(manager->AimPoint(view) - muzzle->GetTransform().Position());
    EXPECT_GT(Dot(barrel, wanted), 0.97f) << c.name;
  }
}

// A tap through the interface's device pointer path: a finger on the touch-only action pad,
// the mouse on everything else.
Button* TapButton(GameWorld& w, const std::string& name) {
  SceneObject* o = w.Find(name);
  if (!o) return nullptr;
  Button* b = o->GetComponent<Button>();
  const RectTransform* rt = o->GetComponent<RectTransform>();
  if (!b || !rt) return nullptr;
  const bool finger = o->GetComponent<TouchOnly>() != nullptr;
  // The finger lands on the glass first: that shows the touch controls.
  if (finger) w.ui->NoteInput(UiSystem::InputKind::Touch);
  const Vec2 at = rt->ScreenRect().Center();
  EXPECT_EQ(w.ui->HitTest(at), b) << name << " is covered";
  const int pointer = finger ? 0 : UiSystem::kMousePointer;
  w.ui->DevicePointerDown(pointer, at);
  return w.ui->DevicePointerUp(pointer, at);
}

// Click voices playing now, added to the ones already seen (a click is short: its voice may be
// gone a few frames later).
int ClickVoices(GameWorld& w, std::set<AudioBackend::VoiceId>& seen) {
  int playing = 0;
  for (const auto& [id, voice] : w.engine.GetSystem<AudioSystem>()->Null()->Voices()) {
    if (!voice.clip || voice.clip->Name() != clips::kUiClick) continue;
    seen.insert(id);
    ++playing;
  }
  return playing;
}

TEST(ClickSoundTest, EveryButtonPressClicksOnceUnlessTheSoundIsOff) {
  struct Case {
    const char* scene;
    int storedSound;  // the "sound" switch: 1 is off
    std::vector<const char*> taps;
    std::vector<int> clicksAfterEach;
  } cases[] = {
      {"MainMenu", 0, {"Settings"}, {1}},
      // Switching the sound off is not heard; nothing after it is; switching it on is.
      {"MainMenu", 0, {"Settings", "Soundoff_Btn", "LowQuality", "Soundon_Btn", "HighQuality"}, {1, 1, 1, 2, 3}},
      {"MainMenu", 1, {"Settings", "HighQuality"}, {0, 0}},
      {"GamePlay", 0, {"InstructionOk", "Pause", "Resume"}, {1, 2, 3}},
      {"GamePlay", 1, {"InstructionOk", "Pause"}, {0, 0}},
      // The action pad makes its own sounds.
      {"GamePlay", 0, {"InstructionOk", "Jump", "Attack", "Ropebtn"}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    GameWorld w;
    w.settings.SetInt("sound", c.storedSound);
    w.Start(c.scene);
    w.Run(1.0);
    std::set<AudioBackend::VoiceId> seen;
    for (std::size_t i = 0; i < c.taps.size(); ++i) {
      ASSERT_NE(TapButton(w, c.taps[i]), nullptr) << c.scene << ": " << c.taps[i];
      ClickVoices(w, seen);
      EXPECT_EQ(static_cast<int>(seen.size()), c.clicksAfterEach[i])
          << c.scene << " sound " << c.storedSound << ": " << c.taps[i];
      w.engine.RunFrame();  // what the tap showed starts before the next one
    }
    // A click is a one-shot: its voice is freed once heard.
    w.Run(1.0);
    EXPECT_EQ(ClickVoices(w, seen), 0) << c.scene;
  }
}

}  // namespace
}  // namespace vigil::test

namespace vigil::test {
namespace {

// The mission panel's key hint names every control a desktop player needs, with the keys the
// player's bindings really use: a binding changed in the scene changes the hint.
TEST(ControlsHintTest, TheMissionPanelNamesTheRealKeys) {
  GameWorld w;
  w.Start("GamePlay");
  w.Run(0.5);
  const SceneObject* hint = w.Find("ControlsHint");
  ASSERT_NE(hint, nullptr) << "the hint sits on the mission panel";
  const std::string text = hint->GetComponent<Text>()->GetText();
  for (const char* part :
       {"Move: WASD", "Look: mouse", "Jump: Space", "Run: Shift", "Rope: T aims, left click throws", "Hookshot: E",
        "Fly: Z", "Attack: left click", "Shoot: hold right click, left click", "Pause: Esc or P"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " missing from: " << text;
  SceneObject* player = w.Find("Player");
  ASSERT_NE(player, nullptr);
  player->GetComponent<axFreeFlying>()->toggleFlyingInput.keyboard = "F";
  player->GetComponent<axGrapplingRope>()->aimInput.keyboard = "LeftControl";
  const std::string changed = ControlsHint::For(*player);
  EXPECT_NE(changed.find("Fly: F"), std::string::npos) << changed;
  EXPECT_NE(changed.find("Rope: Ctrl aims"), std::string::npos) << changed;
}

}  // namespace
}  // namespace vigil::test
