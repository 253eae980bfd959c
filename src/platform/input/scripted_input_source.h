#pragma once
// Plays an input script against unscaled game time (every frame counts, paused or not). At
// each frame begin, every command whose TIME the frame's unscaled time has reached runs, in file order: input verbs
// change the input state; the other verbs (click, look, aim, teleport, kill, set, screenshot, dump) go to the handler
// registered for them. A tap goes down in its frame and up at the next frame begin.
//
// A handler returns nullopt when done, or why the command can't be carried out: that is a
// script error like a bad line. A handler registered for an input verb is a check run before
// the input applies (the app uses it for `touch` on a control that is missing or hidden).
// The first error is logged as "file:line: reason", stops the script and stays readable
// through Failure(); the caller ends the run (exit code 2).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/input_script.h"
#include "platform/input/input_source.h"

namespace vigil {

using ScriptHandler = std::function<std::optional<std::string>(const ScriptCommand&)>;

class ScriptedInputSource final : public InputSource {
 public:
  explicit ScriptedInputSource(InputScript script);

  void SetHandler(ScriptVerb verb, ScriptHandler handler);
  // For an input verb: the handler carries the command out itself (the app sends `touch`
  // through the device pointer path), and the built-in input, tap release included, is skipped.
  void SetCarrier(ScriptVerb verb, ScriptHandler handler);
  // Told of every command that was carried out, with the unscaled time of its frame (--record).
  void SetObserver(std::function<void(const ScriptCommand&, double)> observer) { observer_ = std::move(observer); }
  void Pump(const InputFrameInfo& frame, InputSink& sink) override;

  const InputScript& Script() const { return script_; }
  // Commands run so far.
  std::size_t Executed() const { return next_; }
  // Every command ran and the last tap has been released.
  bool Finished() const { return next_ == script_.commands.size() && releases_.empty(); }
  bool Failed() const { return failure_.has_value(); }
  const std::optional<ScriptError>& Failure() const { return failure_; }

 private:
  void Run(const ScriptCommand& cmd, InputSink& sink);
  void Release(const ScriptCommand& cmd, InputSink& sink);
  void Fail(const ScriptCommand& cmd, std::string reason);

  InputScript script_;
  std::size_t next_ = 0;
  std::vector<const ScriptCommand*> releases_;  // taps to release at the next frame begin
  std::vector<const ScriptCommand*> releasing_;
  std::array<ScriptHandler, kScriptVerbCount> handlers_{};
  std::array<bool, kScriptVerbCount> reportedUnhandled_{};
  std::array<bool, kScriptVerbCount> carried_{};
  std::optional<ScriptError> failure_;
  std::function<void(const ScriptCommand&, double)> observer_;
};

}  // namespace vigil
