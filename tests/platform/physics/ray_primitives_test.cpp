// The exact ray primitives on their own: known answers, the cases at their edges, and random
// rays compared with Bullet's general (GJK) ray test on the same shapes.
#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <string>

#include "platform/core/random.h"
#include "platform/physics/ray_primitives.h"

namespace vigil::physics_detail {
namespace {

enum class Shape { Sphere, Capsule, Box };

struct Known {
  const char* name;
  Shape shape;
  Vec3 p, d;
  bool hit;
  float t;  // when hit
  Vec3 n;   // when hit
};

// Sphere r 1 at the origin; capsule round y -1..1 with r 0.5; box of half extents (1, 2, 3)
// rounded by 0.1. `grow` widens the shape, to tell a grazing ray from a wrong answer.
bool Cast(Shape s, const Vec3& p, const Vec3& d, float& t, Vec3& n, float grow = 0.0f) {
  switch (s) {
    case Shape::Sphere:
      return RaySphere(p, d, Vec3(0.0f), 1.0f + grow, t, n);
    case Shape::Capsule: {
      const float r = 0.5f + grow;
      if (SegmentDistance2(p, Vec3(0, -1, 0), Vec3(0, 1, 0)) <= r * r) return false;
      return RayCapsule(p, d, Vec3(0, -1, 0), Vec3(0, 1, 0), r, t, n);
    }
    case Shape::Box:
      return RayRoundedBox(p, d, Vec3(1, 2, 3), 0.1f + grow, t, n);
  }
  return false;
}

// Signed distance of q from the shape's surface.
float SurfaceDistance(Shape s, const Vec3& q) {
  switch (s) {
    case Shape::Sphere:
      return std::sqrt(glm::dot(q, q)) - 1.0f;
    case Shape::Capsule:
      return std::sqrt(SegmentDistance2(q, Vec3(0, -1, 0), Vec3(0, 1, 0))) - 0.5f;
    case Shape::Box: {
      const Vec3 a = glm::abs(q) - Vec3(1, 2, 3);
      const Vec3 out = glm::max(a, Vec3(0.0f));
      return std::sqrt(glm::dot(out, out)) + std::min(std::max(a.x, std::max(a.y, a.z)), 0.0f) - 0.1f;
    }
  }
  return 0.0f;
}

class RayPrimitives : public ::testing::TestWithParam<Known> {};

TEST_P(RayPrimitives, GiveTheKnownAnswer) {
  const Known& k = GetParam();
  float t = -7.0f;
  Vec3 n(-7.0f);
  ASSERT_EQ(Cast(k.shape, k.p, k.d, t, n), k.hit);
  if (!k.hit) {
    EXPECT_EQ(t, -7.0f) << "a miss leaves the outputs alone";
    return;
  }
  EXPECT_NEAR(t, k.t, 1e-5f);
  EXPECT_NEAR(n.x, k.n.x, 1e-4f);
  EXPECT_NEAR(n.y, k.n.y, 1e-4f);
  EXPECT_NEAR(n.z, k.n.z, 1e-4f);
}

const float kDiag = 0.1f / std::sqrt(2.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, RayPrimitives,
    ::testing::Values(
        Known{"SphereHeadOn", Shape::Sphere, {-3, 0, 0}, {4, 0, 0}, true, 0.5f, {-1, 0, 0}},
        Known{"SphereTooShort", Shape::Sphere, {-3, 0, 0}, {1.5f, 0, 0}, false, 0, {}},
        Known{"SpherePointingAway", Shape::Sphere, {-3, 0, 0}, {-4, 0, 0}, false, 0, {}},
        Known{"SphereFromInside", Shape::Sphere, {0.2f, 0, 0}, {4, 0, 0}, false, 0, {}},
        Known{"SphereMissedBeside", Shape::Sphere, {-3, 1.01f, 0}, {6, 0, 0}, false, 0, {}},
        Known{"SphereZeroLengthRay", Shape::Sphere, {-3, 0, 0}, {0, 0, 0}, false, 0, {}},
        Known{"CapsuleSide", Shape::Capsule, {2, 0.5f, 0}, {-3, 0, 0}, true, 0.5f, {1, 0, 0}},
        Known{"CapsuleTopCap", Shape::Capsule, {0, 3, 0}, {0, -3, 0}, true, 0.5f, {0, 1, 0}},
        Known{"CapsuleAlongItsAxisFromBelow", Shape::Capsule, {0, -4, 0}, {0, 8, 0}, true, 2.5f / 8.0f, {0, -1, 0}},
        Known{"CapsuleFromInside", Shape::Capsule, {0.1f, 0.9f, 0}, {3, 0, 0}, false, 0, {}},
        Known{"CapsuleParallelOutside", Shape::Capsule, {0.6f, -4, 0}, {0, 8, 0}, false, 0, {}},
        Known{"BoxFace", Shape::Box, {5, 0, 0}, {-8, 0, 0}, true, (5 - 1.1f) / 8.0f, {1, 0, 0}},
        Known{"BoxFaceFromBelowAtAnAngle", Shape::Box, {0.5f, -4.1f, 0}, {0, 2, 0.5f}, true, 1.0f, {0, -1, 0}},
        Known{"BoxRoundedEdge",
              Shape::Box,
              {3, 4, 0},
              {-2, -2, 0},
              true,
              (2.0f - kDiag) / 2.0f,
              {0.7071068f, 0.7071068f, 0}},
        Known{"BoxMissJustPastTheRounding", Shape::Box, {1.2f, 0, 5}, {0, 0, -10}, false, 0, {}},
        Known{"BoxFromInside", Shape::Box, {0, 0, 0}, {5, 0, 0}, false, 0, {}},
        Known{"BoxFromInsideTheRounding", Shape::Box, {1.05f, 0, 0}, {5, 0, 0}, false, 0, {}}),
    [](const ::testing::TestParamInfo<Known>& info) { return std::string(info.param.name); });

// ---- against Bullet's general ray test ------------------------------------------------------

struct BulletAnswer {
  bool hit = false;
  float t = 0.0f;
  Vec3 n{0.0f};
};

BulletAnswer BulletRay(btCollisionShape& shape, const Vec3& p, const Vec3& d) {
  btCollisionObject obj;
  obj.setCollisionShape(&shape);
  obj.setWorldTransform(btTransform::getIdentity());
  const btVector3 from(p.x, p.y, p.z), to(p.x + d.x, p.y + d.y, p.z + d.z);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  btTransform f = btTransform::getIdentity(), tt = btTransform::getIdentity();
  f.setOrigin(from);
  tt.setOrigin(to);
  btCollisionWorld::rayTestSingle(f, tt, &obj, &shape, obj.getWorldTransform(), cb);
  BulletAnswer a;
  a.hit = cb.hasHit();
  if (a.hit) {
    a.t = cb.m_closestHitFraction;
    const btVector3 n = cb.m_hitNormalWorld.normalized();
    a.n = Vec3(n.x(), n.y(), n.z());
  }
  return a;
}

TEST(RayPrimitivesAgainstBullet, RandomRaysFindTheSameSurface) {
  btSphereShape sphere(1.0f);
  btCapsuleShape capsule(0.5f, 2.0f);  // round y -1..1
  btBoxShape box(btVector3(1.1f, 2.1f, 3.1f));
  box.setMargin(0.1f);  // core (1, 2, 3), rounded by 0.1
  struct Case {
    Shape shape;
    btCollisionShape* bullet;
    float reach;  // start points lie in a cube this far out
  } cases[] = {{Shape::Sphere, &sphere, 3.0f}, {Shape::Capsule, &capsule, 3.0f}, {Shape::Box, &box, 5.0f}};
  Random random(1234);
  constexpr float kTolerance = 3e-3f;  // Bullet's ray test stops within a few millimetres
  for (const Case& c : cases) {
    int hits = 0, misses = 0;
    for (int i = 0; i < 2000; ++i) {
      const Vec3 p(random.Range(-c.reach, c.reach), random.Range(-c.reach, c.reach), random.Range(-c.reach, c.reach));
      // Aim near the shape so many rays hit, and many graze or miss.
      const Vec3 aim(random.Range(-1.5f, 1.5f), random.Range(-2.5f, 2.5f), random.Range(-3.5f, 3.5f));
      const Vec3 d = (aim - p) * random.Range(0.5f, 2.0f);
      if (SurfaceDistance(c.shape, p) <= kTolerance) continue;  // starts inside: ours sees nothing by rule
      float t = 0;
      Vec3 n(0.0f);
      const bool ours = Cast(c.shape, p, d, t, n);
      const BulletAnswer theirs = BulletRay(*c.bullet, p, d);
      const std::string what = "shape " + std::to_string(static_cast<int>(c.shape)) + ", ray " + std::to_string(i);
      if (ours != theirs.hit) {
        // Only a ray that passes within the tolerance of the surface may go either way.
        float gt = 0;
        Vec3 gn(0.0f);
        EXPECT_TRUE(ours ? !Cast(c.shape, p, d, gt, gn, -kTolerance) : Cast(c.shape, p, d, gt, gn, kTolerance))
            << what << ": ours " << ours << ", Bullet " << theirs.hit << " and the ray does not graze";
        continue;
      }
      if (!ours) {
        ++misses;
        continue;
      }
      ++hits;
      const float len = std::sqrt(glm::dot(d, d));
      const Vec3 bulletPoint = p + d * theirs.t;
      EXPECT_NEAR(SurfaceDistance(c.shape, p + d * t), 0.0f, 1e-4f) << what << ": ours is on the surface";
      EXPECT_NEAR(SurfaceDistance(c.shape, bulletPoint), 0.0f, kTolerance) << what << ": so is Bullet's";
      // Along the ray the two may differ more the more the ray grazes the surface.
      const float facing = std::max(std::fabs(glm::dot(n, d)) / len, 0.05f);
      EXPECT_NEAR(t * len, theirs.t * len, kTolerance / facing) << what;
      if (facing > 0.2f) {
        EXPECT_GT(glm::dot(n, theirs.n), 0.99f) << what;
      }
    }
    EXPECT_GT(hits, 200) << "shape " << static_cast<int>(c.shape);
    EXPECT_GT(misses, 200) << "shape " << static_cast<int>(c.shape);
  }
}

}  // namespace
}  // namespace vigil::physics_detail
