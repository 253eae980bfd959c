/*
 * Builds the built-in shapes in code and hands out shared copies at three levels of detail. Each
 * builder fills vertices and indices in whatever order is handy, then calls Finish, which turns
 * the triangles to match their normals and measures the bounds. The tables are made on the first
 * request and live until the program ends, so callers may hold on to the references.
 */
#include "platform/render/mesh.h"

#include <array>
#include <cmath>

namespace vigil {
namespace {

// Adds a flat face with corners o, o + u, o + u + v and o + v. It gets four vertices of its own,
// so neighbouring faces keep separate normals and a hard edge.
void AddQuad(Mesh& m, Vec3 o, Vec3 u, Vec3 v, Vec3 n) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  m.vertices.push_back({o, n, {0, 0}});
  m.vertices.push_back({o + u, n, {1, 0}});
  m.vertices.push_back({o + u + v, n, {1, 1}});
  m.vertices.push_back({o + v, n, {0, 1}});
  // Counter-clockwise seen from the side the normal points to (in our left-handed frame,
  // seen from outside that is clockwise on screen; the back end culls accordingly).
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void FixWinding(Mesh& m) {
  // Every triangle faces along its vertices' normals, whatever order the builder used.
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const MeshVertex& a = m.vertices[m.indices[i]];
    const MeshVertex& b = m.vertices[m.indices[i + 1]];
    const MeshVertex& c = m.vertices[m.indices[i + 2]];
    // The cross product points to the side the triangle faces now. If it disagrees with the summed
    // normals, swapping two indices turns the triangle over.
    const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

// Has to come last in a builder, since vertices or triangles added later would miss both the
// winding and the bounds.
void Finish(Mesh& m) {
  FixWinding(m);
  // Starts inside out, so the first vertex sets both ends.
  m.boundsMin = Vec3(1e30f);
  m.boundsMax = Vec3(-1e30f);
  for (const auto& v : m.vertices) {
    m.boundsMin = glm::min(m.boundsMin, v.position);
    m.boundsMax = glm::max(m.boundsMax, v.position);
  }
}

Mesh MakeBox() {
  Mesh m;
  const float h = 0.5f;
  AddQuad(m, {-h, -h, -h}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  AddQuad(m, {h, -h, h}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  AddQuad(m, {-h, -h, h}, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0});
  AddQuad(m, {h, -h, -h}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
  AddQuad(m, {-h, h, -h}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0});
  AddQuad(m, {-h, -h, h}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0});
  Finish(m);
  return m;
}

// A sphere of radius r whose upper half is lifted by `lift` and lower half lowered by it:
// lift 0 is a sphere, lift > 0 a capsule.
Mesh MakeRoundBody(float r, float lift, int slices, int stacks) {
  Mesh m;
  for (int i = 0; i <= stacks; ++i) {
    const float phi = math::kPi * static_cast<float>(i) / static_cast<float>(stacks);  // 0 top
    const float y = std::cos(phi), ring = std::sin(phi);
    // The middle ring counts as upper half and is lifted too; for a capsule its lowered twin
    // follows below.
    const float offset = (i <= stacks / 2) ? lift : -lift;
    // One more vertex than slices: the last sits on the first but has u = 1 instead of 0, so a
    // picture wraps round without running backwards in the final slice.
    for (int j = 0; j <= slices; ++j) {
      const float th = 2.0f * math::kPi * static_cast<float>(j) / static_cast<float>(slices);
      const Vec3 n{ring * std::cos(th), y, ring * std::sin(th)};
      m.vertices.push_back({n * r + Vec3(0, offset, 0),
                            n,
                            {static_cast<float>(j) / static_cast<float>(slices),
                             1.0f - static_cast<float>(i) / static_cast<float>(stacks)}});
    }
    // The capsules use an even number of stacks, which makes ring stacks / 2 the equator: 3 of 6
    // is at 90 degrees.
    if (lift > 0.0f && i == stacks / 2) {
      // The seam ring again, lowered: the straight part of the capsule.
      for (int j = 0; j <= slices; ++j) {
        // Each push moves the end on by one, so the fixed step back of slices + 1 finds the
        // matching vertex of the original ring each time.
        MeshVertex v = m.vertices[m.vertices.size() - static_cast<std::size_t>(slices + 1)];
        v.position.y -= 2.0f * lift;
        m.vertices.push_back(v);
      }
    }
  }
  // The copied ring adds a row: a capsule with 6 stacks has 8 rings, and 10 slices make 11
  // vertices in each.
  const int rings = stacks + 1 + (lift > 0.0f ? 1 : 0);
  const auto row = static_cast<std::uint32_t>(slices + 1);
  for (int i = 0; i + 1 < rings; ++i)
    for (int j = 0; j < slices; ++j) {
      const std::uint32_t a = static_cast<std::uint32_t>(i) * row + static_cast<std::uint32_t>(j);
      const std::uint32_t b = a + row;
      m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  // Drop the slivers at the poles (zero-area triangles cost nothing to keep but confuse counts).
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
               c = m.vertices[m.indices[i + 2]].position;
    // The cross product's length is twice the triangle's area. Only indices are dropped; the
    // vertices stay, so the kept indices need no renumbering.
    if (glm::length(glm::cross(b - a, c - a)) > 1e-9f)
      kept.insert(kept.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
  }
  m.indices = std::move(kept);
  Finish(m);
  return m;
}

// Radius 0.5 and height 1, centred on the origin. The wall holds bottom and top vertices in turn,
// so slice j starts at index 2j.
Mesh MakeCylinder(int slices) {
  Mesh m;
  const float r = 0.5f, h = 0.5f;
  for (int j = 0; j <= slices; ++j) {
    const float th = 2.0f * math::kPi * static_cast<float>(j) / static_cast<float>(slices);
    const Vec3 n{std::cos(th), 0, std::sin(th)};
    const float u = static_cast<float>(j) / static_cast<float>(slices);
    m.vertices.push_back({n * r + Vec3(0, -h, 0), n, {u, 0}});
    m.vertices.push_back({n * r + Vec3(0, h, 0), n, {u, 1}});
  }
  for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j) {
    const std::uint32_t a = j * 2;
    m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
  }
  // The caps repeat the rim with normals straight up or down; sharing the wall's vertices would
  // shade the edge as if it were round.
  for (float side : {-1.0f, 1.0f}) {
    // Read before the centre is pushed, so it is that vertex's index and the rim starts at centre
    // + 1.
    const auto centre = static_cast<std::uint32_t>(m.vertices.size());
    const Vec3 n{0, side, 0};
    m.vertices.push_back({{0, side * h, 0}, n, {0.5f, 0.5f}});
    for (int j = 0; j <= slices; ++j) {
      const float th = 2.0f * math::kPi * static_cast<float>(j) / static_cast<float>(slices);
      m.vertices.push_back({{std::cos(th) * r, side * h, std::sin(th) * r},
                            n,
                            {0.5f + std::cos(th) * 0.5f, 0.5f + std::sin(th) * 0.5f}});
    }
    // Both caps list the rim in the same direction, which is wrong for one of them; Finish turns
    // that one over.
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j)
      m.indices.insert(m.indices.end(), {centre, centre + 1 + j, centre + 2 + j});
  }
  Finish(m);
  return m;
}

// 10 by 10 units at y = 0, facing up. The u coordinate runs along z and v along x.
Mesh MakePlane() {
  Mesh m;
  AddQuad(m, {-5, 0, -5}, {0, 0, 10}, {10, 0, 0}, {0, 1, 0});
  Finish(m);
  return m;
}

Mesh MakeQuad() {
  Mesh m;
  AddQuad(m, {-0.5f, -0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  Finish(m);
  return m;
}

}  // namespace

// The entries must follow the order of MeshKind's values, because the kind is used directly as the
// index. The same holds for the two tables below.
const Mesh& BuiltinMesh(MeshKind kind) {
  static const std::array<Mesh, kMeshKindCount> meshes = {
      MakeBox(), MakeRoundBody(0.5f, 0.0f, 12, 8), MakeRoundBody(0.5f, 0.5f, 10, 6), MakeCylinder(16), MakePlane(),
      MakeQuad()};
  return meshes[static_cast<std::size_t>(kind)];
}

// Same radii and heights as the full meshes with fewer slices and stacks, so one can stand in for
// the other at the same scale.
const Mesh& BuiltinMeshCoarse(MeshKind kind) {
  static const std::array<Mesh, kMeshKindCount> meshes = {
      MakeBox(), MakeRoundBody(0.5f, 0.0f, 7, 5), MakeRoundBody(0.5f, 0.5f, 6, 4), MakeCylinder(7), MakePlane(),
      MakeQuad()};
  return meshes[static_cast<std::size_t>(kind)];
}

// With 2 stacks the capsule is down to two poles and the doubled middle ring: a five-sided prism
// with pointed ends.
const Mesh& BuiltinMeshTiny(MeshKind kind) {
  static const std::array<Mesh, kMeshKindCount> meshes = {
      MakeBox(), MakeRoundBody(0.5f, 0.0f, 5, 3), MakeRoundBody(0.5f, 0.5f, 5, 2), MakeCylinder(5), MakePlane(),
      MakeQuad()};
  return meshes[static_cast<std::size_t>(kind)];
}

const char* MeshKindName(MeshKind kind) {
  switch (kind) {
    case MeshKind::Box:
      return "Box";
    case MeshKind::Sphere:
      return "Sphere";
    case MeshKind::Capsule:
      return "Capsule";
    case MeshKind::Cylinder:
      return "Cylinder";
    case MeshKind::Plane:
      return "Plane";
    case MeshKind::Quad:
      return "Quad";
  }
  // Reached only by a value that matches none of the cases, so the result is never null.
  return "?";
}

}  // namespace vigil
