#pragma once
// The component registry: a type name from a content file becomes a component on a scene
// object, and each field name becomes a typed setter. Files only ever reach components
// through what is registered here, so a typo, a wrong type or a value out of range is a
// refusal with the file, the field and the reason, never a guess.
//
// Private to the content folder (and its tests): it speaks the JSON library's types.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"
#include "platform/physics/layer_mask.h"

namespace vigil::content {

using Json = nlohmann::json;

// Largest magnitude a number in a content file may have, unless its field says otherwise:
// far beyond any city, well inside float range.
inline constexpr double kMaxMagnitude = 1.0e6;

// What a load needs while it sets fields: the file being read, the assets folder its files
// are named in, the first error, and the objects by name (a reference names an object of the
// scene being built).
class LoadContext {
 public:
  std::string file;
  std::filesystem::path assetsRoot;

  // Records the first refusal; always returns false so setters can `return ctx.Fail(...)`.
  bool Fail(const std::string& path, const std::string& reason);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // The object of this load named `name`; null (and a refusal) when missing or ambiguous.
  SceneObject* Resolve(const std::string& name, const std::string& path);
  void AddObject(SceneObject& object);
  // An object of a file this load reads but leaves out (LoadScope): named, never made.
  void AddLeftOut(const std::string& name) { leftOut_.insert(name); }
  // True when `name` is only an object of a left-out file (one, not several).
  bool IsLeftOut(const std::string& name) const;
  // Objects this load created, by name (several may share one; a reference to such a name
  // is refused as ambiguous).
  const std::multimap<std::string, SceneObject*, std::less<>>& Objects() const { return objects_; }

 private:
  std::string error_;
  std::multimap<std::string, SceneObject*, std::less<>> objects_;
  std::multiset<std::string, std::less<>> leftOut_;
};

// Typed readers: each checks the JSON type and the range, and refuses with the reason.
bool ReadNumber(const Json& j, LoadContext& ctx, const std::string& path, double min, double max, double& out);
bool ReadFloat(const Json& j, LoadContext& ctx, const std::string& path, float& out, double min = -kMaxMagnitude,
               double max = kMaxMagnitude);
bool ReadInt(const Json& j, LoadContext& ctx, const std::string& path, std::int32_t& out, std::int64_t min = 0,
             std::int64_t max = 1000000);
bool ReadBool(const Json& j, LoadContext& ctx, const std::string& path, bool& out);
bool ReadString(const Json& j, LoadContext& ctx, const std::string& path, std::string& out);
bool ReadVec2(const Json& j, LoadContext& ctx, const std::string& path, Vec2& out);
bool ReadVec3(const Json& j, LoadContext& ctx, const std::string& path, Vec3& out);
// [r, g, b] or [r, g, b, a], each 0..1, or "#rrggbb" / "#rrggbbaa".
bool ReadColor(const Json& j, LoadContext& ctx, const std::string& path, Vec4& out);
bool ReadArray(const Json& j, LoadContext& ctx, const std::string& path);
// Layers as a list of numbers 0..31, which reads better in a file than a bit mask.
bool ReadLayerMask(const Json& j, LoadContext& ctx, const std::string& path, LayerMask& out);
// A file named relative to the assets folder, never outside it: "levels/level0.json".
bool ReadAssetFile(const Json& j, LoadContext& ctx, const std::string& path, std::string& relative);
SceneObject* ReadObjectRef(const Json& j, LoadContext& ctx, const std::string& path);

// A call bound from an event or a button: a component operation (or the object's own
// SetActive) with its argument read from the file.
using BoundCall = std::function<void()>;

struct ComponentType;

// Setter of one field: reads `value` into the component; false after ctx.Fail.
using FieldSetter = std::function<bool(Component&, const Json& value, LoadContext&, const std::string& path)>;
// Binder of one operation: makes the call on `target` with the argument given (null: none).
using MethodBinder =
    std::function<bool(Component& target, const Json* arg, LoadContext&, const std::string& path, BoundCall& out)>;

struct ComponentType {
  std::string name;
  std::function<Component&(SceneObject&)> add;
  std::function<Component*(const SceneObject&)> find;  // the first of this type on an object
  std::map<std::string, FieldSetter, std::less<>> fields;
  std::map<std::string, MethodBinder, std::less<>> methods;
};

// Binds a list of calls ([{"target": NAME, "call": OPERATION, "arg": VALUE}, ...]) found at
// `path`: each target is an object of the load; the operation is looked up on its
// components' registered types ("SetActive" is the object's own).
bool BindCalls(const Json& list, LoadContext& ctx, const std::string& path, std::vector<BoundCall>& out);

class ComponentRegistry {
 public:
  // Registers T under `name`; fill in its fields and operations through the builder.
  template <class T>
  class Builder;
  template <class T>
  Builder<T> Add(std::string name);
  // The same with a factory of its own (a component that brings its parts along).
  template <class T>
  Builder<T> AddWith(std::string name, std::function<T&(SceneObject&)> make);

  const ComponentType* Find(std::string_view name) const;
  // The registered type names, sorted (for messages and tests).
  std::vector<std::string> Names() const;
  // Operations of every registered type present on `object`, first match wins.
  bool BindMethod(SceneObject& object, const std::string& call, const Json* arg, LoadContext& ctx,
                  const std::string& path, BoundCall& out) const;

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
  std::vector<ComponentType*> order_;  // registration order: the most derived first wins
};

// The game's registry, with every component registered: one per engine, built the first time
// that engine loads a scene.
const ComponentRegistry& Registry(Engine& engine);

template <class T>
class ComponentRegistry::Builder {
 public:
  explicit Builder(ComponentType& type) : type_(type) {}

  // A field written through a member.
  Builder& Float(std::string name, float T::*m, double min = -kMaxMagnitude, double max = kMaxMagnitude) {
    return Field(std::move(name), [m, min, max](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      return ReadFloat(j, ctx, p, c.*m, min, max);
    });
  }
  Builder& Int(std::string name, int T::*m, std::int64_t min = 0, std::int64_t max = 1000000) {
    return Field(std::move(name), [m, min, max](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      std::int32_t v = 0;
      if (!ReadInt(j, ctx, p, v, min, max)) return false;
      c.*m = v;
      return true;
    });
  }
  Builder& Bool(std::string name, bool T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      return ReadBool(j, ctx, p, c.*m);
    });
  }
  Builder& String(std::string name, std::string T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      return ReadString(j, ctx, p, c.*m);
    });
  }
  Builder& Vector3(std::string name, Vec3 T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      return ReadVec3(j, ctx, p, c.*m);
    });
  }
  Builder& Vector2(std::string name, Vec2 T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      return ReadVec2(j, ctx, p, c.*m);
    });
  }
  Builder& Color(std::string name, Vec4 T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      return ReadColor(j, ctx, p, c.*m);
    });
  }
  Builder& Object(std::string name, Handle<SceneObject> T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      SceneObject* o = ReadObjectRef(j, ctx, p);
      if (!o) return false;
      c.*m = o;
      return true;
    });
  }
  // A component of type C on the named object.
  template <class C>
  Builder& Ref(std::string name, Handle<C> T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      C* target = ResolveComponent<C>(j, ctx, p);
      if (!target) return false;
      c.*m = target;
      return true;
    });
  }
  Builder& ObjectList(std::string name, std::vector<Handle<SceneObject>> T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      if (!ReadArray(j, ctx, p)) return false;
      std::vector<Handle<SceneObject>> list;
      for (std::size_t i = 0; i < j.size(); ++i) {
        // An entry for an object the load left out stays empty (a level not played).
        if (j[i].is_string() && ctx.IsLeftOut(j[i].get_ref<const std::string&>())) {
          list.emplace_back();
          continue;
        }
        SceneObject* o = ReadObjectRef(j[i], ctx, p + "[" + std::to_string(i) + "]");
        if (!o) return false;
        list.emplace_back(o);
      }
      c.*m = std::move(list);
      return true;
    });
  }
  template <class C>
  Builder& RefList(std::string name, std::vector<Handle<C>> T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      if (!ReadArray(j, ctx, p)) return false;
      std::vector<Handle<C>> list;
      for (std::size_t i = 0; i < j.size(); ++i) {
        C* target = ResolveComponent<C>(j[i], ctx, p + "[" + std::to_string(i) + "]");
        if (!target) return false;
        list.emplace_back(target);
      }
      c.*m = std::move(list);
      return true;
    });
  }
  Builder& IntList(std::string name, std::vector<std::int32_t> T::*m, std::int64_t min = 0,
                   std::int64_t max = 1000000) {
    return Field(std::move(name), [m, min, max](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      if (!ReadArray(j, ctx, p)) return false;
      std::vector<std::int32_t> list(j.size());
      for (std::size_t i = 0; i < j.size(); ++i)
        if (!ReadInt(j[i], ctx, p + "[" + std::to_string(i) + "]", list[i], min, max)) return false;
      c.*m = std::move(list);
      return true;
    });
  }
  Builder& StringList(std::string name, std::vector<std::string> T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      if (!ReadArray(j, ctx, p)) return false;
      std::vector<std::string> list(j.size());
      for (std::size_t i = 0; i < j.size(); ++i)
        if (!ReadString(j[i], ctx, p + "[" + std::to_string(i) + "]", list[i])) return false;
      c.*m = std::move(list);
      return true;
    });
  }
  // An event field: the file lists the calls it makes.
  Builder& Calls(std::string name, Event<> T::*m) {
    return Field(std::move(name), [m](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
      std::vector<BoundCall> calls;
      if (!BindCalls(j, ctx, p, calls)) return false;
      for (auto& call : calls) (c.*m).AddListener(std::move(call));
      return true;
    });
  }
  // A field with a setter of its own.
  Builder& Field(std::string name, std::function<bool(T&, const Json&, LoadContext&, const std::string&)> fn) {
    type_.fields[std::move(name)] = [fn = std::move(fn)](Component& c, const Json& j, LoadContext& ctx,
                                                         const std::string& p) {
      return fn(static_cast<T&>(c), j, ctx, p);
    };
    return *this;
  }

  // Operations that events and buttons may call.
  Builder& Method(std::string name, void (T::*fn)()) {
    type_.methods[std::move(name)] = [fn](Component& c, const Json* arg, LoadContext& ctx, const std::string& p,
                                          BoundCall& out) {
      if (arg) return ctx.Fail(p, "this operation takes no argument");
      Handle<T> target(&static_cast<T&>(c));
      out = [target, fn] {
        if (T* t = target.Get()) (t->*fn)();
      };
      return true;
    };
    return *this;
  }
  Builder& MethodBool(std::string name, void (T::*fn)(bool)) {
    type_.methods[std::move(name)] = [fn](Component& c, const Json* arg, LoadContext& ctx, const std::string& p,
                                          BoundCall& out) {
      if (!arg || !arg->is_boolean()) return ctx.Fail(p + ".arg", "this operation needs true or false");
      const bool v = arg->get<bool>();
      Handle<T> target(&static_cast<T&>(c));
      out = [target, fn, v] {
        if (T* t = target.Get()) (t->*fn)(v);
      };
      return true;
    };
    return *this;
  }
  Builder& MethodInt(std::string name, void (T::*fn)(int), std::int64_t min, std::int64_t max) {
    type_.methods[std::move(name)] = [fn, min, max](Component& c, const Json* arg, LoadContext& ctx,
                                                    const std::string& p, BoundCall& out) {
      if (!arg) return ctx.Fail(p, "this operation needs a whole-number argument");
      std::int32_t v = 0;
      if (!ReadInt(*arg, ctx, p + ".arg", v, min, max)) return false;
      Handle<T> target(&static_cast<T&>(c));
      out = [target, fn, v] {
        if (T* t = target.Get()) (t->*fn)(v);
      };
      return true;
    };
    return *this;
  }
  Builder& MethodString(std::string name, void (T::*fn)(const std::string&)) {
    type_.methods[std::move(name)] = [fn](Component& c, const Json* arg, LoadContext& ctx, const std::string& p,
                                          BoundCall& out) {
      if (!arg) return ctx.Fail(p, "this operation needs a text argument");
      std::string v;
      if (!ReadString(*arg, ctx, p + ".arg", v)) return false;
      Handle<T> target(&static_cast<T&>(c));
      out = [target, fn, v] {
        if (T* t = target.Get()) (t->*fn)(v);
      };
      return true;
    };
    return *this;
  }

 private:
  template <class C>
  static C* ResolveComponent(const Json& j, LoadContext& ctx, const std::string& p) {
    SceneObject* o = ReadObjectRef(j, ctx, p);
    if (!o) return nullptr;
    C* target = o->GetComponent<C>();
    if (!target) ctx.Fail(p, "object '" + o->Name() + "' has no component of the type this field needs");
    return target;
  }
  ComponentType& type_;
};

template <class T>
ComponentRegistry::Builder<T> ComponentRegistry::Add(std::string name) {
  auto type = std::make_unique<ComponentType>();
  type->name = name;
  type->add = [](SceneObject& o) -> Component& { return o.AddComponent<T>(); };
  type->find = [](const SceneObject& o) -> Component* { return o.GetComponent<T>(); };
  ComponentType& ref = *type;
  // A name registered twice keeps the later registration, in the earlier one's place.
  auto& slot = types_[std::move(name)];
  if (slot) std::replace(order_.begin(), order_.end(), slot.get(), &ref);
  else order_.push_back(&ref);
  slot = std::move(type);
  return Builder<T>(ref);
}

template <class T>
ComponentRegistry::Builder<T> ComponentRegistry::AddWith(std::string name, std::function<T&(SceneObject&)> make) {
  const std::string key = name;
  Builder<T> b = Add<T>(std::move(name));
  types_.find(key)->second->add = [make = std::move(make)](SceneObject& o) -> Component& { return make(o); };
  return b;
}

// Registration of each kind's components, one function per source file.
void RegisterGameFlowComponents(ComponentRegistry& registry);
void RegisterUiComponents(ComponentRegistry& registry);
void RegisterPhysicsComponents(ComponentRegistry& registry);
void RegisterCharacterComponents(ComponentRegistry& registry);
void RegisterCombatComponents(ComponentRegistry& registry);
void RegisterEnemyComponents(ComponentRegistry& registry);
void RegisterAudioComponents(ComponentRegistry& registry);
void RegisterGameComponents(ComponentRegistry& registry);
void RegisterRenderComponents(ComponentRegistry& registry);
void RegisterTraversalComponents(ComponentRegistry& registry);
void RegisterActorComponents(ComponentRegistry& registry);
void RegisterCombatComponents(ComponentRegistry& registry);

}  // namespace vigil::content
