#pragma once
#include "platform/package/ai_head_track.h"

namespace vigil {

// The add-on's AI head tracking; the package's behaviour as it is.
class axAIHeadtrack : public AIHeadTrack {
 public:
  axAIHeadtrack() = default;
};

}  // namespace vigil
