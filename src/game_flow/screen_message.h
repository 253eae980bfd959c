#pragma once
// A short message on screen for something the player asked for that could not happen: a web
// page with no browser to show it (the address is given instead), a level still locked, a
// reward paid. It sits on an object that stays active and shows its panel, which closes with
// its OK button or by itself after `seconds` of real time. Pages that the app services could
// not open are picked up each frame, so every link button is covered without knowing of it.
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Scene;
class SceneObject;
class Text;

class ScreenMessage : public Component {
 public:
  ScreenMessage() = default;

  Handle<SceneObject> panel;
  Handle<Text> text;
  float seconds = 6.0f;

  void Update() override;

  void Show(std::string_view message);
  void Close();
  bool Showing() const;
  const std::string& Current() const { return current_; }

  // The message box of the scene, or null when it has none.
  static ScreenMessage* Find(const Scene& scene);
  // "No web browser could be opened. The page is at:\n<address>".
  static std::string PageMessage(std::string_view url);

 private:
  std::string current_;
  double left_ = 0.0;
};

}  // namespace vigil
