// The detail focus's tiers, a far animator's thinned updates and skipped poses, the parsed
// file caches of controllers and clips, and the clip index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "animator_fixture.h"
#include "platform/animation/animation_clip.h"
#include "platform/animation/animator_pose.h"
#include "platform/core/file_cache.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil::test {
namespace {

constexpr const char* kController = R"({
  "name": "Test", "rig": "Standard",
  "parameters": [ {"name": "Go", "type": "Bool"} ],
  "layers": [ { "name": "Base Layer", "states": [
      {"name": "Idle", "length": 1, "loop": true,
       "transitions": [ {"to": "Walk", "conditions": [ {"parameter": "Go", "mode": "If"} ], "duration": 0.2} ]},
      {"name": "Walk", "length": 1, "loop": true} ] } ] })";

constexpr const char* kClips = R"({ "clips": {
  "Idle": { "bones": { "LeftUpperLeg": [[0, 0, 0, 0], [1, 0, 0, 0]] } },
  "Walk": { "bones": { "LeftUpperLeg": [[0, -40, 0, 0], [0.5, 40, 0, 0], [1, -40, 0, 0]] } } } })";

TEST(DetailFocus, TiersByDistanceFromTheHeroAndTheCameraAndByTheView) {
  DetailFocus f;
  EXPECT_EQ(f.TierOf({500.0f, 0.0f, 0.0f}), DetailTier::Near) << "no focus: nothing thins";
  // Hero at the origin, camera 5 m behind him looking along +z with a 50 degree half view.
  f.Set(true, {0.0f, 0.0f, 0.0f}, true, {0.0f, 2.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 50.0f, 7);
  EXPECT_EQ(f.TierOf({0.0f, 0.0f, 40.0f}), DetailTier::Near);
  EXPECT_EQ(f.TierOf({0.0f, 0.0f, -45.0f}), DetailTier::Near) << "near the camera counts too";
  EXPECT_EQ(f.TierOf({0.0f, 0.0f, 130.0f}), DetailTier::FarVisible);
  EXPECT_EQ(f.TierOf({0.0f, 0.0f, 300.0f}), DetailTier::Distant);
  EXPECT_EQ(f.TierOf({0.0f, 0.0f, -150.0f}), DetailTier::FarHidden) << "behind the camera";
  EXPECT_EQ(f.TierOf({150.0f, 0.0f, 5.0f}), DetailTier::FarHidden) << "far off to the side";
  // A big reach round the point brings the edge of the view in.
  EXPECT_EQ(f.TierOf({150.0f, 0.0f, 60.0f}, 0.0f), DetailTier::FarHidden);
  EXPECT_NE(f.TierOf({150.0f, 0.0f, 60.0f}, 60.0f), DetailTier::FarHidden);
  // Every slot is due once in each run of interval frames.
  for (std::uint32_t slot = 0; slot < 8; ++slot) {
    int due = 0;
    for (std::uint64_t frame = 100; frame < 104; ++frame) {
      f.Set(true, {0.0f, 0.0f, 0.0f}, false, {}, {0.0f, 0.0f, 1.0f}, 50.0f, frame);
      due += f.Due(slot, 4) ? 1 : 0;
    }
    EXPECT_EQ(due, 1) << slot;
  }
}

class ThinnedAnimators : public AnimatorFixture {
 protected:
  void SetUp() override {
    near = &Make(kController, "Near");
    far = &Make(kController, "Far");
    far->GetTransform().SetPosition({0.0f, 0.0f, -200.0f});
    auto clips = AnimationClipSet::LoadFromJson(kClips, "test");
    nearPose = &near->GetSceneObject().AddComponent<AnimatorPose>(clips);
    farPose = &far->GetSceneObject().AddComponent<AnimatorPose>(clips);
  }
  // The hero at the origin and a camera behind him looking at +z, as a frame begins.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine.Detail().Set(true, {0.0f, 0.0f, 0.0f}, true, {0.0f, 2.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 50.0f,
                          engine.GetTime().FrameCount());
      engine.RunFrame();
    }
  }
  Animator* near = nullptr;
  Animator* far = nullptr;
  AnimatorPose* nearPose = nullptr;
  AnimatorPose* farPose = nullptr;
};

TEST_F(ThinnedAnimators, AFarAnimatorCoversTheSameTimeInFewerUpdatesAndAHiddenPoseIsNotWorkedOut) {
  Frames(4);
  const std::uint64_t n0 = near->UpdateCount(), f0 = far->UpdateCount();
  const std::uint64_t np0 = nearPose->ApplyCount(), fp0 = farPose->ApplyCount();
  near->SetBool("Go", true);
  far->SetBool("Go", true);
  Frames(40);
  EXPECT_EQ(near->UpdateCount() - n0, 40u);
  EXPECT_EQ(far->UpdateCount() - f0, 10u);
  EXPECT_EQ(far->DetailTierNow(), DetailTier::FarHidden);
  EXPECT_EQ(nearPose->ApplyCount() - np0, 40u);
  EXPECT_EQ(farPose->ApplyCount(), fp0) << "nothing shows a pose out of view";
  // Both walk, and the far one has played the same time (to the frames it has yet to cover).
  EXPECT_TRUE(near->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
  EXPECT_TRUE(far->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
  EXPECT_NEAR(far->GetCurrentAnimatorStateInfo(0).normalizedTime, near->GetCurrentAnimatorStateInfo(0).normalizedTime,
              3.5 * kFrame);

  // In view 130 m ahead: every second frame, and the pose follows each update.
  far->GetTransform().SetPosition({0.0f, 0.0f, 130.0f});
  Frames(2);
  const std::uint64_t f1 = far->UpdateCount(), fp1 = farPose->ApplyCount();
  Frames(20);
  EXPECT_EQ(far->DetailTierNow(), DetailTier::FarVisible);
  EXPECT_EQ(far->UpdateCount() - f1, 10u);
  EXPECT_EQ(farPose->ApplyCount() - fp1, 10u);

  // Switched off, it plays every frame wherever it is.
  far->thinFarAway = false;
  const std::uint64_t f2 = far->UpdateCount();
  Frames(6);
  EXPECT_EQ(far->UpdateCount() - f2, 6u);
}

TEST_F(ThinnedAnimators, WithNoFocusNothingIsThinned) {
  engine.Detail().Clear(0);
  const std::uint64_t f0 = far->UpdateCount();
  engine.RunFrames(12);
  EXPECT_EQ(far->UpdateCount() - f0, 12u);
  EXPECT_EQ(far->DetailInterval(), 1);
}

void Write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(ParsedFileCache, AFileIsParsedOnceWhileItsTextStaysAndAChangedOrMissingFileIsNotServed) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "cached.clips.json";
  Write(file, kClips);
  const std::uint64_t hits0 = AnimationClipSet::Cache().Hits();
  auto a = AnimationClipSet::LoadFile(file);
  auto b = AnimationClipSet::LoadFile(file);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "the same parsed set is shared";
  EXPECT_EQ(AnimationClipSet::Cache().Hits(), hits0 + 1);
  ASSERT_NE(a->Find("Walk"), nullptr);

  // The same length, other text: parsed again, and the new data is what comes back.
  std::string changed = kClips;
  changed.replace(changed.find("\"Walk\""), 6, "\"Trot\"");
  Write(file, changed);
  auto c = AnimationClipSet::LoadFile(file);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(c->Find("Walk"), nullptr);
  EXPECT_NE(c->Find("Trot"), nullptr);
  EXPECT_NE(a->Find("Walk"), nullptr) << "a set already handed out stays as it was";

  // Broken, then gone: refused each time with the reason, never the cached set.
  {
    Write(file, "{ \"clips\": ");
    LogCapture capture;
    EXPECT_EQ(AnimationClipSet::LoadFile(file), nullptr);
    EXPECT_EQ(capture.errors().size(), 1u);
  }
  Write(file, changed);
  EXPECT_NE(AnimationClipSet::LoadFile(file), nullptr);
  std::filesystem::remove(file);
  {
    LogCapture capture;
    EXPECT_EQ(AnimationClipSet::LoadFile(file), nullptr);
    EXPECT_EQ(capture.errors().size(), 1u);
  }
}

TEST(ParsedFileCache, ControllersAreSharedAndABrokenEditIsRefused) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "cached.json";
  Write(file, kController);
  auto a = AnimatorController::LoadFile(file);
  auto b = AnimatorController::LoadFile(file);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  std::string broken = kController;
  broken.replace(broken.find("\"Walk\", \"length\""), 6, "\"Wxlk\"");  // the transition's target is gone
  Write(file, broken);
  LogCapture capture;
  EXPECT_EQ(AnimatorController::LoadFile(file), nullptr);
  EXPECT_FALSE(capture.errors().empty());
}

TEST(AnimationClipIndex, EveryClipIsFoundByItsNameAndUnknownNamesFindNothing) {
  std::string json = R"({ "clips": {)";
  for (int i = 0; i < 40; ++i) {
    if (i) json += ",";
    json += "\"Clip" + std::to_string(i) + "\": { \"bones\": { \"Head\": [[0, " + std::to_string(i) + ", 0, 0]] } }";
  }
  json += "} }";
  auto set = AnimationClipSet::LoadFromJson(json, "index");
  ASSERT_NE(set, nullptr);
  for (int i = 0; i < 40; ++i) {
    const AnimationClip* c = set->Find("Clip" + std::to_string(i));
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(c->name, "Clip" + std::to_string(i));
  }
  EXPECT_EQ(set->Find("Clip40"), nullptr);
  EXPECT_EQ(set->Find(""), nullptr);
}

}  // namespace
}  // namespace vigil::test
