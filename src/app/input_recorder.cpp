#include "app/input_recorder.h"

#include <cstdio>

namespace vigil::app {

namespace {

std::string Number(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

void AppendNumber(std::string& out, double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  out += text;
}

// Room for a long session's commands, made once: recording allocates nothing in play.
constexpr std::size_t kReservedBytes = 64 * 1024;

}  // namespace

void AppendScriptLine(std::string& out, const ScriptCommand& c) {
  out += ScriptVerbName(c.verb);
  const char* action = c.action == PressAction::Down ? " down" : c.action == PressAction::Up ? " up" : " tap";
  auto number = [&out](double v) {
    out += ' ';
    AppendNumber(out, v, 9);
  };
  switch (c.verb) {
    case ScriptVerb::Button:
    case ScriptVerb::Touch:
      out += ' ';
      out += c.name;
      out += action;
      return;
    case ScriptVerb::Axis:
      out += ' ';
      out += c.name;
      number(c.Value());
      return;
    case ScriptVerb::Look:
      number(c.Yaw());
      number(c.Pitch());
      return;
    case ScriptVerb::Aim:
    case ScriptVerb::Teleport:
      number(c.numbers[0]);
      number(c.numbers[1]);
      number(c.numbers[2]);
      return;
    case ScriptVerb::Set: {
      out += ' ';
      out += c.name;
      char text[24];
      std::snprintf(text, sizeof text, " %d", static_cast<int>(c.settingValue));
      out += text;
      return;
    }
    default:
      out += ' ';
      out += c.name;
      return;
  }
}

std::string ScriptLine(const ScriptCommand& c) {
  std::string line;
  AppendScriptLine(line, c);
  return line;
}

InputRecorder::InputRecorder(std::string header) : header_(std::move(header)) { body_.reserve(kReservedBytes); }

void InputRecorder::Add(double unscaledTime, const ScriptCommand& command) {
  // Where the game was told to write files, the replay would write over them: left out.
  if (command.verb == ScriptVerb::Dump || command.verb == ScriptVerb::Screenshot) return;
  AppendNumber(body_, unscaledTime, 17);
  body_ += ' ';
  AppendScriptLine(body_, command);
  body_ += '\n';
  ++count_;
}

void InputRecorder::Add(double unscaledTime, const std::string& line) {
  AppendNumber(body_, unscaledTime, 17);
  body_ += ' ';
  body_ += line;
  body_ += '\n';
  ++count_;
}

std::string InputRecorder::Text() const {
  std::string text = header_;
  if (end_ >= 0.0) {
    const auto eol = text.find('\n');
    text.insert(eol == std::string::npos ? text.size() : eol, " --seconds " + Number(end_, 17));
  }
  text += body_;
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
