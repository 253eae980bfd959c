#pragma once
// The process's HTTP client: starts GETs and advances all of them from Poll(), which the
// engine calls once per frame. Nothing here waits on the network, so a frame never stalls.
// Use from one thread only.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/net/http_request.h"

namespace vigil {

// Plugged into the engine as a system, it is polled once per frame at frame begin.
class HttpClient final : public EngineSystem {
 public:
  HttpClient();
  // Aborts every request still running; their holders see an Aborted error.
  ~HttpClient() override;
  void OnFrameBegin() override { Poll(); }
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET of text. An address that is not http or https comes back already done with
  // an UnsupportedScheme (or InvalidUrl) error and nothing is sent.
  [[nodiscard]] std::shared_ptr<HttpRequest> Get(const std::string& url, const HttpOptions& options = {});
  // Starts a GET of a picture (PNG, JPEG, ...), decoded to RGBA8 away from the frame.
  [[nodiscard]] std::shared_ptr<HttpRequest> GetTexture(const std::string& url, const HttpOptions& options = {});

  // Advances transfers and finishes those that completed. Returns at once. A request that
  // nobody but the client holds any more is aborted here.
  void Poll();

  // Requests still transferring or decoding.
  std::size_t ActiveCount() const;
  // Decodes of aborted or dropped requests still finishing on their workers; their results
  // are thrown away, and Poll() lets them go once they end.
  std::size_t DiscardedDecodeCount() const;

 private:
  std::shared_ptr<HttpRequest> Start(const std::string& url, HttpRequest::Kind kind, const HttpOptions& options);
  std::unique_ptr<detail::HttpClientState> state_;
};

}  // namespace vigil
