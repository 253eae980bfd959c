#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/net/http_common.h"
#include "platform/net/url.h"

namespace vigil {

namespace detail {

// A transfer moves forward through these. Text requests and failures skip Decoding, and a request
// refused in Start goes from Idle straight to Done.
enum class Phase { Idle, Transferring, Decoding, Done };

struct HttpTransfer {
  // Null before Start creates it and again after ReleaseHandle, which uses that to do its work
  // just once.
  CURL* easy = nullptr;
  HttpClientState* owner = nullptr;   // set while the easy handle is in the multi handle
  HttpClientState* client = nullptr;  // the client that started it, for handing off a decode
  Phase phase = Phase::Idle;
  // Set by OnBody, so that FinishTransfer can tell its own stop from a real write error.
  bool bodyTooLarge = false;
  // libcurl writes here while the easy handle lives, so the handle has to be released before this
  // struct goes away.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::future<PictureResult> decoding;
};

struct HttpClientState {
  CURLM* multi = nullptr;
  // Everything not yet done, plus requests finished since the last sweep in Poll().
  std::vector<std::shared_ptr<HttpRequest>> active;
  // Decodes of aborted or dropped requests. Destroying a future of std::async waits for its
  // task, so they are kept here and let go once ready, never while a frame would wait.
  std::vector<std::future<PictureResult>> discarded;
};

namespace {

bool IsTlsError(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

// Shared by all clients in the process, so the global libcurl setup runs once however many are
// created.
std::once_flag g_curlInit;
constexpr long kMaxHostConnections = 4;

}  // namespace

struct HttpRequestAccess {
  static std::shared_ptr<HttpRequest> Create(const std::string& url, HttpRequest::Kind kind,
                                             const HttpOptions& options) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(url, kind, options));
  }

  static HttpTransfer& Transfer(HttpRequest& r) { return *r.transfer_; }

  static void Fail(HttpRequest& r, HttpErrorKind kind, std::string_view detail, std::string_view phrase = {}) {
    if (phrase.empty()) phrase = HttpErrorKindName(kind);
    r.error_ = HttpError{kind, HttpErrorText(phrase, r.url_, detail)};
    r.done_ = true;
    r.transfer_->phase = Phase::Done;
  }

  static void Succeed(HttpRequest& r) {
    r.done_ = true;
    r.transfer_->phase = Phase::Done;
  }

  // Takes the transfer out of the multi handle and frees it; safe to call more than once.
  static void ReleaseHandle(HttpRequest& r) {
    HttpTransfer& t = *r.transfer_;
    if (!t.easy) return;
    // libcurl requires an easy handle to leave its multi handle before it is cleaned up. A null
    // owner means it was never added.
    if (t.owner) curl_multi_remove_handle(t.owner->multi, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    t.owner = nullptr;
  }

  // libcurl calls this for each piece of the body as it arrives. Comparing with the room left
  // avoids an overflowing sum: with a limit of 100 and 90 bytes held, a piece of 20 exceeds the
  // remaining 10 and stops the transfer. The body never grows past the limit, so the subtraction
  // cannot wrap.
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& r = *static_cast<HttpRequest*>(user);
    std::size_t bytes = size * count;
    if (bytes > r.options_.maxBodyBytes - r.body_.size()) {
      r.transfer_->bodyTooLarge = true;
      return 0;  // any count other than `bytes` stops the transfer
    }
    r.body_.append(data, bytes);
    return bytes;
  }

  static bool Configure(HttpRequest& r) {
    HttpTransfer& t = *r.transfer_;
    CURL* e = t.easy;
    const HttpOptions& o = r.options_;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK; };
    set(CURLOPT_URL, r.url_.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, o.maxRedirects)));
    set(CURLOPT_TIMEOUT_MS, ClampMillis<long>(o.timeout));
    set(CURLOPT_CONNECTTIMEOUT_MS, ClampMillis<long>(o.connectTimeout));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);  // timeouts must not use signals in a threaded process
#if LIBCURL_VERSION_NUM >= 0x075700
    // Otherwise ending a transfer mid-lookup (timeout, Abort, drop) joins the resolver thread
    // and the frame waits out a slow DNS answer; with this the thread is left to finish alone.
    set(CURLOPT_QUICK_EXIT, 1L);
#endif
    set(CURLOPT_USERAGENT, "Vigil/0.1");
    set(CURLOPT_ERRORBUFFER, t.errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &HttpRequestAccess::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&r));
    set(CURLOPT_PRIVATE, static_cast<void*>(&r));
    // A declared length over the limit fails before any body is read; 0 would mean "no limit".
    if (o.maxBodyBytes > 0 && o.maxBodyBytes <= static_cast<std::size_t>(INT64_MAX)) {
      set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    }
    return ok;
  }

  // Settles a transfer that libcurl reports as ended: failures are mapped to an error kind, text
  // is done, and a picture moves on to decoding.
  static void FinishTransfer(HttpRequest& r, CURLcode code) {
    HttpTransfer& t = *r.transfer_;
    long status = 0;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    long osErrno = 0;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osErrno);
    // Both queries above need the live handle, so it is released after them and before any path
    // that marks the request done.
    ReleaseHandle(r);
    r.status_ = status;

    if (code != CURLE_OK) {
      // The buffer belongs to the transfer, not the handle, so its text is still there after the
      // release. When it is empty, libcurl's general text for the code is used.
      std::string detail = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code);
      r.body_.clear();
      switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
          return Fail(r, HttpErrorKind::UnsupportedScheme, detail);
        case CURLE_URL_MALFORMAT:
          return Fail(r, HttpErrorKind::InvalidUrl, detail);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
          return Fail(r, HttpErrorKind::NameNotResolved, detail);
        case CURLE_COULDNT_CONNECT:
          // An empty phrase makes Fail fall back to the name of the kind, so just a refused
          // connection gets its own wording.
          return Fail(r, HttpErrorKind::ConnectionFailed, detail, osErrno == ECONNREFUSED ? "connection refused" : "");
        case CURLE_OPERATION_TIMEDOUT:
          return Fail(r, HttpErrorKind::Timeout, detail);
        case CURLE_FILESIZE_EXCEEDED:
          return Fail(r, HttpErrorKind::BodyTooLarge,
                      "more than " + std::to_string(r.options_.maxBodyBytes) + " bytes");
        case CURLE_WRITE_ERROR:
          // Returning 0 from OnBody makes libcurl report a write error, and the flag shows that
          // the size limit was the cause.
          if (t.bodyTooLarge) {
            return Fail(r, HttpErrorKind::BodyTooLarge,
                        "more than " + std::to_string(r.options_.maxBodyBytes) + " bytes");
          }
          return Fail(r, HttpErrorKind::Network, detail);
        case CURLE_TOO_MANY_REDIRECTS:
          return Fail(r, HttpErrorKind::TooManyRedirects, detail);
        default:
          if (IsTlsError(code)) return Fail(r, HttpErrorKind::Tls, detail);
          return Fail(r, HttpErrorKind::Network, detail);
      }
    }

    // Any HTTP status counts as success for text, so a 404 page arrives with its body and the
    // caller has to look at the status. Pictures need a status from 200 to 299.
    if (r.kind_ == HttpRequest::Kind::Text) return Succeed(r);

    if (status < 200 || status > 299) {
      return Fail(r, HttpErrorKind::HttpStatus, "status " + std::to_string(status));
    }
    // Decoding a large picture takes longer than a frame, so it runs on a worker.
    auto bytes = std::make_shared<const std::string>(std::move(r.body_));
    // A moved-from string has no guaranteed content, so it is cleared to leave a picture request
    // with an empty body.
    r.body_.clear();
    PictureLimits limits = r.options_.pictureLimits;
    try {
      // The task holds the bytes and limits itself and never touches the request, which may be
      // aborted or freed meanwhile. The async policy forces a real thread; a deferred task would
      // never become ready in PollDecode.
      t.decoding = std::async(std::launch::async, [bytes, limits] { return DecodePicture(*bytes, limits); });
      t.phase = Phase::Decoding;
    } catch (const std::system_error&) {
      // No thread could be started, so the picture is decoded right here: the caller waits, but
      // the request still completes.
      FinishDecode(r, DecodePicture(*bytes, limits));
    }
  }

  static void FinishDecode(HttpRequest& r, PictureResult result) {
    if (!result.ok()) return Fail(r, PictureErrorKind(result.error), result.reason);
    r.picture_ = std::move(result.picture);
    Succeed(r);
  }

  // Looks without waiting. A decode that is not ready is left for the next Poll.
  static void PollDecode(HttpRequest& r) {
    HttpTransfer& t = *r.transfer_;
    if (t.phase != Phase::Decoding) return;
    if (t.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    FinishDecode(r, t.decoding.get());
  }

  // Does nothing once a request is done, so a result is not overwritten by a late abort. The phase
  // must be read before Fail sets it to Done, or a running decode would not be handed over.
  static void AbortNow(HttpRequest& r, std::string_view detail) {
    if (r.done_) return;
    ReleaseHandle(r);
    HttpTransfer& t = *r.transfer_;
    // A decode already running finishes on its worker (it owns its bytes); the client keeps
    // the future so neither this call nor freeing the request waits for it.
    if (t.phase == Phase::Decoding && t.decoding.valid() && t.client) {
      t.client->discarded.push_back(std::move(t.decoding));
    }
    Fail(r, HttpErrorKind::Aborted, detail);
  }
};

}  // namespace detail

using detail::HttpRequestAccess;

HttpRequest::HttpRequest(std::string url, Kind kind, const HttpOptions& options)
    : url_(std::move(url)), kind_(kind), options_(options), transfer_(std::make_unique<detail::HttpTransfer>()) {}

HttpRequest::~HttpRequest() { HttpRequestAccess::ReleaseHandle(*this); }

void HttpRequest::Abort() { HttpRequestAccess::AbortNow(*this, "aborted by caller"); }

// A failed curl_multi_init leaves the handle null; Start then fails each valid request instead of
// the constructor reporting it.
HttpClient::HttpClient() : state_(std::make_unique<detail::HttpClientState>()) {
  std::call_once(detail::g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  state_->multi = curl_multi_init();
  // A handful of connections per host is plenty for a game; more only queue at the server.
  if (state_->multi) curl_multi_setopt(state_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, detail::kMaxHostConnections);
}

// Aborting first takes every easy handle out of the multi handle, which must happen before the
// multi cleanup. Requests that callers still hold end as Aborted, and being done they no longer
// use their pointer to this client.
HttpClient::~HttpClient() {
  for (auto& request : state_->active) HttpRequestAccess::AbortNow(*request, "client shut down");
  state_->active.clear();
  state_->discarded.clear();  // waits for decodes still running: only at shutdown
  if (state_->multi) curl_multi_cleanup(state_->multi);
}

std::shared_ptr<HttpRequest> HttpClient::Start(const std::string& url, HttpRequest::Kind kind,
                                               const HttpOptions& options) {
  auto request = HttpRequestAccess::Create(url, kind, options);
  HttpRequest& r = *request;
  // Refused before any handle exists, so nothing can reach the network.
  HttpErrorKind refused = HttpErrorKind::None;
  std::string_view why;
  if (detail::RefusedAddress(url, refused, why)) {
    HttpRequestAccess::Fail(r, refused, why);
    return request;
  }
  if (!state_->multi) {
    HttpRequestAccess::Fail(r, HttpErrorKind::Network, "HTTP client could not start");
    return request;
  }
  detail::HttpTransfer& t = HttpRequestAccess::Transfer(r);
  t.easy = curl_easy_init();
  if (!t.easy) {
    HttpRequestAccess::Fail(r, HttpErrorKind::Network, "could not create a transfer");
    return request;
  }
  if (!HttpRequestAccess::Configure(r)) {
    HttpRequestAccess::ReleaseHandle(r);
    HttpRequestAccess::Fail(r, HttpErrorKind::Network, "could not configure the transfer");
    return request;
  }
  if (curl_multi_add_handle(state_->multi, t.easy) != CURLM_OK) {
    HttpRequestAccess::ReleaseHandle(r);
    HttpRequestAccess::Fail(r, HttpErrorKind::Network, "could not queue the transfer");
    return request;
  }
  t.owner = state_.get();
  t.client = state_.get();
  t.phase = detail::Phase::Transferring;
  state_->active.push_back(request);
  return request;
}

// Transfers advance and decodes are collected just in here, so it has to be called regularly, for
// example each frame. Unwanted requests go first, so that no more work is spent on them in this
// round.
void HttpClient::Poll() {
  auto& active = state_->active;
  // Ready futures can be destroyed without waiting. This comes before the early return, so
  // leftovers drain even when no request is active.
  std::erase_if(state_->discarded, [](const std::future<PictureResult>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  if (active.empty()) return;

  // Nobody can read the result of a request only we hold; stop spending on it.
  for (auto& request : active) {
    // A count of 1 is the reference in the active list itself. The entry stays until the sweep at
    // the end, so the loop does not change the list it walks.
    if (request.use_count() == 1) HttpRequestAccess::AbortNow(*request, "no longer wanted");
  }

  int running = 0;
  curl_multi_perform(state_->multi, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(state_->multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Copied out now, because the message becomes invalid once FinishTransfer removes the handle.
    CURLcode code = message->data.result;
    char* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    // The pointer is the request that Configure stored as private data. It is still alive, since
    // the active list holds it until the sweep below.
    if (owner) HttpRequestAccess::FinishTransfer(*reinterpret_cast<HttpRequest*>(owner), code);
  }

  // Runs after the transfers are settled, so a decode started in this same call is already checked
  // once.
  for (auto& request : active) HttpRequestAccess::PollDecode(*request);
  // Drops the client's reference and no more; a caller holding the request can still read its
  // result.
  std::erase_if(active, [](const std::shared_ptr<HttpRequest>& r) { return r->IsDone(); });
}

std::size_t HttpClient::DiscardedDecodeCount() const { return state_->discarded.size(); }

// Requests that were aborted since the last sweep are still in the list, so its size alone would
// count too many.
std::size_t HttpClient::ActiveCount() const {
  return static_cast<std::size_t>(
      std::count_if(state_->active.begin(), state_->active.end(), [](const auto& r) { return !r->IsDone(); }));
}

}  // namespace vigil
