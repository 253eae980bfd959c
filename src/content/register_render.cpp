// What draws: meshes, cameras and lights.
#include "content/component_registry.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"

namespace vigil::content {
namespace {

// Turns a string into an enum value through a table of name and value pairs. N is deduced from the
// array, so a table can grow without a count to update. The match is exact and case-sensitive:
// with the mesh table, "box" fails with "'box' is not one of Box, Sphere, Capsule, Cylinder,
// Plane, Quad". On failure `out` keeps its old value.
template <class E, std::size_t N>
bool ReadEnum(const Json& j, LoadContext& ctx, const std::string& p, const std::pair<const char*, E> (&names)[N],
              E& out) {
  std::string name;
  if (!ReadString(j, ctx, p, name)) return false;
  // Collected during the search, so a failed lookup has the full list ready for its message
  // without a second pass.
  std::string known;
  for (const auto& [n, v] : names) {
    if (name == n) {
      out = v;
      return true;
    }
    known += known.empty() ? n : std::string(", ") + n;
  }
  return ctx.Fail(p, "'" + name + "' is not one of " + known);
}

// Goes through ReadColor, so these fields accept the same notation as four-part colours; the
// fourth component is then dropped. `out` is written only when the read succeeds.
bool ReadRgb(const Json& j, LoadContext& ctx, const std::string& p, Vec3& out) {
  Vec4 c;
  if (!ReadColor(j, ctx, p, c)) return false;
  out = Vec3(c.x, c.y, c.z);
  return true;
}

}  // namespace

// The names given here are the keys of the scene format: the loader refuses a component key that
// has no entry, so renaming one breaks the scenes that use it. Lambdas serve the fields that sit
// inside `material` or need a conversion or a check of their own.
void RegisterRenderComponents(ComponentRegistry& r) {
  r.Add<MeshRenderer>("MeshRenderer")
      .Field("mesh",
             [](MeshRenderer& m, const Json& j, LoadContext& ctx, const std::string& p) {
               // Static, so the table is built once on first use and shared by later calls.
               static const std::pair<const char*, MeshKind> kNames[] = {
                   {"Box", MeshKind::Box},           {"Sphere", MeshKind::Sphere}, {"Capsule", MeshKind::Capsule},
                   {"Cylinder", MeshKind::Cylinder}, {"Plane", MeshKind::Plane},   {"Quad", MeshKind::Quad}};
               return ReadEnum(j, ctx, p, kNames, m.mesh);
             })
      .Field("color", [](MeshRenderer& m, const Json& j, LoadContext& ctx,
                         const std::string& p) { return ReadColor(j, ctx, p, m.material.baseColor); })
      .Field("emissive", [](MeshRenderer& m, const Json& j, LoadContext& ctx,
                            const std::string& p) { return ReadRgb(j, ctx, p, m.material.emissive); })
      .Field("windowsPerMetre",
             [](MeshRenderer& m, const Json& j, LoadContext& ctx, const std::string& p) {
               // The value goes straight into the material and is checked afterwards. An
               // out-of-range pair such as [0.5, 12] is therefore stored for a moment, but
               // returning false fails the load and the object is discarded. The limits 0 and 10
               // themselves are accepted.
               if (!ReadVec2(j, ctx, p, m.material.windowsPerMetre)) return false;
               if (m.material.windowsPerMetre.x < 0 || m.material.windowsPerMetre.y < 0 ||
                   m.material.windowsPerMetre.x > 10 || m.material.windowsPerMetre.y > 10)
                 return ctx.Fail(p, "windows per metre run from 0 to 10");
               return true;
             })
      .Field("litFraction", [](MeshRenderer& m, const Json& j, LoadContext& ctx,
                               const std::string& p) { return ReadFloat(j, ctx, p, m.material.litFraction, 0.0, 1.0); })
      .Field("windowColor", [](MeshRenderer& m, const Json& j, LoadContext& ctx,
                               const std::string& p) { return ReadRgb(j, ctx, p, m.material.windowColor); })
      .Field("colorVariation",
             [](MeshRenderer& m, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, m.material.colorVariation, 0.0, 1.0);
             })
      .Bool("castShadows", &MeshRenderer::castShadows);
  // The field of view stays strictly between 0 and 180 degrees, since the tangent of half the
  // angle must be finite and above zero for a perspective projection. The near plane likewise
  // starts above zero.
  r.Add<Camera>("Camera")
      .Float("fieldOfView", &Camera::fieldOfView, 1.0, 179.0)
      .Float("nearClipPlane", &Camera::nearClipPlane, 0.001, 100.0)
      .Float("farClipPlane", &Camera::farClipPlane, 0.01, 100000.0)
      .Float("depth", &Camera::depth, -100.0, 100.0)
      .Bool("fog", &Camera::fog)
      .Float("fogStart", &Camera::fogStart, 0.0, 100000.0)
      .Float("fogEnd", &Camera::fogEnd, 0.0, 100000.0)
      .Field("fogColor", [](Camera& c, const Json& j, LoadContext& ctx,
                            const std::string& p) { return ReadRgb(j, ctx, p, c.fogColor); })
      .Field("skyZenithColor", [](Camera& c, const Json& j, LoadContext& ctx,
                                  const std::string& p) { return ReadRgb(j, ctx, p, c.skyZenithColor); })
      .Field("skyHorizonColor", [](Camera& c, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadRgb(j, ctx, p, c.skyHorizonColor);
      });
  // The key is "lightType" although the member is `type`, because the loader reserves "type" for
  // the component's own name and never passes it to a setter.
  r.Add<Light>("Light")
      .Field("lightType",
             [](Light& l, const Json& j, LoadContext& ctx, const std::string& p) {
               static const std::pair<const char*, Light::Type> kNames[] = {{"Directional", Light::Type::Directional},
                                                                            {"Point", Light::Type::Point},
                                                                            {"Ambient", Light::Type::Ambient}};
               return ReadEnum(j, ctx, p, kNames, l.type);
             })
      .Field("color", [](Light& l, const Json& j, LoadContext& ctx,
                         const std::string& p) { return ReadRgb(j, ctx, p, l.color); })
      .Float("intensity", &Light::intensity, 0.0, 100.0)
      .Float("range", &Light::range, 0.0, 10000.0)
      .Field("shadows", [](Light& l, const Json& j, LoadContext& ctx, const std::string& p) {
        static const std::pair<const char*, Light::Shadows> kNames[] = {
            {"None", Light::Shadows::None}, {"Hard", Light::Shadows::Hard}, {"Soft", Light::Shadows::Soft}};
        return ReadEnum(j, ctx, p, kNames, l.shadows);
      });
}

}  // namespace vigil::content
