/*
 * Turns encoded picture bytes into tightly packed RGBA8 in two passes: the header is read for its
 * size and checked against the limits, and only then are the pixels decoded. Each failed check
 * returns early with an error and a reason, while the picture in the result is still empty.
 */
#include "platform/net/picture.h"

#include <stb_image.h>

#include <climits>

namespace vigil {

PictureResult DecodePicture(std::string_view bytes, const PictureLimits& limits) {
  PictureResult result;
  auto fail = [&](PictureError error, std::string text) {
    result.error = error;
    result.reason = std::move(text);
    return result;
  };
  if (bytes.empty()) return fail(PictureError::Decode, "no data");
  // The decoder takes its length as an int, so a larger size must be refused before the cast
  // below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return fail(PictureError::TooLarge, "more bytes than the decoder takes");
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());

  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    const char* reason = stbi_failure_reason();
    return fail(PictureError::Decode, reason ? reason : "unknown format");
  }
  if (width <= 0 || height <= 0) return fail(PictureError::Decode, "empty picture");
  if (width > limits.maxWidth || height > limits.maxHeight) {
    return fail(PictureError::TooLarge, std::to_string(width) + "x" + std::to_string(height) + " exceeds " +
                                            std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight));
  }

  // Rows from the top whatever another user of the decoder set process-wide.
  stbi_set_flip_vertically_on_load_thread(0);
  int decodedWidth = 0;
  int decodedHeight = 0;
  // The final 4 asks for four channels whatever the file holds; channels receives the file's own
  // count, so it must not be used to size the buffer.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &decodedWidth, &decodedHeight, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return fail(PictureError::Decode, reason ? reason : "corrupt data");
  }
  // The header pass and the full decode read the same bytes; never trust one for the other.
  if (decodedWidth != width || decodedHeight != height) {
    stbi_image_free(pixels);
    return fail(PictureError::Decode, "inconsistent size");
  }
  // Widened before multiplying, since limits set by the caller may allow sizes whose byte count
  // passes INT_MAX: 30000 x 30000 x 4 is 3,600,000,000.
  std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  result.picture.width = width;
  result.picture.height = height;
  result.picture.rgba.assign(pixels, pixels + size);
  stbi_image_free(pixels);
  return result;
}

}  // namespace vigil
