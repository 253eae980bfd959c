#pragma once
// Scene references are set by the scene; a missing one is a configuration error that the
// call reports (one error line naming the field) before it returns, never a crash.
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace vigil {

inline void ReportFieldNotSet(std::string_view owner, std::string_view field) {
  Log::Error("NullReferenceException: " + std::string(owner) + "." + std::string(field) + " is not set");
}

// Shows or hides the referenced object; false (and reported) when the field is not set.
inline bool SetShown(const Handle<SceneObject>& object, bool shown, std::string_view owner, std::string_view field) {
  SceneObject* go = object.Get();
  if (!go) {
    ReportFieldNotSet(owner, field);
    return false;
  }
  go->SetActive(shown);
  return true;
}

}  // namespace vigil
