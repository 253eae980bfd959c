/*
 * Creates a uniquely named folder when a TempDir is constructed and deletes it with all its
 * contents on destruction.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vigil::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  std::string pattern = (base / "vigil-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so path_ can only be taken from the buffer
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Filesystem failures land in ec instead of throwing, since an exception leaving a destructor
  // would end the test program.
  std::error_code ec;
  // Tests may leave folders read-only; make them writable again so they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vigil::test
