#pragma once
// Small helpers shared by the tests: a temporary folder that removes itself.
#include <filesystem>
#include <string>

namespace vigil::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Root of the source tree (for assets/).
inline std::filesystem::path SourceDir() { return VIGIL_SOURCE_DIR; }

}  // namespace vigil::test
