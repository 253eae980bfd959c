/*
 * Fills a scene in one pass, from lights and ground through buildings and props to figures and
 * camera. Grid positions come from loop indices, while building sizes and colours, and the
 * figures' places, headings and strides, are drawn from one generator. Its seed is fixed and it
 * starts afresh on each call, so within one build equal counts give the same city and its pictures
 * and timings can be compared. An added, removed or reordered draw changes what is drawn after it.
 */
#include "city_scene.h"

#include <cmath>
#include <cstdint>

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/render/humanoid_figure.h"
#include "platform/render/render.h"

namespace vigil::bench {
namespace {

// Unsigned overflow wraps s at 2^32, which the step relies on. Next drops the low 8 bits and
// divides the other 24 by 2^24; a float holds 24 bits exactly, so the result can be 0 but never
// rounds up to 1.
struct Lcg {
  std::uint32_t s = 12345u;
  float Next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

// Returns the renderer so that a caller can still change its material or shadow casting.
MeshRenderer& Put(Scene& scene, const char* name, MeshKind kind, Vec3 at, Vec3 scale, Vec4 color) {
  SceneObject& o = scene.CreateSceneObject(name);
  o.GetTransform().SetPosition(at);
  o.GetTransform().SetLocalScale(scale);
  return o.AddComponent<MeshRenderer>(kind, color);
}

}  // namespace

void BuildCity(Scene& scene, const CityCounts& counts) {
  Lcg rng;
  SceneObject& sun = scene.CreateSceneObject("Sun");
  sun.GetTransform().SetEulerAngles({42.0f, -35.0f, 0.0f});
  auto& light = sun.AddComponent<Light>(Light::Type::Directional);
  light.color = {1.0f, 0.93f, 0.82f};
  light.intensity = 1.05f;
  auto& ambient = scene.CreateSceneObject("Ambient").AddComponent<Light>(Light::Type::Ambient);
  ambient.color = {0.40f, 0.45f, 0.55f};

  // Ground and streets: a grid of blocks 24 m apart, streets 10 m wide along z and x.
  Put(scene, "Ground", MeshKind::Box, {0.0f, -0.5f, 150.0f}, {600.0f, 1.0f, 700.0f}, {0.30f, 0.31f, 0.33f, 1.0f});
  const float block = 30.0f, street = 10.0f;
  const int columns = 10;
  // With 200 buildings this is 209 / 10 = 20, then 20 / 2 = 10 rows.
  const int rows = (counts.buildings + columns - 1) / columns / 2;  // two buildings per block
  int placed = 0;
  const Vec4 palette[] = {{0.78f, 0.72f, 0.62f, 1.0f}, {0.55f, 0.60f, 0.68f, 1.0f}, {0.70f, 0.52f, 0.45f, 1.0f},
                          {0.62f, 0.66f, 0.60f, 1.0f}, {0.85f, 0.82f, 0.76f, 1.0f}, {0.45f, 0.50f, 0.58f, 1.0f}};
  for (int r = 0; r < rows && placed < counts.buildings; ++r) {
    for (int c = 0; c < columns && placed < counts.buildings; ++c) {
      // Centres run from -135 to 135 in steps of 30. The middle two lie at -15 and 15, and their
      // 20 m pavements end 5 m from x = 0, which leaves a 10 m avenue.
      const float cx = (static_cast<float>(c) - (columns - 1) * 0.5f) * block;
      const float cz = 20.0f + static_cast<float>(r) * block;
      if (std::fabs(cx) < block * 0.5f) continue;  // the main avenue stays open
      // A pavement under the block.
      Put(scene, "Pavement", MeshKind::Box, {cx, 0.08f, cz}, {block - street, 0.16f, block - street},
          {0.55f, 0.55f, 0.53f, 1.0f})
          .castShadows = false;
      for (int k = 0; k < 2 && placed < counts.buildings; ++k, ++placed) {
        const float w = rng.Range(7.0f, 9.5f), d = rng.Range(8.0f, 17.0f);
        // The product of two draws is mostly small, so most buildings stay near their base height
        // and a few rise up to 2.6 times as high, just under 73 m.
        const float h = rng.Range(10.0f, 28.0f) * (1.0f + 1.6f * rng.Next() * rng.Next());
        // A quarter of the 20 m pavement puts the pair 5 m either side of cx. At the greatest
        // width, 9.5 m, they still stand 0.5 m apart and inside the pavement.
        const float x = cx + (k == 0 ? -1.0f : 1.0f) * (block - street) * 0.25f;
        MeshRenderer& b = Put(scene, "Building", MeshKind::Box, {x, h * 0.5f + 0.16f, cz}, {w, h, d},
                              palette[static_cast<std::size_t>(rng.Next() * 6.0f) % 6]);
        b.material.windowsPerMetre = {0.5f, 0.32f};
        b.material.litFraction = 0.25f;
        b.material.colorVariation = 0.12f;
        b.GetSceneObject().SetTag("Building");
      }
    }
  }
  // Lane lines down the avenue.
  for (int i = 0; i < 40; ++i)
    Put(scene, "LaneLine", MeshKind::Box, {0.0f, 0.01f, 4.0f + static_cast<float>(i) * 9.0f}, {0.2f, 0.02f, 3.0f},
        {0.92f, 0.88f, 0.55f, 1.0f})
        .castShadows = false;
  // Props: lamps, crates and barriers along the pavements.
  for (int i = 0; i < counts.props; ++i) {
    // Side repeats every 2 props and kind every 3, so each kind appears on both sides. Props 0 and
    // 1 share z = 8, and prop 3 is a lamp on the right at z = 19.
    const float side = (i % 2 == 0) ? -1.0f : 1.0f;
    const float z = 8.0f + static_cast<float>(i / 2) * 11.0f;
    switch (i % 3) {
      case 0: {
        Put(scene, "LampPost", MeshKind::Cylinder, {side * 6.0f, 2.5f, z}, {0.18f, 5.0f, 0.18f},
            {0.25f, 0.27f, 0.30f, 1.0f});
        MeshRenderer& head =
            Put(scene, "LampHead", MeshKind::Sphere, {side * 6.0f, 5.1f, z}, Vec3(0.5f), {1.0f, 0.95f, 0.8f, 1.0f});
        head.material.emissive = {0.9f, 0.8f, 0.5f};
        break;
      }
      case 1:
        Put(scene, "Crate", MeshKind::Box, {side * 7.0f, 0.6f, z}, Vec3(1.0f), {0.66f, 0.48f, 0.28f, 1.0f});
        break;
      default:
        Put(scene, "Barrier", MeshKind::Box, {side * 4.8f, 0.5f, z}, {0.3f, 1.0f, 2.2f}, {0.90f, 0.45f, 0.15f, 1.0f});
        break;
    }
  }
  // Walkers in muted colours, one hero in deep blue, each mid-stride at its own moment.
  auto walker = AnimatorController::LoadAsset("walker");
  for (int i = 0; i < counts.figures; ++i) {
    SceneObject& o = scene.CreateSceneObject(i == 0 ? "Hero" : "Walker");
    o.GetTransform().SetPosition({rng.Range(-4.0f, 4.0f), 0.0f, 4.0f + static_cast<float>(i) * 4.0f});
    o.GetTransform().SetEulerAngles({0.0f, rng.Range(0.0f, 360.0f), 0.0f});
    auto& animator = o.AddComponent<Animator>(walker);
    FigureLook look;
    // Figure 0 keeps the default look.
    if (i > 0) {
      look.suit = {rng.Range(0.3f, 0.6f), rng.Range(0.3f, 0.55f), rng.Range(0.3f, 0.55f), 1.0f};
      look.accent = look.suit * 1.2f;
    }
    BuildHumanoidFigure(animator, look);
    animator.Play("Walk", 0, rng.Next());
  }

  SceneObject& cam = scene.CreateSceneObject("MainCamera");
  cam.SetTag("MainCamera");
  cam.GetTransform().SetPosition({-3.0f, 7.0f, -12.0f});
  cam.GetTransform().LookAt({2.0f, 6.0f, 60.0f});
  auto& camera = cam.AddComponent<Camera>();
  camera.fieldOfView = 60.0f;
  // The ground ends at z = 500, 512 m ahead of the camera: past the end of the fog, yet inside the
  // far plane.
  camera.farClipPlane = 800.0f;
  camera.fogStart = 80.0f;
  camera.fogEnd = 500.0f;
}

}  // namespace vigil::bench
