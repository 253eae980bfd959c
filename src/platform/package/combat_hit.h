#pragma once
// How a blow or a bullet finds what it hurts: the health component on the struck collider's
// object, or on the body it rides on, or on the nearest parent that has one.
#include <span>
#include <string>

namespace vigil {

class Collider;
class HealthComponent;
class SceneObject;

HealthComponent* FindHealthOf(const Collider& collider);
// Whether the object's tag is one of the tags.
bool HasAnyTag(const SceneObject& object, std::span<const std::string> tags);

}  // namespace vigil
