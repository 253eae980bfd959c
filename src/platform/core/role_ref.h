#pragma once
// A guarded role reference: a pointer to something an object plays or holds (an interface
// one of its components implements, its transform) together with that owner's handle. It
// reads empty from the moment the owner is gone, so a component can keep it like a Handle
// even when the pointer's type is not an Object.
#include <type_traits>

#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace vigil {

template <class I>
class RoleRef {
 public:
  RoleRef() = default;
  RoleRef(std::nullptr_t) {}
  // `role` must live exactly as long as `owner` (a base or member of it, or of a part of it).
  RoleRef(const Object& owner, I& role) : owner_(&owner), role_(&role) {}

  I* Get() const { return owner_ ? role_ : nullptr; }
  I* operator->() const { return Get(); }
  I& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    owner_.Reset();
    role_ = nullptr;
  }
  const Object* Owner() const { return owner_.Get(); }

 private:
  Handle<const Object> owner_;
  I* role_ = nullptr;
};

// The first component of `object` that plays role I, guarded by that component; empty when
// none does.
template <class I>
RoleRef<I> FindRole(const SceneObject& object) {
  static_assert(std::is_polymorphic_v<I>, "a role is an interface a component implements");
  for (const auto& c : object.Components()) {
    if (auto* role = dynamic_cast<I*>(c.get())) return RoleRef<I>(*c, *role);
  }
  return {};
}

}  // namespace vigil
