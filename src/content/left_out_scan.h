#pragma once
// One pass over a scene file a load leaves out (LoadScope): is it valid JSON of the scene-file
// shape, and which objects would it have made. No tree is built and nothing is allocated but
// the names, so the levels not played cost a fraction of their parse.
//
// It answers as parsing the file into a tree and reading that would: the same texts are valid
// JSON (RFC 8259 as the loader's JSON library reads it: a byte order mark may lead, a NUL byte
// ends the text, a number too large for a double is refused), a key given twice counts only
// its last time, and an unknown top-level field is the first in key order.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vigil::content {

struct LeftOutScan {
  enum class Outcome {
    kNames,       // valid: names and objects hold what the file would have made
    kNotJson,     // not valid JSON
    kNotObject,   // valid JSON, but not an object
    kUnknownKey,  // a top-level field other than objects, include and comment: unknownKey
    kIncludes,    // has an "include" field: read it as a tree so its includes are followed
  };
  Outcome outcome = Outcome::kNotJson;
  std::string unknownKey;
  std::vector<std::string> names;  // of every object and child, in no particular order
  std::size_t objects = 0;
};

LeftOutScan ScanLeftOutFile(std::string_view text);

}  // namespace vigil::content
