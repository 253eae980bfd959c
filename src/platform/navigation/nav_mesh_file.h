#pragma once
// A level's navmesh baked ahead of time (assets/levels/levelN.navmesh), so loading a level
// does not bake. The file holds Detour's tile data behind a small header of ours, all
// little-endian:
//   8 bytes   "VGNAVMSH"
//   u32       format version (kNavMeshFileVersion)
//   u64       fingerprint of the geometry it was baked from
//   12 x f32  the bake settings, in NavMeshBuildSettings order, then u32 monotoneRegions
//   u32       tile data size in bytes
//   u64       checksum of the tile data
//   ...       the tile data, up to the end of the file
// A file baked from other geometry or settings is stale: the level bakes at load instead.
// The checksum only catches accidental damage (anyone can recompute it); what keeps Detour
// safe from a hostile file is NavMesh::FromTileData checking every rule Detour relies on.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/navigation/nav_mesh.h"

namespace vigil {

// Bump when the header or what NavMesh::Build makes changes, so older files read as stale.
inline constexpr std::uint32_t kNavMeshFileVersion = 1;
inline constexpr std::size_t kNavMeshFileHeaderBytes = 8 + 4 + 8 + 13 * 4 + 4 + 8;
// Far beyond a level's mesh; a bigger file is refused before it is read.
inline constexpr std::uint64_t kNavMeshFileMaxBytes = 64ull << 20;

// The triangles a navmesh is baked from, with positions to the millimetre: a level rebuilt
// with the same layout matches, a moved or added building does not.
std::uint64_t NavMeshGeometryFingerprint(std::span<const Vec3> vertices, std::span<const std::uint32_t> indices);

struct NavMeshFile {
  std::uint64_t geometryFingerprint = 0;
  NavMeshBuildSettings settings;
  std::vector<std::uint8_t> tileData;
};

std::vector<std::uint8_t> EncodeNavMeshFile(const NavMeshFile& file);
// Checks the magic, the version, the sizes and the checksum; false with the reason in
// `error`. The tile data itself is checked by NavMesh::FromTileData.
bool DecodeNavMeshFile(std::span<const std::uint8_t> bytes, NavMeshFile& out, std::string& error);
bool ReadNavMeshFile(const std::filesystem::path& path, NavMeshFile& out, std::string& error);
// Writes beside the target and renames, so a crash never leaves half a file.
bool WriteNavMeshFile(const std::filesystem::path& path, const NavMeshFile& file, std::string& error);

}  // namespace vigil
