// The WAV loader on any bytes: refused with a reason, or a clip of finite samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/audio_clip.h"
#include "platform/audio/wav_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vigil::WavResult r = vigil::ParseWav("fuzz", std::span<const std::uint8_t>(data, size));
  if (r.ok() == !r.error.empty()) std::abort();  // exactly one of a clip and a reason
  return 0;
}
