#include "platform/ui/button.h"

#include "platform/core/engine.h"
#include "platform/ui/ui_system.h"

namespace vigil {

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  // After the listeners: a press that switches the sound off is not heard, one that switches
  // it on is.
  if (UiSystem* ui = GetEngine().GetSystem<UiSystem>()) ui->onButtonClicked.Invoke(this);
  return true;
}

}  // namespace vigil
