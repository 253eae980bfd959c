// The input-script parser on any text: a script whose times never go backwards and stay in
// range, or one error naming a line of the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/input/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vigil::ScriptParseResult r = vigil::ParseInputScript(text, "fuzz.txt");
  if (!r.ok()) {
    if (!r.script.commands.empty() || r.error->reason.empty()) std::abort();
    if (r.error->ToString().size() > 400) std::abort();  // messages stay readable
    return 0;
  }
  double last = 0.0;
  for (const auto& c : r.script.commands) {
    if (!(c.time >= last && c.time <= vigil::kMaxScriptSeconds) || c.line < 1) std::abort();
    for (float n : c.numbers)
      if (!std::isfinite(n)) std::abort();
    last = c.time;
  }
  return 0;
}
