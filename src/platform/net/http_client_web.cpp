// The HTTP client in the browser: each GET is a fetch() with an AbortController, advanced
// from Poll() like the desktop client's transfers. The same limits hold: the whole-request
// timeout, the body cap (a declared length over it fails before the body is read; a body
// growing past it stops the read), no redirect followed when the options say so, http and
// https only. Browsers do not tell a refused connection, a failed name lookup or a refused
// cross-origin answer apart, so all of them arrive as network errors.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/http_common.h"

// Codes shared with the script below: 0 running, 1 answered, else an HttpErrorKind + 100.
// The scripts below are JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(void, vigil_http_start, (int id, const char* url, int timeoutMs, double maxBytes, int follow), {
  const http = (Module.vigilHttp = Module.vigilHttp || {});
  const t = {state : 0, status : 0, body : null, detail : "", controller : new AbortController()};
  http[id] = t;
  const fail = (kind, detail) => {
    if (t.state != 0) return;
    t.state = 100 + kind;
    t.detail = detail;
    t.controller.abort();
  };
  const timer = setTimeout(() => fail(5, "no answer in " + timeoutMs + " ms"), timeoutMs);
  (async() => {
    try {
      const response =
          await fetch(UTF8ToString(url),
                      {redirect : follow ? "follow" : "manual", signal : t.controller.signal, credentials : "omit"});
      t.status = response.status;
      const declared = Number(response.headers.get("Content-Length") || "0");
      if (declared > maxBytes) return fail(6, "more than " + maxBytes + " bytes");
      const parts = [];
      let size = 0;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const {done, value} = await reader.read();
          if (done) break;
          size += value.length;
          if (size > maxBytes) {
            reader.cancel();
            return fail(6, "more than " + maxBytes + " bytes");
          }
          parts.push(value);
        }
      }
      const body = new Uint8Array(size);
      let at = 0;
      for (const p of parts) {
        body.set(p, at);
        at += p.length;
      }
      if (t.state == 0) {
        t.body = body;
        t.state = 1;
      }
    } catch (e) {
      fail(9, String(e && e.message ? e.message : e));
    } finally {
      clearTimeout(timer);
    }
  })();
});
EM_JS(int, vigil_http_state, (int id), { return Module.vigilHttp[id].state; });
EM_JS(int, vigil_http_status, (int id), { return Module.vigilHttp[id].status; });
EM_JS(int, vigil_http_body_size, (int id), {
  const t = Module.vigilHttp[id];
  return t.body ? t.body.length : 0;
});
EM_JS(void, vigil_http_copy_body, (int id, char* out), { HEAPU8.set(Module.vigilHttp[id].body, out); });
EM_JS(char*, vigil_http_detail, (int id), {
  const text = Module.vigilHttp[id].detail;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(void, vigil_http_end, (int id, int abort), {
  const t = Module.vigilHttp[id];
  if (!t) return;
  if (abort && t.state == 0) t.controller.abort();
  delete Module.vigilHttp[id];
});
// clang-format on

namespace vigil {

namespace detail {

struct HttpTransfer {
  int id = 0;  // the fetch's number in the page; 0 once it is over
};

struct HttpClientState {
  std::vector<std::shared_ptr<HttpRequest>> active;
  int nextId = 1;
};

struct HttpRequestAccess {
  static std::shared_ptr<HttpRequest> Create(const std::string& url, HttpRequest::Kind kind,
                                             const HttpOptions& options) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(url, kind, options));
  }

  static HttpTransfer& Transfer(HttpRequest& r) { return *r.transfer_; }

  static void Fail(HttpRequest& r, HttpErrorKind kind, std::string_view detail) {
    r.error_ = HttpError{kind, HttpErrorText(HttpErrorKindName(kind), r.url_, detail)};
    r.done_ = true;
  }

  static void Release(HttpRequest& r, bool abort) {
    if (r.transfer_->id == 0) return;
    vigil_http_end(r.transfer_->id, abort ? 1 : 0);
    r.transfer_->id = 0;
  }

  static void PollOne(HttpRequest& r) {
    const int id = r.transfer_->id;
    if (r.done_ || id == 0) return;
    const int state = vigil_http_state(id);
    if (state == 0) return;
    r.status_ = vigil_http_status(id);
    if (state != 1) {
      char* detail = vigil_http_detail(id);
      std::string text(detail);
      std::free(detail);
      Release(r, false);
      return Fail(r, static_cast<HttpErrorKind>(state - 100), text);
    }
    std::string body(static_cast<std::size_t>(vigil_http_body_size(id)), '\0');
    if (!body.empty()) vigil_http_copy_body(id, body.data());
    Release(r, false);
    // A redirect that was not followed arrives as an answer without status or body.
    if (r.kind_ == HttpRequest::Kind::Text) {
      r.body_ = std::move(body);
      r.done_ = true;
      return;
    }
    if (r.status_ < 200 || r.status_ > 299)
      return Fail(r, HttpErrorKind::HttpStatus, "status " + std::to_string(r.status_));
    // No worker threads in the page: the decode runs here, on the frame that sees the answer.
    PictureResult result = DecodePicture(body, r.options_.pictureLimits);
    if (!result.ok()) return Fail(r, PictureErrorKind(result.error), result.reason);
    r.picture_ = std::move(result.picture);
    r.done_ = true;
  }

  static void AbortNow(HttpRequest& r, std::string_view detail) {
    if (r.done_) return;
    Release(r, true);
    Fail(r, HttpErrorKind::Aborted, detail);
  }
};

}  // namespace detail

using detail::HttpRequestAccess;

HttpRequest::HttpRequest(std::string url, Kind kind, const HttpOptions& options)
    : url_(std::move(url)), kind_(kind), options_(options), transfer_(std::make_unique<detail::HttpTransfer>()) {}

HttpRequest::~HttpRequest() { HttpRequestAccess::Release(*this, true); }

void HttpRequest::Abort() { HttpRequestAccess::AbortNow(*this, "aborted by caller"); }

HttpClient::HttpClient() : state_(std::make_unique<detail::HttpClientState>()) {}

HttpClient::~HttpClient() {
  for (auto& request : state_->active) HttpRequestAccess::AbortNow(*request, "client shut down");
}

std::shared_ptr<HttpRequest> HttpClient::Start(const std::string& url, HttpRequest::Kind kind,
                                               const HttpOptions& options) {
  auto request = HttpRequestAccess::Create(url, kind, options);
  HttpRequest& r = *request;
  HttpErrorKind refused = HttpErrorKind::None;
  std::string_view why;
  if (detail::RefusedAddress(url, refused, why)) {
    HttpRequestAccess::Fail(r, refused, why);
    return request;
  }
  const int id = state_->nextId++;
  HttpRequestAccess::Transfer(r).id = id;
  vigil_http_start(id, url.c_str(), detail::ClampMillis<int>(options.timeout),
                   static_cast<double>(options.maxBodyBytes),
                   options.followRedirects && options.maxRedirects > 0 ? 1 : 0);
  state_->active.push_back(request);
  return request;
}

void HttpClient::Poll() {
  auto& active = state_->active;
  if (active.empty()) return;
  for (auto& request : active) {
    if (request.use_count() == 1) HttpRequestAccess::AbortNow(*request, "no longer wanted");
  }
  for (auto& request : active) HttpRequestAccess::PollOne(*request);
  std::erase_if(active, [](const std::shared_ptr<HttpRequest>& r) { return r->IsDone(); });
}

std::size_t HttpClient::DiscardedDecodeCount() const { return 0; }

std::size_t HttpClient::ActiveCount() const {
  return static_cast<std::size_t>(
      std::count_if(state_->active.begin(), state_->active.end(), [](const auto& r) { return !r->IsDone(); }));
}

}  // namespace vigil
