/*
 * Table-driven checks of three URL helpers: percent-encoding text, deciding whether a string is a
 * usable http or https address, and making a URL printable for a log line. Each table row is
 * independent, and a failure prints the input that caused it.
 */
#include "platform/net/url.h"

#include <gtest/gtest.h>

#include <string>

namespace vigil {
namespace {

// Holds std::string rather than a C string, so that an input with a zero byte inside keeps its
// full length.
struct EncodeCase {
  std::string in;
  std::string out;
};

TEST(UrlEncode, KeepsUnreservedAndEncodesEverythingElse) {
  const EncodeCase cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"com.example.game", "com.example.game"},
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {"&=?#/:@%", "%26%3D%3F%23%2F%3A%40%25"},
      {"\"'<>;$()`", "%22%27%3C%3E%3B%24%28%29%60"},
      {"\r\n", "%0D%0A"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xC3\xA9", "%C3%A9"},  // UTF-8 bytes, one by one, upper-case hex
      {"\xFF", "%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << "input: " << c.in;
}

TEST(UrlEncode, EveryByteRoundTripsThroughItsEscape) {
  // Decoding by hand must give back the input for all 256 byte values.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string encoded = UrlEncode(all);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      ASSERT_LE(i + 2, encoded.size());
      decoded.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
      // Skips the two hex digits; the loop's own increment then steps past the percent sign.
      i += 2;
    } else {
      decoded.push_back(encoded[i]);
    }
  }
  EXPECT_EQ(decoded, all);
  // The output may contain only unreserved characters and the percent sign, so nothing else
  // slipped through unescaped.
  EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
            std::string::npos);
}

struct UrlCase {
  std::string url;
  bool http;
};

// The scheme is compared without regard to case and nothing is trimmed, so a leading space fails.
// The host must be non-empty once user, port and brackets are set aside. A space is tolerated in
// the path but not in the host, and a control byte is refused even in the path.
TEST(IsHttpUrl, AcceptsOnlyHttpAndHttpsWithAHost) {
  const UrlCase cases[] = {
      {"http://example.com", true},
      {"https://example.com/path?q=1#frag", true},
      {"HTTP://EXAMPLE.COM/", true},
      {"HttpS://example.com", true},
      {"http://127.0.0.1:8080/list.json", true},
      {"http://[::1]:80/", true},
      {"https://user:pw@example.com/", true},
      {"https://example.com/a b?x=\"y\"&z='w';$(id)", true},  // odd, but no control bytes
      {"", false},
      {"http", false},
      {"http:", false},
      {"http:/example.com", false},
      {"http://", false},
      {"http:///path", false},
      {"http://:80/", false},
      {"http://user@/", false},
      {"http://[]/", false},
      {"http://[::1/", false},
      {"http://example.com:80x/", false},
      {"http://exa mple.com/", false},
      {"https://example.com/\nSet-Cookie: x", false},
      {std::string("https://example.com/\0", 21), false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"httpx://example.com", false},
      {" http://example.com", false},
      {"//example.com", false},
      {"example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsHttpUrl(c.url), c.http) << "url: " << c.url;
}

TEST(UrlForLog, EscapesControlBytesAndCutsLongText) {
  EXPECT_EQ(UrlForLog("http://a/b c"), "http://a/b c");
  // The backslash is escaped too, as \x5C, so a literal backslash in a URL cannot be mistaken for
  // the start of an escape.
  EXPECT_EQ(UrlForLog("x\ny\x7F\\"), "x\\x0Ay\\x7F\\x5C");
  std::string longText(500, 'a');
  std::string shown = UrlForLog(longText);
  // 500 characters are cut to the first 200, and the dots come on top, making 203.
  EXPECT_EQ(shown, std::string(200, 'a') + "...");
}

}  // namespace
}  // namespace vigil
