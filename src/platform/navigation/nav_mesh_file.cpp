/*
 * Turns a navmesh and the facts it was baked from into one byte buffer and back, and moves that
 * buffer to and from disk. Encoding and decoding walk the fields in the same order and share
 * SettingField for the floats, so a change on one side needs the same change on the other. The
 * geometry fingerprint and the tile checksum use one hash but do separate jobs: decoding verifies
 * the checksum, while comparing the fingerprint is left to the caller. Decoding fills a local
 * object and hands it over after the last check, so a refused file leaves the caller's object as
 * it was.
 */
#include "platform/navigation/nav_mesh_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vigil {
namespace {

constexpr char kMagic[8] = {'V', 'G', 'N', 'A', 'V', 'M', 'S', 'H'};

// FNV-1a, 64 bits.
struct Fnv64 {
  std::uint64_t h = 14695981039346656037ull;
  void Byte(std::uint8_t b) { h = (h ^ b) * 1099511628211ull; }
  // Feeds the low byte first, whatever the host's byte order, so a fingerprint stored on one
  // machine matches on another.
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Bytes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Byte(b);
  }
};

// The array order is the order of the floats in the file: reordering it changes the format. `i`
// must be from 0 to kSettingFloats - 1; nothing checks it here.
float* SettingField(NavMeshBuildSettings& s, int i) {
  float* const fields[] = {&s.cellSize,      &s.cellHeight,    &s.agentHeight,          &s.agentRadius,
                           &s.agentMaxClimb, &s.agentMaxSlope, &s.regionMinSize,        &s.regionMergeSize,
                           &s.edgeMaxLength, &s.edgeMaxError,  &s.detailSampleDistance, &s.detailSampleMaxError};
  return fields[i];
}
constexpr int kSettingFloats = 12;

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void F32(float f) { U32(std::bit_cast<std::uint32_t>(f)); }

 private:
  std::vector<std::uint8_t>& out_;
};

// Reads do not check for the end of the input. The caller must make sure beforehand that enough
// bytes are there.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{in_[at_++]} << (8 * i);
    return v;
  }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{in_[at_++]} << (8 * i);
    return v;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  std::size_t At() const { return at_; }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace

std::uint64_t NavMeshGeometryFingerprint(std::span<const Vec3> vertices, std::span<const std::uint32_t> indices) {
  Fnv64 f;
  f.U64(vertices.size());
  f.U64(indices.size());
  for (const Vec3& v : vertices) {
    for (float c : {v.x, v.y, v.z}) {
      // The clamp keeps the value inside the range of int64, since casting a double beyond it is
      // undefined. NaN and infinity become 9.1e15, which lies outside the clamp and so cannot
      // equal a finite coordinate.
      const double mm =
          std::isfinite(c) ? std::clamp(std::round(static_cast<double>(c) * 1000.0), -9.0e15, 9.0e15) : 9.1e15;
      f.U64(static_cast<std::uint64_t>(static_cast<std::int64_t>(mm)));
    }
  }
  for (std::uint32_t i : indices) f.U64(i);
  return f.h;
}

std::vector<std::uint8_t> EncodeNavMeshFile(const NavMeshFile& file) {
  std::vector<std::uint8_t> out;
  out.reserve(kNavMeshFileHeaderBytes + file.tileData.size());
  for (char c : kMagic) out.push_back(static_cast<std::uint8_t>(c));
  Writer w(out);
  w.U32(kNavMeshFileVersion);
  w.U64(file.geometryFingerprint);
  // SettingField hands out mutable pointers, so it needs a copy of the const input.
  NavMeshBuildSettings s = file.settings;
  for (int i = 0; i < kSettingFloats; ++i) w.F32(*SettingField(s, i));
  w.U32(s.monotoneRegions ? 1u : 0u);
  w.U32(static_cast<std::uint32_t>(file.tileData.size()));
  Fnv64 sum;
  sum.Bytes(file.tileData);
  w.U64(sum.h);
  const std::size_t at = out.size();
  out.resize(at + file.tileData.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!file.tileData.empty()) std::memcpy(out.data() + at, file.tileData.data(), file.tileData.size());
  return out;
}

bool DecodeNavMeshFile(std::span<const std::uint8_t> bytes, NavMeshFile& out, std::string& error) {
  if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
    error = "not a navmesh file (wrong magic)";
    return false;
  }
  if (bytes.size() < kNavMeshFileHeaderBytes) {
    error = "shorter than its header (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  // The size check above covers all the unchecked reads below: 84 header bytes less 8 of magic
  // leave 76, and the fields take 4 + 8 + 48 + 4 + 4 + 8 = 76.
  Reader r(bytes.subspan(sizeof(kMagic)));
  const std::uint32_t version = r.U32();
  if (version != kNavMeshFileVersion) {
    error = "format version " + std::to_string(version) + ", this game reads " + std::to_string(kNavMeshFileVersion);
    return false;
  }
  NavMeshFile f;
  f.geometryFingerprint = r.U64();
  for (int i = 0; i < kSettingFloats; ++i) {
    *SettingField(f.settings, i) = r.F32();
    if (!std::isfinite(*SettingField(f.settings, i))) {
      error = "a bake setting is not a finite number";
      return false;
    }
  }
  const std::uint32_t monotone = r.U32();
  if (monotone > 1) {
    error = "a bake setting is out of range";
    return false;
  }
  f.settings.monotoneRegions = monotone == 1;
  const std::uint64_t tileBytes = r.U32();
  const std::uint64_t checksum = r.U64();
  const std::uint64_t have = bytes.size() - kNavMeshFileHeaderBytes;
  // The sizes must match exactly, so extra bytes at the end are refused as well as missing ones. A
  // file of 100 bytes has to declare 16.
  if (tileBytes != have) {
    error = "says " + std::to_string(tileBytes) + " bytes of tile data but holds " + std::to_string(have);
    return false;
  }
  const auto tile = bytes.subspan(kNavMeshFileHeaderBytes);
  Fnv64 sum;
  sum.Bytes(tile);
  if (sum.h != checksum) {
    error = "the tile data does not match its checksum (damaged file)";
    return false;
  }
  f.tileData.assign(tile.begin(), tile.end());
  out = std::move(f);
  return true;
}

bool ReadNavMeshFile(const std::filesystem::path& path, NavMeshFile& out, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot be read (" + ec.message() + ")";
    return false;
  }
  // Comes before the buffer is allocated, so an oversized file costs no memory.
  if (size > kNavMeshFileMaxBytes) {
    error = "larger than " + std::to_string(kNavMeshFileMaxBytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A file that shrank since its size was taken gives a short read and fails here. An empty file
  // passes and is then refused by the magic check.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    error = "cannot be read";
    return false;
  }
  return DecodeNavMeshFile(bytes, out, error);
}

bool WriteNavMeshFile(const std::filesystem::path& path, const NavMeshFile& file, std::string& error) {
  const std::vector<std::uint8_t> bytes = EncodeNavMeshFile(file);
  std::filesystem::path temp = path;
  temp += ".part";
  {
    // The inner scope closes the stream before the rename, so the file is complete and no longer
    // held open when it takes the target's name.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        !out.flush()) {
      error = "cannot write " + temp.string();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    error = "cannot replace " + path.string() + " (" + ec.message() + ")";
    // Reuses `ec`, which is why the message is put together first.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace vigil
