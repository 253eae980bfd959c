#pragma once
// The run's state as JSON, for `--dump FILE` and the script's `dump` verb.
#include <string>

namespace vigil {
class Engine;
}

namespace vigil::app {

std::string DumpState(Engine& engine);
// Writes the dump; false (with one error line in the log) when the file can't be written.
bool WriteStateDump(Engine& engine, const std::string& path);

}  // namespace vigil::app
