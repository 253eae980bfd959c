// A second process for the store tests: reads or writes the store the way the game does, so
// the tests can check what reaches the disk and what a kill at any moment leaves behind.
//   storage_test_writer get <dir> <key>             prints "<value> <has-key>"
//   storage_test_writer set <dir> <key> <from> <to> prints "ready <errors>", then each value
//                                                  once SetInt has returned
//   storage_test_writer progress <dir> <from> <to>   like set, but each step writes a win's
//                                                  three values (coins, level, unlock) together
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"

namespace {

void Say(const std::string& line) {
  std::string out = line + "\n";
  // Unbuffered, so a kill right after a write still leaves the line in the pipe.
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n <= 0) std::_Exit(3);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "get" && argc == 4) {
    vigil::StoredSettings s = vigil::StoredSettings::Open(argv[2]);
    Say(std::to_string(s.GetInt(argv[3])) + " " + (s.HasKey(argv[3]) ? "1" : "0"));
    return 0;
  }
  if (mode == "set" && argc == 6) {
    long long from = std::atoll(argv[4]);
    long long to = std::atoll(argv[5]);
    vigil::LogCapture capture;
    vigil::StoredSettings s = vigil::StoredSettings::Open(argv[2]);
    Say("ready " + std::to_string(capture.errors().size()));
    for (long long v = from; v <= to; ++v) {
      s.SetInt(argv[3], static_cast<std::int32_t>(v));
      Say(std::to_string(v));
    }
    return capture.errors().empty() ? 0 : 1;
  }
  if (mode == "progress" && argc == 5) {
    long long from = std::atoll(argv[3]);
    long long to = std::atoll(argv[4]);
    vigil::LogCapture capture;
    vigil::StoredSettings s = vigil::StoredSettings::Open(argv[2]);
    Say("ready " + std::to_string(capture.errors().size()));
    for (long long v = from; v <= to; ++v) {
      const auto level = static_cast<std::int32_t>(v);
      s.SetInts({{"Price", level * 1000}, {"VigilLevel", level}, {"UnlockVigil_Lv", level + 1}});
      Say(std::to_string(v));
    }
    return capture.errors().empty() ? 0 : 1;
  }
  std::fprintf(stderr, "usage: storage_test_writer get DIR KEY | set DIR KEY FROM TO\n");
  return 2;
}
