#pragma once
#include "platform/package/generic_action.h"

namespace vigil {

// The add-on's trigger-action component; the package's trigger search is used as it is.
class axGenericAction : public GenericAction {
 public:
  axGenericAction() = default;
};

}  // namespace vigil
