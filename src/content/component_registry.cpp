#include "content/component_registry.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace vigil::content {

bool LoadContext::Fail(const std::string& path, const std::string& reason) {
  // Names and keys come from the file: shown escaped and cut, so the message stays one line.
  if (error_.empty()) error_ = PrintableText(file + ": " + path + ": " + reason, 400);
  return false;
}

// The name is taken at this moment, so a later rename is not followed. Objects may share a name as
// long as nothing refers to it.
void LoadContext::AddObject(SceneObject& object) { objects_.emplace(object.Name(), &object); }

bool LoadContext::IsLeftOut(const std::string& name) const {
  return leftOut_.count(name) == 1 && objects_.count(name) == 0;
}

SceneObject* LoadContext::Resolve(const std::string& name, const std::string& path) {
  const auto [first, last] = objects_.equal_range(name);
  const std::size_t leftOut = leftOut_.count(name);
  if (first == last && leftOut == 0) {
    Fail(path, "no object named '" + name + "'");
    return nullptr;
  }
  if (leftOut + static_cast<std::size_t>(std::distance(first, last)) > 1) {
    Fail(path, "more than one object is named '" + name + "'");
    return nullptr;
  }
  if (first == last) {
    Fail(path, "object '" + name + "' is in a file this load leaves out");
    return nullptr;
  }
  return first->second;
}

namespace {

std::string Describe(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a flag";
    case Json::value_t::string:
      return "text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

// `%g` keeps six significant digits, so messages may show a rounded value: 1234567 appears as
// 1.23457e+06.
std::string NumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// Both bounds are inclusive, and `out` is left untouched on failure.
bool ReadNumber(const Json& j, LoadContext& ctx, const std::string& path, double min, double max, double& out) {
  if (!j.is_number()) return ctx.Fail(path, "expected a number, got " + Describe(j));
  const double v = j.get<double>();
  // This has to come before the range test, because NaN compares false with both bounds and would
  // pass it.
  if (!std::isfinite(v)) return ctx.Fail(path, "the number is not finite");
  if (v < min || v > max)
    return ctx.Fail(path, NumberText(v) + " is out of range (" + NumberText(min) + " to " + NumberText(max) + ")");
  out = v;
  return true;
}

bool ReadFloat(const Json& j, LoadContext& ctx, const std::string& path, float& out, double min, double max) {
  double v = 0.0;
  if (!ReadNumber(j, ctx, path, min, max, v)) return false;
  out = static_cast<float>(v);
  return true;
}

bool ReadInt(const Json& j, LoadContext& ctx, const std::string& path, std::int32_t& out, std::int64_t min,
             std::int64_t max) {
  if (!j.is_number()) return ctx.Fail(path, "expected a whole number, got " + Describe(j));
  // A number written with a fraction or exponent is accepted if its value is whole: 3.0 reads as
  // 3, while 2.5 is refused. The caller's bounds must lie within 32 bits, as the result is
  // narrowed to that.
  if (j.is_number_float()) {
    const double d = j.get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) return ctx.Fail(path, "expected a whole number, got " + NumberText(d));
    if (d < static_cast<double>(min) || d > static_cast<double>(max))
      return ctx.Fail(path,
                      NumberText(d) + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    out = static_cast<std::int32_t>(d);
    return true;
  }
  // Unsigned values beyond int64 read as huge, never wrapped negative.
  const bool huge = j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(max);
  // When the value is huge, `max` only fills `v` so that the signed conversion is skipped. The
  // message below still prints the original unsigned number.
  const std::int64_t v = huge ? max : j.get<std::int64_t>();
  if (huge || v < min || v > max) {
    const std::string shown = j.is_number_unsigned() ? std::to_string(j.get<std::uint64_t>()) : std::to_string(v);
    // With a minimum of 0, -3 gets this plainer message; with a minimum of 1 it gets the general
    // range text.
    if (v < 0 && min == 0) return ctx.Fail(path, shown + " is negative; a count starts at 0");
    return ctx.Fail(path, shown + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
  }
  out = static_cast<std::int32_t>(v);
  return true;
}

bool ReadBool(const Json& j, LoadContext& ctx, const std::string& path, bool& out) {
  if (!j.is_boolean()) return ctx.Fail(path, "expected true or false, got " + Describe(j));
  out = j.get<bool>();
  return true;
}

bool ReadString(const Json& j, LoadContext& ctx, const std::string& path, std::string& out) {
  if (!j.is_string()) return ctx.Fail(path, "expected text, got " + Describe(j));
  out = j.get<std::string>();
  return true;
}

// Only the text is checked, not whether the file exists. Two dots in a row are refused anywhere,
// even inside a name such as "a..b.png". `relative` is already overwritten when the check fails.
bool ReadAssetFile(const Json& j, LoadContext& ctx, const std::string& path, std::string& relative) {
  if (!ReadString(j, ctx, path, relative)) return false;
  const std::filesystem::path p(relative);
  if (relative.empty() || p.is_absolute() || relative.find("..") != std::string::npos)
    return ctx.Fail(path, "'" + relative + "' is not a file inside the assets folder");
  return true;
}

bool ReadArray(const Json& j, LoadContext& ctx, const std::string& path) {
  if (!j.is_array()) return ctx.Fail(path, "expected a list, got " + Describe(j));
  return true;
}

bool ReadLayerMask(const Json& j, LoadContext& ctx, const std::string& path, LayerMask& out) {
  if (!ReadArray(j, ctx, path)) return false;
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < j.size(); ++i) {
    std::int32_t layer = 0;
    if (!ReadInt(j[i], ctx, path + "[" + std::to_string(i) + "]", layer, 0, 31)) return false;
    bits |= 1u << layer;
  }
  out = LayerMask(bits);
  return true;
}

namespace {

// The list must have exactly `n` elements, and `out` needs room for them. A bad element leaves the
// earlier ones written, so the callers read into a local array and assign their result only on
// success.
bool ReadFloats(const Json& j, LoadContext& ctx, const std::string& path, std::size_t n, float* out, double min,
                double max, const char* what) {
  if (!j.is_array() || j.size() != n) return ctx.Fail(path, std::string("expected ") + what + ", got " + Describe(j));
  for (std::size_t i = 0; i < n; ++i)
    if (!ReadFloat(j[i], ctx, path + "[" + std::to_string(i) + "]", out[i], min, max)) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ReadVec2(const Json& j, LoadContext& ctx, const std::string& path, Vec2& out) {
  float v[2];
  if (!ReadFloats(j, ctx, path, 2, v, -kMaxMagnitude, kMaxMagnitude, "a list of 2 numbers")) return false;
  out = Vec2(v[0], v[1]);
  return true;
}

bool ReadVec3(const Json& j, LoadContext& ctx, const std::string& path, Vec3& out) {
  float v[3];
  if (!ReadFloats(j, ctx, path, 3, v, -kMaxMagnitude, kMaxMagnitude, "a list of 3 numbers")) return false;
  out = Vec3(v[0], v[1], v[2]);
  return true;
}

bool ReadColor(const Json& j, LoadContext& ctx, const std::string& path, Vec4& out) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
      return ctx.Fail(path, "expected a colour as \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\"");
    float c[4] = {0, 0, 0, 1};
    // Seven characters give three passes and nine give four, so alpha stays 1 unless it is
    // written. In "#ff8000" the pass for k = 1 reads "80", which is 8 * 16 + 0 = 128, or about
    // 0.502.
    for (std::size_t k = 0; k < (s.size() - 1) / 2; ++k) {
      const int hi = HexDigit(s[1 + 2 * k]), lo = HexDigit(s[2 + 2 * k]);
      if (hi < 0 || lo < 0) return ctx.Fail(path, "\"" + s + "\" is not a hexadecimal colour");
      c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Vec4(c[0], c[1], c[2], c[3]);
    return true;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float c[4] = {0, 0, 0, 1};
    // The size is known to be 3 or 4 here, so it fits `c`. List components run from 0 to 1, not to
    // 255.
    if (!ReadFloats(j, ctx, path, j.size(), c, 0.0, 1.0, "a colour")) return false;
    out = Vec4(c[0], c[1], c[2], c[3]);
    return true;
  }
  return ctx.Fail(path, "expected a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\"), got " + Describe(j));
}

// A null result means the error has already been reported.
SceneObject* ReadObjectRef(const Json& j, LoadContext& ctx, const std::string& path) {
  if (!j.is_string()) {
    ctx.Fail(path, "expected the name of an object, got " + Describe(j));
    return nullptr;
  }
  return ctx.Resolve(j.get<std::string>(), path);
}

bool BindCalls(const Json& list, LoadContext& ctx, const std::string& path, std::vector<BoundCall>& out) {
  if (!ReadArray(list, ctx, path)) return false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string p = path + "[" + std::to_string(i) + "]";
    const Json& entry = list[i];
    if (!entry.is_object())
      return ctx.Fail(p, "expected {\"target\": NAME, \"call\": OPERATION}, got " + Describe(entry));
    for (const auto& [key, value] : entry.items())
      if (key != "target" && key != "call" && key != "arg") return ctx.Fail(p + "." + key, "unknown field");
    if (!entry.contains("target")) return ctx.Fail(p, "missing \"target\"");
    if (!entry.contains("call")) return ctx.Fail(p, "missing \"call\"");
    SceneObject* target = ReadObjectRef(entry["target"], ctx, p + ".target");
    if (!target) return false;
    std::string call;
    if (!ReadString(entry["call"], ctx, p + ".call", call)) return false;
    const Json* arg = entry.contains("arg") ? &entry["arg"] : nullptr;
    BoundCall bound;
    if (!Registry(target->GetEngine()).BindMethod(*target, call, arg, ctx, p, bound)) return false;
    out.push_back(std::move(bound));
  }
  return true;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, type] : types_) names.push_back(name);
  return names;
}

bool ComponentRegistry::BindMethod(SceneObject& object, const std::string& call, const Json* arg, LoadContext& ctx,
                                   const std::string& path, BoundCall& out) const {
  // SetActive acts on the object itself and is matched before the components, so a component
  // operation of the same name would not be reached.
  if (call == "SetActive") {
    if (!arg) return ctx.Fail(path, "SetActive needs true or false as \"arg\"");
    bool shown = false;
    if (!ReadBool(*arg, ctx, path + ".arg", shown)) return false;
    // The callable holds a handle instead of a reference, and does nothing if the handle no longer
    // yields the object. The flag is fixed now, at binding.
    Handle<SceneObject> target(&object);
    out = [target, shown] {
      if (SceneObject* o = target.Get()) o->SetActive(shown);
    };
    return true;
  }
  // The first type in `order_` that has the operation and is present on the object wins. If its
  // binder then fails, no later type is tried.
  for (const ComponentType* type : order_) {
    auto it = type->methods.find(call);
    if (it == type->methods.end()) continue;
    Component* c = type->find(object);
    if (!c) continue;
    return it->second(*c, arg, ctx, path + ".call", out);
  }
  return ctx.Fail(path + ".call", "object '" + object.Name() + "' has no component with the operation '" + call + "'");
}

namespace {
struct GameRegistry {
  ComponentRegistry registry = Build();

  static ComponentRegistry Build() {
    ComponentRegistry r;
    RegisterGameComponents(r);
    RegisterGameFlowComponents(r);
    RegisterCharacterComponents(r);
    RegisterUiComponents(r);
    RegisterPhysicsComponents(r);
    RegisterAudioComponents(r);
    RegisterRenderComponents(r);
    RegisterTraversalComponents(r);
    RegisterActorComponents(r);
    RegisterCombatComponents(r);
    RegisterEnemyComponents(r);
    return r;
  }
};
}  // namespace

const ComponentRegistry& Registry(Engine& engine) { return engine.Keep<GameRegistry>().registry; }

}  // namespace vigil::content
