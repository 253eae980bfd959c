/*
 * Shows or hides the panel only on a real change, tracked in isActivated, and writes the rope
 * count as text.
 */
#include "traversal/rope/ax_grappling_rope_ui.h"

#include <cstdio>

namespace vigil {

void axGrapplingRopeUI::ReadActivated() {
  if (read_) return;
  read_ = true;
  const SceneObject* bg = background.Get();
  isActivated = bg && bg->ActiveSelf();
}

void axGrapplingRopeUI::SetActive(bool active) {
  ReadActivated();
  if (active == isActivated) return;
  isActivated = active;
  if (SceneObject* bg = background.Get()) bg->SetActive(active);
}

void axGrapplingRopeUI::UpdateAmount(std::int32_t currentAmount, std::int32_t maxAmount) {
  Text* text = amountText.Get();
  if (!text) return;
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%d/%d", static_cast<int>(currentAmount), static_cast<int>(maxAmount));
  // Two 32-bit numbers take at most 11 characters each, 23 with the slash, so n stays within buf.
  text->text.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0u);
}

}  // namespace vigil
