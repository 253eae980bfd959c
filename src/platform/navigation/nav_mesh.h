#pragma once
// A navigation mesh: the walkable surface of a level for characters of one size, baked from
// triangles, with path queries over it. Queries reuse buffers held by the mesh, so a query
// allocates nothing unless the caller's corner list has to grow; they run on the main thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace vigil {

namespace navigation_detail {
struct NavMeshData;
}

struct NavMeshBuildSettings {
  float cellSize = 0.3f;        // horizontal voxel size, metres
  float cellHeight = 0.2f;      // vertical voxel size, metres
  float agentHeight = 1.8f;     // head room a character needs
  float agentRadius = 0.35f;    // how far walkable ground stays from walls
  float agentMaxClimb = 0.45f;  // highest step walked up
  float agentMaxSlope = 45.0f;  // steepest walkable slope, degrees
  float regionMinSize = 8.0f;   // cells: smaller islands are dropped
  float regionMergeSize = 20.0f;
  float edgeMaxLength = 12.0f;        // metres
  float edgeMaxError = 1.3f;          // cells
  float detailSampleDistance = 6.0f;  // cells
  float detailSampleMaxError = 1.0f;  // cells
  // Monotone regions bake a large level many times faster than the watershed split, at the
  // cost of longer, thinner polygons; paths stay correct.
  bool monotoneRegions = false;

  bool operator==(const NavMeshBuildSettings&) const = default;
};

// Result of a path query.
enum class NavPathStatus { Complete, Partial, NoPath };

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Bakes from world-space triangles (three indices per triangle). Null with `error` set
  // when the input is empty, holds non-finite points or bad indices, or no walkable surface
  // comes out.
  // With `tileData`, also hands back Detour's tile data as made (before any use), for saving.
  static std::unique_ptr<NavMesh> Build(std::span<const Vec3> vertices, std::span<const std::uint32_t> indices,
                                        const NavMeshBuildSettings& settings, std::string* error = nullptr,
                                        std::vector<std::uint8_t>* tileData = nullptr);
  // A navmesh from tile data Build handed back, read back from a file. Every count, offset
  // and index in it is checked against its size before Detour reads it: null with `error`
  // set for data that does not hold together.
  static std::unique_ptr<NavMesh> FromTileData(std::span<const std::uint8_t> tileData,
                                               const NavMeshBuildSettings& settings, std::string* error = nullptr);

  // The corners of the way from `from` to `to` along the mesh, both ends included, into
  // `corners` (cleared first). Ends off the mesh are moved to the nearest point on it within
  // a few metres. Partial: `to` cannot be reached, the path ends as near to it as possible.
  NavPathStatus FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const;
  // The nearest point of the mesh within maxDistance (horizontal) of `point`.
  bool SamplePosition(const Vec3& point, float maxDistance, Vec3& onMesh) const;
  // Whether the straight walk from `from` to `to` stays on the mesh.
  bool IsStraightWalkable(const Vec3& from, const Vec3& to) const;

  int PolygonCount() const;
  const NavMeshBuildSettings& Settings() const { return settings_; }
  Vec3 BoundsMin() const { return boundsMin_; }
  Vec3 BoundsMax() const { return boundsMax_; }

 private:
  NavMesh();
  std::unique_ptr<navigation_detail::NavMeshData> data_;
  NavMeshBuildSettings settings_;
  Vec3 boundsMin_{0.0f};
  Vec3 boundsMax_{0.0f};
};

}  // namespace vigil
