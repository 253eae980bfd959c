#include "platform/services/app_services.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// A page opens links in a new tab; there is no opener program to start.
// The scripts below are JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(int, vigil_open_tab, (const char* url), {
  window.open(UTF8ToString(url), "_blank", "noopener");
  return 1;
});
// clang-format on
#endif

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core/log.h"
#include "platform/net/url.h"

extern char** environ;

namespace vigil {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The path of `program`, or empty. Empty PATH entries (meaning the current folder) are
// skipped on purpose: a browser launcher must not be picked up from wherever we run.
std::string FindProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
  const char* pathVariable = std::getenv("PATH");
  std::string_view path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  while (!path.empty()) {
    std::size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate(dir);
    candidate += '/';
    candidate += program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

// The opener's exit status, or -1 when it could not be collected.
int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

AppServices::AppServices() {
  const char* opener = std::getenv(kOpenerEnvironment);
  opener_ = (opener && *opener) ? opener : kDefaultOpener;
}

void AppServices::SetQualityLevel(int level) {
  level = std::clamp(level, kLowestQuality, kHighestQuality);
  if (level == quality_) return;
  quality_ = level;
  qualityChanged_.Invoke(level);
}

void AppServices::SetFullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return;
  fullscreen_ = fullscreen;
  fullscreenChanged_.Invoke(fullscreen);
}

void AppServices::FailedUrls::Add(std::string url) {
  std::lock_guard lock(mutex);
  if (urls.size() >= kFailedUrlsKept) urls.erase(urls.begin());
  urls.push_back(std::move(url));
}

std::vector<std::string> AppServices::TakeFailedUrls() {
  std::lock_guard lock(failedUrls_->mutex);
  std::vector<std::string> out;
  out.swap(failedUrls_->urls);
  return out;
}

void AppServices::SetScreenSleepTimeout(int seconds) {
  if (seconds <= 0 && seconds != kNeverSleep && seconds != kSystemSleep) {
    Log::Error("SetScreenSleepTimeout ignored " + std::to_string(seconds) +
               ": use seconds above 0, never-sleep or the system setting");
    return;
  }
  sleepTimeout_ = seconds;
}

void AppServices::SetBrightness(float brightness) {
  if (std::isnan(brightness)) {
    Log::Error("SetBrightness ignored a value that is not a number");
    return;
  }
  brightness_ = std::clamp(brightness, 0.0f, 1.0f);
}

bool AppServices::OpenUrl(std::string_view url) {
  if (!IsHttpUrl(url)) {
    Log::Error("OpenUrl refused an address that is not http or https: " + UrlForLog(url));
    failedUrls_->Add(std::string(url));
    return false;
  }
#ifdef __EMSCRIPTEN__
  // "noopener" makes window.open answer null whether or not the tab opened.
  vigil_open_tab(std::string(url).c_str());
  return true;
#endif
  const std::string program = FindProgram(opener_);
  if (program.empty()) {
    Log::Error("OpenUrl found no URL opener \"" + UrlForLog(opener_) + "\" on PATH");
    failedUrls_->Add(std::string(url));
    return false;
  }

  std::string name = opener_;
  std::string argument(url);
  char* argv[] = {name.data(), argument.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The opener must not read our terminal, and must not inherit an ignored SIGPIPE or
  // whatever signals this thread happens to block.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    Log::Error("OpenUrl could not start " + UrlForLog(program) + ": " + std::strerror(result));
    failedUrls_->Add(std::string(url));
    return false;
  }

  // Openers may run for as long as the browser does; collect the exit off the main thread so
  // no zombie is left behind and nobody waits.
  try {
    std::thread([pid, failed = failedUrls_, address = std::string(url)]() mutable {
      const int status = Reap(pid);
      if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed->Add(std::move(address));
    }).detach();
  } catch (const std::system_error&) {
    Log::Error("OpenUrl started the opener but cannot wait for it; it will linger until exit");
  }
  return true;
}

}  // namespace vigil
