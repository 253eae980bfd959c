#pragma once
// The engine log: two levels (message and error), a stderr sink, an optional file sink,
// a ring of recent lines for state dumps, and captures that tests assert exact lines on.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

enum class LogLevel { Message, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// Outside text (a file's bytes, a name from a script) as it goes into a message: bytes that
// are not printable ASCII shown as \xNN, and cut with "..." after `max` bytes, so a hostile
// line stays one readable line.
std::string PrintableText(std::string_view text, std::size_t max = 80);

class Log {
 public:
  static void Message(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // stderr sink is on by default; the headless demo and tests may switch it off.
  static void SetStderrEnabled(bool enabled);
  // Whether message lines reach stderr too (errors always do while stderr is on). The game
  // turns this off unless asked to be verbose: its progress lines belong in the file and the
  // dumps. On by default.
  static void SetStderrMessagesEnabled(bool enabled);
  // Appends every line to the file; false (and one error line) when it cannot be opened.
  static bool OpenFile(const std::string& path);
  // Like OpenFile, and first writes the lines still in the ring that came after line number
  // `since` (a LinesWritten() value), so a log opened a moment after the run began still has
  // the run's first lines.
  static bool OpenFileWithRecent(const std::string& path, std::size_t since);
  // Lines written since the process started.
  static std::size_t LinesWritten();
  static void CloseFile();

  // The last `max` lines, oldest first (the ring keeps 200).
  static std::vector<LogLine> Recent(std::size_t max = 200);
  static constexpr std::size_t kRecentCapacity = 200;
};

// While alive, records every line written; nested captures all record. By default the
// stderr sink is muted for the capture's lifetime so test output stays readable.
class LogCapture {
 public:
  explicit LogCapture(bool muteStderr = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  std::vector<std::string> messages() const;
  std::vector<std::string> errors() const;
  std::size_t Count(std::string_view text) const;
  bool Contains(std::string_view text) const { return Count(text) > 0; }
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
  bool muted_;
};

}  // namespace vigil
