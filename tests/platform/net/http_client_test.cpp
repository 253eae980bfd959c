#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stb_image_write.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "platform/net/url.h"

namespace vigil {
namespace {
using test::RefusingPort;

using namespace std::chrono_literals;
using test::LoopbackServer;

// Runs engine frames (one Poll each) until the request is done. Returns the frames it took,
// or -1 when it was still pending after `bound`.
int RunFrames(HttpClient& client, const HttpRequest& request, std::chrono::seconds bound = 20s) {
  auto until = std::chrono::steady_clock::now() + bound;
  int frames = 0;
  // A request that is already done gives 0 without polling. Callers that demand at least 1
  // therefore also check that the request was still pending when they called.
  while (!request.IsDone()) {
    if (std::chrono::steady_clock::now() > until) return -1;
    client.Poll();
    ++frames;
    // The pause gives the server's threads time to answer; it is skipped after the last poll.
    if (!request.IsDone()) std::this_thread::sleep_for(1ms);
  }
  return frames;
}

// Repeatable text in which neighbouring blocks differ, so lost or shifted data is likely to show.
// The letters step by 7 and the pattern moves on by one every 251 bytes: index 0 gives 'a', 1
// gives 'h', 4 gives 'c' (28 % 26 = 2), and 251 gives 'q' (1758 % 26 = 16) where the plain step
// would give 'p'.
std::string Bytes(std::size_t count) {
  std::string out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return out;
}

// Write callback for stb_image_write, with the target string as context. It appends, because the
// encoder may deliver its output in several pieces.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// RGBA pixels in row order, with values that wrap at 256: pixel 1 is 13, 254, 4, 201 and pixel 20
// has red 260 - 256 = 4. Alpha stays between 200 and 249, so a decoder that dropped it or forced
// it to 255 would fail the comparison.
std::vector<std::uint8_t> Pattern(int width, int height) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < width * height; ++i) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 3 + 1), static_cast<std::uint8_t>(200 + i % 50)});
  }
  return rgba;
}

// PNG is lossless, so decoding must give back exactly Pattern(width, height). The last argument is
// the row stride in bytes, 24 for a width of 6.
std::string Png(int width, int height) {
  std::string out;
  auto rgba = Pattern(width, height);
  stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

// One flat grey, because JPEG is lossy and a plain colour comes back nearly unchanged.
std::string Jpeg(int width, int height) {
  std::string out;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3), 128);
  stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), 90);
  return out;
}

// A black picture at the default size limit: tiny on the wire, but its decode takes many
// frames. Written by hand with zlib because encoding it with stb takes seconds.
const std::string& BigPng() {
  // Built on the first call and then shared. Initialisation of a local static is thread-safe,
  // which matters because the route handler calls this from a server thread.
  static const std::string png = [] {
    constexpr std::uint32_t kSide = 4096;
    std::string out("\x89PNG\r\n\x1a\n", 8);
    // Writes one PNG chunk: data length, type, data, checksum. The length counts the data alone,
    // while the CRC covers type and data, which is why the two are joined first.
    auto chunk = [&out](const char* type, const std::string& data) {
      // PNG numbers are big-endian: 4096 becomes the bytes 00 00 10 00.
      auto be32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
      };
      be32(static_cast<std::uint32_t>(data.size()));
      std::string typed = type + data;
      out += typed;
      be32(static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string header;
    for (std::uint32_t v : {kSide, kSide}) {
      for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // two. With width and height this makes the 13 bytes an IHDR needs.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    chunk("IHDR", header);
    // Each row is a filter byte (0: none) and the pixels; all zero here.
    std::string rows(static_cast<std::size_t>(kSide) * (1 + kSide * 4), '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    // The buffer starts at the worst-case size for about 67 MB of rows. compress2 replaces
    // packedSize with the size really used, and the resize below cuts off the rest. Level 1 is the
    // fastest that still compresses.
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
              static_cast<uLong>(rows.size()), 1);
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", "");
    return out;
  }();
  return png;
}

// Each test gets a fresh server and client. The client sits in a unique_ptr so that a test can
// destroy it while requests are still pending.
class HttpClientTest : public ::testing::Test {
 protected:
  // All routes are registered before the server starts. If the start fails, the fatal assertion
  // keeps the test body from running.
  void SetUp() override {
    auto& s = server_.server();
    s.set_keep_alive_max_count(1);  // free the worker after each request
    s.Get("/text",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("hello, loopback", "text/plain"); });
    // The path pattern admits digits alone, so the conversion has a number to read. set_content
    // sends the length ahead of the body.
    s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Bytes(std::stoul(req.matches[1])), "application/octet-stream");
    });
    // The same bytes as the route above, but sent in chunks with no length announced.
    s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The provider runs after this handler has returned, so body and offset live in shared
      // pointers that the lambda holds.
      auto body = std::make_shared<std::string>(Bytes(std::stoul(req.matches[1])));
      auto sent = std::make_shared<std::size_t>(0);
      res.set_chunked_content_provider("application/octet-stream", [body, sent](std::size_t, httplib::DataSink& sink) {
        if (*sent >= body->size()) {
          sink.done();
          return true;
        }
        // At most 700 bytes a call: a body of 1001 goes out as 700 and 301, and the next call
        // finds nothing left and ends the stream. An empty body ends on the first call.
        std::size_t n = std::min<std::size_t>(700, body->size() - *sent);
        bool ok = sink.write(body->data() + *sent, n);
        *sent += n;
        return ok;
      });
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"allGames": []})", "application/json");
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("server broke", "text/plain");
    });
    // The response is sent after the handler returns, so while it is held the client sees neither
    // status nor headers.
    s.Get("/stall-head", [this](const httplib::Request&, httplib::Response& res) {
      server_.HoldUntilReleased();
      res.set_content("late", "text/plain");
    });
    // Stalls later than the route above: the head and seven bytes of body go out, then the second
    // call blocks until release.
    s.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      auto step = std::make_shared<int>(0);
      res.set_chunked_content_provider("text/plain", [this, step](std::size_t, httplib::DataSink& sink) {
        // The counter is read before it is raised, so this branch is taken on the first call
        // alone.
        if ((*step)++ == 0) return sink.write("partial", 7);
        server_.HoldUntilReleased();
        sink.done();
        return true;
      });
    });
    s.Get("/redirect",
          [](const httplib::Request& req, httplib::Response& res) { res.set_redirect(req.get_param_value("to")); });
    // Redirects to itself, so following it can end only at the client's own redirect limit.
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get(R"(/echo/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("echo " + req.matches[1].str(), "text/plain");
    });
    s.Get("/picture.png",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(Png(6, 4), "image/png"); });
    s.Get("/picture.jpg",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(Jpeg(20, 12), "image/jpeg"); });
    s.Get("/wide.png",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(Png(64, 2), "image/png"); });
    s.Get("/big.png", [](const httplib::Request&, httplib::Response& res) { res.set_content(BigPng(), "image/png"); });
    // Status and content type both claim a picture, so the failure has to come from decoding the
    // bytes.
    s.Get("/garbage.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>not a picture</html>", "image/png");
    });
    // The body is a valid picture, which leaves the status as the one reason to fail.
    s.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(Png(6, 4), "image/png");
    });
    ASSERT_TRUE(server_.Start());
  }

  // Polls the request to its end and returns it. A request refused on the spot passes too, with 0
  // frames. The check is not fatal, so after a timeout the caller still gets the request, pending.
  std::shared_ptr<HttpRequest> Fetch(const std::string& url, const HttpOptions& options = {}) {
    auto request = client_->Get(url, options);
    EXPECT_GE(RunFrames(*client_, *request), 0) << "still pending: " << url;
    return request;
  }

  // The picture counterpart of Fetch: same polling, but the request comes from GetTexture and ends
  // after decoding.
  std::shared_ptr<HttpRequest> FetchPicture(const std::string& url, const HttpOptions& options = {}) {
    auto request = client_->GetTexture(url, options);
    EXPECT_GE(RunFrames(*client_, *request), 0) << "still pending: " << url;
    return request;
  }

  // Declared first so it outlives the client, whose connections it would otherwise wait on.
  LoopbackServer server_;
  std::unique_ptr<HttpClient> client_ = std::make_unique<HttpClient>();
};

TEST_F(HttpClientTest, GetReturnsStatusAndBody) {
  auto request = client_->Get(server_.Url("/text"));
  EXPECT_FALSE(request->IsDone());  // nothing happens until a frame polls
  ASSERT_GE(RunFrames(*client_, *request), 1);
  EXPECT_TRUE(request->ok()) << request->error().text;
  EXPECT_EQ(request->status(), 200);
  EXPECT_EQ(request->body(), "hello, loopback");
  EXPECT_EQ(request->error().kind, HttpErrorKind::None);
  EXPECT_EQ(client_->ActiveCount(), 0u);
}

TEST_F(HttpClientTest, BodiesArriveWholeWhateverTheirSize) {
  // Nothing, one byte, one byte past 64 KiB, and a body large enough to need many reads.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65537}, std::size_t{3'000'000}}) {
    for (const char* route : {"/bytes/", "/chunked/"}) {
      auto request = Fetch(server_.Url(route + std::to_string(size)));
      SCOPED_TRACE(route + std::to_string(size));
      ASSERT_TRUE(request->ok()) << request->error().text;
      EXPECT_EQ(request->body().size(), size);
      // Compared as a plain condition, so a mismatch does not print megabytes of text.
      EXPECT_TRUE(request->body() == Bytes(size));
    }
  }
}

// For Get, ok() means that an answer arrived, whatever its status. Picture requests differ: there
// a 404 is an error.
TEST_F(HttpClientTest, ErrorStatusesAreAnswersWithTheirBody) {
  struct Case {
    const char* path;
    long status;
    const char* body;
  };
  const Case cases[] = {
      {"/missing", 404, R"({"allGames": []})"}, {"/broken", 500, "server broke"}, {"/no-such-route", 404, ""}};
  for (const auto& c : cases) {
    auto request = Fetch(server_.Url(c.path));
    EXPECT_TRUE(request->ok()) << c.path << ": " << request->error().text;
    EXPECT_EQ(request->status(), c.status) << c.path;
    EXPECT_EQ(request->body(), c.body) << c.path;
  }
}

TEST_F(HttpClientTest, RefusedConnectionIsAnErrorValue) {
  // Stays in scope for the whole test, so the port keeps refusing while the request runs.
  RefusingPort port;
  ASSERT_NE(port.port(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/list.json";
  auto request = Fetch(url);
  EXPECT_FALSE(request->ok());
  EXPECT_EQ(request->error().kind, HttpErrorKind::ConnectionFailed);
  // rfind with position 0 is a starts-with test: the message must begin with this text and may go
  // on with details.
  EXPECT_EQ(request->error().text.rfind("connection refused: " + url, 0), 0u) << request->error().text;
  // Status 0 stands for no answer received.
  EXPECT_EQ(request->status(), 0);
  EXPECT_TRUE(request->body().empty());
}

TEST_F(HttpClientTest, StalledServerTimesOutWhileFramesKeepRunning) {
  for (const char* path : {"/stall-head", "/stall-body"}) {
    SCOPED_TRACE(path);
    HttpOptions options;
    options.timeout = 300ms;
    // Connected at once, so only the request's own timeout may end it: given this one instead,
    // it would still be pending at the bound.
    options.connectTimeout = 1h;
    auto request = client_->Get(server_.Url(path), options);
    // The timeout clock starts in the first frame; that frame must come back long before it.
    client_->Poll();
    EXPECT_FALSE(request->IsDone());
    int frames = RunFrames(*client_, *request);
    ASSERT_GE(frames, 1) << "no timeout within the bound";
    EXPECT_EQ(request->error().kind, HttpErrorKind::Timeout);
    EXPECT_EQ(request->error().text.rfind("timeout: " + server_.Url(path), 0), 0u) << request->error().text;
    EXPECT_TRUE(request->body().empty());
  }
}

TEST_F(HttpClientTest, BodyOverTheLimitIsStopped) {
  struct Case {
    std::string path;
    std::size_t limit;
    bool fits;
  };
  // The limit is inclusive: 1000 bytes pass a limit of 1000 and 1001 do not. A limit of 0 means no
  // body bytes at all rather than no limit, so an empty body still fits.
  const Case cases[] = {
      {"/bytes/1000", 1000, true},     {"/bytes/1001", 1000, false},    // length declared up front
      {"/chunked/1000", 1000, true},   {"/chunked/1001", 1000, false},  // length unknown until the end
      {"/chunked/50000", 1000, false}, {"/bytes/1", 0, false},         {"/bytes/0", 0, true},
  };
  for (const auto& c : cases) {
    HttpOptions options;
    options.maxBodyBytes = c.limit;
    auto request = Fetch(server_.Url(c.path), options);
    SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
    if (c.fits) {
      EXPECT_TRUE(request->ok()) << request->error().text;
      // The expected size is read back from the path, the digits after the last slash:
      // "/chunked/1000" gives 1000.
      EXPECT_EQ(request->body(), Bytes(std::stoul(c.path.substr(c.path.rfind('/') + 1))));
    } else {
      EXPECT_EQ(request->error().kind, HttpErrorKind::BodyTooLarge) << request->error().text;
      EXPECT_NE(request->error().text.find("more than " + std::to_string(c.limit) + " bytes"), std::string::npos)
          << request->error().text;
      // What had arrived before the limit was hit is not handed out.
      EXPECT_TRUE(request->body().empty());
    }
  }
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched) {
  struct Case {
    std::string url;
    HttpErrorKind kind;
  };
  // An address without a scheme and an empty string count as unsupported schemes. InvalidUrl is
  // for an accepted scheme with no host after it.
  const Case cases[] = {
      {"file:///etc/passwd", HttpErrorKind::UnsupportedScheme},
      {"ftp://127.0.0.1:" + std::to_string(server_.port()) + "/text", HttpErrorKind::UnsupportedScheme},
      {"javascript:alert(1)", HttpErrorKind::UnsupportedScheme},
      {"gopher://127.0.0.1/", HttpErrorKind::UnsupportedScheme},
      {"127.0.0.1:" + std::to_string(server_.port()) + "/text", HttpErrorKind::UnsupportedScheme},
      {"", HttpErrorKind::UnsupportedScheme},
      {"http://", HttpErrorKind::InvalidUrl},
      {"https:///text", HttpErrorKind::InvalidUrl},
  };
  for (const auto& c : cases) {
    // Both entry points have to apply the same check.
    for (bool picture : {false, true}) {
      auto request = picture ? client_->GetTexture(c.url) : client_->Get(c.url);
      // Refused on the spot: done before any frame, and nothing was queued.
      EXPECT_TRUE(request->IsDone()) << c.url;
      EXPECT_EQ(client_->ActiveCount(), 0u) << c.url;
      EXPECT_EQ(request->error().kind, c.kind) << c.url;
      EXPECT_FALSE(request->ok());
      EXPECT_EQ(request->status(), 0);
    }
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToHttp) {
  // The target travels as a query value, so its own colons, slashes and question marks must be
  // encoded to reach the server as one parameter.
  auto redirectTo = [&](const std::string& target) { return server_.Url("/redirect?to=" + UrlEncode(target)); };

  auto followed = Fetch(redirectTo(server_.Url("/echo/arrived")));
  EXPECT_TRUE(followed->ok()) << followed->error().text;
  EXPECT_EQ(followed->status(), 200);
  EXPECT_EQ(followed->body(), "echo arrived");

  // The first URL is plain HTTP and passes the check at the start, so the scheme has to be checked
  // again for the redirect target.
  for (const std::string& target :
       {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/"}) {
    auto refused = Fetch(redirectTo(target));
    EXPECT_EQ(refused->error().kind, HttpErrorKind::UnsupportedScheme) << target << ": " << refused->error().text;
    EXPECT_TRUE(refused->body().empty());
  }

  auto looping = Fetch(server_.Url("/loop"));
  EXPECT_EQ(looping->error().kind, HttpErrorKind::TooManyRedirects) << looping->error().text;

  HttpOptions noFollow;
  noFollow.followRedirects = false;
  // With following switched off, the redirect itself is the answer: ok() holds and the status is
  // 302.
  auto kept = Fetch(redirectTo(server_.Url("/echo/arrived")), noFollow);
  EXPECT_TRUE(kept->ok());
  EXPECT_EQ(kept->status(), 302);
}

TEST_F(HttpClientTest, ManyRequestsRunTogether) {
  // More than the client opens to one host at a time, so some wait their turn.
  constexpr int kCount = 12;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) requests.push_back(client_->Get(server_.Url("/echo/n" + std::to_string(i))));
  // Requests count as active from the moment they are made, before any poll and whether or not
  // they have a connection yet.
  EXPECT_EQ(client_->ActiveCount(), requests.size());
  auto until = std::chrono::steady_clock::now() + 30s;
  // RunFrames watches a single request, so this test polls in its own loop until all have ended or
  // 30 seconds have passed.
  auto allDone = [&] {
    return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->IsDone(); });
  };
  while (!allDone() && std::chrono::steady_clock::now() < until) {
    client_->Poll();
    std::this_thread::sleep_for(1ms);
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(requests[i]->ok()) << requests[i]->error().text;
    // The index in the body shows that answers were not mixed up between requests.
    EXPECT_EQ(requests[i]->body(), "echo n" + std::to_string(i));
  }
  EXPECT_EQ(client_->ActiveCount(), 0u);
}

TEST_F(HttpClientTest, AbortEndsATransferAtOnce) {
  auto request = client_->Get(server_.Url("/stall-head"));
  // The server holds its answer, so these polls get the transfer under way without finishing it.
  for (int i = 0; i < 5; ++i) client_->Poll();
  ASSERT_FALSE(request->IsDone());
  request->Abort();
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->error().kind, HttpErrorKind::Aborted);
  // The count drops within Abort itself, without waiting for another poll.
  EXPECT_EQ(client_->ActiveCount(), 0u);
  client_->Poll();
  request->Abort();  // a second time changes nothing
  EXPECT_EQ(request->error().kind, HttpErrorKind::Aborted);

  // The client still works afterwards.
  auto next = Fetch(server_.Url("/text"));
  EXPECT_EQ(next->body(), "hello, loopback");
}

// The test's shared pointers keep both requests readable after the client is gone. Destroying the
// client must mark them Aborted, or their holders would wait on them for ever.
TEST_F(HttpClientTest, ClosingTheClientAbortsWhatIsPending) {
  auto text = client_->Get(server_.Url("/stall-head"));
  auto picture = client_->GetTexture(server_.Url("/stall-body"));
  client_->Poll();
  client_.reset();
  EXPECT_TRUE(text->IsDone());
  EXPECT_TRUE(picture->IsDone());
  EXPECT_EQ(text->error().kind, HttpErrorKind::Aborted);
  EXPECT_EQ(picture->error().kind, HttpErrorKind::Aborted);
}

// The first request loses its holder at the end of its statement. The client notices in Poll and
// not at the moment of release, so the count is still 2 before the frame and 1 after it.
TEST_F(HttpClientTest, RequestNobodyHoldsIsDropped) {
  (void)client_->Get(server_.Url("/stall-head"));
  auto kept = client_->Get(server_.Url("/stall-head"));
  EXPECT_EQ(client_->ActiveCount(), 2u);
  client_->Poll();
  EXPECT_EQ(client_->ActiveCount(), 1u);
  EXPECT_FALSE(kept->IsDone());
}

TEST_F(HttpClientTest, PicturesAreDecodedToRgba) {
  auto png = FetchPicture(server_.Url("/picture.png"));
  ASSERT_TRUE(png->ok()) << png->error().text;
  EXPECT_EQ(png->status(), 200);
  EXPECT_EQ(png->picture().width, 6);
  EXPECT_EQ(png->picture().height, 4);
  EXPECT_EQ(png->picture().rgba, Pattern(6, 4));

  auto jpeg = FetchPicture(server_.Url("/picture.jpg"));
  ASSERT_TRUE(jpeg->ok()) << jpeg->error().text;
  EXPECT_EQ(jpeg->picture().width, 20);
  EXPECT_EQ(jpeg->picture().height, 12);
  // Always four channels: 20 x 12 x 4 = 960 bytes, though the JPEG was made from three.
  ASSERT_EQ(jpeg->picture().rgba.size(), 20u * 12u * 4u);
  // Lossy coding may move the grey by a few levels. Alpha, which JPEG lacks, is filled in as 255.
  EXPECT_NEAR(jpeg->picture().rgba[0], 128, 3);
  EXPECT_EQ(jpeg->picture().rgba[3], 255);

  // The same bytes fetched as text arrive unchanged.
  auto raw = Fetch(server_.Url("/picture.png"));
  EXPECT_EQ(raw->body(), Png(6, 4));
}

TEST_F(HttpClientTest, PictureFailuresAreErrorValues) {
  struct Case {
    const char* path;
    HttpErrorKind kind;
    long status;
  };
  // The status is kept even when the request fails, so a caller can tell a bad picture from a bad
  // answer.
  const Case cases[] = {
      {"/garbage.png", HttpErrorKind::PictureDecode, 200},
      {"/wide.png", HttpErrorKind::PictureTooLarge, 200},
      {"/missing.png", HttpErrorKind::HttpStatus, 404},
  };
  HttpOptions options;
  // The sides are limited one by one: 64x2 has just 128 pixels but is wider than 32. The 6x4
  // picture of /missing.png fits, so its size is not what fails it.
  options.pictureLimits = {32, 32};
  for (const auto& c : cases) {
    auto request = FetchPicture(server_.Url(c.path), options);
    EXPECT_FALSE(request->ok()) << c.path;
    EXPECT_EQ(request->error().kind, c.kind) << c.path << ": " << request->error().text;
    EXPECT_EQ(request->status(), c.status) << c.path;
    EXPECT_TRUE(request->picture().empty()) << c.path;
    EXPECT_NE(request->error().text.find(server_.Url(c.path)), std::string::npos) << request->error().text;
  }
  auto missing = FetchPicture(server_.Url("/missing.png"), options);
  EXPECT_EQ(missing->error().text, "HTTP error: " + server_.Url("/missing.png") + " (status 404)");
  auto wide = FetchPicture(server_.Url("/wide.png"), options);
  EXPECT_NE(wide->error().text.find("64x2 exceeds 32x32"), std::string::npos) << wide->error().text;
}

TEST_F(HttpClientTest, AbandonedDecodeIsDiscardedWithoutWaitingForIt) {
  // A picture request whose transfer is over and whose decode is still running. The status
  // arrives in the frame that starts the decode, and that frame does not wait for it.
  auto startDecoding = [this]() -> std::shared_ptr<HttpRequest> {
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto request = client_->GetTexture(server_.Url("/big.png"));
      auto until = std::chrono::steady_clock::now() + 20s;
      // The status turns non-zero once the transfer is over. Non-zero while not done therefore
      // means that the decode is running.
      while (request->status() == 0 && !request->IsDone() && std::chrono::steady_clock::now() < until) {
        client_->Poll();
        std::this_thread::sleep_for(1ms);
      }
      if (request->status() != 0 && !request->IsDone()) return request;
      // Done with an error, or still without a status at the deadline: another attempt would not
      // help, so report it and give up.
      if (!request->ok()) {
        ADD_FAILURE() << "no decode started: " << request->error().text;
        return nullptr;
      }
      // The decode ended within its first frame (a stalled machine); try again.
    }
    ADD_FAILURE() << "every decode ended within its first frame";
    return nullptr;
  };
  // Polls until the client has let go of the decodes handed to it. The bound keeps a decode that
  // never ends from hanging the test.
  auto drain = [this] {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (client_->DiscardedDecodeCount() > 0 && std::chrono::steady_clock::now() < until) {
      client_->Poll();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(client_->DiscardedDecodeCount(), 0u);
  };

  // Aborted by its holder: handed to the client, not waited for.
  auto aborted = startDecoding();
  ASSERT_NE(aborted, nullptr);
  aborted->Abort();
  EXPECT_EQ(aborted->error().kind, HttpErrorKind::Aborted);
  EXPECT_EQ(client_->ActiveCount(), 0u);
  // Without a poll in between, the decode has moved from the active request to the client's
  // discarded ones.
  EXPECT_EQ(client_->DiscardedDecodeCount(), 1u);

  // Dropped by its holder: freed in the next frame, its decode handed off the same way.
  auto dropped = startDecoding();
  ASSERT_NE(dropped, nullptr);
  // Observes the request without keeping it alive; a second shared pointer would count as a
  // holder.
  std::weak_ptr<HttpRequest> watch = dropped;
  dropped.reset();
  client_->Poll();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(client_->ActiveCount(), 0u);
  // At least one and not exactly two, because the decode of the aborted request may have ended
  // during the polls since.
  EXPECT_GE(client_->DiscardedDecodeCount(), 1u);  // let go only in a later frame

  // Once the decodes end their results go nowhere.
  drain();
  // The late result must not overwrite the Aborted state or fill in the picture.
  EXPECT_EQ(aborted->error().kind, HttpErrorKind::Aborted);
  EXPECT_TRUE(aborted->picture().empty());

  // The client goes on working, and the same picture arrives whole when it is kept.
  auto kept = FetchPicture(server_.Url("/big.png"));
  ASSERT_TRUE(kept->ok()) << kept->error().text;
  EXPECT_EQ(kept->picture().width, 4096);
  EXPECT_EQ(kept->picture().height, 4096);
  EXPECT_EQ(kept->picture().rgba.size(), 4096u * 4096u * 4u);
  // A decode whose request is kept to the end never joins the discarded ones.
  EXPECT_EQ(client_->DiscardedDecodeCount(), 0u);

  // Closing the client with a decode still running ends it cleanly; the holder sees Aborted.
  auto last = startDecoding();
  ASSERT_NE(last, nullptr);
  client_.reset();
  EXPECT_EQ(last->error().kind, HttpErrorKind::Aborted);
  EXPECT_TRUE(last->picture().empty());
}

// A throw-away certificate that nobody vouches for.
struct SelfSigned {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  // Returns early if either object could not be created; the destructor can still run, since both
  // OpenSSL free functions accept null.
  SelfSigned() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) return;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until an hour ahead, so the dates give no reason for a refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Points into the certificate, which keeps ownership, so it is not freed here.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equal to subject, signed with its own key: this is what makes the certificate
    // self-signed.
    X509_set_issuer_name(cert, name);
    // The signature covers the fields set above, so signing comes last.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(HttpClientTls, UntrustedCertificateIsRefused) {
  // Declared before the server, and so destroyed after it.
  SelfSigned identity;
  ASSERT_NE(identity.key, nullptr);
  auto tlsServer = std::make_unique<httplib::SSLServer>(identity.cert, identity.key);
  ASSERT_TRUE(tlsServer->is_valid());
  tlsServer->Get("/text",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  // Takes over the server object, so the route has to be registered before this line.
  LoopbackServer server(std::move(tlsServer));
  ASSERT_TRUE(server.Start());

  // The server itself works for a client that skips the check...
  httplib::SSLClient unchecked("127.0.0.1", server.port());
  unchecked.enable_server_certificate_verification(false);
  auto answer = unchecked.Get("/text");
  // Shows that server, certificate and route work, so the failure below can be put down to the
  // certificate check.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "secret");

  // ...and ours does not skip it.
  HttpClient client;
  auto request = client.Get(server.Url("/text", "https"));
  ASSERT_GE(RunFrames(client, *request), 0);
  EXPECT_EQ(request->error().kind, HttpErrorKind::Tls) << request->error().text;
  // The refusal comes before any content is handed over.
  EXPECT_TRUE(request->body().empty());
}

}  // namespace
}  // namespace vigil
