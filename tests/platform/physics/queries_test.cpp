// Ray casts, shape casts and overlaps: distances, hit records, buffers, masks and triggers,
// and what they see between steps.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

using Queries = PhysicsTest;

// One wall position and whether a 20 m ray should reach it. The 19.99 and 20.01 cases bracket the
// limit by a centimetre on each side, and 0.5 covers a wall close to the origin.
struct WallCase {
  float wallDistance;
  bool hit;
};

class RayReach : public PhysicsTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(RayReach, TwentyMetreRayHitsOnlyWallsWithinReach) {
  const WallCase c = GetParam();
  // The wall's near face is at z = wallDistance.
  StaticBox("Wall", Vec3(0.0f, 0.0f, c.wallDistance + 0.5f), Vec3(10.0f, 10.0f, 1.0f));
  RaycastHit hit;
  // The number given to LayerMask is a bit pattern, so 1 selects layer 0, where the fixture puts
  // objects by default. LayerMask::Layer takes a layer index instead.
  const bool found = physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f, LayerMask(1));
  ASSERT_EQ(found, c.hit);
  if (found) {
    EXPECT_NEAR(hit.distance, c.wallDistance, 1e-3f);
    EXPECT_NEAR(hit.point.z, c.wallDistance, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    ASSERT_TRUE(hit.collider);
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Wall");
    // The wall has no Rigidbody, so the record names a collider but leaves its body handle empty.
    EXPECT_FALSE(hit.rigidbody);
  }
}

INSTANTIATE_TEST_SUITE_P(Walls, RayReach,
                         ::testing::Values(WallCase{15.0f, true}, WallCase{25.0f, false}, WallCase{0.5f, true},
                                           WallCase{19.99f, true}, WallCase{20.01f, false}));

TEST_F(Queries, ClosestHitIsTheNearerOfTwoAndReportsItsBody) {
  // The far wall is created first, so returning hits in creation order would fail. Its near face
  // is at 12, while the ball's front is at 5 - 0.5 = 4.5.
  StaticBox("Far", Vec3(0.0f, 0.0f, 12.5f), Vec3(4.0f, 4.0f, 1.0f));
  Rigidbody& near = Ball("Near", Vec3(0.0f, 0.0f, 5.0f), 0.5f);
  near.useGravity = false;
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  EXPECT_NEAR(hit.distance, 4.5f, 2e-3f);
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Near");
  EXPECT_EQ(hit.rigidbody.Get(), &near);
}

// Checks both forms of RaycastAll on one scene. The capsule's side is met at 3 - 0.5 = 2.5 and the
// wall's near face at 12.5 - 0.5 = 12.
TEST_F(Queries, RayThatFirstMeetsACapsuleThenAWallReportsBothNearestFirst) {
  SceneObject& character = Object("Character", Vec3(0.0f, 0.0f, 3.0f));
  character.AddComponent<CapsuleCollider>(0.5f, 2.0f);
  StaticBox("Wall", Vec3(0.0f, 0.0f, 12.5f), Vec3(10.0f, 10.0f, 1.0f));

  std::array<RaycastHit, 8> buffer;
  const int n = physics->RaycastAll(Vec3(0.0f), kVec3Forward, buffer, 20.0f, LayerMask(1));
  // The count is asserted before the buffer is read, because an entry past the count may hold an
  // empty collider handle.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(buffer[0].collider->GetSceneObject().Name(), "Character");
  EXPECT_NEAR(buffer[0].distance, 2.5f, 2e-3f);
  EXPECT_EQ(buffer[1].collider->GetSceneObject().Name(), "Wall");
  EXPECT_NEAR(buffer[1].distance, 12.0f, 2e-3f);

  // This overload takes no buffer and returns a vector sized to the hits. Comparing the collider
  // pointers shows that both forms found the same wall, not just one of the same name.
  const std::vector<RaycastHit> all = physics->RaycastAll(Vec3(0.0f), kVec3Forward, 20.0f, LayerMask(1));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].collider.Get(), buffer[1].collider.Get());
}

// Ten slabs stand at z = 2, 4, ... 20, all within the 50 m reach, but the buffer holds eight.
// Slab0 to Slab7 must remain, and Slab8 and Slab9 are the ones dropped.
TEST_F(Queries, RaycastAllKeepsTheNearestHitsThatFitTheBuffer) {
  for (int i = 0; i < 10; ++i)
    StaticBox("Slab" + std::to_string(i), Vec3(0.0f, 0.0f, 2.0f + 2.0f * i), Vec3(1.0f, 1.0f, 0.2f));
  std::array<RaycastHit, 8> buffer;
  const int n = physics->RaycastAll(Vec3(0.0f), kVec3Forward, buffer, 50.0f);
  ASSERT_EQ(n, 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(buffer[static_cast<std::size_t>(i)].collider->GetSceneObject().Name(), "Slab" + std::to_string(i));
}

// The ray starts at the centre of a cube spanning -1 to 1, so it has to leave through that cube's
// far face. That exit is not a hit; the first hit is the wall ahead, whose face is at z = 5.
TEST_F(Queries, RayStartingInsideAColliderDoesNotSeeIt) {
  StaticBox("Around", Vec3(0.0f), Vec3(2.0f));
  StaticBox("Ahead", Vec3(0.0f, 0.0f, 5.5f), Vec3(2.0f, 2.0f, 1.0f));
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Ahead");
}

// A zero direction, a NaN direction, a negative distance and a zero radius each give false. The
// last query hits the same wall, which shows that the misses come from the input and not from the
// scene.
TEST_F(Queries, ZeroOrBrokenInputFindsNothing) {
  StaticBox("Wall", Vec3(0.0f, 0.0f, 5.0f), Vec3(4.0f));
  RaycastHit hit;
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), Vec3(0.0f), hit, 20.0f));
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), Vec3(NAN, 0.0f, 1.0f), hit, 20.0f));
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, -1.0f));
  EXPECT_FALSE(physics->SphereCast(Vec3(0.0f), 0.0f, kVec3Forward, hit, 20.0f));
  EXPECT_TRUE(physics->Raycast(Vec3(0.0f), Vec3(0.0f, 0.0f, 7.0f), hit));  // unlimited, any length of direction
}

// A 5 by 5 grid of crates with centres from -1.2 to 1.2 on x and z. Even a corner crate's centre
// is only about 1.7 m out, so a 3 m sphere touches all 25, and the buffer alone limits the count.
TEST_F(Queries, OverlapFillsAtMostTheBuffer) {
  for (int i = 0; i < 25; ++i)
    StaticBox("Crate" + std::to_string(i), Vec3(float(i % 5) * 0.6f - 1.2f, 0.0f, float(i / 5) * 0.6f - 1.2f),
              Vec3(0.5f));
  // The vector's size is the capacity the query sees, so the elements must exist beforehand. The
  // empty vector further down therefore gets 0 results although 25 crates are in range.
  std::vector<Handle<Collider>> buffer(20);
  EXPECT_EQ(physics->OverlapSphere(Vec3(0.0f), 3.0f, buffer, LayerMask(1)), 20);
  for (const auto& h : buffer) EXPECT_TRUE(h);
  std::vector<Handle<Collider>> big(40);
  EXPECT_EQ(physics->OverlapSphere(Vec3(0.0f), 3.0f, big, LayerMask(1)), 25);
  std::vector<Handle<Collider>> none;
  EXPECT_EQ(physics->OverlapSphere(Vec3(0.0f), 3.0f, none), 0);
}

TEST_F(Queries, OverlapShapesTouchOnlyWhatTheyReach) {
  StaticBox("Box", Vec3(3.0f, 0.0f, 0.0f), Vec3(2.0f));  // faces at x = 2 and 4
  std::array<Handle<Collider>, 4> out;
  EXPECT_EQ(physics->OverlapSphere(Vec3(0.0f), 1.9f, out), 0);
  EXPECT_EQ(physics->OverlapSphere(Vec3(0.0f), 2.1f, out), 1);
  // OverlapBox takes half extents: 1.9 stops short of the face at x = 2 and 2.1 crosses it. The
  // turned box has a half extent of only 1.6, but its corner reaches 1.6 * 1.414 = 2.26.
  EXPECT_EQ(physics->OverlapBox(Vec3(0.0f), Vec3(1.9f, 1.0f, 1.0f), out), 0);
  EXPECT_EQ(physics->OverlapBox(Vec3(0.0f), Vec3(2.1f, 1.0f, 1.0f), out), 1);
  // A box turned 45 degrees reaches further along its diagonal.
  EXPECT_EQ(physics->OverlapBox(Vec3(0.0f), Vec3(1.6f, 1.0f, 1.6f), out, math::Euler(0.0f, 45.0f, 0.0f)), 1);
  // The two points are the ends of the capsule's inner segment and the radius extends past them.
  // The tip is at 1.5 + 0.4 = 1.9 here, short of the box, and at 1.5 + 0.6 = 2.1 in the next
  // check.
  EXPECT_EQ(physics->OverlapCapsule(Vec3(-1.0f, 0.0f, 0.0f), Vec3(1.5f, 0.0f, 0.0f), 0.4f, out), 0);
  EXPECT_EQ(physics->OverlapCapsule(Vec3(-1.0f, 0.0f, 0.0f), Vec3(1.5f, 0.0f, 0.0f), 0.6f, out), 1);
  EXPECT_FALSE(physics->CheckSphere(Vec3(0.0f), 1.9f));
  EXPECT_TRUE(physics->CheckSphere(Vec3(0.0f), 2.1f));
}

// Which layers and trigger settings a query sees.
struct FilterCase {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and use
  // only letters, digits and underscores.
  const char* name;
  LayerMask mask;
  QueryTriggerInteraction triggers;
  // Copied to the world's queriesHitTriggers. It decides the result only when the case passes
  // UseGlobal; Ignore and Collide override it, and the cases pair each of them with the opposite
  // global value.
  bool globalHitsTriggers;
  std::vector<std::string> expected;  // nearest first
};

class QueryFilter : public PhysicsTest, public ::testing::WithParamInterface<FilterCase> {};

// Four thin slabs stand in a row at z = 2, 4, 6 and 8, differing in layer or trigger flag. The
// same mask and trigger setting then go to four kinds of query, which must agree on what is
// visible.
TEST_P(QueryFilter, LayerMaskAndTriggerSettingChooseWhatIsReported) {
  const FilterCase& c = GetParam();
  StaticBox("Layer0", Vec3(0.0f, 0.0f, 2.0f), Vec3(1.0f, 1.0f, 0.2f), 0);
  StaticBox("Layer8", Vec3(0.0f, 0.0f, 4.0f), Vec3(1.0f, 1.0f, 0.2f), 8);
  StaticBox("Trigger0", Vec3(0.0f, 0.0f, 6.0f), Vec3(1.0f, 1.0f, 0.2f), 0).SetIsTrigger(true);
  StaticBox("IgnoreRaycast", Vec3(0.0f, 0.0f, 8.0f), Vec3(1.0f, 1.0f, 0.2f), kIgnoreRaycastLayer);
  physics->queriesHitTriggers = c.globalHitsTriggers;

  std::array<RaycastHit, 8> hits;
  const int n = physics->RaycastAll(Vec3(0.0f), kVec3Forward, hits, 20.0f, c.mask, c.triggers);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(hits[static_cast<std::size_t>(i)].collider->GetSceneObject().Name());
  // Comparing whole lists checks the count, the members and the nearest-first order in one go.
  EXPECT_EQ(names, c.expected);

  // The closest ray, the overlap and the sphere cast filter alike.
  RaycastHit first;
  const bool any = physics->Raycast(Vec3(0.0f), kVec3Forward, first, 20.0f, c.mask, c.triggers);
  ASSERT_EQ(any, !c.expected.empty());
  if (any) {
    EXPECT_EQ(first.collider->GetSceneObject().Name(), c.expected.front());
  }
  // The box spans z = 5 - 4 = 1 to 5 + 4 = 9 and so holds all four slabs. Only the number of
  // overlaps is compared, so no order is required of them.
  std::array<Handle<Collider>, 8> overlaps;
  EXPECT_EQ(
      physics->OverlapBox(Vec3(0.0f, 0.0f, 5.0f), Vec3(0.5f, 0.5f, 4.0f), overlaps, kQuatIdentity, c.mask, c.triggers),
      static_cast<int>(c.expected.size()));
  RaycastHit swept;
  const bool sphere = physics->SphereCast(Vec3(0.0f), 0.2f, kVec3Forward, swept, 20.0f, c.mask, c.triggers);
  ASSERT_EQ(sphere, !c.expected.empty());
  if (sphere) {
    EXPECT_EQ(swept.collider->GetSceneObject().Name(), c.expected.front());
  }
}

// The IgnoreRaycast slab is absent under kDefaultRaycastLayers and present under kAllLayers, so
// the default mask leaves that layer out. The empty expected list in the last case makes the
// closest-hit queries return false.
INSTANTIATE_TEST_SUITE_P(
    Filters, QueryFilter,
    ::testing::Values(
        FilterCase{"default_layers_global_triggers",
                   kDefaultRaycastLayers,
                   QueryTriggerInteraction::UseGlobal,
                   true,
                   {"Layer0", "Layer8", "Trigger0"}},
        FilterCase{
            "global_off", kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, false, {"Layer0", "Layer8"}},
        FilterCase{"ignore_triggers",
                   kAllLayers,
                   QueryTriggerInteraction::Ignore,
                   true,
                   {"Layer0", "Layer8", "IgnoreRaycast"}},
        FilterCase{
            "collide_overrides_global", LayerMask(1), QueryTriggerInteraction::Collide, false, {"Layer0", "Trigger0"}},
        FilterCase{"layer8_only", LayerMask::Layer(8), QueryTriggerInteraction::UseGlobal, true, {"Layer8"}},
        FilterCase{"nothing", LayerMask::Nothing(), QueryTriggerInteraction::Collide, true, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A character on the queried layer: its capsule body, a shield on the same body, a trigger
// riding on it, and a bone with a body of its own below it; a wall beyond them all.
struct IgnoreCase {
  const char* name;
  // Chooses which QueryIgnore the test builds. None keeps the default-constructed value, which
  // skips nothing.
  enum Kind { None, CharacterHierarchy, CharacterBody, ShieldOnly, BoneBody } kind;
  std::vector<std::string> expected;  // nearest first along +z
};

class QueryIgnoreFilter : public PhysicsTest, public ::testing::WithParamInterface<IgnoreCase> {};

// Children add their local z to the character's 2, so along the ray come the capsule at 2, Shield
// at 3.5, Sense at 5, Bone at 6.5 and Wall at 9. None of them overlap, which makes the
// nearest-first order unambiguous.
TEST_P(QueryIgnoreFilter, SkipsExactlyTheNamedColliders) {
  const IgnoreCase& c = GetParam();
  SceneObject& character = Object("Character", Vec3(0.0f, 0.0f, 2.0f));
  character.AddComponent<CapsuleCollider>(0.5f, 2.0f);
  Rigidbody& body = character.AddComponent<Rigidbody>();
  body.useGravity = false;
  // The shield gets no Rigidbody of its own, so it counts as part of the character's body.
  // Ignoring that body drops Shield and Sense as well, while Bone, which has its own body, is
  // still reported.
  SceneObject& shield = scene().CreateSceneObject("Shield", &character);
  shield.GetTransform().SetLocalPosition(Vec3(0.0f, 0.0f, 1.5f));
  shield.AddComponent<BoxCollider>(Vec3(1.0f, 1.0f, 0.4f));
  SceneObject& sense = scene().CreateSceneObject("Sense", &character);
  sense.GetTransform().SetLocalPosition(Vec3(0.0f, 0.0f, 3.0f));
  sense.AddComponent<SphereCollider>(0.3f).SetIsTrigger(true);
  SceneObject& bone = scene().CreateSceneObject("Bone", &character);
  bone.GetTransform().SetLocalPosition(Vec3(0.0f, 0.0f, 4.5f));
  bone.AddComponent<SphereCollider>(0.3f);
  Rigidbody& boneBody = bone.AddComponent<Rigidbody>();
  boneBody.useGravity = false;
  StaticBox("Wall", Vec3(0.0f, 0.0f, 9.0f), Vec3(4.0f, 4.0f, 1.0f));

  QueryIgnore ignore;
  // Hierarchy follows parent links and so takes Bone out too, whereas Body goes by the rigid body
  // a collider belongs to. Using one for the other changes whether Bone is seen.
  if (c.kind == IgnoreCase::CharacterHierarchy) ignore = QueryIgnore::Hierarchy(character);
  if (c.kind == IgnoreCase::CharacterBody) ignore = QueryIgnore::Body(body);
  if (c.kind == IgnoreCase::ShieldOnly) ignore = QueryIgnore::Hierarchy(shield);
  if (c.kind == IgnoreCase::BoneBody) ignore = QueryIgnore::Body(boneBody);
  // Sense is a trigger, so triggers must be reported explicitly or it would depend on the world's
  // global setting.
  constexpr auto kTriggers = QueryTriggerInteraction::Collide;
  auto names = [](std::span<const RaycastHit> hits) {
    std::vector<std::string> out;
    for (const RaycastHit& h : hits) out.push_back(h.collider->GetSceneObject().Name());
    return out;
  };

  std::array<RaycastHit, 8> hits;
  int n = physics->RaycastAll(Vec3(0.0f), kVec3Forward, hits, 20.0f, kAllLayers, kTriggers, ignore);
  // The array is reused between queries, so only the first n entries belong to the latest call.
  // The span cuts off anything left from an earlier one.
  EXPECT_EQ(names(std::span(hits).first(static_cast<std::size_t>(n))), c.expected) << "RaycastAll";
  n = physics->SphereCastAll(Vec3(0.0f), 0.1f, kVec3Forward, hits, 20.0f, kAllLayers, kTriggers, ignore);
  EXPECT_EQ(names(std::span(hits).first(static_cast<std::size_t>(n))), c.expected) << "SphereCastAll";

  RaycastHit first;
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, first, 20.0f, kAllLayers, kTriggers, ignore));
  EXPECT_EQ(first.collider->GetSceneObject().Name(), c.expected.front());
  ASSERT_TRUE(physics->SphereCast(Vec3(0.0f), 0.1f, kVec3Forward, first, 20.0f, kAllLayers, kTriggers, ignore));
  EXPECT_EQ(first.collider->GetSceneObject().Name(), c.expected.front());

  // The box covers z = 0 to 10 and so contains every object in the scene. Both name lists are
  // sorted before comparison because the order of overlaps is not part of what is tested.
  std::array<Handle<Collider>, 8> overlaps;
  n = physics->OverlapBox(Vec3(0.0f, 0.0f, 5.0f), Vec3(1.0f, 1.0f, 5.0f), overlaps, kQuatIdentity, kAllLayers,
                          kTriggers, ignore);
  std::vector<std::string> overlapNames;
  for (int i = 0; i < n; ++i) overlapNames.push_back(overlaps[static_cast<std::size_t>(i)]->GetSceneObject().Name());
  std::sort(overlapNames.begin(), overlapNames.end());
  std::vector<std::string> sorted = c.expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(overlapNames, sorted) << "OverlapBox";

  // From inside the capsule: a cast-all reports it at distance 0 unless it is ignored.
  n = physics->SphereCastAll(Vec3(0.0f, 0.0f, 2.0f), 0.1f, kVec3Forward, hits, 20.0f, kAllLayers, kTriggers, ignore);
  const bool capsuleIgnored = c.kind == IgnoreCase::CharacterHierarchy || c.kind == IgnoreCase::CharacterBody;
  // The wall is ahead in every case and never ignored, so at least one hit is due. The assertion
  // also protects the read of hits[0].
  ASSERT_GT(n, 0);
  // Compares two truths: the first hit is the capsule exactly when the case does not ignore it.
  // ShieldOnly and BoneBody therefore still expect the capsule first.
  EXPECT_EQ(hits[0].collider->GetSceneObject().Name() == "Character", !capsuleIgnored);
}

INSTANTIATE_TEST_SUITE_P(
    Ignores, QueryIgnoreFilter,
    ::testing::Values(IgnoreCase{"nothing", IgnoreCase::None, {"Character", "Shield", "Sense", "Bone", "Wall"}},
                      IgnoreCase{"character_and_everything_below", IgnoreCase::CharacterHierarchy, {"Wall"}},
                      IgnoreCase{"colliders_of_the_character_body", IgnoreCase::CharacterBody, {"Bone", "Wall"}},
                      IgnoreCase{"one_child_of_a_body", IgnoreCase::ShieldOnly, {"Character", "Sense", "Bone", "Wall"}},
                      IgnoreCase{"the_bone_body", IgnoreCase::BoneBody, {"Character", "Shield", "Sense", "Wall"}}),
    [](const ::testing::TestParamInfo<IgnoreCase>& info) { return std::string(info.param.name); });

// No frame runs and no sync is called between the change and the queries. The final query on layer
// 3 shows that the wall is still there and has only left the old mask.
TEST_F(Queries, LayerChangesAreSeenByTheNextQuery) {
  BoxCollider& wall = StaticBox("Wall", Vec3(0.0f, 0.0f, 5.0f), Vec3(4.0f));
  EXPECT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f, LayerMask(1)));
  wall.GetSceneObject().SetLayer(3);
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f, LayerMask(1)));
  EXPECT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f, LayerMask::Layer(3)));
}

// The distance is how far the shape travels, not how far away the contact is: a 0.5 m sphere stops
// after 9.5 while the hit point lies at 10. The box's half depth of 1 gives 9 in the same way.
TEST_F(Queries, ShapeCastsStopWhereTheShapeTouches) {
  StaticBox("Wall", Vec3(0.0f, 0.0f, 10.5f), Vec3(10.0f, 10.0f, 1.0f));  // near face at z = 10
  RaycastHit hit;
  ASSERT_TRUE(physics->SphereCast(Vec3(0.0f), 0.5f, kVec3Forward, hit, 20.0f));
  EXPECT_NEAR(hit.distance, 9.5f, 5e-3f);
  EXPECT_NEAR(hit.point.z, 10.0f, 5e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  ASSERT_TRUE(physics->BoxCast(Vec3(0.0f), Vec3(0.5f, 0.5f, 1.0f), kVec3Forward, hit, kQuatIdentity, 20.0f));
  EXPECT_NEAR(hit.distance, 9.0f, 5e-3f);
  // Capsule lying along the cast direction: its end sphere leads by 1.5 m.
  ASSERT_TRUE(physics->CapsuleCast(Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 0.0f, 1.0f), 0.5f, kVec3Forward, hit, 20.0f));
  EXPECT_NEAR(hit.distance, 8.5f, 5e-3f);
  // The limit also applies to travel: contact needs 9.5 m, so 9.4 misses even though the wall is
  // only 10 m from the start.
  EXPECT_FALSE(physics->SphereCast(Vec3(0.0f), 0.5f, kVec3Forward, hit, 9.4f));
  EXPECT_FALSE(physics->SphereCast(Vec3(0.0f), 0.5f, kVec3Back, hit, 20.0f));
}

// The sphere starts inside a cube spanning -0.5 to 0.5 and then travels 5 - 0.3 = 4.7 to the wall.
// The cast-all forms list the starting collider, whereas the single cast returns only the wall.
TEST_F(Queries, CastAllReportsCollidersTheShapeStartsInsideAtDistanceZero) {
  StaticBox("Inside", Vec3(0.0f), Vec3(1.0f));
  StaticBox("Ahead", Vec3(0.0f, 0.0f, 5.5f), Vec3(4.0f, 4.0f, 1.0f));
  std::array<RaycastHit, 4> hits;
  const int n = physics->SphereCastAll(Vec3(0.0f), 0.3f, kVec3Forward, hits, 20.0f);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(hits[0].collider->GetSceneObject().Name(), "Inside");
  EXPECT_EQ(hits[0].distance, 0.0f);
  EXPECT_EQ(hits[1].collider->GetSceneObject().Name(), "Ahead");
  EXPECT_NEAR(hits[1].distance, 4.7f, 5e-3f);
  // The closest cast passes over the collider it starts in.
  RaycastHit hit;
  ASSERT_TRUE(physics->SphereCast(Vec3(0.0f), 0.3f, kVec3Forward, hit, 20.0f));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Ahead");
  // No distance is given here, so the default must reach the wall 5 m ahead. Both shapes also
  // start inside the first cube, which makes two hits each.
  EXPECT_EQ(physics->BoxCastAll(Vec3(0.0f), Vec3(0.2f), kVec3Forward, hits), 2);
  EXPECT_EQ(physics->CapsuleCastAll(Vec3(0.0f, -0.2f, 0.0f), Vec3(0.0f, 0.2f, 0.0f), 0.2f, kVec3Forward, hits), 2);
}

TEST_F(Queries, MeshColliderIsHitFromEitherSide) {
  auto mesh = std::make_shared<TriangleMesh>();
  // A 10 x 10 ground quad at y = 0 (two triangles).
  mesh->vertices = {Vec3(-5, 0, -5), Vec3(5, 0, -5), Vec3(5, 0, 5), Vec3(-5, 0, 5)};
  mesh->indices = {0, 1, 2, 0, 2, 3, 7, 8, 9};  // the last triangle points past the vertices and is dropped
  // The mesh's vertices lie at y = 0 and the object at y = 1, so hits at y = 1 show that the
  // transform is applied. The normal points toward the side the ray came from: up from above, down
  // from below.
  Object("Ground", Vec3(0.0f, 1.0f, 0.0f)).AddComponent<MeshCollider>(mesh);
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(Vec3(1.0f, 5.0f, 1.0f), kVec3Down, hit, 10.0f));
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  ASSERT_TRUE(physics->Raycast(Vec3(1.0f, -3.0f, 1.0f), kVec3Up, hit, 10.0f));
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, -1.0f, 1e-4f);
  ASSERT_TRUE(physics->SphereCast(Vec3(0.0f, 5.0f, 0.0f), 0.5f, kVec3Down, hit, 10.0f));
  // The sphere starts 4 m above the raised surface and touches it one radius earlier, after 3.5 m.
  EXPECT_NEAR(hit.distance, 3.5f, 5e-3f);
  EXPECT_FALSE(physics->Raycast(Vec3(6.0f, 5.0f, 0.0f), kVec3Down, hit, 10.0f));
}

// Size and centre are given in local units and both are scaled. The world centre is 10 - 0.5 * 4 =
// 8 and the depth 1 * 4 = 4, so the box spans z = 6 to 10.
TEST_F(Queries, CollidersFollowScaleCentreAndRotation) {
  SceneObject& go = Object("Scaled", Vec3(0.0f, 0.0f, 10.0f));
  go.GetTransform().SetLocalScale(Vec3(2.0f, 2.0f, 4.0f));
  BoxCollider& box = go.AddComponent<BoxCollider>(Vec3(1.0f), Vec3(0.0f, 0.0f, -0.5f));
  // Centre -0.5 in z scaled by 4 moves the box 2 m toward the origin; its depth is 4 m.
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  EXPECT_NEAR(hit.distance, 6.0f, 2e-3f);
  const Bounds b = box.GetBounds();
  EXPECT_NEAR(b.Min().z, 6.0f, 1e-3f);
  EXPECT_NEAR(b.Max().z, 10.0f, 1e-3f);
  EXPECT_NEAR(b.Size().x, 2.0f, 1e-3f);
  // Reshaping is seen by the next query.
  box.SetSize(Vec3(1.0f, 1.0f, 0.5f));
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  // The new depth is 0.5 * 4 = 2 around the unchanged centre at 8, which puts the near face at 7.
  // No step or sync is needed after SetSize.
  EXPECT_NEAR(hit.distance, 7.0f, 2e-3f);
}

// Rays meeting boxes on faces and edges (also turned), spheres off-centre and capsules on
// side and cap: where they land and which way the surface faces.
struct SurfaceCase {
  const char* name;
  // The direction need not have unit length. Expected distances are still in metres along the ray,
  // not multiples of this vector.
  Vec3 origin, direction;
  bool hit;
  // This and the normal are read only when a hit is expected; the missing cases leave them at
  // zero.
  float distance;
  Vec3 normal;
};

class RaySurface : public PhysicsTest, public ::testing::WithParamInterface<SurfaceCase> {
 protected:
  void SetUp() override {
    // A 2 m cube turned 45 degrees about y: its vertical edges point along x and z.
    SceneObject& turned = Object("Turned", Vec3(0.0f));
    turned.GetTransform().SetRotation(math::Euler(0.0f, 45.0f, 0.0f));
    // The cube's half diagonal is 1.414, so an edge faces the ray at z = -1.414. The case at x =
    // 1.45 passes that edge by under 4 cm.
    turned.AddComponent<BoxCollider>(Vec3(2.0f));
    Object("Ball", Vec3(10.0f, 0.0f, 5.0f)).AddComponent<SphereCollider>(1.0f);
    // Lying along z: ends at z = 18.5 and 21.5 (caps of radius 0.5 included).
    SceneObject& pill = Object("Pill", Vec3(-10.0f, 0.0f, 20.0f));
    // The height of 3 includes both caps, so the straight part runs only from z = 19 to 21. Beyond
    // that the surface curves, which the off-axis cap case relies on.
    pill.AddComponent<CapsuleCollider>(0.5f, 3.0f).SetDirection(CapsuleDirection::Z);
  }
};

TEST_P(RaySurface, LandsOnTheSurfaceWithItsNormal) {
  const SurfaceCase c = GetParam();
  RaycastHit hit;
  const bool found = physics->Raycast(c.origin, c.direction, hit, 30.0f);
  ASSERT_EQ(found, c.hit) << c.name;
  if (!found) return;
  // Box edges are rounded by a few millimetres at most.
  EXPECT_NEAR(hit.distance, c.distance, 4e-3f) << c.name;
  // The point must lie on the ray at the reported distance. The direction is normalised first
  // because several cases pass vectors such as (1, 0, 1), whose length is not 1.
  EXPECT_NEAR(math::Distance(hit.point, c.origin + math::Normalize(c.direction) * hit.distance), 0.0f, 1e-4f) << c.name;
  EXPECT_NEAR(math::Distance(hit.normal, c.normal), 0.0f, 2e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RaySurface,
    ::testing::Values(
        SurfaceCase{"turned box edge", {0, 0, -5}, {0, 0, 1}, true, 5.0f - std::sqrt(2.0f), {0, 0, -1}},
        SurfaceCase{"turned box face",
                    {-5, 0, -5},
                    {1, 0, 1},
                    true,
                    5.0f * std::sqrt(2.0f) - 1.0f,
                    {-std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
        SurfaceCase{"turned box top, slanted", {-3, 4, 0}, {1, -1, 0}, true, 3.0f * std::sqrt(2.0f), {0, 1, 0}},
        SurfaceCase{"past the turned box edge", {1.45f, 0, -5}, {0, 0, 1}, false, 0, {}},
        SurfaceCase{"box behind the ray", {0, 0, 5}, {0, 0, 1}, false, 0, {}},
        SurfaceCase{"ball off centre", {10.6f, 0, 0}, {0, 0, 1}, true, 4.2f, {0.6f, 0, -0.8f}},
        SurfaceCase{"ball missed", {11.01f, 0, 0}, {0, 0, 1}, false, 0, {}},
        SurfaceCase{"capsule cap", {-10, 0, 10}, {0, 0, 1}, true, 8.5f, {0, 0, -1}},
        SurfaceCase{"capsule side", {-10, 5, 21}, {0, -1, 0}, true, 4.5f, {0, 1, 0}},
        SurfaceCase{"capsule cap, off axis", {-10, 5, 21.3f}, {0, -1, 0}, true, 5.0f - 0.4f, {0, 0.8f, 0.6f}},
        SurfaceCase{"capsule missed past its end", {-10, 5, 21.51f}, {0, -1, 0}, false, 0, {}}),
    [](const ::testing::TestParamInfo<SurfaceCase>& info) {
      // These names contain spaces and commas, which GoogleTest does not accept in a test name, so
      // only letters and digits are kept. Two names that differ only in punctuation would then
      // collide.
      std::string n;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
      return n;
    });

// Shows the two ways a moved Transform reaches the queries: running a frame, or calling
// SyncTransforms without one. The wall is 1 m deep, so each expected distance is its new z less
// 0.5.
TEST_F(Queries, MovedStaticCollidersAreSeenAfterTheNextStep) {
  BoxCollider& wall = StaticBox("Wall", Vec3(0.0f, 0.0f, 5.0f), Vec3(4.0f, 4.0f, 1.0f));
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  wall.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 9.0f));
  Steps(1);
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  EXPECT_NEAR(hit.distance, 8.5f, 2e-3f);
  wall.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 3.0f));
  physics->SyncTransforms();
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  EXPECT_NEAR(hit.distance, 2.5f, 2e-3f);
}

// Disabling the component and deactivating its object each hide the wall from the very next query,
// with no frame between. Both are undone before the ray that refills the record, so the handle is
// known to be set before the destroy.
TEST_F(Queries, DisabledOrInactiveCollidersAreNotFoundAndHandlesEmptyOnDestroy) {
  BoxCollider& wall = StaticBox("Wall", Vec3(0.0f, 0.0f, 5.0f), Vec3(4.0f));
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  wall.SetEnabled(false);
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f));
  wall.SetEnabled(true);
  wall.GetSceneObject().SetActive(false);
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f));
  wall.GetSceneObject().SetActive(true);
  ASSERT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, hit, 20.0f));
  scene().Destroy(wall.GetSceneObject());
  // The handle, the transform pointer and the collider count are checked only after a frame has
  // run; nothing is asserted about the moment right after Destroy.
  Steps(1);
  EXPECT_FALSE(hit.collider);  // the stored record no longer points anywhere
  EXPECT_EQ(hit.GetTransform(), nullptr);
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f));
  EXPECT_EQ(physics->ColliderCount(), 0);
}

TEST_F(Queries, SceneLoadsTakeTheOldScenesCollidersAwayAndKeepPersistentOnes) {
  engine.RegisterScene("Street", [](Scene& s) {
    SceneObject& wall = s.CreateSceneObject("Wall");
    wall.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 5.0f));
    wall.AddComponent<BoxCollider>(Vec3(4.0f));
    SceneObject& crate = s.CreateSceneObject("Crate");
    crate.GetTransform().SetPosition(Vec3(0.0f, 5.0f, 0.0f));
    crate.AddComponent<SphereCollider>(0.5f);
    crate.AddComponent<Rigidbody>();
  });
  engine.RegisterScene("Empty", [](Scene&) {});
  // The keeper stands behind the origin, on the opposite side from Street's wall, so a forward ray
  // tests for the unloaded wall and a backward ray for the survivor.
  SceneObject& keeper = Object("Keeper", Vec3(0.0f, 0.0f, -5.0f));
  keeper.AddComponent<BoxCollider>(Vec3(2.0f));
  scene().DontDestroyOnLoad(keeper);
  ASSERT_TRUE(engine.LoadSceneImmediately("Street"));
  Steps(3);
  // The three colliders are Street's wall and crate plus the keeper, and the one body is the
  // crate's. After Empty loads, only the keeper's collider is left and no body.
  EXPECT_EQ(physics->ColliderCount(), 3);
  EXPECT_EQ(physics->BodyCount(), 1);
  engine.LoadScene("Empty");
  Steps(2);
  EXPECT_EQ(physics->ColliderCount(), 1);
  EXPECT_EQ(physics->BodyCount(), 0);
  EXPECT_FALSE(physics->Raycast(Vec3(0.0f), kVec3Forward, 20.0f));
  EXPECT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Back, 20.0f));
}

struct RiderMove {
  const char* name;
  // A plain function pointer, so the lambdas in the case list must not capture anything; the
  // engine, world and body they need are passed in.
  void (*move)(Engine& engine, PhysicsWorld& world, Rigidbody& body);  // to about (0, 0, 4)
};

class Rider : public PhysicsTest, public ::testing::WithParamInterface<RiderMove> {};

// The sensor is a child without its own Rigidbody, so it has to follow the runner's. Its radius of
// 0.5 extends past the ball's 0.2, which leaves a shell where only the sensor can be hit.
TEST_P(Rider, ATriggerRidingOnABodyIsFoundWhereTheBodyIsNow) {
  Rigidbody& body = Ball("Runner", Vec3(0.0f), 0.2f);
  body.useGravity = false;
  SceneObject& sensor = scene().CreateSceneObject("Sensor", &body.GetSceneObject());
  sensor.AddComponent<SphereCollider>(0.5f).SetIsTrigger(true);
  Steps(1);
  GetParam().move(engine, *physics, body);
  const float z = body.Position().z;
  // The later checks need the old and new places to be well apart. The sensor used to reach z =
  // 0.5, so a body beyond 3.5 leaves no overlap between them.
  ASSERT_GT(z, 3.5f);
  // Across the sensor's front, beyond the solid ball.
  RaycastHit hit;
  // At 0.4 in front of the centre the ray misses the 0.2 m ball but cuts the 0.5 m sensor. The
  // offset is taken from the body's actual z, since the simulated move need not end at exactly 4.
  ASSERT_TRUE(physics->Raycast(Vec3(-5.0f, 0.0f, z + 0.4f), kVec3Right, hit, 10.0f, kAllLayers,
                               QueryTriggerInteraction::Collide));
  EXPECT_EQ(hit.collider.Get()->GetSceneObject().Name(), "Sensor");
  std::array<Handle<Collider>, 4> found;
  EXPECT_EQ(
      physics->OverlapSphere(Vec3(0.0f, 0.0f, z + 0.45f), 0.01f, found, kAllLayers, QueryTriggerInteraction::Collide),
      1);
  // Probes the same 0.45 offset from the original centre, so a sensor left behind, or found in
  // both places, would be counted here.
  EXPECT_EQ(physics->OverlapSphere(Vec3(0.0f, 0.0f, 0.45f), 0.01f, found, kAllLayers, QueryTriggerInteraction::Collide),
            0);  // nothing left where it was
}

INSTANTIATE_TEST_SUITE_P(Moves, Rider,
                         ::testing::Values(RiderMove{"Simulated",
                                                     [](Engine& e, PhysicsWorld&, Rigidbody& b) {
                                                       // Ten frames of 0.02 s at 20 m/s cover 20 * 0.2 = 4
                                                       // m, about where the other two moves put the body.
                                                       b.SetVelocity(Vec3(0.0f, 0.0f, 20.0f));
                                                       e.RunFrames(10);
                                                     }},
                                           RiderMove{"SetPosition",
                                                     [](Engine&, PhysicsWorld&, Rigidbody& b) {
                                                       // Nothing follows this call: a position set through
                                                       // the body must be visible to queries at once. The
                                                       // Transform variant below makes an explicit sync
                                                       // first.
                                                       b.SetPosition(Vec3(0.0f, 0.0f, 4.0f));
                                                     }},
                                           RiderMove{"TransformAndSyncTransforms",
                                                     [](Engine&, PhysicsWorld& w, Rigidbody& b) {
                                                       b.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 4.0f));
                                                       w.SyncTransforms();
                                                     }}),
                         [](const ::testing::TestParamInfo<RiderMove>& info) { return std::string(info.param.name); });

// Statics are checked by their transforms' change stamps once they have stood still: moving
// one (or its parent) or changing its layer long after must still reach the world at once.
TEST_F(PhysicsTest, AStaticMovedLongAfterItSettledIsFoundWhereItWent) {
  SceneObject& block = Object("Block", {0.0f, 0.0f, 0.0f});
  SceneObject& wall = scene().CreateSceneObject("Wall", &block);
  wall.GetTransform().SetLocalPosition({0.0f, 0.0f, 10.0f});
  wall.AddComponent<BoxCollider>(Vec3(4.0f, 4.0f, 1.0f));
  for (int i = 0; i < 20; ++i) engine.RunFrame();
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit, 50.0f));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);

  // The parent moves: the child's own transform never changed.
  block.GetTransform().SetPosition({0.0f, 0.0f, 5.0f});
  engine.RunFrame();
  ASSERT_TRUE(physics->Raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit, 50.0f));
  EXPECT_NEAR(hit.distance, 14.5f, 1e-3f);
  for (int i = 0; i < 20; ++i) engine.RunFrame();

  // Grown through its scale, then moved to another layer that the ray leaves out.
  wall.GetTransform().SetLocalScale({1.0f, 1.0f, 3.0f});
  engine.RunFrame();
  ASSERT_TRUE(physics->Raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit, 50.0f));
  EXPECT_NEAR(hit.distance, 13.5f, 1e-3f);
  for (int i = 0; i < 20; ++i) engine.RunFrame();
  wall.SetLayer(3);
  engine.RunFrame();
  EXPECT_FALSE(physics->Raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit, 50.0f, 1u));
  EXPECT_TRUE(physics->Raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit, 50.0f, 1u << 3));
}

// Rows of buildings under one parent each, the rows under one block: whichever level of the
// hierarchy moves, exactly the walls under it are found where they went.
TEST_F(PhysicsTest, RowsOfStaticsFollowWhicheverParentMoves) {
  SceneObject& block = Object("Block", {0.0f, 0.0f, 0.0f});
  SceneObject* rows[2] = {&scene().CreateSceneObject("RowA", &block), &scene().CreateSceneObject("RowB", &block)};
  rows[1]->GetTransform().SetLocalPosition({0.0f, 10.0f, 0.0f});
  // Walls at x = 0, 5, 10 in each row, 10 m along z from their row.
  SceneObject* walls[2][3];
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 3; ++k) {
      walls[r][k] = &scene().CreateSceneObject("Wall", rows[r]);
      walls[r][k]->GetTransform().SetLocalPosition({5.0f * float(k), 0.0f, 10.0f});
      walls[r][k]->AddComponent<BoxCollider>(Vec3(1.0f));
    }
  // The distance a ray along z meets each wall at, from its row's height at x = 5k.
  auto distances = [&] {
    std::vector<float> out;
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < 3; ++k) {
        RaycastHit hit;
        const bool got = physics->Raycast({5.0f * float(k), 10.0f * float(r), 0.0f}, {0.0f, 0.0f, 1.0f}, hit, 50.0f);
        out.push_back(got ? hit.distance : -1.0f);
      }
    return out;
  };
  auto settle = [&] {
    for (int i = 0; i < 10; ++i) engine.RunFrame();
  };
  auto expect = [&](const std::vector<float>& want) {
    const std::vector<float> got = distances();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << "wall " << i;
  };
  settle();
  expect({9.5f, 9.5f, 9.5f, 9.5f, 9.5f, 9.5f});
  rows[1]->GetTransform().SetLocalPosition({0.0f, 10.0f, 2.0f});  // the second row only
  engine.RunFrame();
  expect({9.5f, 9.5f, 9.5f, 11.5f, 11.5f, 11.5f});
  settle();
  walls[0][1]->GetTransform().SetLocalPosition({5.0f, 0.0f, 13.0f});  // one wall of the first row
  engine.RunFrame();
  expect({9.5f, 12.5f, 9.5f, 11.5f, 11.5f, 11.5f});
  settle();
  block.GetTransform().SetPosition({0.0f, 0.0f, 1.0f});  // everything
  engine.RunFrame();
  expect({10.5f, 13.5f, 10.5f, 12.5f, 12.5f, 12.5f});
}

}  // namespace
}  // namespace vigil::test
