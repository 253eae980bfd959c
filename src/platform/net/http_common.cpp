#include "platform/net/http_common.h"

#include <algorithm>

#include "platform/net/http_client.h"

#include "platform/net/url.h"

namespace vigil {

std::string_view HttpErrorKindName(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::None:
      return "no error";
    case HttpErrorKind::UnsupportedScheme:
      return "unsupported scheme";
    case HttpErrorKind::InvalidUrl:
      return "invalid address";
    case HttpErrorKind::NameNotResolved:
      return "name not resolved";
    case HttpErrorKind::ConnectionFailed:
      return "connection failed";
    case HttpErrorKind::Timeout:
      return "timeout";
    case HttpErrorKind::BodyTooLarge:
      return "body too large";
    case HttpErrorKind::TooManyRedirects:
      return "too many redirects";
    case HttpErrorKind::Tls:
      return "secure connection failed";
    case HttpErrorKind::Network:
      return "network error";
    case HttpErrorKind::Aborted:
      return "aborted";
    case HttpErrorKind::HttpStatus:
      return "HTTP error";
    case HttpErrorKind::PictureDecode:
      return "picture decode failed";
    case HttpErrorKind::PictureTooLarge:
      return "picture too large";
  }
  return "unknown error";
}

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, const HttpOptions& options) {
  return Start(url, HttpRequest::Kind::Text, options);
}

std::shared_ptr<HttpRequest> HttpClient::GetTexture(const std::string& url, const HttpOptions& options) {
  return Start(url, HttpRequest::Kind::Picture, options);
}

namespace detail {

bool HasHttpScheme(std::string_view url) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::string_view scheme : {std::string_view("http:"), std::string_view("https:")}) {
    if (url.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), url.begin(), [&](char a, char b) { return a == lower(b); })) {
      return true;
    }
  }
  return false;
}

bool RefusedAddress(const std::string& url, HttpErrorKind& kind, std::string_view& detail) {
  if (IsHttpUrl(url)) return false;
  if (HasHttpScheme(url)) {
    kind = HttpErrorKind::InvalidUrl;
    detail = "no usable host";
  } else {
    kind = HttpErrorKind::UnsupportedScheme;
    detail = "only http and https are fetched";
  }
  return true;
}

std::string HttpErrorText(std::string_view phrase, const std::string& url, std::string_view detail) {
  std::string text(phrase);
  text += ": ";
  text += UrlForLog(url);
  if (!detail.empty()) {
    text += " (";
    text += detail;
    text += ")";
  }
  return text;
}

HttpErrorKind PictureErrorKind(PictureError error) {
  switch (error) {
    case PictureError::None:
      break;
    case PictureError::TooLarge:
      return HttpErrorKind::PictureTooLarge;
    case PictureError::Decode:
      return HttpErrorKind::PictureDecode;
  }
  return HttpErrorKind::None;
}

}  // namespace detail
}  // namespace vigil
