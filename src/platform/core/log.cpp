#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

namespace vigil {
namespace {

struct LogState {
  std::mutex mutex;
  bool stderrEnabled = true;
  bool stderrMessages = true;
  int muteCount = 0;
  std::FILE* file = nullptr;
  std::array<LogLine, Log::kRecentCapacity> ring{};
  std::size_t ringNext = 0;
  std::size_t ringSize = 0;
  std::size_t written = 0;
  std::vector<LogCapture*> captures;
};

LogState& State() {
  // Created on first use, so logging also works during another file's static initialization.
  static LogState state;
  return state;
}

const char* Prefix(LogLevel level) { return level == LogLevel::Error ? "[error] " : ""; }

}  // namespace

std::string PrintableText(std::string_view text, std::size_t max) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::min(text.size(), max) + 8);
  for (std::size_t i = 0; i < text.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  if (text.size() > max) out += "...";
  return out;
}

void Log::Message(std::string_view text) { Write(LogLevel::Message, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  LogLine& slot = s.ring[s.ringNext];
  slot.level = level;
  slot.text.assign(text);  // reuses the slot's capacity once the ring is warm
  s.ringNext = (s.ringNext + 1) % kRecentCapacity;
  s.ringSize = std::min(s.ringSize + 1, kRecentCapacity);
  ++s.written;
  for (LogCapture* c : s.captures) c->lines_.push_back(LogLine{level, std::string(text)});
  if (s.stderrEnabled && s.muteCount == 0 && (level == LogLevel::Error || s.stderrMessages)) {
    std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
  }
  if (s.file) {
    std::fprintf(s.file, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    std::fflush(s.file);
  }
}

void Log::SetStderrEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().stderrEnabled = enabled;
}

void Log::SetStderrMessagesEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().stderrMessages = enabled;
}

bool Log::OpenFile(const std::string& path) {
  LogState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "a");
    if (s.file) return true;
  }
  // Logged after the lock's block has closed, since Write takes the same mutex. By now any earlier
  // file is closed and the file pointer is null.
  Error("Cannot open log file '" + path + "'; logging to stderr only");
  return false;
}

std::size_t Log::LinesWritten() {
  std::lock_guard lock(State().mutex);
  return State().written;
}

bool Log::OpenFileWithRecent(const std::string& path, std::size_t since) {
  const std::size_t now = LinesWritten();
  const std::vector<LogLine> earlier = Recent(now > since ? now - since : 0);
  if (!OpenFile(path)) return false;
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.file) return false;
  // Recent() ends with the lines just written; the file already has nothing of them.
  for (const LogLine& l : earlier)
    std::fprintf(s.file, "%s%.*s\n", Prefix(l.level), static_cast<int>(l.text.size()), l.text.data());
  std::fflush(s.file);
  return true;
}

void Log::CloseFile() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

std::vector<LogLine> Log::Recent(std::size_t max) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::size_t n = std::min(max, s.ringSize);
  std::vector<LogLine> out;
  out.reserve(n);
  // Steps back n slots from the next write position; adding the capacity first keeps the unsigned
  // subtraction from wrapping. With ringNext 5 and n 10 it starts at 195 and reads 195 to 199,
  // then 0 to 4.
  std::size_t start = (s.ringNext + kRecentCapacity - n) % kRecentCapacity;
  for (std::size_t i = 0; i < n; ++i) out.push_back(s.ring[(start + i) % kRecentCapacity]);
  return out;
}

LogCapture::LogCapture(bool muteStderr) : muted_(muteStderr) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(this);
  if (muted_) ++s.muteCount;
}

LogCapture::~LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
  if (muted_) --s.muteCount;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == LogLevel::Message) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

// Matches whole lines, not substrings, and ignores the level.
std::size_t LogCapture::Count(std::string_view text) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace vigil
