#include "content/left_out_scan.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

namespace vigil::content {
namespace {

struct Names {
  std::vector<std::string> names;
  std::size_t objects = 0;
};

// Where a container sits: the file itself, its "objects" list, an object of such a list, an
// object's "children" list, or anything else (a component, a position...).
enum class Kind { kTop, kObjects, kObject, kChildren, kOther };

struct Frame {
  Kind kind;
  bool array;
  bool first = true;                // no member read yet
  std::string key;                  // objects: the key whose value comes next
  std::optional<std::string> name;  // a scene object's name
  Names list;                       // top: its objects; object: its children's; lists: theirs
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  LeftOutScan Run() {
    LeftOutScan out;
    // A byte order mark may lead; a partial one is no JSON.
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
        return out;
      p_ += 3;
    }
    if (!Parse()) return out;
    if (!topIsObject_) {
      out.outcome = LeftOutScan::Outcome::kNotObject;
    } else if (unknownKey_) {
      out.outcome = LeftOutScan::Outcome::kUnknownKey;
      out.unknownKey = std::move(*unknownKey_);
    } else if (hasInclude_) {
      out.outcome = LeftOutScan::Outcome::kIncludes;
    } else {
      out.outcome = LeftOutScan::Outcome::kNames;
      out.names = std::move(found_.names);
      out.objects = found_.objects;
    }
    return out;
  }

 private:
  // The end of the text, or a NUL byte, which the JSON library also takes as the end.
  bool AtEnd() const { return p_ == end_ || *p_ == '\0'; }
  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool Parse() {
    if (!Value()) return false;
    while (!stack_.empty()) {
      SkipSpace();
      if (AtEnd()) return false;
      Frame& f = stack_.back();
      const char close = f.array ? ']' : '}';
      if (*p_ == close) {
        ++p_;
        Close();
        continue;
      }
      if (!f.first) {
        if (*p_ != ',') return false;
        ++p_;
        SkipSpace();
      }
      f.first = false;
      if (f.array) {
        if (!Value()) return false;
        continue;
      }
      std::string key;
      if (AtEnd() || *p_ != '"' || !String(&key)) return false;
      SkipSpace();
      if (AtEnd() || *p_ != ':') return false;
      ++p_;
      Key(std::move(key));
      if (!Value()) return false;
    }
    SkipSpace();
    return AtEnd();
  }

  // A new key of the innermost object: a repeated "name", "children" or "objects" replaces
  // what the earlier one gave, as in the tree.
  void Key(std::string k) {
    Frame& f = stack_.back();
    if (f.kind == Kind::kTop) {
      if (k == "include") hasInclude_ = true;
      if (k != "objects" && k != "include" && k != "comment" && (!unknownKey_ || k < *unknownKey_)) unknownKey_ = k;
      if (k == "objects") f.list = {};
    } else if (f.kind == Kind::kObject) {
      if (k == "name") f.name.reset();
      if (k == "children") f.list = {};
    }
    f.key = std::move(k);
  }

  // One value: a scalar is read whole, a container opens a frame.
  bool Value() {
    SkipSpace();
    if (AtEnd()) return false;
    Frame* parent = stack_.empty() ? nullptr : &stack_.back();
    switch (*p_) {
      case '{': {
        ++p_;
        Kind kind = Kind::kOther;
        if (!parent) {
          kind = Kind::kTop;
          topIsObject_ = true;
        } else if (parent->kind == Kind::kObjects || parent->kind == Kind::kChildren) {
          kind = Kind::kObject;
        }
        stack_.push_back({kind, false});
        return true;
      }
      case '[': {
        ++p_;
        Kind kind = Kind::kOther;
        if (parent && parent->kind == Kind::kTop && parent->key == "objects") kind = Kind::kObjects;
        if (parent && parent->kind == Kind::kObject && parent->key == "children") kind = Kind::kChildren;
        stack_.push_back({kind, true});
        return true;
      }
      case '"': {
        const bool isName = parent && parent->kind == Kind::kObject && !parent->array && parent->key == "name";
        std::string text;
        if (!String(isName ? &text : nullptr)) return false;
        if (isName) parent->name = std::move(text);
        return true;
      }
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  void Close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.kind == Kind::kTop) {
      found_ = std::move(f.list);
      return;
    }
    if (f.kind == Kind::kObjects || f.kind == Kind::kChildren) {
      stack_.back().list = std::move(f.list);
      return;
    }
    if (f.kind != Kind::kObject) return;
    Names& list = stack_.back().list;
    ++list.objects;
    if (f.name) list.names.push_back(std::move(*f.name));
    list.objects += f.list.objects;
    for (std::string& n : f.list.names) list.names.push_back(std::move(n));
  }

  bool Word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, and not so large that a double cannot hold it.
  bool Number() {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !Digit(*p_)) return false;
    const char* mantissa = p_;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && Digit(*p_)) ++p_;
    }
    const char* intEnd = p_;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !Digit(*p_)) return false;
      while (p_ != end_ && Digit(*p_)) ++p_;
    }
    const char* mantissaEnd = p_;
    std::int64_t exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      bool negative = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negative = *p_++ == '-';
      if (p_ == end_ || !Digit(*p_)) return false;
      for (; p_ != end_ && Digit(*p_); ++p_)
        if (exponent < 1000000000) exponent = exponent * 10 + (*p_ - '0');
      if (negative) exponent = -exponent;
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(start, p_, value);
    if (ptr != p_) return false;
    if (ec != std::errc::result_out_of_range) return true;
    // Out of range is refused only when too large (the library takes a tiny number as 0):
    // the value is at least 1 when its first non-zero digit stands before the point, counted
    // with the exponent.
    std::int64_t firstNonZero = -1, index = 0;
    for (const char* c = mantissa; c != mantissaEnd; ++c) {
      if (*c == '.') continue;
      if (*c != '0') {
        firstNonZero = index;
        break;
      }
      ++index;
    }
    if (firstNonZero < 0) return true;
    const std::int64_t magnitude = (intEnd - mantissa) - firstNonZero + exponent;
    return magnitude <= 0;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = Hex(p_[i]);
      if (h < 0) return false;
      out = out * 16 + static_cast<std::uint32_t>(h);
    }
    p_ += 4;
    return true;
  }

  static void Append(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A string from its opening quote: escapes and UTF-8 checked, decoded into `out` if given.
  bool String(std::string* out) {
    ++p_;  // the opening quote
    while (true) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++p_;
        if (p_ == end_) return false;
        const char e = *p_++;
        char plain = 0;
        switch (e) {
          case '"':
            plain = '"';
            break;
          case '\\':
            plain = '\\';
            break;
          case '/':
            plain = '/';
            break;
          case 'b':
            plain = '\b';
            break;
          case 'f':
            plain = '\f';
            break;
          case 'n':
            plain = '\n';
            break;
          case 'r':
            plain = '\r';
            break;
          case 't':
            plain = '\t';
            break;
          case 'u': {
            std::uint32_t cp = 0;
            if (!Hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              std::uint32_t low = 0;
              if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
              p_ += 2;
              if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) Append(*out, cp);
            continue;
          }
          default:
            return false;
        }
        if (out) *out += plain;
        continue;
      }
      if (c < 0x80) {
        if (out) *out += static_cast<char>(c);
        ++p_;
        continue;
      }
      // UTF-8 as RFC 3629 allows it: no overlong forms, no surrogates, nothing past U+10FFFF.
      int tail = 0;
      unsigned char lo = 0x80, hi = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        tail = 1;
      } else if (c == 0xE0) {
        tail = 2;
        lo = 0xA0;
      } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        tail = 2;
      } else if (c == 0xED) {
        tail = 2;
        hi = 0x9F;
      } else if (c == 0xF0) {
        tail = 3;
        lo = 0x90;
      } else if (c >= 0xF1 && c <= 0xF3) {
        tail = 3;
      } else if (c == 0xF4) {
        tail = 3;
        hi = 0x8F;
      } else {
        return false;
      }
      if (end_ - p_ <= tail) return false;
      for (int i = 1; i <= tail; ++i) {
        const auto t = static_cast<unsigned char>(p_[i]);
        if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF)) return false;
      }
      if (out) out->append(p_, static_cast<std::size_t>(tail) + 1);
      p_ += tail + 1;
    }
  }

  const char* p_;
  const char* end_;
  std::vector<Frame> stack_;
  bool topIsObject_ = false;
  bool hasInclude_ = false;
  std::optional<std::string> unknownKey_;
  Names found_;
};

}  // namespace

LeftOutScan ScanLeftOutFile(std::string_view text) { return Scanner(text).Run(); }

}  // namespace vigil::content
