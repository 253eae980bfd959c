#include "content/scene_loader.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "content/component_registry.h"
#include "content/left_out_scan.h"
#include "platform/core/file_cache.h"
#include "platform/core/scene.h"

namespace vigil::content {
namespace {

// The whole file: the size found for the budget check is read in one go, and whatever the
// file has grown by since is read after it, so the budget sees what is really there.
bool ReadWholeFile(const std::filesystem::path& file, std::uintmax_t size, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.resize(static_cast<std::size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(size));
  out.resize(static_cast<std::size_t>(in.gcount()));
  if (in) {
    std::ostringstream rest;
    rest << in.rdbuf();
    out += rest.str();
  }
  return true;
}

// A component that exists but has no fields set yet. `json` points into a document owned by the
// loader's `docs_`, so those documents must live until SetFields is done. `file` is kept because
// by then the context no longer names the file the component came from.
struct PendingComponent {
  Component* component;
  const ComponentType* type;
  const Json* json;
  std::string path;
  std::string file;
};

// `active` is the state the file asks for, held back until the whole load has succeeded.
struct PendingObject {
  SceneObject* object;
  bool active;
};

struct FileDoc {
  std::string name;
  std::shared_ptr<const Json> json;  // null for a left-out file read by ScanLeftOutFile
  bool leftOut = false;
};

// Parsed scene files by path, shared between loads: a level played again, or the next level
// of a run, is not parsed again while its text is unchanged. The tree is never changed after
// parsing; a load only reads it.
FileCache<Json>& DocCache() {
  static FileCache<Json> cache;
  return cache;
}

// What a left-out file holds for a load: its object names and count, no tree.
struct LeftOutNames {
  std::vector<std::string> names;
  std::size_t objects = 0;
};

FileCache<LeftOutNames>& LeftOutCache() {
  static FileCache<LeftOutNames> cache;
  return cache;
}

class Loader {
 public:
  Loader(Scene& scene, const std::filesystem::path& assetsRoot, const LoadLimits& limits, const LoadScope& scope)
      : scene_(scene), root_(assetsRoot), limits_(limits), scope_(scope) {
    ctx_.assetsRoot = assetsRoot;
  }

  LoadResult Run(std::string_view text, std::string fileName) {
    LoadResult result;
    if (ReadDoc(text, fileName, 0, false)) {
      // Names of the files left out first: a reference to one of them is told apart from a
      // typo, and a name used in both a built and a left-out file is still ambiguous.
      for (const auto& doc : docs_)
        if (doc->leftOut) NoteLeftOut(*doc);
      for (const auto& doc : docs_) {
        if (doc->leftOut) continue;
        ctx_.file = doc->name;
        if (!BuildDoc(*doc)) break;
      }
    }
    if (!ctx_.Failed() && objects_.empty()) ctx_.Fail("(file)", "holds no objects (an empty scene has no way out)");
    if (!ctx_.Failed()) SetFields();
    if (ctx_.Failed()) {
      for (SceneObject* o : roots_) scene_.Destroy(*o);
      result.error = ctx_.Error();
      return result;
    }
    // Children first (their flags change nothing while the roots are off), then the roots in
    // file order: components wake up with every field already set.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
      if (it->object->GetTransform().Parent()) it->object->SetActive(it->active);
    for (const auto& p : objects_)
      if (!p.object->GetTransform().Parent()) p.object->SetActive(p.active);
    result.roots = roots_;
    result.objectCount = objects_.size();
    result.leftOutObjects = leftOutObjects_;
    return result;
  }

 private:
  bool ReadDoc(std::string_view text, const std::string& name, int includeDepth, bool leftOut) {
    ctx_.file = name;
    if (text.size() > limits_.maxFileBytes)
      return ctx_.Fail("(file)", "larger than " + std::to_string(limits_.maxFileBytes) + " bytes");
    totalBytes_ += text.size();
    auto doc = std::make_unique<FileDoc>();
    doc->name = name;
    doc->leftOut = leftOut;
    const std::string key = (root_ / name).string();
    // A left-out file that includes others is read as a tree like any other, so its includes
    // are followed (and left out) as before.
    if (leftOut && ReadLeftOut(text, key)) {
      if (ctx_.Failed()) return false;
      docs_.push_back(std::move(doc));
      return true;
    }
    doc->json = DocCache().Get(key, text, [text] {
      auto parsed = std::make_shared<Json>(Json::parse(text, nullptr, false));
      return parsed->is_discarded() ? nullptr : std::shared_ptr<const Json>(std::move(parsed));
    });
    if (!doc->json) return ctx_.Fail("(file)", "not valid JSON");
    const Json& json = *doc->json;
    if (!json.is_object()) return ctx_.Fail("(file)", "expected an object with \"objects\"");
    for (const auto& [k, value] : json.items())
      if (k != "objects" && k != "include" && k != "comment") return ctx_.Fail(k, "unknown field");
    const Json* includes = json.contains("include") ? &json["include"] : nullptr;
    FileDoc& ref = *doc;
    docs_.push_back(std::move(doc));
    if (!includes) return true;
    if (!ReadArray(*includes, ctx_, "include")) return false;
    if (includeDepth >= limits_.maxIncludeDepth) return ctx_.Fail("include", "files include each other too deeply");
    for (std::size_t i = 0; i < includes->size(); ++i) {
      std::string rel;
      const std::string p = "include[" + std::to_string(i) + "]";
      ctx_.file = ref.name;
      if (!ReadAssetFile((*includes)[i], ctx_, p, rel)) return false;
      // The budget holds before a byte of the next file is read.
      if (docs_.size() >= limits_.maxDocuments)
        return ctx_.Fail(p, "more than " + std::to_string(limits_.maxDocuments) + " files in one load");
      const std::filesystem::path file = root_ / std::filesystem::path(rel);
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(file, ec);
      if (ec) return ctx_.Fail(p, "cannot read '" + rel + "'");
      if (size > limits_.maxFileBytes)
        return ctx_.Fail(p, "'" + rel + "' is larger than " + std::to_string(limits_.maxFileBytes) + " bytes");
      if (totalBytes_ + size > limits_.maxTotalBytes)
        return ctx_.Fail(p, "the files of one load pass " + std::to_string(limits_.maxTotalBytes) + " bytes");
      std::string text;
      if (!ReadWholeFile(file, size, text)) return ctx_.Fail(p, "cannot read '" + rel + "'");
      // What a left-out file includes is left out with it.
      const bool leaveOut = leftOut || (scope_.leaveOut && scope_.leaveOut(rel));
      if (!ReadDoc(text, rel, includeDepth + 1, leaveOut)) return false;
    }
    return true;
  }

  // A left-out file without includes: its names from the cache or one scan, or a refusal with
  // the reason a tree would have given. False when the file includes others (read it as a tree).
  bool ReadLeftOut(std::string_view text, const std::string& key) {
    bool includes = false;
    std::string error, field;
    std::shared_ptr<const LeftOutNames> names =
        LeftOutCache().Get(key, text, [&]() -> std::shared_ptr<const LeftOutNames> {
          LeftOutScan scan = ScanLeftOutFile(text);
          switch (scan.outcome) {
            case LeftOutScan::Outcome::kNames:
              return std::make_shared<const LeftOutNames>(LeftOutNames{std::move(scan.names), scan.objects});
            case LeftOutScan::Outcome::kNotJson:
              field = "(file)";
              error = "not valid JSON";
              break;
            case LeftOutScan::Outcome::kNotObject:
              field = "(file)";
              error = "expected an object with \"objects\"";
              break;
            case LeftOutScan::Outcome::kUnknownKey:
              field = scan.unknownKey;
              error = "unknown field";
              break;
            case LeftOutScan::Outcome::kIncludes:
              includes = true;
              break;
          }
          return nullptr;
        });
    if (includes) return false;
    if (!names) {
      ctx_.Fail(field, error);
      return true;
    }
    for (const std::string& n : names->names) ctx_.AddLeftOut(n);
    leftOutObjects_ += names->objects;
    return true;
  }

  // The names a left-out file's objects would have had; nothing of it is checked beyond the
  // file's shape, as its objects are never made in this load.
  void NoteLeftOut(const FileDoc& doc) {
    if (!doc.json) return;  // scanned: its names are in already
    const Json& json = *doc.json;
    if (!json.contains("objects") || !json["objects"].is_array()) return;
    std::vector<const Json*> todo;
    for (const Json& o : json["objects"]) todo.push_back(&o);
    while (!todo.empty()) {
      const Json& o = *todo.back();
      todo.pop_back();
      if (!o.is_object()) continue;
      ++leftOutObjects_;
      if (auto it = o.find("name"); it != o.end() && it->is_string()) ctx_.AddLeftOut(it->get<std::string>());
      if (auto it = o.find("children"); it != o.end() && it->is_array())
        for (const Json& k : *it) todo.push_back(&k);
    }
  }

  bool BuildDoc(const FileDoc& doc) {
    const Json& json = *doc.json;
    if (!json.contains("objects")) return true;
    const Json& list = json["objects"];
    if (!ReadArray(list, ctx_, "objects")) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!BuildObject(list[i], nullptr, "objects[" + std::to_string(i) + "]", doc.name, 0)) return false;
    return true;
  }

  bool BuildObject(const Json& j, SceneObject* parent, const std::string& path, const std::string& file, int depth) {
    if (depth > limits_.maxDepth) return ctx_.Fail(path, "objects nest too deeply");
    if (objects_.size() >= limits_.maxObjects)
      return ctx_.Fail(path, "more than " + std::to_string(limits_.maxObjects) + " objects");
    if (!j.is_object()) return ctx_.Fail(path, "expected an object");
    for (const auto& [key, value] : j.items()) {
      static const char* const kKeys[] = {"name",  "tag",   "layer",      "active",   "position",
                                          "euler", "scale", "components", "children", "comment"};
      bool known = false;
      for (const char* k : kKeys) known = known || key == k;
      if (!known) return ctx_.Fail(path + "." + key, "unknown field");
    }
    std::string name;
    if (!j.contains("name")) return ctx_.Fail(path, "missing \"name\"");
    if (!ReadString(j["name"], ctx_, path + ".name", name)) return false;
    if (name.empty()) return ctx_.Fail(path + ".name", "an object needs a name");
    const std::string here = path + " '" + name + "'";
    SceneObject& o = scene_.CreateSceneObject(name, parent);
    if (!parent) {
      o.SetActive(false);
      roots_.push_back(&o);
    }
    bool active = true;
    if (j.contains("active") && !ReadBool(j["active"], ctx_, here + ".active", active)) return false;
    objects_.push_back({&o, active});
    ctx_.AddObject(o);
    if (j.contains("tag")) {
      std::string tag;
      if (!ReadString(j["tag"], ctx_, here + ".tag", tag)) return false;
      o.SetTag(tag);
    }
    if (j.contains("layer")) {
      std::int32_t layer = 0;
      if (!ReadInt(j["layer"], ctx_, here + ".layer", layer, 0, 31)) return false;
      o.SetLayer(layer);
    }
    Transform& t = o.GetTransform();
    Vec3 v;
    if (j.contains("position")) {
      if (!ReadVec3(j["position"], ctx_, here + ".position", v)) return false;
      t.SetLocalPosition(v);
    }
    if (j.contains("euler")) {
      if (!ReadVec3(j["euler"], ctx_, here + ".euler", v)) return false;
      t.SetLocalEulerAngles(v);
    }
    if (j.contains("scale")) {
      if (!ReadVec3(j["scale"], ctx_, here + ".scale", v)) return false;
      t.SetLocalScale(v);
    }
    if (j.contains("components")) {
      const Json& comps = j["components"];
      if (!ReadArray(comps, ctx_, here + ".components")) return false;
      for (std::size_t i = 0; i < comps.size(); ++i) {
        const std::string cp = here + ".components[" + std::to_string(i) + "]";
        const Json& c = comps[i];
        if (!c.is_object()) return ctx_.Fail(cp, "expected an object with \"type\"");
        std::string typeName;
        if (!c.contains("type")) return ctx_.Fail(cp, "missing \"type\"");
        if (!ReadString(c["type"], ctx_, cp + ".type", typeName)) return false;
        const ComponentType* type = Registry(scene_.GetEngine()).Find(typeName);
        if (!type) return ctx_.Fail(cp + ".type", "unknown component '" + typeName + "'");
        for (const auto& [key, value] : c.items()) {
          if (key == "type" || key == "comment" || key == "enabled") continue;
          if (!type->fields.count(key)) return ctx_.Fail(cp + "." + key, "unknown field of " + typeName);
        }
        Component& component = type->add(o);
        pending_.push_back({&component, type, &c, cp + " " + typeName, file});
      }
    }
    if (j.contains("children")) {
      const Json& kids = j["children"];
      if (!ReadArray(kids, ctx_, here + ".children")) return false;
      for (std::size_t i = 0; i < kids.size(); ++i)
        if (!BuildObject(kids[i], &o, here + ".children[" + std::to_string(i) + "]", file, depth + 1)) return false;
    }
    return true;
  }

  // Stops at the first error and returns nothing, as Run asks the context whether it failed.
  void SetFields() {
    for (const PendingComponent& p : pending_) {
      ctx_.file = p.file;
      // Fields in file order: a setter may rely on one set before it (a mesh's size, then
      // its colour).
      for (const auto& [key, value] : p.json->items()) {
        if (key == "type" || key == "comment") continue;
        if (key == "enabled") {
          // Every component can start switched off (a mover a trigger starts later).
          bool enabled = true;
          if (!ReadBool(value, ctx_, p.path + ".enabled", enabled)) return;
          // Handled here because "enabled" applies to each component type and has no registry
          // entry of its own. The objects are still inactive at this point.
          p.component->SetEnabled(enabled);
          continue;
        }
        const auto& setter = p.type->fields.at(key);
        if (!setter(*p.component, value, ctx_, p.path + "." + key)) return;
      }
    }
  }

  Scene& scene_;
  std::filesystem::path root_;
  LoadLimits limits_;
  const LoadScope& scope_;
  LoadContext ctx_;
  std::size_t leftOutObjects_ = 0;
  std::vector<std::unique_ptr<FileDoc>> docs_;
  std::uintmax_t totalBytes_ = 0;
  std::vector<SceneObject*> roots_;
  std::vector<PendingObject> objects_;
  std::vector<PendingComponent> pending_;
};

}  // namespace

LoadResult LoadSceneText(Scene& scene, std::string_view text, std::string fileName,
                         const std::filesystem::path& assetsRoot, const LoadLimits& limits, const LoadScope& scope) {
  Loader loader(scene, assetsRoot, limits, scope);
  return loader.Run(text, std::move(fileName));
}

LoadResult LoadSceneFile(Scene& scene, const std::filesystem::path& file, const std::filesystem::path& assetsRoot,
                         const LoadLimits& limits, const LoadScope& scope) {
  std::string shown = file.lexically_relative(assetsRoot).string();
  if (shown.empty() || shown.rfind("..", 0) == 0) shown = file.string();
  // A size check first: a huge file is refused without being read.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > limits.maxFileBytes) {
    LoadResult r;
    r.error = shown + ": (file): larger than " + std::to_string(limits.maxFileBytes) + " bytes";
    return r;
  }
  std::string text;
  if (!ReadWholeFile(file, ec ? 0 : size, text)) {
    LoadResult r;
    r.error = shown + ": (file): cannot be read";
    return r;
  }
  return LoadSceneText(scene, text, shown, assetsRoot, limits, scope);
}

}  // namespace vigil::content
