// Navmeshes baked ahead of time: the file round trip, what a level does with a missing, stale
// or damaged file, and tile data that lies about its own counts.
#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_file.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "support/test_support.h"

namespace vigil {
namespace {

// A street square with a block in its middle and a low wall on one side.
struct Street {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  // The engine lives only as long as this constructor; the collected vertices and indices are what
  // the tests keep. The ground's top lies at y = 0, the block covers -5 to 5 in x and z and
  // reaches y = 10, and the wall covers x from -13 to -11 and z from 1 to 15 and reaches y = 2.
  Street() {
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    Box(engine, {0, -0.5f, 0}, {40, 1, 40});
    Box(engine, {0, 5, 0}, {10, 10, 10});
    Box(engine, {-12, 1, 8}, {2, 2, 14});
    NavigationWorld::CollectStaticGeometry(physics, kAllLayers, vertices, indices);
  }
  // Places the object before it adds the collider. A box that is moved later needs
  // PhysicsWorld::SyncTransforms before its geometry is collected, as the moved building case
  // does.
  static SceneObject& Box(Engine& engine, Vec3 center, Vec3 size) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Box");
    go.GetTransform().SetPosition(center);
    go.AddComponent<BoxCollider>(size);
    return go;
  }
};

// The first two points lie on opposite sides of the block, so the straight line between them is
// barred. The third lies past the low wall from the middle of the street, and the last is on the
// block's roof, 10 above the ground.
const Vec3 kQueryPoints[] = {{0, 0, -15}, {0, 0, 15}, {-15, 0, 15}, {15, 0, 2}, {-8, 0, -3}, {0, 10, 0}};

// Every pair of query points gives the same status and corners on both meshes.
void ExpectSamePaths(const NavMesh& a, const NavMesh& b) {
  std::vector<Vec3> ca, cb;
  // Six points give 36 ordered pairs, so each route is asked in both directions and each point is
  // also asked for a path to itself.
  for (const Vec3& from : kQueryPoints) {
    for (const Vec3& to : kQueryPoints) {
      SCOPED_TRACE(::testing::Message() << from.x << "," << from.z << " -> " << to.x << "," << to.z);
      EXPECT_EQ(a.FindPath(from, to, ca), b.FindPath(from, to, cb));
      // Fatal, because the loop below indexes cb by the size of ca. It leaves only this helper;
      // the calling test goes on.
      ASSERT_EQ(ca.size(), cb.size());
      for (std::size_t i = 0; i < ca.size(); ++i) EXPECT_LT(math::Distance(ca[i], cb[i]), 1e-4f);
      EXPECT_EQ(a.IsStraightWalkable(from, to), b.IsStraightWalkable(from, to));
    }
  }
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
  // Binary mode and stream buffer iterators keep the bytes as they are, with no newline
  // translation and no skipped whitespace. A file that cannot be opened gives an empty vector.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  // Truncation makes the given bytes the whole file, which the cut short case relies on. The
  // stream closes when the function returns, so a read after it sees everything.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(NavMeshFile, ARoundTripGivesTheSameMeshAndPaths) {
  const Street street;
  NavMeshBuildSettings settings;
  settings.monotoneRegions = true;
  settings.agentRadius = 0.4f;
  NavMeshFile file;
  // Build hands out its raw tile data through the last argument. The fingerprint and settings are
  // not part of that output, so the test fills them in itself before writing.
  auto baked = NavMesh::Build(street.vertices, street.indices, settings, nullptr, &file.tileData);
  ASSERT_NE(baked, nullptr);
  ASSERT_FALSE(file.tileData.empty());
  file.geometryFingerprint = NavMeshGeometryFingerprint(street.vertices, street.indices);
  file.settings = settings;

  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteNavMeshFile(dir / "street.navmesh", file, error)) << error;
  // After a successful write no .part file may be left beside the real one.
  EXPECT_FALSE(std::filesystem::exists(dir / "street.navmesh.part"));
  NavMeshFile back;
  ASSERT_TRUE(ReadNavMeshFile(dir / "street.navmesh", back, error)) << error;
  EXPECT_EQ(back.geometryFingerprint, file.geometryFingerprint);
  EXPECT_EQ(back.settings, settings);
  EXPECT_EQ(back.tileData, file.tileData);

  // No geometry is passed here: the mesh comes from the tile data and settings that were read
  // back, so equal paths below show that these two are enough.
  auto loaded = NavMesh::FromTileData(back.tileData, back.settings, &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_EQ(loaded->PolygonCount(), baked->PolygonCount());
  EXPECT_EQ(loaded->BoundsMin(), baked->BoundsMin());
  EXPECT_EQ(loaded->BoundsMax(), baked->BoundsMax());
  ExpectSamePaths(*baked, *loaded);
}

TEST(NavMeshFile, TheFingerprintFollowsTheGeometryToTheMillimetre) {
  const Street street;
  const std::uint64_t fp = NavMeshGeometryFingerprint(street.vertices, street.indices);
  auto moved = street.vertices;
  // 0.2 mm is less than a millimetre step and must leave the fingerprint alone. The next change
  // adds 10 mm to it, 10.2 mm in all, and must show.
  moved[9].x += 0.0002f;  // far below a voxel: the same level
  EXPECT_EQ(NavMeshGeometryFingerprint(moved, street.indices), fp);
  moved[9].x += 0.01f;
  EXPECT_NE(NavMeshGeometryFingerprint(moved, street.indices), fp);
  auto fewer = street.indices;
  // Drops the last triangle but keeps all vertices, so the index list has to be part of the
  // fingerprint too.
  fewer.resize(fewer.size() - 3);
  EXPECT_NE(NavMeshGeometryFingerprint(street.vertices, fewer), fp);
  auto swapped = street.indices;
  // The first triangle keeps its three corners, but its winding flips. The order of indices
  // counts, not just which ones are used.
  std::swap(swapped[0], swapped[1]);
  EXPECT_NE(NavMeshGeometryFingerprint(street.vertices, swapped), fp);
}

TEST(NavMeshFile, ADamagedFileIsRefusedWithTheReason) {
  const Street street;
  NavMeshFile file;
  ASSERT_NE(NavMesh::Build(street.vertices, street.indices, {}, nullptr, &file.tileData), nullptr);
  // Encoded in memory, so the cases can damage the bytes without touching the disk.
  const std::vector<std::uint8_t> good = EncodeNavMeshFile(file);
  struct Case {
    std::string reason;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const std::size_t header = kNavMeshFileHeaderBytes;
  // The offsets follow the encoded header: the magic starts at byte 0, the version at byte 8 and
  // the bake settings at byte 20. Four bytes of 0xff read as a float are a NaN. The reasons also
  // fix the order of checks: 3 bytes count as a wrong magic, while 40 bytes with a good magic
  // count as a short header. One byte too few and one too many are both refused, so the stated
  // size must match exactly.
  const Case cases[] = {
      {"not a navmesh file (wrong magic)", [](auto& b) { b[0] = 'X'; }},
      {"not a navmesh file (wrong magic)", [](auto& b) { b.resize(3); }},
      {"shorter than its header (40 bytes)", [](auto& b) { b.resize(40); }},
      {"format version 2, this game reads 1", [](auto& b) { b[8] = 2; }},
      {"a bake setting is not a finite number", [](auto& b) { std::memset(b.data() + 20, 0xff, 4); }},
      {"a bake setting is out of range", [](auto& b) { b[20 + 12 * 4] = 2; }},
      {"says " + std::to_string(file.tileData.size()) + " bytes of tile data but holds " +
           std::to_string(file.tileData.size() - 1),
       [](auto& b) { b.pop_back(); }},
      {"says " + std::to_string(file.tileData.size()) + " bytes of tile data but holds " +
           std::to_string(file.tileData.size() + 1),
       [](auto& b) { b.push_back(0); }},
      {"the tile data does not match its checksum (damaged file)", [&](auto& b) { b[header + 200] ^= 0x10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Each case damages its own copy, so the message can come from that one change only.
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    NavMeshFile out;
    std::string error;
    EXPECT_FALSE(DecodeNavMeshFile(bytes, out, error));
    EXPECT_EQ(error, c.reason);
  }
  NavMeshFile out;
  std::string error;
  // The undamaged bytes still decode, so the refusals above come from the damage and not from the
  // way the file was made.
  EXPECT_TRUE(DecodeNavMeshFile(good, out, error)) << error;
  test::TempDir dir;
  EXPECT_FALSE(ReadNavMeshFile(dir / "none.navmesh", out, error));
  // Only part of the message is compared, unlike the exact reasons above.
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// Tile data with a good checksum whose insides lie: each is refused before Detour reads it.
TEST(NavMeshTileData, CountsAndIndicesThatLeaveTheDataAreRefused) {
  const Street street;
  std::vector<std::uint8_t> good;
  ASSERT_NE(NavMesh::Build(street.vertices, street.indices, {}, nullptr, &good), nullptr);
  dtMeshHeader h;
  std::memcpy(&h, good.data(), sizeof h);
  auto align4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
  const std::size_t polysAt = align4(sizeof(dtMeshHeader)) + align4(12 * std::size_t(h.vertCount));
  const std::size_t detailAt = polysAt + align4(sizeof(dtPoly) * h.polyCount) + align4(sizeof(dtLink) * h.maxLinkCount);
  const std::size_t bvAt = detailAt + align4(sizeof(dtPolyDetail) * h.detailMeshCount) +
                           align4(12 * std::size_t(h.detailVertCount)) + align4(4 * std::size_t(h.detailTriCount));
  ASSERT_GT(h.bvNodeCount, 2);
  auto header = [](auto edit) {
    return [edit](std::vector<std::uint8_t>& b) {
      dtMeshHeader x;
      std::memcpy(&x, b.data(), sizeof x);
      edit(x);
      std::memcpy(b.data(), &x, sizeof x);
    };
  };
  auto poly = [&](int i, auto edit) {
    return [edit, at = polysAt + sizeof(dtPoly) * i](std::vector<std::uint8_t>& b) {
      dtPoly p;
      std::memcpy(&p, b.data() + at, sizeof p);
      edit(p);
      std::memcpy(b.data() + at, &p, sizeof p);
    };
  };
  const int last = h.polyCount - 1;
  struct Case {
    std::string reason;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"tile data shorter than its header", [](auto& b) { b.resize(50); }},
      {"tile data has a wrong magic number", header([](dtMeshHeader& x) { x.magic = 0; })},
      {"tile data version 6, this game reads 7", header([](dtMeshHeader& x) { x.version = 6; })},
      {"tile data is not a single tile", header([](dtMeshHeader& x) { x.x = 1; })},
      {"tile data has a count out of range", header([](dtMeshHeader& x) { x.vertCount = -1; })},
      {"tile data has a count out of range", header([](dtMeshHeader& x) { x.detailTriCount = 1 << 30; })},
      {"tile data has no room for links", header([](dtMeshHeader& x) { x.maxLinkCount = 0; })},
      {"tile data has a detail mesh count unlike its polygon count",
       header([](dtMeshHeader& x) { x.detailMeshCount -= 1; })},
      {"tile data has off-mesh connections", header([](dtMeshHeader& x) { x.offMeshConCount = 1; })},
      {"tile data header has a non-finite number", header([](dtMeshHeader& x) { x.bmax[1] = INFINITY; })},
      {"tile data has empty bounds", header([](dtMeshHeader& x) { x.bmax[0] = x.bmin[0]; })},
      {"tile data is " + std::to_string(good.size()) + " bytes, its counts need " +
           std::to_string(good.size() + align4(12)),
       header([](dtMeshHeader& x) { x.vertCount += 1; })},
      {"tile data is " + std::to_string(good.size() - 4) + " bytes, its counts need " + std::to_string(good.size()),
       [](auto& b) { b.resize(b.size() - 4); }},
      {"tile data polygon 0 has a bad corner count", poly(0, [](dtPoly& p) { p.vertCount = 7; })},
      {"tile data polygon 0 is not ground", poly(0, [](dtPoly& p) { p.setType(DT_POLYTYPE_OFFMESH_CONNECTION); })},
      {"tile data polygon " + std::to_string(last) + " names a vertex past the end",
       poly(last, [&](dtPoly& p) { p.verts[1] = static_cast<unsigned short>(h.vertCount); })},
      {"tile data polygon 0 names a neighbour past the end",
       poly(0, [&](dtPoly& p) { p.neis[0] = static_cast<unsigned short>(h.polyCount + 1); })},
      {"tile data polygon 0 has a bad border side", poly(0, [](dtPoly& p) { p.neis[2] = DT_EXT_LINK | 9; })},
      {"tile data polygon 0 has its detail mesh past the end",
       [&](auto& b) {
         dtPolyDetail d;
         std::memcpy(&d, b.data() + detailAt, sizeof d);
         d.triBase = static_cast<unsigned>(h.detailTriCount);
         std::memcpy(b.data() + detailAt, &d, sizeof d);
       }},
      {"tile data polygon 0 has a detail triangle past its vertices",
       [&](auto& b) {
         dtPolyDetail d;
         std::memcpy(&d, b.data() + detailAt, sizeof d);
         const std::size_t trisAt = bvAt - align4(4 * std::size_t(h.detailTriCount));
         b[trisAt + 4 * d.triBase + 2] = 250;
       }},
      {"tile data polygon 0 has no detail triangles",
       [&](auto& b) {
         dtPolyDetail d;
         std::memcpy(&d, b.data() + detailAt, sizeof d);
         d.triCount = 0;
         std::memcpy(b.data() + detailAt, &d, sizeof d);
       }},
      {"tile data polygon 0 has no detail edge on its boundary",
       [&](auto& b) {
         dtPolyDetail d;
         std::memcpy(&d, b.data() + detailAt, sizeof d);
         const std::size_t trisAt = bvAt - align4(4 * std::size_t(h.detailTriCount));
         for (unsigned t = 0; t < d.triCount; ++t) b[trisAt + 4 * (d.triBase + t) + 3] = 0;
       }},
      // Found by the navmesh fuzzer: Detour's raycast went round a self-linked polygon for ever.
      {"tile data polygon 0 is its own neighbour", poly(0, [](dtPoly& p) { p.neis[1] = 1; })},
      {"tile data polygon 0 names a neighbour that does not share the edge back",
       poly(0, [&](dtPoly& p) { p.neis[0] = static_cast<unsigned short>(last + 1); })},
      {"tile data polygon 0 has no area", poly(0, [](dtPoly& p) { p.verts[2] = p.verts[1] = p.verts[0]; })},
      {"tile data has a vertex out of range",
       [&](auto& b) {
         const float far = 1.0e30f;
         std::memcpy(b.data() + align4(sizeof(dtMeshHeader)), &far, sizeof far);
       }},
      {"tile data has bounds out of range", header([](dtMeshHeader& x) { x.bmax[1] = 3.0e38f; })},
      // Found by the navmesh fuzzer: a query over a tile a hair wide walked billions of cells.
      {"tile data has bounds under a metre", header([](dtMeshHeader& x) { x.bmax[2] = x.bmin[2] + 1e-4f; })},
      {"tile data has a bad BV quantisation", header([](dtMeshHeader& x) { x.bvQuantFactor = 1.0e9f; })},
      {"tile data BV node 1 points past the end",
       [&](auto& b) {
         dtBVNode n;
         std::memcpy(&n, b.data() + bvAt + sizeof n, sizeof n);
         n.i = h.polyCount;
         std::memcpy(b.data() + bvAt + sizeof n, &n, sizeof n);
       }},
      {"tile data BV node 1 points past the end",
       [&](auto& b) {
         dtBVNode n;
         std::memcpy(&n, b.data() + bvAt + sizeof n, sizeof n);
         n.i = -h.bvNodeCount;
         std::memcpy(b.data() + bvAt + sizeof n, &n, sizeof n);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    std::string error;
    EXPECT_EQ(NavMesh::FromTileData(bytes, {}, &error), nullptr);
    EXPECT_EQ(error, c.reason);
  }
  std::string error;
  EXPECT_NE(NavMesh::FromTileData(good, {}, &error), nullptr) << error;
  EXPECT_EQ(NavMesh::FromTileData({}, {}, &error), nullptr);
}

// Inputs the navmesh fuzzer found (tests/fuzz/regressions/fuzz_navmesh), as tile data and
// as a file: refused before Detour walks them.
TEST(NavMeshTileData, FuzzerFindingsAreRefused) {
  const std::filesystem::path dir = std::filesystem::path(VIGIL_SOURCE_DIR) / "tests/fuzz/regressions/fuzz_navmesh";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
    std::string error;
    EXPECT_EQ(NavMesh::FromTileData(bytes, {}, &error), nullptr) << entry.path();
    EXPECT_FALSE(error.empty());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// Any one byte of the tile changed: the mesh is refused or, when the change is harmless,
// answers queries without reading outside its data (the sanitizer build checks the reads).
TEST(NavMeshTileData, EveryByteChangedIsRefusedOrStaysInsideTheData) {
  const Street street;
  std::vector<std::uint8_t> good;
  ASSERT_NE(NavMesh::Build(street.vertices, street.indices, {}, nullptr, &good), nullptr);
  std::vector<Vec3> corners;
  int refused = 0;
  // Steps of 3 through four-byte fields reach each position within a field in turn: offsets 0, 3,
  // 6 and 9 are positions 0, 3, 2 and 1. This keeps the run short and still hits high and low
  // bytes.
  for (std::size_t at = 0; at < good.size(); at += 3) {
    // In the top byte of a little-endian integer, 0xff makes the value negative and 0x7f makes it
    // very large, so both ends of a range check get tried.
    for (std::uint8_t value : {std::uint8_t{0xff}, std::uint8_t{0x7f}}) {
      std::vector<std::uint8_t> bytes = good;
      bytes[at] = value;
      auto mesh = NavMesh::FromTileData(bytes, {});
      if (!mesh) {
        ++refused;
        continue;
      }
      for (const Vec3& from : kQueryPoints) {
        // The answers are ignored, since a changed mesh may rightly give other paths. The calls
        // are there for the reads they cause.
        mesh->FindPath(from, kQueryPoints[1], corners);
        Vec3 p;
        mesh->SamplePosition(from, 2.0f, p);
        mesh->IsStraightWalkable(from, kQueryPoints[2]);
      }
    }
  }
  // The count is left open because it depends on the baked layout; the check only makes sure that
  // some changes were caught.
  EXPECT_GT(refused, 0);
}

// A street and its block in a world with navigation, and the file its level would name.
struct FileWorld {
  FileWorld() {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    engine.AddSystem<PhysicsWorld>();
    // The engine owns the navigation world; the struct keeps a plain pointer that is good as long
    // as its engine.
    nav = &engine.AddSystem<NavigationWorld>(engine);
    Street::Box(engine, {0, -0.5f, 0}, {40, 1, 40});
    // Kept so that a case can move the block after the file has been baked.
    block = &Street::Box(engine, {0, 5, 0}, {10, 10, 10});
  }
  // Bakes the file as the offline tool does.
  void BakeFile() {
    // Captures nest: a capture opened by the test before this call still gets the bake's line, as
    // bakeLog does.
    LogCapture quiet;
    // Write mode makes LoadOrBake produce the file. It goes back to Use below, so that the next
    // LoadOrBake reads it; a failed assertion between the two leaves the mode on Write.
    nav->bakedFiles = NavigationWorld::BakedFiles::Write;
    ASSERT_TRUE(nav->LoadOrBake(file, settings));
    nav->bakedFiles = NavigationWorld::BakedFiles::Use;
  }
  // Must stay above file, whose initialiser uses it: members are initialised in the order of
  // declaration.
  test::TempDir dir;
  std::filesystem::path file = dir / "level.navmesh";
  NavMeshBuildSettings settings;
  Engine engine;
  NavigationWorld* nav = nullptr;
  SceneObject* block = nullptr;
};

TEST(NavFiles, AnUpToDateFileIsLoadedQuietlyAndWalksLikeABake) {
  FileWorld f;
  LogCapture bakeLog;
  f.BakeFile();
  EXPECT_EQ(f.nav->WrittenFile(), f.file);
  ASSERT_EQ(bakeLog.lines().size(), 1u);
  // rfind with position 0 tests for a prefix. What follows the bracket is left open.
  EXPECT_EQ(bakeLog.lines()[0].text.rfind("Navmesh baked into " + f.file.string() + " (", 0), 0u);
  const std::uint64_t fp = f.nav->GeometryFingerprint();

  LogCapture log;
  ASSERT_TRUE(f.nav->LoadOrBake(f.file, f.settings));
  EXPECT_EQ(f.nav->MeshSource(), NavigationWorld::Source::Loaded);
  EXPECT_EQ(f.nav->GeometryFingerprint(), fp);
  // A load wrote nothing, so the path left by the earlier bake must be gone.
  EXPECT_TRUE(f.nav->WrittenFile().empty());
  EXPECT_TRUE(log.lines().empty());
  std::vector<std::uint8_t> before = ReadBytes(f.file);
  // Skips the file header: what follows it is the tile data as FromTileData takes it. This gives a
  // mesh from the file that does not depend on the world, which is about to be baked anew.
  auto loaded = NavMesh::FromTileData(std::vector<std::uint8_t>(before.begin() + kNavMeshFileHeaderBytes, before.end()),
                                      f.settings);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(f.nav->Bake(f.settings));
  EXPECT_EQ(f.nav->MeshSource(), NavigationWorld::Source::Baked);
  ExpectSamePaths(*loaded, *f.nav->Mesh());

  // Ignoring files bakes even with a good one there, and leaves it alone.
  f.nav->bakedFiles = NavigationWorld::BakedFiles::Ignore;
  ASSERT_TRUE(f.nav->LoadOrBake(f.file, f.settings));
  EXPECT_EQ(f.nav->MeshSource(), NavigationWorld::Source::Baked);
  EXPECT_TRUE(log.lines().empty());
  // Byte for byte the same, so neither the direct bake nor the ignoring one wrote to the file.
  EXPECT_EQ(ReadBytes(f.file), before);
}

TEST(NavFiles, AMissingStaleOrDamagedFileBakesAtLoadWithOneLineSayingWhy) {
  struct Case {
    const char* name;
    std::function<void(FileWorld&)> change;
    LogLevel level;
    std::string why;
  };
  // A missing or stale file is an ordinary state and logs as a message; a damaged one logs as an
  // error. In each case the level still gets a mesh.
  const Case cases[] = {
      {"missing", [](FileWorld& f) { std::filesystem::remove(f.file); }, LogLevel::Message, "missing"},
      {"moved building",
       [](FileWorld& f) {
         f.block->GetTransform().SetPosition({3, 5, 0});
         // The geometry is collected from physics, so the move has to be passed on first;
         // otherwise the fingerprint could still match the file.
         PhysicsWorld::Of(f.engine)->SyncTransforms();
       },
       LogLevel::Message, "stale (the level's geometry changed since it was baked)"},
      {"other settings", [](FileWorld& f) { f.settings.agentRadius = 0.5f; }, LogLevel::Message,
       "stale (baked with other settings)"},
      {"damaged",
       [](FileWorld& f) {
         auto bytes = ReadBytes(f.file);
         // Flips a single bit halfway through the file, which lies in the tile data, so the header
         // still reads well and the checksum has to catch it.
         bytes[bytes.size() / 2] ^= 1;
         WriteBytes(f.file, bytes);
       },
       LogLevel::Error, "refused: the tile data does not match its checksum (damaged file)"},
      {"cut short",
       [](FileWorld& f) {
         auto bytes = ReadBytes(f.file);
         bytes.resize(10);
         WriteBytes(f.file, bytes);
       },
       LogLevel::Error, "refused: shorter than its header (10 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world and folder per case, since the cases move the block, change the settings or
    // spoil the file.
    FileWorld f;
    f.BakeFile();
    c.change(f);
    // Opened after the bake and the change, so the one line counted below is from the load.
    LogCapture log;
    ASSERT_TRUE(f.nav->LoadOrBake(f.file, f.settings));
    EXPECT_EQ(f.nav->MeshSource(), NavigationWorld::Source::Baked);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, c.level);
    EXPECT_EQ(log.lines()[0].text, "Navmesh file " + f.file.string() + " " + c.why +
                                       "; baking the navmesh at load (vigil --bake-navmesh makes it again)");
    // The bake at load is of the street as it stands now.
    std::vector<Vec3> v;
    // Builds a second mesh straight from the present colliders and settings. For the moved
    // building, a mesh taken from the old file would give other paths.
    std::vector<std::uint32_t> idx;
    NavigationWorld::CollectStaticGeometry(*PhysicsWorld::Of(f.engine), kAllLayers, v, idx);
    auto fresh = NavMesh::Build(v, idx, f.settings);
    ASSERT_NE(fresh, nullptr);
    ExpectSamePaths(*fresh, *f.nav->Mesh());
  }
}

TEST(NavFiles, AFileThatCannotBeWrittenFailsTheOfflineBake) {
  FileWorld f;
  // The writer does not create folders, so this path cannot be opened.
  f.file = f.dir / "no such folder" / "level.navmesh";
  f.nav->bakedFiles = NavigationWorld::BakedFiles::Write;
  LogCapture log;
  // In Write mode the file is the result that counts: when it cannot be written, the call fails as
  // a whole instead of going on with a mesh in memory.
  EXPECT_FALSE(f.nav->LoadOrBake(f.file, f.settings));
  EXPECT_TRUE(f.nav->WrittenFile().empty());
  ASSERT_EQ(log.errors().size(), 1u);
  // Only the start is compared, as in the bake message; the rest of the line may vary.
  EXPECT_EQ(log.errors()[0].rfind("Navmesh file " + f.file.string() + " not written: cannot write ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(f.file));
}

}  // namespace
}  // namespace vigil
