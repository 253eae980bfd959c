/*
 * Unpacks a configured cross-fade into the animator's call, after a shared check that both
 * pointers are set.
 */
#include "character/ax_cross_fade_extension.h"

#include "platform/core/log.h"

namespace vigil::axCrossFadeExtension {
namespace {

// Tests the animator first, so a call missing both logs one line only; op names the calling
// function in it.
bool Check(const Animator* animator, const axCrossFadeData* settings, const char* op) {
  if (!animator) {
    Log::Error(std::string("NullReferenceException: axCrossFadeExtension.") + op + ": no animator");
    return false;
  }
  if (!settings) {
    Log::Error(std::string("NullReferenceException: axCrossFadeExtension.") + op + ": no cross-fade settings");
    return false;
  }
  return true;
}

}  // namespace

void CrossFade(Animator* animator, const axCrossFadeData* settings) {
  if (!Check(animator, settings, "CrossFade")) return;
  // The animator takes duration, layer, offset, which is not the field order of axCrossFadeData.
  animator->CrossFade(settings->stateName, settings->transitionDuration, settings->layer, settings->timeOffset);
}

void CrossFadeInFixedTime(Animator* animator, const axCrossFadeData* settings) {
  if (!Check(animator, settings, "CrossFadeInFixedTime")) return;
  animator->CrossFadeInFixedTime(settings->stateName, settings->transitionDuration, settings->layer,
                                 settings->timeOffset);
}

}  // namespace vigil::axCrossFadeExtension
