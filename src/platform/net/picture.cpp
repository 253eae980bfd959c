#include "platform/net/picture.h"

#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vigil {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The bytes a PNG's image data inflates to when it holds exactly what its header says: a
// filter byte and the packed pixels of each row, of each interlace pass.
std::uint64_t PngRawBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel, bool interlaced) {
  auto rows = [&](std::uint64_t w, std::uint64_t h) { return w && h ? h * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
  if (!interlaced) return rows(width, height);
  static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const std::uint64_t w = width > std::uint64_t(kX0[p]) ? (width - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
    const std::uint64_t h = height > std::uint64_t(kY0[p]) ? (height - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
    total += rows(w, h);
  }
  return total;
}

// Walks a PNG's chunks and inflates its image data into a buffer of exactly the size its
// header needs; the decoder's own inflater grows its buffer as far as the data goes.
// Empty when the data fits; otherwise why not.
std::string CheckPngInflate(std::string_view bytes, const PictureLimits& limits, PictureError& error) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = sizeof kPngSignature;
  std::string idat;
  std::uint64_t raw = 0;
  bool header = false;
  error = PictureError::Decode;
  while (at < bytes.size()) {
    // The decoder sizes its buffer from a chunk's stated length before it reads the chunk, so
    // a cut-off chunk at the end would have it ask for gigabytes.
    if (bytes.size() - at < 12) return "a chunk runs past the end of the file";
    const std::uint32_t length = Be32(data + at);
    const std::string_view type(bytes.data() + at + 4, 4);
    if (length > bytes.size() - at - 12) return "a chunk runs past the end of the file";
    const unsigned char* body = data + at + 8;
    if (!header) {
      if (type != "IHDR" || length < 13) return "no IHDR chunk first";
      header = true;
      const std::uint32_t width = Be32(body);
      const std::uint32_t height = Be32(body + 4);
      const int depth = body[8];
      const int color = body[9];
      const int channels = color == 0 ? 1 : color == 2 ? 3 : color == 3 ? 1 : color == 4 ? 2 : color == 6 ? 4 : 0;
      if (!channels || !(depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16))
        return "unknown pixel format";
      if (width == 0 || height == 0) return "empty picture";
      if (width > std::uint32_t(limits.maxWidth) || height > std::uint32_t(limits.maxHeight)) {
        error = PictureError::TooLarge;
        return std::to_string(width) + "x" + std::to_string(height) + " exceeds " + std::to_string(limits.maxWidth) +
               "x" + std::to_string(limits.maxHeight);
      }
      raw = PngRawBytes(width, height, std::uint64_t(channels) * depth, body[12] != 0);
      if (raw > limits.maxInflatedBytes) {
        error = PictureError::TooLarge;
        return "its pixels need " + std::to_string(raw) + " bytes, more than " +
               std::to_string(limits.maxInflatedBytes);
      }
    } else if (type == "IDAT") {
      idat.append(reinterpret_cast<const char*>(body), length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + std::size_t{length};
  }
  if (!header) return "no IHDR chunk first";
  if (idat.empty()) return "no image data";
  if (idat.size() > static_cast<std::size_t>(INT_MAX)) return "more image data than the decoder takes";
  // One byte of room beyond the need tells "exactly enough" from "more".
  std::vector<char> out(static_cast<std::size_t>(raw) + 1);
  const int got =
      stbi_zlib_decode_buffer(out.data(), static_cast<int>(out.size()), idat.data(), static_cast<int>(idat.size()));
  if (got < 0) {
    const char* reason = stbi_failure_reason();
    if (reason && std::string_view(reason) == "output buffer limit") {
      error = PictureError::TooLarge;
      return "its image data inflates past the " + std::to_string(raw) + " bytes its size needs";
    }
    return reason && *reason ? reason : "corrupt image data";
  }
  if (static_cast<std::uint64_t>(got) > raw) {
    error = PictureError::TooLarge;
    return "its image data inflates past the " + std::to_string(raw) + " bytes its size needs";
  }
  error = PictureError::None;
  return {};
}

}  // namespace

PictureResult DecodePicture(std::string_view bytes, const PictureLimits& limits) {
  PictureResult result;
  auto fail = [&](PictureError error, std::string text) {
    result.error = error;
    // The decoder's reason can be empty; a refusal always says something.
    result.reason = text.empty() ? "corrupt data" : std::move(text);
    return result;
  };
  if (bytes.empty()) return fail(PictureError::Decode, "no data");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return fail(PictureError::TooLarge, "more bytes than the decoder takes");
  }
  if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
    PictureError error = PictureError::None;
    if (std::string why = CheckPngInflate(bytes, limits, error); !why.empty()) return fail(error, std::move(why));
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());

  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    const char* reason = stbi_failure_reason();
    return fail(PictureError::Decode, reason && *reason ? reason : "unknown format");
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
  stbi_uc* pixels = stbi_load_from_memory(data, length, &decodedWidth, &decodedHeight, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return fail(PictureError::Decode, reason && *reason ? reason : "corrupt data");
  }
  // The header pass and the full decode read the same bytes; never trust one for the other.
  if (decodedWidth != width || decodedHeight != height) {
    stbi_image_free(pixels);
    return fail(PictureError::Decode, "inconsistent size");
  }
  std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  result.picture.width = width;
  result.picture.height = height;
  result.picture.rgba.assign(pixels, pixels + size);
  stbi_image_free(pixels);
  return result;
}

}  // namespace vigil
