// Colliders and bodies.
#include "content/component_registry.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace vigil::content {
namespace {

// The settings every collider shares.
template <class C>
ComponentRegistry::Builder<C>& ColliderFields(ComponentRegistry::Builder<C>& b) {
  // Each setting is read into a local and passed to the collider's setter after a good read, so a
  // refused value never reaches the collider. C needs SetIsTrigger, SetFriction, SetBounciness and
  // SetCenter.
  b.Field("isTrigger",
          [](C& c, const Json& j, LoadContext& ctx, const std::string& p) {
            bool v = false;
            if (!ReadBool(j, ctx, p, v)) return false;
            c.SetIsTrigger(v);
            return true;
          })
      .Field("friction",
             [](C& c, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.0, 100.0)) return false;
               c.SetFriction(v);
               return true;
             })
      .Field("bounciness",
             [](C& c, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               // Bounciness is a fraction from 0 to 1, whereas friction above may go up to 100.
               if (!ReadFloat(j, ctx, p, v, 0.0, 1.0)) return false;
               c.SetBounciness(v);
               return true;
             })
      .Field("center", [](C& c, const Json& j, LoadContext& ctx, const std::string& p) {
        Vec3 v;
        if (!ReadVec3(j, ctx, p, v)) return false;
        c.SetCenter(v);
        return true;
      });
  // Returns the builder it was given, so the caller can chain the fields of its own shape onto the
  // shared ones.
  return b;
}

// Adds a sign check on each axis to ReadVec3. Zero passes, so 2, 0, 1 is accepted, while 2, -1, 1
// fails the field. v is already written when the check fails, so callers should pass a local and
// drop it on false.
bool ReadSize(const Json& j, LoadContext& ctx, const std::string& p, Vec3& v) {
  if (!ReadVec3(j, ctx, p, v)) return false;
  if (v.x < 0 || v.y < 0 || v.z < 0) return ctx.Fail(p, "a size is never negative");
  return true;
}

}  // namespace

void RegisterPhysicsComponents(ComponentRegistry& r) {
  // Each builder is a named variable because ColliderFields takes it by non-const reference.
  auto box = r.Add<BoxCollider>("BoxCollider");
  ColliderFields(box).Field("size", [](BoxCollider& c, const Json& j, LoadContext& ctx, const std::string& p) {
    Vec3 v;
    if (!ReadSize(j, ctx, p, v)) return false;
    c.SetSize(v);
    return true;
  });
  auto sphere = r.Add<SphereCollider>("SphereCollider");
  ColliderFields(sphere).Field("radius", [](SphereCollider& c, const Json& j, LoadContext& ctx, const std::string& p) {
    float v = 0;
    // There is no tighter limit for the shape, so kMaxMagnitude serves as the upper bound; the
    // capsule's radius and height use it as well.
    if (!ReadFloat(j, ctx, p, v, 0.0, kMaxMagnitude)) return false;
    c.SetRadius(v);
    return true;
  });
  auto capsule = r.Add<CapsuleCollider>("CapsuleCollider");
  ColliderFields(capsule)
      .Field("radius",
             [](CapsuleCollider& c, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.0, kMaxMagnitude)) return false;
               c.SetRadius(v);
               return true;
             })
      .Field("height", [](CapsuleCollider& c, const Json& j, LoadContext& ctx, const std::string& p) {
        float v = 0;
        if (!ReadFloat(j, ctx, p, v, 0.0, kMaxMagnitude)) return false;
        c.SetHeight(v);
        return true;
      });
  // The mass range starts at 0.001, so a body without mass cannot be asked for, while both drags
  // may be 0.
  r.Add<Rigidbody>("Rigidbody")
      .Float("mass", &Rigidbody::mass, 1e-3, 1e6)
      .Float("drag", &Rigidbody::drag, 0.0, 1e4)
      .Float("angularDrag", &Rigidbody::angularDrag, 0.0, 1e4)
      .Bool("useGravity", &Rigidbody::useGravity)
      .Bool("isKinematic", &Rigidbody::isKinematic)
      .Field("freezeRotation", [](Rigidbody& b, const Json& j, LoadContext& ctx, const std::string& p) {
        bool v = false;
        if (!ReadBool(j, ctx, p, v)) return false;
        // Acts on true alone: false leaves the constraints as they are and does not release them.
        // True assigns the whole value, so constraints set earlier are replaced, not added to.
        if (v) b.constraints = RigidbodyConstraints::FreezeRotation;
        return true;
      });
}

}  // namespace vigil::content
