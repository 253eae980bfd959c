#pragma once
// An append-only log of text lines in a file (analytics events, one JSON object a line).
// Each Append writes one whole line and flushes it. When a write fails part-way (a full disk,
// a file-size limit), the part that reached the file is cut off again and the stream starts
// clean, so the file only ever holds whole lines and a reader never meets a broken one.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace vigil {

class LineLog {
 public:
  LineLog() = default;
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Opens (creating its folders) for appending after what the file already holds. False
  // when the file cannot be opened; the log then stays closed.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return file_.is_open(); }
  const std::filesystem::path& Path() const { return path_; }

  // Writes `line` and a line break. False when it could not be written whole; the file then
  // holds what it held before.
  bool Append(std::string_view line);

 private:
  std::filesystem::path path_;
  std::ofstream file_;
  std::uintmax_t goodSize_ = 0;  // bytes of whole lines in the file
};

}  // namespace vigil
