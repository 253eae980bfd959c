/*
 * Encodes text for use in addresses, decides whether an address is an acceptable http or https
 * one, and makes addresses printable in a log line. The three functions work on bytes, keep no
 * state and do not call each other.
 */
#include "platform/net/url.h"

#include <cstddef>

namespace vigil {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded to lower case, so the prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string UrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // A plain char may be signed; without this cast a byte such as 0xE9 could give a negative
    // index into kHex. As unsigned it becomes "%E9".
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

bool IsHttpUrl(std::string_view text) {
  std::size_t schemeEnd = 0;
  if (StartsWithNoCase(text, "http://")) {
    schemeEnd = 7;
  } else if (StartsWithNoCase(text, "https://")) {
    schemeEnd = 8;
  } else {
    return false;
  }
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  std::string_view rest = text.substr(schemeEnd);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Anything up to the last '@' is user information, not the host.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  // A bracketed host may contain colons itself, so the port is looked for only after the closing
  // bracket: "[::1]:80" gives host "::1" and port "80".
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    // Splitting at the first colon leaves any further colon in the port, where the digit check
    // refuses it, as in "a:b:1".
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return false;
  for (char c : host) {
    if (c == ' ' || c == '\\') return false;
  }
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The limit counts input bytes, and an escaped byte prints as four characters, so the result can
// be longer than 200. Backslash is escaped as well, which keeps a literal "\x0A" in the text
// distinct from an escaped newline.
std::string UrlForLog(std::string_view text) {
  constexpr std::size_t kMaxShown = 200;
  std::string out;
  std::size_t shown = text.size() < kMaxShown ? text.size() : kMaxShown;
  out.reserve(shown + 8);
  for (std::size_t i = 0; i < shown; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '\\') {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(text[i]);
    }
  }
  if (shown < text.size()) out += "...";
  return out;
}

}  // namespace vigil
