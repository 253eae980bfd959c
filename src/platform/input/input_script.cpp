#include "platform/input/input_script.h"

#include "platform/core/log.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

namespace vigil {
namespace {

struct VerbInfo {
  ScriptVerb verb;
  std::string_view name;
  std::string_view usage;  // shown when the arguments don't fit
};

constexpr VerbInfo kVerbs[] = {
    {ScriptVerb::Down, "down", "down KEY"},
    {ScriptVerb::Up, "up", "up KEY"},
    {ScriptVerb::Tap, "tap", "tap KEY"},
    {ScriptVerb::Button, "button", "button NAME down|up|tap"},
    {ScriptVerb::Touch, "touch", "touch NAME down|up|tap"},
    {ScriptVerb::Axis, "axis", "axis NAME VALUE"},
    {ScriptVerb::Click, "click", "click NAME"},
    {ScriptVerb::Look, "look", "look YAW PITCH"},
    {ScriptVerb::Aim, "aim", "aim X Y Z"},
    {ScriptVerb::Teleport, "teleport", "teleport X Y Z"},
    {ScriptVerb::Kill, "kill", "kill NAME|player|enemies"},
    {ScriptVerb::Set, "set", "set KEY VALUE"},
    {ScriptVerb::Screenshot, "screenshot", "screenshot FILE"},
    {ScriptVerb::Dump, "dump", "dump FILE"},
    {ScriptVerb::Approach, "approach", "approach NAME"},
    {ScriptVerb::Step, "step", "step SECONDS"},
    {ScriptVerb::Pointer, "pointer", "pointer X Y down|up [BUTTON] or pointer X Y move [DX DY]"},
    {ScriptVerb::Key, "key", "key KEY down|up"},
    {ScriptVerb::Wheel, "wheel", "wheel NOTCHES"},
    {ScriptVerb::Finger, "finger", "finger ID X Y down|move|up"},
    {ScriptVerb::Pad, "pad", "pad BUTTON down|up, pad AXIS VALUE or pad gone"},
    {ScriptVerb::Window, "window", "window quit|focus-lost|focus-gained|minimised|restored or window size W H PW PH"},
};
static_assert(std::size(kVerbs) == kScriptVerbCount);

const VerbInfo& Info(ScriptVerb verb) { return kVerbs[static_cast<std::size_t>(verb)]; }

// '\r' counts as blank, so files with CRLF line ends read the same; '\n' is absent because lines
// are cut there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Tokens are views into the line, so "the rest of the line" keeps its own spacing.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // After trailing blanks start equals i, and no empty token is stored.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// from_chars takes no '+', so one is dropped here; a sign after it ("+-1") stays refused.
bool StripPlus(std::string_view& text) {
  if (text.empty() || text.front() != '+') return true;
  text.remove_prefix(1);
  // A lone "+" passes as empty text, which the callers refuse.
  return text.empty() || (text.front() != '-' && text.front() != '+');
}

std::optional<double> ParseNumber(std::string_view text) {
  if (!StripPlus(text)) return std::nullopt;
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole token must be used up: "1.5s" stops at the s and is refused. from_chars also accepts
  // "inf" and "nan", which the finite test turns away.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<float> ParseFloat(std::string_view text) {
  auto v = ParseNumber(text);
  // Tested as a double, since converting a value outside float's range is undefined; 1e39 is
  // refused here.
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*v);
}

std::optional<int> ParseInt(std::string_view text) {
  if (!StripPlus(text)) return std::nullopt;
  int value = 0;
  // "2.5" stops at the point and is refused; a number too big for int sets ec instead of wrapping.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<PressAction> ParseAction(std::string_view text) {
  if (text == "down") return PressAction::Down;
  if (text == "up") return PressAction::Up;
  if (text == "tap") return PressAction::Tap;
  return std::nullopt;
}

// A word of the script as shown in a message: escaped and cut, so a hostile line stays short.
std::string Quoted(std::string_view s) {
  // Built by appending: g++ 12 at -O2 warns falsely (-Wrestrict) on "'" + std::string(s).
  // Plain concatenation is fine once the build no longer supports g++ 12.
  const std::string shown = PrintableText(s, 40);
  std::string out;
  out.reserve(shown.size() + 2);
  out.append(1, '\'').append(shown).append(1, '\'');
  return out;
}

// Tokens first..last joined by single spaces ("Mouse X").
std::string Join(const std::vector<std::string_view>& tokens, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out += ' ';
    out += tokens[i];
  }
  return out;
}

// From the start of tokens[first] to the end of the (comment-free, trimmed) line.
std::string_view Rest(std::string_view line, std::string_view token) {
  // The pointer difference is the token's offset, so the token must be a view into this same line.
  return Trim(line.substr(static_cast<std::size_t>(token.data() - line.data())));
}

class LineParser {
 public:
  LineParser(std::string_view line, std::vector<std::string_view> tokens) : line_(line), t_(std::move(tokens)) {}

  // Empty on success; otherwise the reason.
  std::string Parse(ScriptCommand& cmd) {
    auto time = ParseNumber(t_[0]);
    if (!time || *time < 0.0 || *time > kMaxScriptSeconds)
      return "bad time " + Quoted(t_[0]) + " (seconds of unscaled game time, 0 to " +
             std::to_string(static_cast<long long>(kMaxScriptSeconds)) + ")";
    cmd.time = *time;
    if (t_.size() < 2) return "missing verb after the time";
    auto verb = ScriptVerbFromName(t_[1]);
    if (!verb) return "unknown verb " + Quoted(t_[1]);
    cmd.verb = *verb;
    args_ = t_.size() - 2;
    usage_ = Info(*verb).usage;

    switch (*verb) {
      case ScriptVerb::Down:
      case ScriptVerb::Up:
      case ScriptVerb::Tap: {
        if (auto e = Count(1, 1); !e.empty()) return e;
        cmd.name = std::string(Arg(0));
        cmd.action = *verb == ScriptVerb::Down ? PressAction::Down
                     : *verb == ScriptVerb::Up ? PressAction::Up
                                               : PressAction::Tap;
        auto key = KeyCodeFromName(Arg(0));
        if (!key) return "unknown key " + Quoted(Arg(0));
        cmd.key = *key;
        return {};
      }
      case ScriptVerb::Button: {
        if (auto e = Count(2, 2); !e.empty()) return e;
        cmd.name = std::string(Arg(0));
        auto button = GamepadButtonFromName(Arg(0));
        if (!button) return "unknown gamepad button " + Quoted(Arg(0));
        cmd.button = *button;
        return Action(Arg(1), cmd);
      }
      case ScriptVerb::Touch: {
        // The control's name may hold spaces; the action is the last word.
        if (auto e = Count(2, SIZE_MAX); !e.empty()) return e;
        cmd.name = Join(t_, 2, t_.size() - 1);
        return Action(t_.back(), cmd);
      }
      case ScriptVerb::Axis: {
        // "axis Mouse X 0.5": the value is the last word, the name everything before it.
        if (auto e = Count(2, SIZE_MAX); !e.empty()) return e;
        cmd.name = Join(t_, 2, t_.size() - 1);
        auto axis = AxisFromName(cmd.name);
        if (!axis) return "unknown axis " + Quoted(cmd.name);
        cmd.axis = *axis;
        return Numbers(t_.size() - 1, 1, cmd);
      }
      case ScriptVerb::Look:
        if (auto e = Count(2, 2); !e.empty()) return e;
        return Numbers(2, 2, cmd);
      case ScriptVerb::Aim:
      case ScriptVerb::Teleport:
        if (auto e = Count(3, 3); !e.empty()) return e;
        return Numbers(2, 3, cmd);
      case ScriptVerb::Set: {
        if (auto e = Count(2, 2); !e.empty()) return e;
        cmd.name = std::string(Arg(0));
        auto value = ParseInt(Arg(1));
        if (!value) return "bad number " + Quoted(Arg(1)) + " (a stored setting is a whole number)";
        cmd.settingValue = *value;
        return {};
      }
      case ScriptVerb::Step: {
        if (auto e = Count(1, 1); !e.empty()) return e;
        auto dt = ParseNumber(Arg(0));
        // A frame longer than a minute is no frame a run takes.
        if (!dt || *dt < 0.0 || *dt > 60.0) return "bad step " + Quoted(Arg(0)) + " (seconds, 0 to 60)";
        cmd.values[0] = *dt;
        return {};
      }
      case ScriptVerb::Pointer: {
        if (auto e = Count(3, 5); !e.empty()) return e;
        if (auto e = Coordinates(0, 2, cmd); !e.empty()) return e;
        cmd.name = std::string(Arg(2));
        if (cmd.name == "move") {
          if (args_ == 4) return "missing arguments (expected: " + std::string(usage_) + ")";
          if (args_ == 5) return Coordinates(3, 2, cmd, 2);
          return {};
        }
        if (cmd.name != "down" && cmd.name != "up") return "expected down, up or move, got " + Quoted(Arg(2));
        cmd.action = cmd.name == "down" ? PressAction::Down : PressAction::Up;
        if (args_ == 5) return "too many arguments (expected: " + std::string(usage_) + ")";
        if (args_ == 4) {
          auto button = ParseInt(Arg(3));
          // -1: a button the game has no name for (it only tells the interface a mouse is in use).
          if (!button || *button < -1 || *button > 6) return "bad mouse button " + Quoted(Arg(3)) + " (-1 to 6)";
          cmd.values[2] = *button;
        }
        return {};
      }
      case ScriptVerb::Key: {
        if (auto e = Count(2, SIZE_MAX); !e.empty()) return e;
        cmd.name = Join(t_, 2, t_.size() - 1);
        auto key = KeyCodeFromName(cmd.name);
        if (!key) return "unknown key " + Quoted(cmd.name);
        cmd.key = *key;
        return DownOrUp(t_.back(), cmd);
      }
      case ScriptVerb::Wheel:
        if (auto e = Count(1, 1); !e.empty()) return e;
        return Coordinates(0, 1, cmd);
      case ScriptVerb::Finger: {
        if (auto e = Count(4, 4); !e.empty()) return e;
        std::string_view id = Arg(0);
        auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), cmd.id);
        if (ec != std::errc() || end != id.data() + id.size()) return "bad finger id " + Quoted(id);
        if (auto e = Coordinates(1, 2, cmd); !e.empty()) return e;
        cmd.name = std::string(Arg(3));
        if (cmd.name != "down" && cmd.name != "move" && cmd.name != "up")
          return "expected down, move or up, got " + Quoted(Arg(3));
        // Fingers come in fractions of the window.
        if (cmd.values[0] < -1.0 || cmd.values[0] > 2.0 || cmd.values[1] < -1.0 || cmd.values[1] > 2.0)
          return "a finger is given in fractions of the window (0 to 1)";
        return {};
      }
      case ScriptVerb::Pad: {
        if (auto e = Count(1, SIZE_MAX); !e.empty()) return e;
        if (args_ == 1) {
          if (Arg(0) != "gone") return "missing arguments (expected: " + std::string(usage_) + ")";
          cmd.name = "gone";
          return {};
        }
        cmd.name = Join(t_, 2, t_.size() - 1);
        if (t_.back() == "down" || t_.back() == "up") {
          auto button = GamepadButtonFromName(cmd.name);
          if (!button) return "unknown gamepad button " + Quoted(cmd.name);
          cmd.button = *button;
          return DownOrUp(t_.back(), cmd);
        }
        auto axis = AxisFromName(cmd.name);
        if (!axis) return "unknown axis " + Quoted(cmd.name);
        cmd.axis = *axis;
        return Coordinates(args_ - 1, 1, cmd);
      }
      case ScriptVerb::Window: {
        if (auto e = Count(1, 5); !e.empty()) return e;
        cmd.name = std::string(Arg(0));
        if (cmd.name == "size") {
          if (args_ != 5) return "expected: window size W H PW PH";
          if (auto e = Coordinates(1, 4, cmd); !e.empty()) return e;
          for (double v : cmd.values)
            if (v < 1.0 || v > 16384.0) return "a window size is 1 to 16384 on each side";
          return {};
        }
        if (cmd.name != "quit" && cmd.name != "focus-lost" && cmd.name != "focus-gained" && cmd.name != "minimised" &&
            cmd.name != "restored")
          return "unknown window event " + Quoted(Arg(0));
        if (args_ != 1) return "too many arguments (expected: " + std::string(usage_) + ")";
        return {};
      }
      case ScriptVerb::Click:
      case ScriptVerb::Kill:
      case ScriptVerb::Screenshot:
      case ScriptVerb::Dump:
      case ScriptVerb::Approach:
        // Object names and file names may hold spaces: the rest of the line, as written.
        if (auto e = Count(1, SIZE_MAX); !e.empty()) return e;
        cmd.name = std::string(Rest(line_, Arg(0)));
        return {};
    }
    return "unknown verb " + Quoted(t_[1]);
  }

 private:
  std::string_view Arg(std::size_t i) const { return t_[2 + i]; }

  std::string Count(std::size_t min, std::size_t max) const {
    if (args_ < min) return "missing arguments (expected: " + std::string(usage_) + ")";
    if (args_ > max) return "too many arguments (expected: " + std::string(usage_) + ")";
    return {};
  }

  // Fills numbers from slot 0 whatever the first token is. Count must have passed before, because
  // the tokens are indexed unchecked.
  std::string Numbers(std::size_t firstToken, std::size_t count, ScriptCommand& cmd) const {
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view token = t_[firstToken + i];
      auto v = ParseFloat(token);
      if (!v) return "bad number " + Quoted(token);
      cmd.numbers[i] = *v;
    }
    return {};
  }

  // Arguments first.. of a device verb into values[at..], doubles kept whole; beyond a window
  // of 100000 units they mean nothing.
  std::string Coordinates(std::size_t first, std::size_t count, ScriptCommand& cmd, std::size_t at = 0) const {
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view token = Arg(first + i);
      auto v = ParseNumber(token);
      if (!v || std::fabs(*v) > 1e5) return "bad number " + Quoted(token);
      cmd.values[at + i] = *v;
    }
    return {};
  }

  std::string DownOrUp(std::string_view token, ScriptCommand& cmd) const {
    if (token != "down" && token != "up") return "expected down or up, got " + Quoted(token);
    cmd.action = token == "down" ? PressAction::Down : PressAction::Up;
    return {};
  }

  std::string Action(std::string_view token, ScriptCommand& cmd) const {
    auto action = ParseAction(token);
    if (!action) return "expected down, up or tap, got " + Quoted(token);
    cmd.action = *action;
    return {};
  }

  std::string_view line_;
  std::vector<std::string_view> t_;
  std::size_t args_ = 0;
  std::string_view usage_;
};

}  // namespace

std::string_view ScriptVerbName(ScriptVerb verb) { return Info(verb).name; }

std::optional<ScriptVerb> ScriptVerbFromName(std::string_view name) {
  for (const VerbInfo& v : kVerbs)
    if (v.name == name) return v.verb;
  return std::nullopt;
}

// Rests on enum order: down to axis are input, click and later are not, so a new input verb
// belongs before Axis.
bool IsInputVerb(ScriptVerb verb) { return static_cast<int>(verb) <= static_cast<int>(ScriptVerb::Axis); }

bool IsDeviceVerb(ScriptVerb verb) { return static_cast<int>(verb) >= static_cast<int>(ScriptVerb::Step); }

std::string ScriptError::ToString() const {
  if (line <= 0) return file + ": " + reason;
  return file + ":" + std::to_string(line) + ": " + reason;
}

ScriptParseResult ParseInputScript(std::string_view text, std::string_view file) {
  ScriptParseResult result;
  result.script.file = std::string(file);
  auto fail = [&](int line, std::string reason) {
    result.script.commands.clear();
    result.error = ScriptError{std::string(file), line, std::move(reason)};
    return result;
  };

  // Editors on other systems start files with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNo = 0;
  double lastTime = 0.0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    // Lines end with LF, CR LF or a lone CR (old Mac editors).
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    ++lineNo;

    if (line.find('\0') != std::string_view::npos) return fail(lineNo, "the line holds a NUL byte");
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;

    ScriptCommand cmd;
    cmd.line = lineNo;
    LineParser parser(line, Split(line));
    if (std::string reason = parser.Parse(cmd); !reason.empty()) return fail(lineNo, std::move(reason));
    // Lines run in file order; a time earlier than the line before is almost surely a typo.
    if (cmd.time < lastTime) {
      std::ostringstream reason;
      reason << "time " << cmd.time << " is earlier than the line before (" << lastTime << ")";
      return fail(lineNo, reason.str());
    }
    lastTime = cmd.time;
    result.script.commands.push_back(std::move(cmd));
  }
  return result;
}

ScriptParseResult LoadInputScript(const std::string& path) {
  auto unreadable = [&] {
    ScriptParseResult result;
    result.script.file = path;
    result.error = ScriptError{path, 0, "cannot read the input script"};
    return result;
  };
  std::error_code ec;
  // A folder opens like a file and reads as empty; that must not pass for an empty script.
  if (!std::filesystem::is_regular_file(path, ec)) return unreadable();
  // Checked before reading: a script is a few kilobytes, never a whole disk.
  constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return unreadable();
  if (size > kMaxScriptBytes) {
    ScriptParseResult result;
    result.script.file = path;
    result.error = ScriptError{path, 0, "the input script is larger than 16 MiB"};
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return unreadable();
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return unreadable();
  return ParseInputScript(text.str(), path);
}

}  // namespace vigil
