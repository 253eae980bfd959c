// The picture decoder with small limits, so the fuzzer meets them often: refused, or exactly
// width x height x 4 bytes within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vigil::PictureLimits limits;
  limits.maxWidth = 256;
  limits.maxHeight = 256;
  limits.maxInflatedBytes = 256 * (1 + 256 * 4);
  const vigil::PictureResult r =
      vigil::DecodePicture(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (r.ok()) {
    const auto& p = r.picture;
    if (p.width < 1 || p.height < 1 || p.width > limits.maxWidth || p.height > limits.maxHeight ||
        p.rgba.size() != static_cast<std::size_t>(p.width) * p.height * 4)
      std::abort();
  } else if (r.reason.empty()) {
    std::abort();
  }
  return 0;
}
