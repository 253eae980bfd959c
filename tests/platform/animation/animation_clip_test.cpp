// Clips on the bones: sampling, loops, bad files, cross-fades, upper layers, and the clip
// files shipped for the player and the walkers.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animator_fixture.h"
#include "platform/animation/animation_clip.h"
#include "platform/animation/animator_pose.h"
#include "platform/core/log.h"

namespace vigil::test {
namespace {

// Each layer is moved by one Bool: Go blends Idle into Walk over 0.5 s, and Wave switches the
// upper layer from Empty to Wave at once. The states are 1 s long, so a clip's normalised time
// equals the seconds spent in the state.
constexpr const char* kTwoStates = R"({
  "name": "Test", "rig": "Standard",
  "parameters": [ {"name": "Go", "type": "Bool"}, {"name": "Wave", "type": "Bool"} ],
  "layers": [
    { "name": "Base Layer", "states": [
        {"name": "Idle", "length": 1, "loop": true,
         "transitions": [ {"to": "Walk", "conditions": [ {"parameter": "Go", "mode": "If"} ], "duration": 0.5} ]},
        {"name": "Walk", "length": 1, "loop": true} ] },
    { "name": "Arms", "weight": 1, "states": [
        {"name": "Empty", "length": 1, "loop": true,
         "transitions": [ {"to": "Wave", "conditions": [ {"parameter": "Wave", "mode": "If"} ], "duration": 0} ]},
        {"name": "Wave", "length": 1, "loop": true} ] } ] })";

// A key is a time followed by x, y and z, which are turns in degrees for bones and an offset for
// the hips. Walk swings the leg from -40 to 40 and back, ending on its first key so that the loop
// closes. There is no clip for Empty, so that state has nothing to put on the arm.
constexpr const char* kClips = R"({ "clips": {
  "Idle": { "bones": { "LeftUpperLeg": [[0, 0, 0, 0], [1, 0, 0, 0]] } },
  "Walk": { "bones": { "LeftUpperLeg": [[0, -40, 0, 0], [0.5, 40, 0, 0], [1, -40, 0, 0]] },
            "hips": [[0, 0, 0.1, 0], [1, 0, 0.1, 0]] },
  "Wave": { "bones": { "RightUpperArm": [[0, 0, 0, 80], [1, 0, 0, 80]] } } } })";

// A turn by a about the x axis has x = sin(a/2) and w = cos(a/2), so twice the arc tangent gives
// back a with its sign: for 40 degrees, 0.342 and 0.940 give 20, doubled to 40. It fits turns
// about x alone, which is how the leg, spine and head keys are written.
float PitchOf(const Quat& q) { return glm::degrees(2.0f * std::atan2(q.x, q.w)); }

TEST(AnimationClips, SamplingLoopsSmoothlyAndHoldsTheEndsOfOneShots) {
  auto set = AnimationClipSet::LoadFromJson(kClips, "test");
  ASSERT_NE(set, nullptr);
  const AnimationClip* walk = set->Find("Walk");
  ASSERT_NE(walk, nullptr);
  struct Case {
    // Times outside 0 to 1 wrap in a looping clip: 1.5 and -0.5 both land on 0.5, where the key is
    // 40 degrees.
    float time, pitch;
  } cases[] = {{0.0f, -40.0f}, {0.5f, 40.0f}, {1.0f, -40.0f}, {1.5f, 40.0f}, {-0.5f, 40.0f}};
  for (const Case& c : cases) {
    HumanPose pose;
    walk->Sample(c.time, pose);
    EXPECT_NEAR(PitchOf(pose.rotation[static_cast<std::size_t>(HumanBodyBones::LeftUpperLeg)]), c.pitch, 0.01f)
        << c.time;
    EXPECT_TRUE(pose.animated[static_cast<std::size_t>(HumanBodyBones::LeftUpperLeg)]);
    EXPECT_FALSE(pose.animated[static_cast<std::size_t>(HumanBodyBones::RightUpperLeg)]);
  }
  // Through the seam of a loop the swing keeps going the same way (no flat stop at the key).
  HumanPose before, after;
  walk->Sample(0.99f, before);
  walk->Sample(0.01f, after);
  const auto leg = static_cast<std::size_t>(HumanBodyBones::LeftUpperLeg);
  EXPECT_GT(PitchOf(before.rotation[leg]), PitchOf(after.rotation[leg]));

  auto oneShot = AnimationClipSet::LoadFromJson(R"({"clips": {"Jump": {"loop": false,
      "bones": {"Spine": [[0, 0, 0, 0], [1, 30, 0, 0]]}}}})",
                                                "test");
  ASSERT_NE(oneShot, nullptr);
  HumanPose late;
  // Three lengths into a clip that does not loop, the last key of 30 degrees still holds instead
  // of starting over.
  oneShot->Find("Jump")->Sample(3.0f, late);
  EXPECT_NEAR(PitchOf(late.rotation[static_cast<std::size_t>(HumanBodyBones::Spine)]), 30.0f, 0.01f);
}

TEST(AnimationClips, BadFilesAreRefusedWithTheirReason) {
  struct Case {
    // Each text breaks one rule of the format, and reason is a part of the message expected for
    // it. The long row has nine keys, one over the limit.
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"clips": {"Walk": {"bones": {"LeftElbow": [[0, 0, 0, 0]]}}}})", "unknown bone 'LeftElbow'"},
      {R"({"clips": {"Walk": {"bones": {"Head": [[0, 0, 0]]}}}})", "each key is [time, x, y, z]"},
      {R"({"clips": {"Walk": {"bones": {"Head": [[0.5, 0, 0, 0], [0.2, 0, 0, 0]]}}}})", "key times must increase"},
      {R"({"clips": {"Walk": {"bones": {"Head": [[2, 0, 0, 0]]}}}})", "key times are normalised"},
      {R"({"clips": {"Walk": {"speed": 2}}})", "unknown member 'speed'"},
      {R"({"clip": {}})", "unknown member 'clip'"},
      {R"({"clips": {"Walk": {"bones": {"Head": [[0,0,0,0],[0.1,0,0,0],[0.2,0,0,0],[0.3,0,0,0],[0.4,0,0,0],
          [0.5,0,0,0],[0.6,0,0,0],[0.7,0,0,0],[0.8,0,0,0]]}}}})",
       "at most 8 keys"},
      {"not json", "not JSON"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    EXPECT_EQ(AnimationClipSet::LoadFromJson(c.json, "bad.clips.json"), nullptr) << c.json;
    ASSERT_EQ(capture.errors().size(), 1u) << c.json;
    EXPECT_NE(capture.errors()[0].find(c.reason), std::string::npos) << capture.errors()[0];
  }
}

// The animator picks the states, and the pose component on the same object turns them into bone
// rotations from the clips. A test therefore sets a parameter, runs frames and reads the bones.
class PoseFixture : public AnimatorFixture {
 protected:
  void SetUp() override {
    animator = &Make(kTwoStates);
    pose = &animator->GetSceneObject().AddComponent<AnimatorPose>(AnimationClipSet::LoadFromJson(kClips, "test"));
    // One frame puts the Idle pose on the bones before a test takes its first reading.
    engine.RunFrame();
  }
  float LegPitch() const { return PitchOf(animator->GetBoneTransform(HumanBodyBones::LeftUpperLeg)->LocalRotation()); }
  Animator* animator = nullptr;
  AnimatorPose* pose = nullptr;
};

TEST_F(PoseFixture, ATransitionCrossFadesTheTwoClipsOnTheBones) {
  EXPECT_NEAR(LegPitch(), 0.0f, 0.01f);
  const Vec3 hipsRest = animator->GetBoneTransform(HumanBodyBones::Hips)->LocalPosition();
  animator->SetBool("Go", true);
  // Two updates later the 0.5 s blend has begun; the leg is partway to the walk's swing.
  engine.RunFrames(2);
  ASSERT_TRUE(animator->IsInTransition(0));
  const float t = animator->GetAnimatorTransitionInfo(0).normalizedTime;
  EXPECT_GT(t, 0.0f);
  EXPECT_LT(t, 1.0f);
  // One step of 1/60 s is a thirtieth of the 0.5 s blend, which takes the leg about 1.3 degrees
  // from 0 towards -40. That is why the lower bound is as small as 1.
  const float blended = std::fabs(LegPitch());
  EXPECT_GT(blended, 1.0f);
  EXPECT_LT(blended, 40.0f);
  engine.RunFor(0.6);
  EXPECT_FALSE(animator->IsInTransition(0));
  // The walk alone: its hips offset and a swing that changes from frame to frame.
  EXPECT_NEAR(animator->GetBoneTransform(HumanBodyBones::Hips)->LocalPosition().y, hipsRest.y + 0.1f, 1e-4f);
  const float a = LegPitch();
  engine.RunFor(0.25);
  EXPECT_GT(std::fabs(LegPitch() - a), 10.0f);
}

TEST_F(PoseFixture, AnUpperLayerOverridesOnlyItsBonesByItsWeight) {
  const auto arm = [&] { return animator->GetBoneTransform(HumanBodyBones::RightUpperArm)->LocalRotation(); };
  animator->SetBool("Wave", true);
  engine.RunFrames(2);
  // The arm turns about z, so its whole angle is measured here rather than its pitch.
  EXPECT_NEAR(glm::degrees(glm::angle(arm())), 80.0f, 0.1f);
  EXPECT_NEAR(LegPitch(), 0.0f, 0.01f);  // the base layer's legs are untouched
  // At half weight the arm goes halfway from its rest pose, where the base layer leaves it, to 80
  // degrees.
  animator->SetLayerWeight(1, 0.5f);
  engine.RunFrame();
  EXPECT_NEAR(glm::degrees(glm::angle(arm())), 40.0f, 0.1f);
}

TEST(AnimationClipAssets, EveryClipNamesAStateOfItsController) {
  struct Case {
    const char* name;
    // Losing one of these clips fails the test. The later loop goes the other way, from each clip
    // to a state that can play it.
    std::vector<const char*> required;
  } cases[] = {
      {"player",
       {"Idle", "Walk", "Run", "Sprint", "CrouchIdle", "CrouchWalk", "Jump", "Fall", "Land", "Roll", "FreeClimb",
        "Death"}},
      {"walker", {"Idle", "Walk", "Death"}},
      {"enemy", {"Idle", "Walk", "Run", "WeakAttack", "StrongAttack", "HitReaction", "Death", "Aim", "Shoot"}}};
  for (const Case& c : cases) {
    LogCapture capture;
    auto clips = AnimationClipSet::LoadAsset(c.name);
    auto controller = AnimatorController::LoadAsset(c.name);
    ASSERT_NE(clips, nullptr) << c.name;
    ASSERT_NE(controller, nullptr) << c.name;
    for (const char* state : c.required) EXPECT_NE(clips->Find(state), nullptr) << c.name << " " << state;
    // A clip for a state the controller lacks would never play, unless it waits for one
    // ("Death" is played by name when a character dies).
    for (const AnimationClip& clip : clips->Clips()) {
      if (clip.name == "Death") continue;
      bool found = false;
      // States are matched by name hash in any layer; FindState() gives a negative index when a
      // layer has none.
      for (int li = 0; li < static_cast<int>(controller->Layers().size()); ++li)
        found = found || controller->FindState(li, clip.nameHash) >= 0;
      EXPECT_TRUE(found) << c.name << " has a clip for no state: " << clip.name;
    }
    EXPECT_TRUE(capture.errors().empty());
  }
}

// The largest turn (degrees) any bone makes away from where the clip starts.
float LargestBoneTurn(const AnimationClip& clip) {
  HumanPose start;
  clip.Sample(0.0f, start);
  float largest = 0.0f;
  constexpr int kSteps = 32;
  for (int i = 1; i <= kSteps; ++i) {
    HumanPose at;
    // A loop's end is its start again; look just short of it.
    clip.Sample(static_cast<float>(i) / kSteps - (clip.loop && i == kSteps ? 1e-3f : 0.0f), at);
    for (const auto& [bone, curve] : clip.bones) {
      const auto b = static_cast<std::size_t>(bone);
      const float d = glm::dot(start.rotation[b], at.rotation[b]);
      // The dot product of two unit quaternions is the cosine of half the angle between them: a
      // turn of 20 degrees gives 0.985, whose arc cosine of 10 is doubled. The absolute value
      // treats q and -q as the same turn, and the cap at 1 keeps rounding from handing acos a
      // value outside its range.
      largest = std::max(largest, glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(d)))));
    }
  }
  return largest;
}

TEST(AnimationClipAssets, EveryStateOfTheShippedControllersHasAClipThatMovesALimb) {
  // Every controller shipped, so a new one without clips is caught too.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(AnimatorController::DefaultAssetRoot() / "animators")) {
    const std::string file = entry.path().filename().string();
    // Clip files sit beside the controllers, so player.json is kept and player.clips.json is left
    // out.
    if (entry.path().extension() == ".json" && file.find(".clips.") == std::string::npos)
      names.push_back(entry.path().stem().string());
  }
  // Guards against a wrong or empty directory, where the loop below would check nothing and pass.
  EXPECT_GE(names.size(), 3u);
  for (const std::string& name : names) {
    LogCapture capture;
    auto clips = AnimationClipSet::LoadAsset(name);
    auto controller = AnimatorController::LoadAsset(name);
    ASSERT_NE(clips, nullptr) << name;
    ASSERT_NE(controller, nullptr) << name;
    const auto& layers = controller->Layers();
    for (std::size_t li = 0; li < layers.size(); ++li)
      for (const AnimatorStateDef& state : layers[li].states) {
        // An upper layer's "Empty" leaves the bones to the layers below on purpose.
        if (li > 0 && state.name == "Empty") continue;
        const AnimationClip* clip = clips->Find(state.nameHash);
        EXPECT_NE(clip, nullptr) << name << " state without a clip: " << state.name;
        // A missing clip has been reported already, so the null test just keeps the comparison
        // from reading it.
        if (clip && clip->loop != state.loop)
          ADD_FAILURE() << name << " " << state.name << ": the clip's loop differs from its state's";
      }
    for (const AnimationClip& clip : clips->Clips())
      EXPECT_GE(LargestBoneTurn(clip), 5.0f) << name << " " << clip.name << " holds still";
    EXPECT_TRUE(capture.errors().empty());
  }
}

TEST(AnimationClipAssets, AFrozenClipIsCaughtAsHoldingStill) {
  auto set = AnimationClipSet::LoadFromJson(R"({"clips": {
      "Still": {"bones": {"Head": [[0, 10, 0, 0], [0.5, 11, 0, 0], [1, 10, 0, 0]]}, "hips": [[0, 0, 0, 0], [0.5, 0, 0.2, 0]]},
      "Nod": {"loop": false, "bones": {"Head": [[0, 0, 0, 0], [1, 20, 0, 0]]}}}})",
                                            "test");
  ASSERT_NE(set, nullptr);
  // The head turns 1 degree at most and the hips' shift of 0.2 does not count, so the result stays
  // under the 5 degrees that the shipped clips must reach.
  EXPECT_LT(LargestBoneTurn(*set->Find("Still")), 5.0f);
  EXPECT_NEAR(LargestBoneTurn(*set->Find("Nod")), 20.0f, 0.1f);
}

}  // namespace
}  // namespace vigil::test
