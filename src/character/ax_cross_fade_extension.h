#pragma once
// Hands an axCrossFadeData to an animator's cross-fade. Without an animator or a record the
// call reports a null reference in the log and does nothing.
#include "character/ax_cross_fade_data.h"
#include "platform/animation/animator.h"

namespace vigil::axCrossFadeExtension {

// Normalised: duration in passes of the current state, offset as normalised time.
void CrossFade(Animator* animator, const axCrossFadeData* settings);
// Fixed time: duration and offset in seconds.
void CrossFadeInFixedTime(Animator* animator, const axCrossFadeData* settings);

}  // namespace vigil::axCrossFadeExtension
