// The navmesh reader: the file's header, then the tile data as Detour would get it, then the
// queries enemies make. Input bytes go both through the file decoder and straight in as tile
// data, so the checksum does not hide the tile checks from the fuzzer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/nav_mesh_file.h"

namespace {

void Query(const vigil::NavMesh& mesh, std::span<const std::uint8_t> bytes) {
  const vigil::Vec3 lo = mesh.BoundsMin(), hi = mesh.BoundsMax();
  const vigil::Vec3 mid = (lo + hi) * 0.5f;
  const vigil::Vec3 points[] = {lo, hi, mid, {lo.x, mid.y, hi.z}, {hi.x - 0.1f, lo.y, lo.z + 0.1f}, {0, 0, 0}};
  std::vector<vigil::Vec3> corners;
  for (const vigil::Vec3& from : points) {
    vigil::Vec3 on;
    mesh.SamplePosition(from, bytes.size() % 7 + 0.5f, on);
    for (const vigil::Vec3& to : points) {
      mesh.FindPath(from, to, corners);
      mesh.IsStraightWalkable(from, to);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  vigil::NavMeshFile file;
  std::string error;
  if (vigil::DecodeNavMeshFile(bytes, file, error)) {
    if (auto mesh = vigil::NavMesh::FromTileData(file.tileData, file.settings, &error)) Query(*mesh, bytes);
  }
  if (auto mesh = vigil::NavMesh::FromTileData(bytes, {}, &error)) Query(*mesh, bytes);
  return 0;
}
