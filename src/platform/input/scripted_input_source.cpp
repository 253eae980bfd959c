#include "platform/input/scripted_input_source.h"

#include "platform/core/log.h"

namespace vigil {
namespace {

// Frame times are sums of float intervals: a command at 0.5 s must run in the frame that
// reads 0.49999999 s, not one frame late.
constexpr double kTimeTolerance = 1e-6;

std::size_t VerbIndex(ScriptVerb verb) { return static_cast<std::size_t>(verb); }

}  // namespace

ScriptedInputSource::ScriptedInputSource(InputScript script) : script_(std::move(script)) {
  releases_.reserve(8);
  releasing_.reserve(8);
}

void ScriptedInputSource::SetHandler(ScriptVerb verb, ScriptHandler handler) {
  handlers_[VerbIndex(verb)] = std::move(handler);
}

void ScriptedInputSource::SetCarrier(ScriptVerb verb, ScriptHandler handler) {
  carried_[VerbIndex(verb)] = handler != nullptr;
  handlers_[VerbIndex(verb)] = std::move(handler);
}

void ScriptedInputSource::Pump(const InputFrameInfo& frame, InputSink& sink) {
  // Taps are released even after a failure, so nothing stays held while the run ends.
  releasing_.swap(releases_);
  for (const ScriptCommand* cmd : releasing_) Release(*cmd, sink);
  releasing_.clear();
  if (failure_) return;

  const auto& commands = script_.commands;
  while (next_ < commands.size() && commands[next_].time <= frame.unscaledTime + kTimeTolerance) {
    const ScriptCommand& cmd = commands[next_++];
    Run(cmd, sink);
    if (failure_) return;
    if (observer_) observer_(cmd, frame.unscaledTime);
  }
}

void ScriptedInputSource::Run(const ScriptCommand& cmd, InputSink& sink) {
  if (const ScriptHandler& handler = handlers_[VerbIndex(cmd.verb)]) {
    if (auto reason = handler(cmd)) {
      Fail(cmd, std::move(*reason));
      return;
    }
    if (carried_[VerbIndex(cmd.verb)]) return;
  } else if (!IsInputVerb(cmd.verb)) {
    if (!reportedUnhandled_[VerbIndex(cmd.verb)]) {
      reportedUnhandled_[VerbIndex(cmd.verb)] = true;
      Log::Error(ScriptError{
          script_.file, cmd.line,
          "nothing carries out '" + std::string(ScriptVerbName(cmd.verb)) + "' in this run; its lines are skipped"}
                     .ToString());
    }
    return;
  }

  const bool down = cmd.action != PressAction::Up;
  switch (cmd.verb) {
    case ScriptVerb::Down:
    case ScriptVerb::Up:
    case ScriptVerb::Tap:
      sink.Key(cmd.key, down);
      break;
    case ScriptVerb::Button:
      sink.Gamepad(cmd.button, down);
      break;
    case ScriptVerb::Touch:
      if (!sink.TouchButton(cmd.name, down)) {
        Fail(cmd, "no on-screen button named '" + cmd.name + "'");
        return;
      }
      break;
    case ScriptVerb::Axis:
      sink.Axis(cmd.axis, cmd.Value());
      break;
    default:
      return;  // carried out by its handler
  }
  if (cmd.action == PressAction::Tap) releases_.push_back(&cmd);
}

void ScriptedInputSource::Release(const ScriptCommand& cmd, InputSink& sink) {
  switch (cmd.verb) {
    case ScriptVerb::Tap:
      sink.Key(cmd.key, false);
      break;
    case ScriptVerb::Button:
      sink.Gamepad(cmd.button, false);
      break;
    case ScriptVerb::Touch:
      sink.TouchButton(cmd.name, false);
      break;
    default:
      break;
  }
}

void ScriptedInputSource::Fail(const ScriptCommand& cmd, std::string reason) {
  failure_ = ScriptError{script_.file, cmd.line, std::move(reason)};
  Log::Error(failure_->ToString());
}

}  // namespace vigil
