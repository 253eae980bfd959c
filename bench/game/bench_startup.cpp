// Start-up and memory of the vigil process, from outside: starts the command given (a vigil
// binary and its options) RUNS times with a log file of its own, and times each run from just
// before the process is started to the moment its log says "First GamePlay frame done".
// The run is then left to end by itself; its peak resident memory is the kernel's account of
// the finished child.
//
//   bench_startup [--runs N] -- VIGIL [OPTIONS...]
//
// Prints one JSON object: median and largest start-up in ms, median and largest peak memory
// in MB.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct RunResult {
  double startupMs = -1.0;
  double peakMb = 0.0;
  int exitCode = -1;
};

bool LogHasLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.find("First GamePlay frame done") != std::string::npos) return true;
  return false;
}

RunResult RunOnce(const std::vector<std::string>& command, const std::string& logPath) {
  std::remove(logPath.c_str());
  std::vector<std::string> args = command;
  args.push_back("--log-file");
  args.push_back(logPath);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunResult r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (r.startupMs < 0.0 && LogHasLine(logPath))
      r.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (done == pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::cerr << "usage: bench_startup [--runs N] -- VIGIL [OPTIONS...]\n";
      return 2;
    }
  }
  std::vector<std::string> command(argv + i, argv + argc);
  if (command.empty()) {
    std::cerr << "bench_startup: no command\n";
    return 2;
  }
  char dir[] = "/tmp/bench_startup.XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("bench_startup: mkdtemp");
    return 1;
  }
  const std::string logPath = std::string(dir) + "/run.log";
  std::vector<double> startup, peak;
  int failures = 0;
  for (int k = 0; k < runs; ++k) {
    const RunResult r = RunOnce(command, logPath);
    if (r.exitCode != 0 || r.startupMs < 0.0) ++failures;
    if (r.startupMs >= 0.0) startup.push_back(r.startupMs);
    peak.push_back(r.peakMb);
  }
  std::remove(logPath.c_str());
  rmdir(dir);
  std::ostringstream o;
  o << "{\"runs\": " << runs << ", \"failures\": " << failures << ", \"startup_ms\": " << Median(startup)
    << ", \"startup_max_ms\": " << (startup.empty() ? -1.0 : *std::max_element(startup.begin(), startup.end()))
    << ", \"peak_mb\": " << Median(peak) << ", \"peak_max_mb\": " << *std::max_element(peak.begin(), peak.end()) << "}";
  std::cout << o.str() << std::endl;
  return failures == 0 ? 0 : 1;
}
