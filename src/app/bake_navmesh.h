#pragma once
// `vigil --bake-navmesh N`: builds level N as the game does, bakes its navmesh and writes
// the file the level names, so loading the level reads it instead of baking.
#include <iosfwd>

namespace vigil::app {

// Exit code: 0 when the file was written.
int BakeLevelNavMesh(int level, std::ostream& out, std::ostream& err);

}  // namespace vigil::app
