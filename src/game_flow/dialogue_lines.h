#pragma once
// A cutscene's lines of dialogue.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Text;

// Dialogue lines shown one after the other on a Text while the object is active.
class DialogueLines : public Component {
 public:
  Handle<Text> text;
  std::vector<std::string> lines;
  float secondsPerLine = 5.0f;

  void OnEnable() override;
  void Update() override;

 private:
  void Show(int index);
  float elapsed_ = 0.0f;
  int current_ = -1;
};

}  // namespace vigil
