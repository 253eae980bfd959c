#include "platform/navigation/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace vigil {
namespace navigation_detail {

// A corridor of more than 512 polygons is cut short, so its last polygon is not the goal's and
// FindPath reports Partial.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 256;
// Build sets this bit on walkable polygons and InitMesh's filter demands it; a polygon with flags
// 0 is invisible to every query here.
constexpr unsigned short kWalkFlag = 1;

// Owns the Detour objects behind one NavMesh. The pointers stay null until InitMesh fills them,
// and the arrays hold results only for the length of one query.
struct NavMeshData {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  int polygons = 0;
  // Query scratch; queries run on the main thread only.
  std::array<dtPolyRef, kMaxPathPolys> polys{};
  // Three floats per corner: corner i starts at i * 3.
  std::array<float, kMaxCorners * 3> straight{};
  std::array<unsigned char, kMaxCorners> straightFlags{};
  std::array<dtPolyRef, kMaxCorners> straightRefs{};

  // The query refers to the mesh, so it goes first. Both calls accept null, which covers an
  // InitMesh that stopped halfway; freeing the mesh also frees the tile it took over.
  ~NavMeshData() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

}  // namespace navigation_detail

namespace {
using navigation_detail::NavMeshData;

// Recast's heap pieces, freed however the bake ends.
struct BakeScratch {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* compact = nullptr;
  rcContourSet* contours = nullptr;
  rcPolyMesh* poly = nullptr;
  rcPolyMeshDetail* detail = nullptr;
  // A piece whose stage was not reached is still null, and Recast's free functions accept that.
  ~BakeScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(poly);
    rcFreePolyMeshDetail(detail);
  }
};

// Returns false so a caller can report and leave in one statement; a null `error` just drops the
// reason.
bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Lets Detour and Recast read a Vec3 as float[3]; this relies on x, y and z lying next to each
// other in that order.
const float* Ptr(const Vec3& v) { return &v.x; }

// Takes the tile (freed with it from now on, or here on failure) and sets up the queries.
bool InitMesh(NavMeshData& d, unsigned char* navData, int navDataSize, std::string* error) {
  d.mesh = dtAllocNavMesh();
  if (!d.mesh) {
    dtFree(navData);
    return Fail(error, "navmesh");
  }
  // Ownership moves to the mesh only when init succeeds. After a failure the tile is still ours
  // and is freed here, while the empty mesh is left to NavMeshData's destructor.
  if (dtStatusFailed(d.mesh->init(navData, navDataSize, DT_TILE_FREE_DATA))) {
    dtFree(navData);
    return Fail(error, "navmesh init");
  }
  d.query = dtAllocNavMeshQuery();
  // From here on the mesh owns the tile, so a failure must not free it again. 2048 is the number
  // of search nodes; a search that runs out of them yields the best way found so far, which
  // FindPath reports as Partial.
  if (!d.query || dtStatusFailed(d.query->init(d.mesh, 2048))) return Fail(error, "navmesh query");
  d.filter.setIncludeFlags(navigation_detail::kWalkFlag);
  d.filter.setExcludeFlags(0);
  // The mesh uses the tile in place, so the header can still be read through navData.
  d.polygons = reinterpret_cast<const dtMeshHeader*>(navData)->polyCount;
  return true;
}

// Rounds up to a multiple of 4: 13 becomes 16 and 12 stays 12.
constexpr std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

bool FiniteFloats(const float* f, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// Detour trusts a tile's counts and indices; these are the checks it leaves out, so that data
// read from a file can never send it outside the buffer. The layout is dtCreateNavMeshData's:
// header, vertices, polygons, links, detail meshes, detail vertices, detail triangles, BV tree,
// off-mesh connections, each padded to 4 bytes.
// Far beyond any level, and small enough that Detour's squared distances stay finite.
constexpr float kMaxCoordinate = 1.0e6f;

bool CoordsInRange(const float* f, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i)
    if (!(std::fabs(f[i]) <= kMaxCoordinate)) return false;
  return true;
}

bool CheckTileData(const unsigned char* data, std::size_t size, std::string& why) {
  auto bad = [&](std::string reason) {
    why = std::move(reason);
    return false;
  };
  const std::uint64_t headerSize = Align4(sizeof(dtMeshHeader));
  if (size < headerSize) return bad("tile data shorter than its header");
  const auto& h = *reinterpret_cast<const dtMeshHeader*>(data);
  if (h.magic != DT_NAVMESH_MAGIC) return bad("tile data has a wrong magic number");
  if (h.version != DT_NAVMESH_VERSION)
    return bad("tile data version " + std::to_string(h.version) + ", this game reads " +
               std::to_string(DT_NAVMESH_VERSION));
  if (h.x != 0 || h.y != 0 || h.layer != 0) return bad("tile data is not a single tile");
  // Far beyond any level; keeps every size below in range.
  constexpr int kMaxCount = 1 << 24;
  const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > kMaxCount) return bad("tile data has a count out of range");
  if (h.polyCount < 1 || h.vertCount < 3) return bad("tile data has no polygons");
  // Detour writes the last link of the list when it adds the tile.
  if (h.maxLinkCount < 1) return bad("tile data has no room for links");
  if (h.detailMeshCount != h.polyCount) return bad("tile data has a detail mesh count unlike its polygon count");
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return bad("tile data has off-mesh connections");
  const float headerFloats[] = {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bmin[0], h.bmin[1],
                                h.bmin[2],        h.bmax[0],        h.bmax[1],       h.bmax[2], h.bvQuantFactor};
  if (!FiniteFloats(headerFloats, std::size(headerFloats))) return bad("tile data header has a non-finite number");
  if (!(h.bmax[0] > h.bmin[0]) || !(h.bmax[2] > h.bmin[2]) || !(h.bmax[1] >= h.bmin[1]))
    return bad("tile data has empty bounds");
  if (h.bvNodeCount > 0 && !(h.bvQuantFactor > 0.0f)) return bad("tile data has a bad BV quantisation");
  // Detour squares distances in float: far-out coordinates overflow to infinity and its
  // nearest-edge search then finds no edge at all.
  const float headerCoords[] = {h.bmin[0], h.bmin[1], h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2]};
  if (!CoordsInRange(headerCoords, std::size(headerCoords))) return bad("tile data has bounds out of range");
  // A single tile's bounds are Detour's tile size: queries visit every tile cell their box
  // covers, and over a vanishing tile that is billions of cells.
  if (h.bmax[0] - h.bmin[0] < 1.0f || h.bmax[2] - h.bmin[2] < 1.0f) return bad("tile data has bounds under a metre");
  // Queries quantise points into unsigned shorts over the bounds.
  if (h.bvNodeCount > 0 &&
      (h.bvQuantFactor * (h.bmax[0] - h.bmin[0]) > 65535.0f || h.bvQuantFactor * (h.bmax[1] - h.bmin[1]) > 65535.0f ||
       h.bvQuantFactor * (h.bmax[2] - h.bmin[2]) > 65535.0f))
    return bad("tile data has a bad BV quantisation");

  const std::uint64_t vertsAt = headerSize;
  const std::uint64_t polysAt = vertsAt + Align4(sizeof(float) * 3 * std::uint64_t(h.vertCount));
  const std::uint64_t linksAt = polysAt + Align4(sizeof(dtPoly) * std::uint64_t(h.polyCount));
  const std::uint64_t detailMeshesAt = linksAt + Align4(sizeof(dtLink) * std::uint64_t(h.maxLinkCount));
  const std::uint64_t detailVertsAt = detailMeshesAt + Align4(sizeof(dtPolyDetail) * std::uint64_t(h.detailMeshCount));
  const std::uint64_t detailTrisAt = detailVertsAt + Align4(sizeof(float) * 3 * std::uint64_t(h.detailVertCount));
  const std::uint64_t bvAt = detailTrisAt + Align4(4 * std::uint64_t(h.detailTriCount));
  const std::uint64_t end = bvAt + Align4(sizeof(dtBVNode) * std::uint64_t(h.bvNodeCount));
  if (end != size)
    return bad("tile data is " + std::to_string(size) + " bytes, its counts need " + std::to_string(end));

  const auto* verts = reinterpret_cast<const float*>(data + vertsAt);
  const auto* polys = reinterpret_cast<const dtPoly*>(data + polysAt);
  const auto* details = reinterpret_cast<const dtPolyDetail*>(data + detailMeshesAt);
  const auto* detailVerts = reinterpret_cast<const float*>(data + detailVertsAt);
  const unsigned char* detailTris = data + detailTrisAt;
  const auto* bv = reinterpret_cast<const dtBVNode*>(data + bvAt);
  if (!FiniteFloats(verts, 3 * std::uint64_t(h.vertCount)) ||
      !FiniteFloats(detailVerts, 3 * std::uint64_t(h.detailVertCount)))
    return bad("tile data has a non-finite vertex");
  if (!CoordsInRange(verts, 3 * std::uint64_t(h.vertCount)) ||
      !CoordsInRange(detailVerts, 3 * std::uint64_t(h.detailVertCount)))
    return bad("tile data has a vertex out of range");
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& poly = polys[i];
    const auto at = [i] { return "tile data polygon " + std::to_string(i); };
    if (poly.getType() != DT_POLYTYPE_GROUND) return bad(at() + " is not ground");
    if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) return bad(at() + " has a bad corner count");
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return bad(at() + " names a vertex past the end");
      const unsigned short nei = poly.neis[j];
      // A neighbour inside the tile is its index plus one; a tile-border edge carries a side.
      if (nei & DT_EXT_LINK) {
        if ((nei & 0xff) > 7) return bad(at() + " has a bad border side");
      } else if (nei != 0 && nei > h.polyCount) {
        return bad(at() + " names a neighbour past the end");
      }
    }
    const dtPolyDetail& pd = details[i];
    if (std::uint64_t(pd.vertBase) + pd.vertCount > std::uint64_t(h.detailVertCount) ||
        std::uint64_t(pd.triBase) + pd.triCount > std::uint64_t(h.detailTriCount))
      return bad(at() + " has its detail mesh past the end");
    // Detour's height and nearest-point queries walk these triangles and follow the nearest
    // boundary edge they find, with no check that there was one.
    if (pd.triCount < 1) return bad(at() + " has no detail triangles");
    const int cornerLimit = poly.vertCount + pd.vertCount;
    bool boundary = false;
    for (unsigned t = 0; t < pd.triCount; ++t) {
      const unsigned char* tri = detailTris + (std::uint64_t(pd.triBase) + t) * 4;
      if (tri[0] >= cornerLimit || tri[1] >= cornerLimit || tri[2] >= cornerLimit)
        return bad(at() + " has a detail triangle past its vertices");
      for (int e = 0; e < 3; ++e) boundary = boundary || (dtGetDetailTriEdgeFlags(tri[3], e) & DT_DETAIL_EDGE_BOUNDARY);
    }
    if (!boundary) return bad(at() + " has no detail edge on its boundary");
  }
  // Detour's raycast walks from polygon to polygon through the edge the ray leaves by, with no
  // limit on the steps: a polygon that is its own neighbour, a neighbour that does not share
  // the edge back, or a polygon that is not convex can send it round for ever.
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& poly = polys[i];
    const auto at = [i] { return "tile data polygon " + std::to_string(i); };
    const auto x = [&](int corner) { return verts[3 * poly.verts[corner % poly.vertCount]]; };
    const auto z = [&](int corner) { return verts[3 * poly.verts[corner % poly.vertCount] + 2]; };
    double area = 0.0;
    for (int j = 0; j < poly.vertCount; ++j) area += double(x(j)) * z(j + 1) - double(x(j + 1)) * z(j);
    if (!(std::fabs(area) > 1e-6)) return bad(at() + " has no area");
    for (int j = 0; j < poly.vertCount; ++j) {
      const double cross = (double(x(j + 1)) - x(j)) * (double(z(j + 2)) - z(j + 1)) -
                           (double(z(j + 1)) - z(j)) * (double(x(j + 2)) - x(j + 1));
      if (cross * area < -1e-6) return bad(at() + " is not convex");
    }
    for (int j = 0; j < poly.vertCount; ++j) {
      const unsigned short nei = poly.neis[j];
      if (nei == 0 || (nei & DT_EXT_LINK)) continue;
      const int other = nei - 1;
      if (other == i) return bad(at() + " is its own neighbour");
      const dtPoly& o = polys[other];
      const unsigned short a = poly.verts[j], b = poly.verts[(j + 1) % poly.vertCount];
      bool back = false;
      for (int k = 0; k < o.vertCount && !back; ++k)
        back = o.neis[k] == i + 1 && o.verts[k] == b && o.verts[(k + 1) % o.vertCount] == a;
      if (!back) return bad(at() + " names a neighbour that does not share the edge back");
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    // A leaf names a polygon; an inner node skips its subtree, and never past the end.
    const int n = bv[i].i;
    if (n >= 0 ? n >= h.polyCount : -static_cast<std::int64_t>(n) > h.bvNodeCount - i)
      return bad("tile data BV node " + std::to_string(i) + " points past the end");
  }
  return true;
}

}  // namespace

NavMesh::NavMesh() : data_(std::make_unique<NavMeshData>()) {}
// Defined here because the unique_ptr needs the complete NavMeshData to delete it.
NavMesh::~NavMesh() = default;

std::unique_ptr<NavMesh> NavMesh::Build(std::span<const Vec3> vertices, std::span<const std::uint32_t> indices,
                                        const NavMeshBuildSettings& s, std::string* error,
                                        std::vector<std::uint8_t>* tileData) {
  auto fail = [&](const char* what) -> std::unique_ptr<NavMesh> {
    Fail(error, what);
    return nullptr;
  };
  if (vertices.empty() || indices.size() < 3 || indices.size() % 3 != 0) return fail("no triangles to bake");
  // NaN fails every comparison, so the negated tests refuse it along with zero and negative
  // values.
  if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f) || !(s.agentHeight > 0.0f) || s.agentRadius < 0.0f)
    return fail("bad navmesh settings");
  std::vector<float> verts;
  verts.reserve(vertices.size() * 3);
  // The box starts inside out, so the first vertex sets both corners.
  Vec3 lo(FLT_MAX), hi(-FLT_MAX);
  for (const Vec3& v : vertices) {
    if (!Finite(v)) return fail("non-finite vertex");
    verts.insert(verts.end(), {v.x, v.y, v.z});
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  const int nt = static_cast<int>(indices.size() / 3);
  std::vector<int> tris(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Checked before the winding loop and Recast use the index to look up a vertex.
    if (indices[i] >= vertices.size()) return fail("triangle index out of range");
    tris[i] = static_cast<int>(indices[i]);
  }
  // Recast judges walkability by winding; our level geometry is two-sided, so every
  // triangle is turned to face up.
  for (int t = 0; t < nt; ++t) {
    const Vec3 &a = vertices[tris[t * 3]], &b = vertices[tris[t * 3 + 1]], &c = vertices[tris[t * 3 + 2]];
    const Vec3 n = math::Cross(b - a, c - a);
    // Swapping two corners reverses the winding. For (0,0,0), (1,0,0), (0,0,1) the normal is
    // (0,-1,0), so the last two trade places and it points up. The underside of a ceiling is
    // turned the same way.
    if (n.y < 0.0f) std::swap(tris[t * 3 + 1], tris[t * 3 + 2]);
  }

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Each rounding goes to the cautious side: head room and radius up, climb down. With the default
  // settings a 0.45 m climb becomes 2 cells (0.4 m), and a 0.35 m radius becomes 2 cells (0.6 m).
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
  cfg.maxSimplificationError = s.edgeMaxError;
  // The settings give the side of a square in cells and Recast wants its area: 8 becomes 64 and 20
  // becomes 400.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  // Zero switches off height sampling inside polygons. The default of 6 cells gives 1.8 m between
  // samples.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.0f : cfg.cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
  // Room above the highest surface so its spans have a top.
  const Vec3 bmin = lo;
  const Vec3 bmax = hi + Vec3(0.0f, s.agentHeight, 0.0f);
  rcVcopy(cfg.bmin, Ptr(bmin));
  rcVcopy(cfg.bmax, Ptr(bmax));
  // A level of 60 by 30 m with 0.3 m cells gives a grid of 200 by 100. The product tested next is
  // taken in long long because it can exceed an int.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Beyond this the grid would take gigabytes; a level that big needs tiles.
  if (cfg.width <= 0 || cfg.height <= 0 || static_cast<long long>(cfg.width) * cfg.height > 16'000'000LL)
    return fail("navmesh area too large for one tile");

  // False turns off Recast's logging and timers.
  rcContext ctx(false);
  // Has to outlive dtCreateNavMeshData, since the parameters `p` point into its polygon and detail
  // meshes.
  BakeScratch b;
  b.solid = rcAllocHeightfield();
  if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("heightfield");
  // Zero means unwalkable. The marking step sets only triangles within the slope limit; steeper
  // ones are still rasterized and so act as obstacles.
  std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), static_cast<int>(vertices.size()), tris.data(),
                          nt, areas.data());
  if (!rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(vertices.size()), tris.data(), areas.data(), nt,
                            *b.solid, cfg.walkableClimb))
    return fail("rasterize");
  // Order matters: this filter makes low obstacles such as kerbs walkable again, and run later it
  // could undo what the ledge and head room filters removed.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);
  b.compact = rcAllocCompactHeightfield();
  if (!b.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.compact))
    return fail("compact heightfield");
  // Pulls the walkable area back from walls by the agent's radius, so that queries can treat the
  // character as a point.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.compact)) return fail("erode");
  // Only the watershed split in rcBuildRegions reads the distance field; monotone regions do
  // without it.
  if (!s.monotoneRegions && !rcBuildDistanceField(&ctx, *b.compact)) return fail("distance field");
  const bool regions = s.monotoneRegions
                           ? rcBuildRegionsMonotone(&ctx, *b.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)
                           : rcBuildRegions(&ctx, *b.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea);
  if (!regions) return fail("regions");
  b.contours = rcAllocContourSet();
  if (!b.contours || !rcBuildContours(&ctx, *b.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours))
    return fail("contours");
  b.poly = rcAllocPolyMesh();
  if (!b.poly || !rcBuildPolyMesh(&ctx, *b.contours, cfg.maxVertsPerPoly, *b.poly)) return fail("polygons");
  b.detail = rcAllocPolyMeshDetail();
  if (!b.detail ||
      !rcBuildPolyMeshDetail(&ctx, *b.poly, *b.compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.detail))
    return fail("detail mesh");
  // Recast counts an empty result as success, so it is caught here, where the reason can still be
  // named.
  if (b.poly->npolys == 0) return fail("no walkable surface");
  // Without this step the flags would stay 0 and the query filter would reject every polygon.
  for (int i = 0; i < b.poly->npolys; ++i)
    b.poly->flags[i] = b.poly->areas[i] == RC_WALKABLE_AREA ? navigation_detail::kWalkFlag : 0;

  // Zeroed fields mean no off-mesh connections and tile coordinates 0, both of which CheckTileData
  // demands when the tile is loaded again.
  dtNavMeshCreateParams p{};
  p.verts = b.poly->verts;
  p.vertCount = b.poly->nverts;
  p.polys = b.poly->polys;
  p.polyAreas = b.poly->areas;
  p.polyFlags = b.poly->flags;
  p.polyCount = b.poly->npolys;
  p.nvp = b.poly->nvp;
  p.detailMeshes = b.detail->meshes;
  p.detailVerts = b.detail->verts;
  p.detailVertsCount = b.detail->nverts;
  p.detailTris = b.detail->tris;
  p.detailTriCount = b.detail->ntris;
  // These three are in metres, unlike their counterparts in cfg, which are in cells.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  rcVcopy(p.bmin, b.poly->bmin);
  rcVcopy(p.bmax, b.poly->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* navData = nullptr;
  int navDataSize = 0;
  if (!dtCreateNavMeshData(&p, &navData, &navDataSize)) return fail("navmesh data (too many vertices?)");
  // Copied before InitMesh, because Detour writes links into the tile when it is added.
  if (tileData) tileData->assign(navData, navData + navDataSize);

  // The constructor is private, so make_unique can't reach it.
  std::unique_ptr<NavMesh> nav(new NavMesh());
  // InitMesh has dealt with navData whether it succeeds or fails, so nothing is freed here.
  if (!InitMesh(*nav->data_, navData, navDataSize, error)) return nullptr;
  nav->settings_ = s;
  nav->boundsMin_ = Vec3(p.bmin[0], p.bmin[1], p.bmin[2]);
  nav->boundsMax_ = Vec3(p.bmax[0], p.bmax[1], p.bmax[2]);
  return nav;
}

// The settings are only recorded for Settings(); they are not compared with the tile.
std::unique_ptr<NavMesh> NavMesh::FromTileData(std::span<const std::uint8_t> tileData, const NavMeshBuildSettings& s,
                                               std::string* error) {
  // Detour takes the size as an int.
  if (tileData.size() > static_cast<std::size_t>(INT32_MAX)) {
    Fail(error, "tile data too large");
    return nullptr;
  }
  // Detour frees the tile with dtFree, and reads its structs in place: copy into its heap.
  auto* data = static_cast<unsigned char*>(dtAlloc(tileData.size() ? tileData.size() : 1, DT_ALLOC_PERM));
  if (!data) {
    Fail(error, "out of memory");
    return nullptr;
  }
  std::copy(tileData.begin(), tileData.end(), data);
  const int size = static_cast<int>(tileData.size());
  std::string why;
  // Must come before InitMesh, where Detour starts to follow the indices. An empty span still got
  // a one-byte buffer, so it fails here as shorter than its header. The copy is ours until
  // InitMesh, hence the dtFree.
  if (!CheckTileData(data, tileData.size(), why)) {
    dtFree(data);
    Fail(error, why.c_str());
    return nullptr;
  }
  std::unique_ptr<NavMesh> nav(new NavMesh());
  if (!InitMesh(*nav->data_, data, size, error)) return nullptr;
  const auto* header = reinterpret_cast<const dtMeshHeader*>(data);
  nav->settings_ = s;
  nav->boundsMin_ = Vec3(header->bmin[0], header->bmin[1], header->bmin[2]);
  nav->boundsMax_ = Vec3(header->bmax[0], header->bmax[1], header->bmax[2]);
  return nav;
}

int NavMesh::PolygonCount() const { return data_->polygons; }

namespace {
// Half sizes: the search box is 6 m wide and deep and 8 m high, centred on the point.
constexpr float kSearchExtents[3] = {3.0f, 4.0f, 3.0f};

bool Nearest(const NavMeshData& d, const Vec3& p, const float* extents, dtPolyRef& ref, Vec3& out) {
  if (!Finite(p)) return false;
  float pt[3];
  ref = 0;
  // Finding nothing in the box is a success with a zero reference, so both must be tested. `out`
  // is left as it was on failure.
  if (dtStatusFailed(d.query->findNearestPoly(Ptr(p), extents, &d.filter, &ref, pt)) || ref == 0) return false;
  out = Vec3(pt[0], pt[1], pt[2]);
  return true;
}
}  // namespace

// Works in two stages: findPath gives the corridor of polygons, then findStraightPath pulls a line
// taut through it and keeps only the points where it turns.
NavPathStatus NavMesh::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const {
  corners.clear();
  NavMeshData& d = *data_;
  dtPolyRef startRef = 0, endRef = 0;
  Vec3 start, end;
  if (!Nearest(d, from, kSearchExtents, startRef, start)) return NavPathStatus::NoPath;
  bool partial = false;
  if (!Nearest(d, to, kSearchExtents, endRef, end)) return NavPathStatus::NoPath;
  int npolys = 0;
  const dtStatus st = d.query->findPath(startRef, endRef, Ptr(start), Ptr(end), &d.filter, d.polys.data(), &npolys,
                                        navigation_detail::kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return NavPathStatus::NoPath;
  // The corridor stops short of the goal when the goal is cut off or a limit was hit. The end then
  // moves to the point of the last polygon closest to the goal, so the line stays inside the
  // corridor.
  if (dtStatusDetail(st, DT_PARTIAL_RESULT) || d.polys[npolys - 1] != endRef) {
    partial = true;
    float closest[3];
    if (dtStatusSucceed(d.query->closestPointOnPoly(d.polys[npolys - 1], Ptr(end), closest, nullptr)))
      end = Vec3(closest[0], closest[1], closest[2]);
  }
  int n = 0;
  // Start and end in one polygon give just those two corners, or a single one if they coincide.
  if (dtStatusFailed(d.query->findStraightPath(Ptr(start), Ptr(end), d.polys.data(), npolys, d.straight.data(),
                                               d.straightFlags.data(), d.straightRefs.data(), &n,
                                               navigation_detail::kMaxCorners)) ||
      n == 0)
    return NavPathStatus::NoPath;
  for (int i = 0; i < n; ++i) corners.emplace_back(d.straight[i * 3], d.straight[i * 3 + 1], d.straight[i * 3 + 2]);
  return partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

bool NavMesh::SamplePosition(const Vec3& point, float maxDistance, Vec3& onMesh) const {
  // Written this way round to refuse NaN as well as negative distances.
  if (!(maxDistance >= 0.0f)) return false;
  // The vertical reach is at least 2 m: a maxDistance of 0.5 searches 0.5 m sideways but 2 m up
  // and down.
  const float extents[3] = {maxDistance, std::max(maxDistance, 2.0f), maxDistance};
  dtPolyRef ref = 0;
  return Nearest(*data_, point, extents, ref, onMesh);
}

// Only the start is snapped to the mesh; the ray then runs towards `to` as given, across polygon
// edges on the ground plane.
bool NavMesh::IsStraightWalkable(const Vec3& from, const Vec3& to) const {
  NavMeshData& d = *data_;
  dtPolyRef startRef = 0;
  Vec3 start;
  if (!Nearest(d, from, kSearchExtents, startRef, start)) return false;
  float t = 0.0f, normal[3];
  int n = 0;
  if (dtStatusFailed(d.query->raycast(startRef, Ptr(start), Ptr(to), &d.filter, &t, normal, d.polys.data(), &n,
                                      navigation_detail::kMaxPathPolys)))
    return false;
  // Detour leaves t at FLT_MAX when the ray reaches its end; hitting a border gives the fraction
  // of the way covered instead.
  return t == FLT_MAX;
}

}  // namespace vigil
