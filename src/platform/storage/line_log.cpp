#include "platform/storage/line_log.h"

#include <system_error>

namespace vigil {

bool LineLog::Open(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  Close();
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
  if (!file_.is_open()) return false;
  path_ = path;
  goodSize_ = fs::file_size(path, ec);
  if (ec) goodSize_ = 0;
  return true;
}

void LineLog::Close() {
  if (file_.is_open()) file_.close();
  file_.clear();
}

bool LineLog::Append(std::string_view line) {
  if (!file_.is_open()) return false;
  file_ << line << '\n';
  file_.flush();
  if (file_) {
    goodSize_ += line.size() + 1;
    return true;
  }
  // The stream still holds what did not fit and the file may hold part of the line: drop
  // both, so the next line starts on a clean line.
  file_.close();
  std::error_code ec;
  std::filesystem::resize_file(path_, goodSize_, ec);
  file_.clear();
  file_.open(path_, std::ios::out | std::ios::app | std::ios::binary);
  return false;
}

}  // namespace vigil
