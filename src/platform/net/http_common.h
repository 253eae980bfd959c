#pragma once
// What the desktop client (curl) and the browser's (fetch) share: error names and texts, the
// addresses refused before anything is sent, and the picture decode's outcome as an error.
// Private to this folder.
#include <chrono>
#include <limits>
#include <string>
#include <string_view>

#include "platform/net/http_error.h"
#include "platform/net/picture.h"

namespace vigil::detail {

// "http:" or "https:" at the start, in any case.
bool HasHttpScheme(std::string_view url);

// Why an address is not fetched at all (InvalidUrl or UnsupportedScheme, with a detail), or
// false when it is a usable http or https address.
bool RefusedAddress(const std::string& url, HttpErrorKind& kind, std::string_view& detail);

// "phrase: address (detail)", the address as the log may show it.
std::string HttpErrorText(std::string_view phrase, const std::string& url, std::string_view detail);

// The error a picture's decode ends the request with (None for a picture).
HttpErrorKind PictureErrorKind(PictureError error);

// A timeout for the transport: at least 1 ms, at most what Int holds.
template <typename Int>
Int ClampMillis(std::chrono::milliseconds value) {
  const auto ms = value.count();
  if (ms < 1) return 1;
  if (ms > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
  return static_cast<Int>(ms);
}

}  // namespace vigil::detail
