#include "game_flow/cross_promotion.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/core.h"
#include "platform/net/http_client.h"
#include "platform/net/loopback_server.h"
#include "platform/services/app_services.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "support/test_support.h"

// In the image library, but its header only declares it where the writer's code is compiled.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace vigil {
namespace {
using test::RefusingPort;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 3x2 RGBA PNG. Top row: red, green, blue (opaque); bottom row: translucent greys.
const char kPngBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02"
    "\x08\x06\x00\x00\x00\x9d\x74\x66\x1a\x00\x00\x00\x1f\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0\xf0"
    "\x1f\x0c\x19\xfe\xff\x67\xe0\x12\x91\xd3\x30\xb2\x71\x0b\x88\x4a\xc9\xab\x00\x00\x7f\xe0\x09\x07"
    "\x13\x88\xb7\xa0\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// The length is passed explicitly because the data holds zero bytes, at which a plain C-string
// constructor would stop; the minus one drops the literal's own terminator.
const std::string kPng(kPngBytes, sizeof(kPngBytes) - 1);

// The same picture as a texture keeps it: bottom row first.
const std::vector<std::uint8_t> kPngAsTexture = {
    10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120,  // bottom row
    255, 0,  0,  255, 0,  255, 0,  255, 0,  0,   255, 255,  // top row
};

constexpr const char* kAndroid = "https://play.google.com/store/apps/details?id=";
constexpr const char* kIos = "https://apps.apple.com/us/app/";

// Binary mode and a whole-buffer copy keep NUL bytes intact, which WaitForCalls needs to split the
// arguments. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stands in for the system's URL opener: each run leaves one file holding its arguments,
// each ended by a NUL byte.
class FakeOpener {
 public:
  FakeOpener() {
    // The directory must exist before the script runs, since the script writes into it, and before
    // Finished() lists it.
    fs::create_directories(calls());
    // The script names its file after its own process id, so openers running side by side do not
    // share one. It writes to a .tmp name and renames it at the end, so a reader sees a finished
    // file or none. The temporary stream is closed at the end of this statement, before the script
    // can be run.
    std::ofstream(path()) << "#!/bin/sh\n"
                          << "f=\"" << calls().string() << "/call.$$\"\n"
                          << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n";
    // The script is started as a program, so it needs the execute bit that a newly written file
    // lacks.
    fs::permissions(path(), fs::perms::owner_all);
  }
  fs::path path() const { return dir_ / "fake-opener"; }

  // Every run's arguments once `count` runs have finished (bounded wait); empty on time-out.
  std::multiset<std::vector<std::string>> WaitForCalls(std::size_t count) const {
    // The result is a multiset because the openers are separate processes that may finish in any
    // order, while the same address opened twice must still count twice.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (Finished().size() < count) {
      // The empty result makes a caller's comparison with its expected calls fail, so a lost call
      // ends as a test failure and not as a hang.
      if (std::chrono::steady_clock::now() > until) return {};
      std::this_thread::sleep_for(2ms);  // the opener is another process
    }
    std::multiset<std::vector<std::string>> out;
    for (const fs::path& file : Finished()) {
      std::string data = ReadFile(file);
      std::vector<std::string> args;
      // Takes the text between one NUL and the next. For "a\0b\0" the ends are found at 1 and 3,
      // giving "a" and "b", and the search from 4 finds nothing and stops. Empty arguments are
      // kept.
      for (std::size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(data.substr(start, end - start));
      out.insert(args);
    }
    return out;
  }

 private:
  fs::path calls() const { return dir_ / "calls"; }
  // Skips files still being written: "call.12.tmp" has the extension ".tmp", while the finished
  // "call.12" has ".12" and is taken. The directory's order is unspecified, so callers must not
  // rely on it.
  std::vector<fs::path> Finished() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(calls()))
      if (entry.path().extension() != ".tmp") files.push_back(entry.path());
    return files;
  }
  test::TempDir dir_;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  bool stall = false;  // hold the answer until the test ends
  // Answers in its own way instead (a trickle, a cut connection, a redirect).
  std::function<void(httplib::Response&)> custom = {};
};

// The values are pasted in without JSON escaping, so they must not contain quotes or backslashes.
std::string GameJson(const std::string& name, const std::string& link, const std::string& image) {
  return R"({"Name": ")" + name + R"(", "GameLink": ")" + link + R"(", "ImageURL": ")" + image + R"("})";
}

class CrossPromotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    http = &engine.AddSystem<HttpClient>();
    services = &engine.AddSystem<AppServices>();
    // Until a test puts a fake opener in, any attempt to open a page logs an error.
    services->SetUrlOpener((scratch / "no-opener").string());
    engine.RegisterScene("Other", [](Scene&) {});

    auto& s = server.server();
    s.set_keep_alive_max_count(1);
    s.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply{404, "no reply set", "text/plain"};
      {
        std::lock_guard lock(mutex_);
        ++hits_[req.path];
        if (auto it = replies_.find(req.path); it != replies_.end()) reply = it->second;
      }
      if (reply.stall) server.HoldUntilReleased();
      res.status = reply.status;
      if (reply.custom) return reply.custom(res);
      res.set_content(reply.body, reply.contentType);
    });
    ASSERT_TRUE(server.Start());
  }

  void SetReply(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // Asking about an unknown path inserts a zero entry into the map; AllHits leaves such entries
  // out, so asking does not disturb its exact comparisons.
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  std::map<std::string, int> AllHits() {
    std::lock_guard lock(mutex_);
    std::map<std::string, int> out;
    for (const auto& [path, count] : hits_)
      if (count > 0) out[path] = count;
    return out;
  }

  // A list of games whose pictures are served from /pic/<name>.png.
  std::string ListJson(const std::vector<std::pair<std::string, std::string>>& nameAndLink) {
    // The "version" field is there in addition to "allGames", so the tests that use this list also
    // show that an extra field does not stop it from being read.
    std::string json = R"({"version": 3, "allGames": [)";
    for (std::size_t i = 0; i < nameAndLink.size(); ++i) {
      if (i) json += ", ";
      json +=
          GameJson(nameAndLink[i].first, nameAndLink[i].second, server.Url("/pic/" + nameAndLink[i].first + ".png"));
    }
    return json + "]}";
  }
  // All three pictures are available although the tests expect only the first to be fetched, so a
  // request for another one would succeed and then show up in AllHits().
  void ServeThreeGames(const std::string& listPath = "/list") {
    SetReply(
        listPath,
        {200, ListJson({{"first", "com.vigil.first"}, {"second", "com.vigil.second"}, {"third", "com.vigil.third"}})});
    for (const char* name : {"/pic/first.png", "/pic/second.png", "/pic/third.png"})
      SetReply(name, {200, kPng, "image/png"});
  }

  // The panel as a scene places it: an Image showing a placeholder, a Button, the component.
  CrossPromotion& MakePanel(const std::string& listPath, const std::function<void(CrossPromotion&)>& configure = {}) {
    SceneObject& object = engine.GetScene().CreateSceneObject("CrossPromotion");
    // The object stays inactive while it is put together, so that the address and the caller's
    // settings are in place before activation lets the component begin its work.
    object.SetActive(false);
    object.AddComponent<Image>().sprite = Sprite("placed", placed);
    object.AddComponent<Button>();
    CrossPromotion& panel = object.AddComponent<CrossPromotion>();
    panel.URL = server.Url(listPath);
    // Runs after the default address is set, so a test can replace URL here as well as the other
    // settings.
    if (configure) configure(panel);
    object.SetActive(true);
    return panel;
  }

  // Runs frames until `done` holds; false if it still did not after a generous bound.
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      engine.RunFrame();
      std::this_thread::yield();
    }
    return true;
  }
  bool RunUntilLogged(const std::string& line) {
    return RunUntil([&] { return log.Contains(line); });
  }
  bool RunUntilError() {
    return RunUntil([&] { return !log.errors().empty(); });
  }
  // A few more frames, then nothing of the panel may still be running or downloading.
  void ExpectSettled(CrossPromotion& panel) {
    // The extra frames give a repeated download or a routine that failed to stop time to show
    // itself before the counts are read.
    engine.RunFrames(5);
    EXPECT_EQ(engine.GetScene().Routines().RunningCountOf(&panel), 0u);
    EXPECT_EQ(http->ActiveCount(), 0u);
  }

  static Image& ImageOf(CrossPromotion& panel) { return *panel.GetSceneObject().GetComponent<Image>(); }
  static Button& ButtonOf(CrossPromotion& panel) { return *panel.GetSceneObject().GetComponent<Button>(); }

  // Declared before the engine, so it exists before the engine is built and is destroyed after it.
  LogCapture log;
  test::TempDir scratch;

 private:
  // Written by the server's thread: declared before the server, so they outlive it.
  std::mutex mutex_;
  // Replies and hit counts are both keyed by request path and touched from two sides, so use them
  // only with mutex_ held.
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;

 protected:
  test::LoopbackServer server;
  // Tests compare the sprite's texture pointer with this one; equality proves that the panel never
  // replaced the placeholder.
  std::shared_ptr<Texture> placed = Texture::Solid("placed", 4, 4, 9, 9, 9);
  Engine engine;  // last: goes first, with every request it still holds
  // Points at a system that the engine holds, like services below; both are set in SetUp and must
  // not be used once the engine is gone.
  HttpClient* http = nullptr;
  AppServices* services = nullptr;
};

TEST_F(CrossPromotionTest, ShowsTheFirstPictureOnceAndLinksTheFirstGame) {
  ServeThreeGames();
  FakeOpener opener;
  services->SetUrlOpener(opener.path().string());
  CrossPromotion& panel = MakePanel("/list");

  ASSERT_TRUE(RunUntilLogged("No Error"));
  ExpectSettled(panel);

  // The first message is the number of games in the list, the second comes with the list, and the
  // third once the picture is shown.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"3", "We Are Fetching Data", "No Error"}));
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(panel.image_url, (std::vector<std::string>{server.Url("/pic/first.png"), server.Url("/pic/second.png"),
                                                       server.Url("/pic/third.png")}));
  // MakePanel never assigns CpImage, so the component must have found the Image on its own object.
  EXPECT_EQ(panel.CpImage.Get(), &ImageOf(panel));
  // Only the first game's picture, and only once: no download loop after it is shown.
  EXPECT_EQ(AllHits(), (std::map<std::string, int>{{"/list", 1}, {"/pic/first.png", 1}}));

  const Sprite& sprite = ImageOf(panel).sprite;
  ASSERT_TRUE(sprite.HasTexture());
  EXPECT_EQ(sprite.texture->width, 3);
  EXPECT_EQ(sprite.texture->height, 2);
  EXPECT_EQ(sprite.texture->rgba, kPngAsTexture);
  // The sprite has to cover the whole 3x2 texture, measured in pixels, with its pivot in the
  // middle.
  EXPECT_EQ(sprite.rectMin, Vec2(0.0f, 0.0f));
  EXPECT_EQ(sprite.rectSize, Vec2(3.0f, 2.0f));
  EXPECT_EQ(sprite.pivot, Vec2(0.5f, 0.5f));
  EXPECT_TRUE(panel.GetSceneObject().ActiveSelf());

  ASSERT_TRUE(ButtonOf(panel).Click());
  auto calls = opener.WaitForCalls(1);
  EXPECT_EQ(calls, (std::multiset<std::vector<std::string>>{{std::string(kAndroid) + "com.vigil.first"}}));
}

// The switches choose the store (Android first when both are on); the addresses are settings.
TEST_F(CrossPromotionTest, StoreSwitchesAndAddressesMakeTheStoreLink) {
  struct Case {
    bool android, ios;
    std::string androidAddress, iosAddress;  // empty: the default
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, false, "", "", std::string(kAndroid) + "com.vigil.first"},
      {false, true, "", "", std::string(kIos) + "com.vigil.first"},
      {true, true, "", "", std::string(kAndroid) + "com.vigil.first"},
      {true, false, "https://store.test/a?app=", "", "https://store.test/a?app=com.vigil.first"},
      {false, true, "", "http://store.test/ios/", "http://store.test/ios/com.vigil.first"},
  };
  ServeThreeGames();
  FakeOpener opener;
  services->SetUrlOpener(opener.path().string());
  std::vector<CrossPromotion*> panels;
  for (const Case& c : cases)
    panels.push_back(&MakePanel("/list", [&](CrossPromotion& p) {
      p.Android = c.android;
      p.IOS = c.ios;
      // An empty address in the table leaves the component's own default in place, which is how
      // the first three cases test the defaults.
      if (!c.androidAddress.empty()) p.androidStoreAddress = c.androidAddress;
      if (!c.iosAddress.empty()) p.iosStoreAddress = c.iosAddress;
    }));
  // Each panel logs this line once when its list arrives, so five lines mean that all five panels
  // know their game and OpenLink has something to open.
  ASSERT_TRUE(RunUntil([&] { return log.Count("We Are Fetching Data") == cases.size(); }));

  // The first and third cases expect the same address, so a plain set would lose one of the two
  // calls.
  std::multiset<std::vector<std::string>> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    panels[i]->OpenLink();
    expected.insert({cases[i].expected});
  }
  EXPECT_EQ(opener.WaitForCalls(cases.size()), expected);
}

TEST_F(CrossPromotionTest, ClickWithNeitherStoreOpensNothing) {
  ServeThreeGames();
  CrossPromotion& panel = MakePanel("/list", [](CrossPromotion& p) {
    p.Android = false;
    p.IOS = false;
  });
  ASSERT_TRUE(RunUntilLogged("No Error"));
  // Drops the messages from loading, so anything found in the log afterwards was caused by the
  // click.
  log.Clear();
  // With no opener installed, any attempt to open a page would log an error right away.
  ASSERT_TRUE(ButtonOf(panel).Click());
  EXPECT_TRUE(log.lines().empty());
}

// The link is one value inside the store address, so characters with a meaning in a URL are
// percent-encoded: "&" becomes %26, "/" becomes %2F and a space becomes %20. Letters, digits, ".",
// "_", "-" and "~" pass unchanged, as the last case shows.
TEST_F(CrossPromotionTest, GameLinkIsEncodedIntoTheStoreAddress) {
  struct Case {
    std::string link, encoded;
  };
  const std::vector<Case> cases = {
      {"com.vigil.city&evil=1", "com.vigil.city%26evil%3D1"},
      {"../../account/delete", "..%2F..%2Faccount%2Fdelete"},
      {"com.vigil?id=other", "com.vigil%3Fid%3Dother"},
      {"com.vigil#top", "com.vigil%23top"},
      {"my vigil game", "my%20vigil%20game"},
      {"com.vigil_city-2~x", "com.vigil_city-2~x"},
  };
  SetReply("/pic/g.png", {200, kPng, "image/png"});
  FakeOpener opener;
  services->SetUrlOpener(opener.path().string());
  std::vector<CrossPromotion*> panels;
  std::multiset<std::vector<std::string>> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case has its own list path because the panels are all loading at the same time and a
    // shared path could serve only one reply.
    const std::string path = "/links/" + std::to_string(i);
    SetReply(path, {200, R"({"allGames": [)" + GameJson("g", cases[i].link, server.Url("/pic/g.png")) + "]}"});
    panels.push_back(&MakePanel(path));
    expected.insert({std::string(kAndroid) + cases[i].encoded});
  }
  ASSERT_TRUE(RunUntil([&] { return log.Count("We Are Fetching Data") == cases.size(); }));
  for (CrossPromotion* panel : panels) ASSERT_TRUE(ButtonOf(*panel).Click());
  EXPECT_EQ(opener.WaitForCalls(cases.size()), expected);
}

TEST_F(CrossPromotionTest, EmptyListHidesThePanel) {
  // An empty array, a missing field and a null all have to count as a list with no games, not as a
  // parse error.
  for (const char* body : {R"({"allGames": []})", "{}", R"({"allGames": null})"}) {
    SCOPED_TRACE(body);
    log.Clear();
    SetReply("/empty", {200, body});
    CrossPromotion& panel = MakePanel("/empty");
    ASSERT_TRUE(RunUntilLogged("It's Null"));
    ExpectSettled(panel);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"0", "It's Null"}));
    EXPECT_TRUE(log.errors().empty());
    EXPECT_FALSE(panel.GetSceneObject().ActiveSelf());
    EXPECT_TRUE(panel.image_url.empty());
    EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
    panel.OpenLink();  // no game to link to: no attempt to open anything
    // The two lines are still "0" and "It's Null"; an attempt to open a page would have added an
    // error as a third.
    EXPECT_EQ(log.lines().size(), 2u);
  }
  // The loop uses one path and the counts are never reset, so three bodies make three requests,
  // with no picture request among them.
  EXPECT_EQ(AllHits(), (std::map<std::string, int>{{"/empty", 3}}));
}

TEST_F(CrossPromotionTest, ErrorStatusCarryingAListIsStillRead) {
  ServeThreeGames();
  // Only the status differs from a normal answer. The list is read whatever the status, unlike a
  // picture, whose 404 counts as an error even when the body is a valid image.
  SetReply("/gone", {404, ListJson({{"first", "com.vigil.first"}})});
  CrossPromotion& panel = MakePanel("/gone");
  ASSERT_TRUE(RunUntilLogged("No Error"));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"1", "We Are Fetching Data", "No Error"}));
  EXPECT_EQ(ImageOf(panel).sprite.texture->rgba, kPngAsTexture);
}

TEST_F(CrossPromotionTest, ListNetworkErrorsAreLoggedAndChangeNothing) {
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  ServeThreeGames("/big");
  struct Case {
    std::string name, url, errorWords;
    std::size_t maxBodyBytes;
  };
  // Each row fails for one reason only. The refused address gets a generous limit of 1 MiB, while
  // the big list is valid but too long for 64 bytes: its opening 28 characters plus the first name
  // and link already make 75.
  const std::vector<Case> cases = {
      {"refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/list", "connection refused", 1u << 20},
      {"over the size limit", server.Url("/big"), "body too large", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    CrossPromotion& panel = MakePanel("/unused", [&](CrossPromotion& p) {
      p.URL = c.url;
      p.requestOptions.maxBodyBytes = c.maxBodyBytes;
    });
    ASSERT_TRUE(RunUntilError());
    ExpectSettled(panel);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(c.errorWords), std::string::npos) << log.errors()[0];
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(panel.GetSceneObject().ActiveSelf());
    EXPECT_TRUE(panel.myGameList.allGames.empty());
    EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
  }
  // The size limit stopped the list itself, so no game was known and no picture was requested.
  EXPECT_EQ(Hits("/pic/first.png"), 0);
}

// Every kind of bad server, for the list and for the picture: the game keeps running frames
// (the longest one is printed), logs one line, and the panel works without what failed.
TEST_F(CrossPromotionTest, NetworkFaultsLeaveThePanelWorkingWithOneLineEach) {
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string list = ListJson({{"first", "com.vigil.first"}});
  // Cut off half way: the server promises more than it sends, then closes.
  auto reset = [](std::string body) {
    return [body](httplib::Response& res) {
      res.set_content_provider(body.size() * 2, "application/json",
                               [body](std::size_t offset, std::size_t, auto& sink) {
                                 if (offset > 0) return false;
                                 sink.write(body.data(), body.size());
                                 return true;
                               });
    };
  };
  // One byte every 100 ms, far slower than the request's 1 s timeout.
  auto trickle = [](httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](std::size_t offset, auto& sink) {
      std::this_thread::sleep_for(100ms);
      if (offset > 200) return false;
      sink.write("{", 1);
      return true;
    });
  };
  auto redirectTo = [](std::string where) { return [where](httplib::Response& res) { res.set_redirect(where); }; };
  // A 1x1 picture whose data inflates to a megabyte: 0x78 0xDA header, then a stored-free
  // stream made once by the encoder.
  std::vector<std::uint8_t> zeros(1 << 20, 0);
  int zlen = 0;
  unsigned char* z = stbi_zlib_compress(zeros.data(), static_cast<int>(zeros.size()), &zlen, 9);
  std::string bomb(kPng.substr(0, 33));  // signature and the 1x1 header below
  bomb[19] = 1;
  bomb[23] = 1;
  const std::string idat(reinterpret_cast<const char*>(z), static_cast<std::size_t>(zlen));
  std::free(z);
  for (int i = 0; i < 4; ++i) bomb += static_cast<char>((idat.size() >> (24 - 8 * i)) & 0xFF);
  bomb += "IDAT" + idat + std::string(4, '\0') + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);

  struct Case {
    std::string name;
    bool picture;  // the fault is in the picture; the list itself is fine
    Reply reply;
    std::string errorWords;
    std::string url = {};  // instead of the server's
  };
  const std::vector<Case> cases = {
      {"refused", false, {}, "connection refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/list"},
      {"reset in the body", false, {200, "", "", false, reset(list)}, "network error"},
      {"trickle slower than the timeout", false, {200, "", "", false, trickle}, "timeout"},
      {"404", false, {404, "missing", "text/plain"}, "invalid JSON"},
      {"500", false, {500, "<html>oops</html>", "text/html"}, "invalid JSON"},
      {"body over the limit", false, {200, list + std::string(70000, ' ')}, "body too large"},
      {"invalid JSON", false, {200, "{\"allGames\": ["}, "invalid JSON"},
      {"wrong member types",
       false,
       {200, R"({"allGames": [{"Name": 1, "GameLink": [], "ImageURL": {}}]})"},
       "expected text"},
      {"redirect loop", false, {302, "", "", false, redirectTo(server.Url("/fault"))}, "too many redirects"},
      {"redirect to another scheme",
       false,
       {302, "", "", false, redirectTo("ftp://127.0.0.1/list")},
       "unsupported scheme"},
      {"not a picture", true, {200, "GIF? no, plain text", "image/png"}, "picture decode failed"},
      {"a picture over the pixel limit", true, {200, kPng, "image/png"}, "picture too large"},
      {"a picture over the inflate limit", true, {200, bomb, "image/png"}, "inflates past"},
      {"a picture cut off", true, {200, "", "", false, reset(kPng)}, "network error"},
  };
  FakeOpener opener;
  services->SetUrlOpener(opener.path().string());
  double longestFrameMs = 0.0;
  std::size_t clicks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    SetReply("/fault", c.reply);
    if (c.picture) {
      SetReply("/list", {200, ListJson({{"first", "com.vigil.first"}})});
      SetReply("/pic/first.png", c.reply);
    }
    CrossPromotion& panel = MakePanel(c.picture ? "/list" : "/fault", [&](CrossPromotion& p) {
      if (!c.url.empty()) p.URL = c.url;
      p.requestOptions.timeout = 1000ms;
      p.requestOptions.maxBodyBytes = 64 << 10;
      p.requestOptions.maxRedirects = 3;
      p.requestOptions.pictureLimits.maxWidth = c.name == "a picture over the pixel limit" ? 2 : 4096;
    });
    ASSERT_TRUE(RunUntil([&] {
      const auto start = std::chrono::steady_clock::now();
      engine.RunFrame();
      longestFrameMs = std::max(
          longestFrameMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      return !log.errors().empty();
    }));
    ExpectSettled(panel);
    ASSERT_EQ(log.errors().size(), 1u) << ::testing::PrintToString(log.errors());
    EXPECT_NE(log.errors()[0].find(c.errorWords), std::string::npos) << log.errors()[0];
    std::printf("  %-34s %s\n", c.name.c_str(), log.errors()[0].c_str());
    EXPECT_TRUE(panel.GetSceneObject().ActiveSelf());
    EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
    if (c.picture) {
      // The list came, so the panel still links its game without the picture.
      ASSERT_TRUE(ButtonOf(panel).Click());
      EXPECT_EQ(opener.WaitForCalls(++clicks).count({std::string(kAndroid) + "com.vigil.first"}), clicks);
    } else {
      EXPECT_TRUE(panel.myGameList.allGames.empty());
    }
    panel.GetSceneObject().SetActive(false);
    engine.GetScene().Destroy(panel.GetSceneObject());
    engine.RunFrame();
  }
  std::printf("  longest frame during the downloads: %.1f ms\n", longestFrameMs);
  RecordProperty("longest_frame_ms", std::to_string(longestFrameMs));
}

TEST_F(CrossPromotionTest, PictureErrorsLeaveThePicture) {
  struct Case {
    std::string name;
    Reply picture;
    int maxWidth;
    std::string errorWords;
  };
  // The 404 carries a valid picture, so only its status can cause the refusal. In the last row the
  // picture is 3 pixels wide against a limit of 2, while its bytes decode normally.
  const std::vector<Case> cases = {
      {"not found", {404, kPng, "image/png"}, 4096, "HTTP error"},
      {"garbage bytes", {200, "this is not a picture at all", "image/png"}, 4096, "picture decode failed"},
      {"wider than allowed", {200, kPng, "image/png"}, 2, "picture too large"},
  };
  FakeOpener opener;
  services->SetUrlOpener(opener.path().string());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    log.Clear();
    SetReply("/list", {200, ListJson({{"first", "com.vigil.first"}})});
    SetReply("/pic/first.png", c.picture);
    CrossPromotion& panel =
        MakePanel("/list", [&](CrossPromotion& p) { p.requestOptions.pictureLimits.maxWidth = c.maxWidth; });
    ASSERT_TRUE(RunUntilError());
    ExpectSettled(panel);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"1", "We Are Fetching Data"}));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(c.errorWords), std::string::npos) << log.errors()[0];
    EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
    EXPECT_EQ(Hits("/pic/first.png"), static_cast<int>(i + 1));  // tried once, not again
    // The list is here, so the click works without the picture.
    ASSERT_TRUE(ButtonOf(panel).Click());
    // The opener lives through the whole loop, so its calls add up: pass i has seen i + 1 clicks,
    // all for the same address, and the multiset must hold that many copies.
    EXPECT_EQ(opener.WaitForCalls(i + 1).count({std::string(kAndroid) + "com.vigil.first"}), i + 1);
  }
}

TEST_F(CrossPromotionTest, InvalidListLeavesThePanelAsPlaced) {
  // Covers text cut short, an empty body, HTML, a string where the array belongs, a number where
  // the link belongs, and an array at the top level.
  const std::vector<std::string> bodies = {
      "{\"allGames\": [",
      "",
      "<html>Service Unavailable</html>",
      R"({"allGames": "none"})",
      R"({"allGames": [{"Name": "a", "GameLink": 12, "ImageURL": "http://x/"}]})",
      R"([{"allGames": []}])",
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(bodies[i]);
    log.Clear();
    const std::string path = "/bad/" + std::to_string(i);
    SetReply(path, {200, bodies[i]});
    CrossPromotion& panel = MakePanel(path);
    ASSERT_TRUE(RunUntilError());
    ExpectSettled(panel);
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(panel.GetSceneObject().ActiveSelf());
    // Matters most for the body whose name is valid but whose link is a number: the list must stay
    // empty and not keep a half-read entry.
    EXPECT_TRUE(panel.myGameList.allGames.empty());
    EXPECT_TRUE(panel.image_url.empty());
    EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
    log.Clear();
    panel.OpenLink();
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST_F(CrossPromotionTest, PictureAddressThatIsNotHttpIsRefused) {
  const std::string port = std::to_string(server.port());
  // The two entries that carry the port lead to a picture the server would really deliver, so the
  // zero hits at the end show that no request was sent at all.
  const std::vector<std::string> addresses = {
      "ftp://127.0.0.1:" + port + "/pic/first.png",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "//127.0.0.1:" + port + "/pic/first.png",
      "",
  };
  SetReply("/pic/first.png", {200, kPng, "image/png"});
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    log.Clear();
    const std::string path = "/odd/" + std::to_string(i);
    SetReply(path, {200, R"({"allGames": [)" + GameJson("odd", "com.vigil.odd", addresses[i]) + "]}"});
    CrossPromotion& panel = MakePanel(path);
    ASSERT_TRUE(RunUntilError());
    ExpectSettled(panel);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"1", "We Are Fetching Data"}));
    ASSERT_EQ(log.errors().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the text.
    EXPECT_EQ(log.errors()[0].rfind("CrossPromotion refused a picture address that is not http or https: ", 0), 0u)
        << log.errors()[0];
    EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
  }
  EXPECT_EQ(Hits("/pic/first.png"), 0);
}

TEST_F(CrossPromotionTest, StalledServerNeitherStallsFramesNorHangsForever) {
  SetReply("/stall", {200, "", "application/json", true});
  CrossPromotion& panel = MakePanel("/stall", [](CrossPromotion& p) { p.requestOptions.timeout = 1500ms; });

  const std::uint64_t firstFrame = engine.GetTime().FrameCount();
  engine.RunFrames(10);
  EXPECT_EQ(engine.GetTime().FrameCount(), firstFrame + 10);
  EXPECT_EQ(http->ActiveCount(), 1u);  // still waiting on the server
  EXPECT_EQ(engine.GetScene().Routines().RunningCountOf(&panel), 1u);
  // Click() reports that the button itself worked; with no list yet, the panel has no link to
  // open.
  ASSERT_TRUE(ButtonOf(panel).Click());  // before the list: does nothing (no opener error)
  EXPECT_TRUE(log.lines().empty());

  // Starts at 10 for the frames already run. The condition below is tested before each frame and
  // adds one while no error is logged, so more than 20 shows that frames kept running while the
  // request was waiting.
  std::uint64_t framesWhilePending = 10;
  ASSERT_TRUE(RunUntil([&] {
    if (log.errors().empty()) ++framesWhilePending;
    return !log.errors().empty();
  }));
  EXPECT_GT(framesWhilePending, 20u);
  ExpectSettled(panel);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("timeout"), std::string::npos) << log.errors()[0];
  EXPECT_TRUE(log.messages().empty());
  EXPECT_TRUE(panel.GetSceneObject().ActiveSelf());
  EXPECT_EQ(ImageOf(panel).sprite.texture, placed);
}

TEST_F(CrossPromotionTest, PendingRequestIsDroppedWithItsPanel) {
  enum class Stalls { List, Picture };
  enum class Ending { DestroyObject, DestroyComponent, LoadScene };
  struct Case {
    std::string name;
    Stalls stalls;
    Ending ending;
  };
  const std::vector<Case> cases = {
      {"list, object destroyed", Stalls::List, Ending::DestroyObject},
      {"list, scene unloaded", Stalls::List, Ending::LoadScene},
      {"picture, component destroyed", Stalls::Picture, Ending::DestroyComponent},
      {"picture, scene unloaded", Stalls::Picture, Ending::LoadScene},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Paths are separate for each case, so a hit count of 1 belongs to this case's request and not
    // to an earlier one.
    const std::string list = "/pending/" + std::to_string(i);
    const std::string picture = "/pending-pic/" + std::to_string(i);
    if (c.stalls == Stalls::List) {
      SetReply(list, {200, "", "application/json", true});
    } else {
      SetReply(list, {200, R"({"allGames": [)" + GameJson("p", "com.vigil.p", server.Url(picture)) + "]}"});
      SetReply(picture, {200, kPng, "image/png", true});
    }
    // The one request whose answer is held back: either the list itself, or the picture after the
    // list has been delivered normally.
    const std::string stalled = c.stalls == Stalls::List ? list : picture;
    CrossPromotion& panel = MakePanel(list);
    // Fetched while the panel still exists, because ButtonOf goes through the panel, which is gone
    // by the time of the click below.
    Button& button = ButtonOf(panel);
    ASSERT_TRUE(RunUntil([&] { return Hits(stalled) == 1; }));
    ASSERT_EQ(http->ActiveCount(), 1u);
    // When the picture stalls, the list has already logged its messages; clearing them leaves only
    // what the ending itself may log.
    log.Clear();

    switch (c.ending) {
      case Ending::DestroyObject:
        engine.GetScene().Destroy(panel.GetSceneObject());
        break;
      case Ending::DestroyComponent:
        engine.GetScene().Destroy(panel);
        break;
      case Ending::LoadScene:
        engine.LoadScene("Other");
        break;
    }
    engine.RunFrames(3);
    EXPECT_EQ(http->ActiveCount(), 0u);
    if (c.ending == Ending::DestroyComponent) {
      // The button stays behind and must not reach the destroyed panel.
      EXPECT_TRUE(button.Click());
    }
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST_F(CrossPromotionTest, ListCutOffBySwitchingThePanelOffIsFetchedOnReturn) {
  ServeThreeGames();
  // Replaces only the list's reply with a stalled one. The pictures set up above stay available
  // for the second activation.
  SetReply("/list", {200, "", "application/json", true});
  CrossPromotion& panel = MakePanel("/list");
  ASSERT_TRUE(RunUntil([&] { return Hits("/list") == 1; }));

  panel.GetSceneObject().SetActive(false);
  engine.RunFrames(3);
  EXPECT_EQ(http->ActiveCount(), 0u);  // dropped, not left running
  EXPECT_TRUE(log.lines().empty());

  // Restores the normal list for the next request. The request still held on the server keeps its
  // own copy of the stalled reply.
  ServeThreeGames();
  panel.GetSceneObject().SetActive(true);
  ASSERT_TRUE(RunUntilLogged("No Error"));
  ExpectSettled(panel);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"3", "We Are Fetching Data", "No Error"}));
  // The list is counted twice, once for the dropped request and once for the one made on return,
  // while the picture is fetched once.
  EXPECT_EQ(AllHits(), (std::map<std::string, int>{{"/list", 2}, {"/pic/first.png", 1}}));
}

TEST_F(CrossPromotionTest, PictureIsLoadedOncePerActivationAndTheListOnce) {
  ServeThreeGames();
  CrossPromotion& panel = MakePanel("/list");
  ASSERT_TRUE(RunUntilLogged("No Error"));
  ExpectSettled(panel);

  for (int activation = 2; activation <= 3; ++activation) {
    SCOPED_TRACE(activation);
    // Puts the placeholder back, so finding the picture again proves that it was loaded in this
    // activation and not left over from the last.
    ImageOf(panel).sprite = Sprite("placed", placed);
    panel.GetSceneObject().SetActive(false);
    engine.RunFrames(2);
    panel.GetSceneObject().SetActive(true);
    // The log is not cleared in this test, so the total of "No Error" lines equals the number of
    // activations so far.
    ASSERT_TRUE(RunUntil([&] { return log.Count("No Error") == static_cast<std::size_t>(activation); }));
    ExpectSettled(panel);
    EXPECT_EQ(ImageOf(panel).sprite.texture->rgba, kPngAsTexture);
    EXPECT_EQ(AllHits(), (std::map<std::string, int>{{"/list", 1}, {"/pic/first.png", activation}}));
  }
  EXPECT_EQ(log.Count("We Are Fetching Data"), 1u);
}

}  // namespace
}  // namespace vigil
