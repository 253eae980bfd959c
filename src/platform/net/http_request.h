#pragma once
// One GET in flight or finished. The client that made it advances it in Poll(); routines wait
// on it through AsyncOperation. Results are read once IsDone() is true.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/async_operation.h"
#include "platform/net/http_error.h"
#include "platform/net/picture.h"

namespace vigil {

struct HttpOptions {
  // Whole request, connecting included. Zero or less counts as the shortest timeout, never
  // as "no timeout".
  std::chrono::milliseconds timeout{10'000};
  std::chrono::milliseconds connectTimeout{5'000};
  // The transfer is stopped as soon as the body would grow past this.
  std::size_t maxBodyBytes = 8u * 1024u * 1024u;
  // Redirects are followed to http and https addresses only.
  bool followRedirects = true;
  int maxRedirects = 5;
  PictureLimits pictureLimits;  // GetTexture only
};

namespace detail {
struct HttpClientState;
struct HttpRequestAccess;
struct HttpTransfer;
}  // namespace detail

class HttpRequest final : public AsyncOperation {
 public:
  enum class Kind { Text, Picture };

  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  bool IsDone() const override { return done_; }

  // Done without an error. For text, any HTTP answer counts: a 404 with a body is ok() with
  // status() 404 and the body kept. For a picture, only a 2xx answer that decoded.
  bool ok() const { return done_ && !error_; }
  const HttpError& error() const { return error_; }

  // The HTTP status of the last response; 0 when none arrived.
  long status() const { return status_; }
  // The response body. A picture request hands a 2xx body to the decoder and keeps none.
  const std::string& body() const { return body_; }
  const Picture& picture() const { return picture_; }

  const std::string& url() const { return url_; }
  Kind kind() const { return kind_; }

  // Stops the transfer now; the request ends with an Aborted error. No effect once done.
  void Abort();

 private:
  friend struct detail::HttpRequestAccess;
  HttpRequest(std::string url, Kind kind, const HttpOptions& options);

  std::string url_;
  Kind kind_;
  HttpOptions options_;
  bool done_ = false;
  long status_ = 0;
  std::string body_;
  HttpError error_;
  Picture picture_;
  std::unique_ptr<detail::HttpTransfer> transfer_;
};

}  // namespace vigil
