#pragma once
// The one way scenes are built: a JSON file (plus the files it includes) becomes scene
// objects with their components, through the component registry.
//
//   {"include": ["levels/level0.json"],
//    "objects": [{"name": "Player", "tag": "Player", "layer": 8, "active": true,
//                 "position": [0, 0, 0], "euler": [0, 90, 0], "scale": [1, 1, 1],
//                 "components": [{"type": "Rigidbody", "mass": 70}],
//                 "children": [...]}]}
//
// References name objects of the same load (any of its files). Nothing of a file that is
// refused stays in the scene, and no component of it has woken up: every object is built
// inactive, every field is set, and only then are the objects switched on.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {
class Scene;
class SceneObject;
}  // namespace vigil

namespace vigil::content {

struct LoadResult {
  std::string error;  // "file: field: reason"; empty on success
  std::vector<SceneObject*> roots;
  std::size_t objectCount = 0;
  std::size_t leftOutObjects = 0;  // objects of files the scope left out, not made
  bool ok() const { return error.empty(); }
};

// Per load, all files together: files that include each other many times over cost at most
// maxDocuments reads and maxTotalBytes, each checked before the file is read.
struct LoadLimits {
  std::size_t maxFileBytes = 16u << 20;
  std::size_t maxTotalBytes = 64u << 20;
  std::size_t maxDocuments = 256;
  std::size_t maxObjects = 200000;
  int maxDepth = 64;
  int maxIncludeDepth = 4;
};

// Included files a load reads but does not build. Such a file is still read within the
// budgets and must still be valid JSON of the scene-file shape; its objects are not made.
// A list of objects (ObjectList) may name one of them and gets an empty entry there; any
// other reference to one is refused. The gameplay scene leaves out the levels not played.
struct LoadScope {
  std::function<bool(const std::string& include)> leaveOut;
};

// Loads `file`; includes are read relative to `assetsRoot`. On failure the scene is left as
// it was (objects already made are removed at the end of the frame, never woken). A load
// whose files hold no object at all is refused: an empty scene has no way out.
LoadResult LoadSceneFile(Scene& scene, const std::filesystem::path& file, const std::filesystem::path& assetsRoot,
                         const LoadLimits& limits = {}, const LoadScope& scope = {});
// The same from text; `fileName` names it in messages.
LoadResult LoadSceneText(Scene& scene, std::string_view text, std::string fileName,
                         const std::filesystem::path& assetsRoot, const LoadLimits& limits = {},
                         const LoadScope& scope = {});

}  // namespace vigil::content
