#include "app/input_recorder.h"

#include <cstdio>

namespace vigil::app {

namespace {

std::string Number(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace

std::string ScriptLine(const ScriptCommand& c) {
  std::string line(ScriptVerbName(c.verb));
  auto action = [&c] { return c.action == PressAction::Down ? " down" : c.action == PressAction::Up ? " up" : " tap"; };
  switch (c.verb) {
    case ScriptVerb::Button:
    case ScriptVerb::Touch:
      return line + " " + c.name + action();
    case ScriptVerb::Axis:
      return line + " " + c.name + " " + Number(c.Value(), 9);
    case ScriptVerb::Look:
      return line + " " + Number(c.Yaw(), 9) + " " + Number(c.Pitch(), 9);
    case ScriptVerb::Aim:
    case ScriptVerb::Teleport:
      return line + " " + Number(c.numbers[0], 9) + " " + Number(c.numbers[1], 9) + " " + Number(c.numbers[2], 9);
    case ScriptVerb::Set:
      return line + " " + c.name + " " + std::to_string(c.settingValue);
    default:
      return line + " " + c.name;
  }
}

void InputRecorder::Add(double unscaledTime, const ScriptCommand& command) {
  // Where the game was told to write files, the replay would write over them: left out.
  if (command.verb == ScriptVerb::Dump || command.verb == ScriptVerb::Screenshot) return;
  lines_.push_back(Number(unscaledTime, 17) + " " + ScriptLine(command));
}

void InputRecorder::Add(double unscaledTime, const std::string& line) {
  lines_.push_back(Number(unscaledTime, 17) + " " + line);
}

std::string InputRecorder::Text() const {
  std::string text = header_;
  if (end_ >= 0.0) {
    const auto eol = text.find('\n');
    text.insert(eol == std::string::npos ? text.size() : eol, " --seconds " + Number(end_, 17));
  }
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

bool InputRecorder::Write(const std::string& path) const {
  const std::string text = Text();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace vigil::app
