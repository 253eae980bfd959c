#pragma once
// A decoded picture: 8-bit RGBA, rows from the top, no padding between rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const Picture&) const = default;
};

// The largest picture we agree to decode; checked from the header before any pixel memory
// is taken, so a tiny file claiming to be huge costs nothing. A PNG's compressed data is also
// inflated into a buffer no larger than its header's size needs (and never more than
// maxInflatedBytes) before the decoder sees it: data that inflates further is refused.
struct PictureLimits {
  int maxWidth = 4096;
  int maxHeight = 4096;
  // Enough for 8-bit RGBA at the largest sides (rows carry a filter byte each).
  std::size_t maxInflatedBytes = 4096u * (1 + 4096u * 4);
};

enum class PictureError { None, Decode, TooLarge };

struct PictureResult {
  Picture picture;
  PictureError error = PictureError::None;
  std::string reason;  // why, for the log after the error's words; empty when error is None

  bool ok() const { return error == PictureError::None; }
};

// Decodes PNG, JPEG, BMP, GIF (first frame) or TGA bytes into RGBA8.
PictureResult DecodePicture(std::string_view bytes, const PictureLimits& limits = {});

}  // namespace vigil
