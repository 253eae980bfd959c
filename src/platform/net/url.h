#pragma once
// Checks and encoding for addresses built from text we do not control (scene settings,
// downloaded game lists). Only http and https are ever fetched or opened.
#include <string>
#include <string_view>

namespace vigil {

// Percent-encodes every byte except the RFC 3986 unreserved set (A-Z a-z 0-9 - . _ ~),
// so the result is safe inside a path segment or a query value. Hex digits are upper case.
std::string UrlEncode(std::string_view text);

// True for "http://host..." or "https://host..." (scheme in any letter case) with a
// non-empty host, a numeric port if one is given, and no control characters anywhere.
bool IsHttpUrl(std::string_view text);

// The text made safe for one log line: control bytes become \xNN and long text is cut.
std::string UrlForLog(std::string_view text);

}  // namespace vigil
