#include "game_flow/dialogue_lines.h"

#include <algorithm>
#include <cstddef>

#include "platform/core/time.h"
#include "platform/ui/graphic.h"

namespace vigil {

void DialogueLines::OnEnable() {
  elapsed_ = 0.0f;
  current_ = -1;
  Show(0);
}

void DialogueLines::Update() {
  if (lines.empty() || secondsPerLine <= 0.0f) return;
  elapsed_ += GetTime().DeltaTime();
  const int index = std::min(static_cast<int>(elapsed_ / secondsPerLine), static_cast<int>(lines.size()) - 1);
  if (index != current_) Show(index);
}

void DialogueLines::Show(int index) {
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  current_ = index;
  if (Text* t = text.Get()) t->SetText(lines[static_cast<std::size_t>(index)]);
}

}  // namespace vigil
