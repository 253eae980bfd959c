#include "platform/ui/button.h"

namespace vigil {

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace vigil
