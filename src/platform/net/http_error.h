#pragma once
// Why a request did not deliver, as a value: the caller logs `text` and carries on.
#include <string>
#include <string_view>

namespace vigil {

enum class HttpErrorKind {
  None,
  UnsupportedScheme,  // not http or https (also a redirect elsewhere); nothing was sent
  InvalidUrl,         // http(s) but malformed, e.g. no host
  NameNotResolved,
  ConnectionFailed,  // refused, unreachable, reset
  Timeout,
  BodyTooLarge,
  TooManyRedirects,
  Tls,         // handshake or certificate check failed
  Network,     // any other transport failure
  Aborted,     // Abort(), the client went away, or nobody held the request any more
  HttpStatus,  // pictures only: the server answered with a non-2xx status
  PictureDecode,
  PictureTooLarge,
};

// Short lower-case words for the kind, e.g. "timeout", "body too large".
std::string_view HttpErrorKindName(HttpErrorKind kind);

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::None;
  std::string text;  // one log line: the kind's words, the address and the detail

  explicit operator bool() const { return kind != HttpErrorKind::None; }
};

}  // namespace vigil
