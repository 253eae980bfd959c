#pragma once
// --record: every input command the run carried out, at the unscaled time of its frame, kept
// as an input script. Times are written with all their digits, so a replay reaches each line
// in the very frame it was recorded in.
#include <string>
#include <vector>

#include "platform/input/input_script.h"

namespace vigil::app {

// A command as a script line without its time, so that parsing it gives the command back.
std::string ScriptLine(const ScriptCommand& command);

class InputRecorder {
 public:
  // `header` is written as the script's first comment lines (what the run was started with).
  explicit InputRecorder(std::string header = {}) : header_(std::move(header)) {}
  void Add(double unscaledTime, const ScriptCommand& command);
  // A line made elsewhere (the devices' events, the frames' steps), without its time.
  void Add(double unscaledTime, const std::string& line);
  std::size_t Size() const { return lines_.size(); }
  // Where the run ended: written into the first line, so a replay stops in the same frame.
  void SetEnd(double unscaledTime) { end_ = unscaledTime; }
  std::string Text() const;
  bool Write(const std::string& path) const;

 private:
  std::string header_;
  double end_ = -1.0;
  std::vector<std::string> lines_;
};

}  // namespace vigil::app
