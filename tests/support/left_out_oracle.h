// The reference for the one-pass reading of a left-out scene file: what the loader makes of
// the same text through the JSON library's tree. Shared by the scan's tests and its fuzz target.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "content/left_out_scan.h"

namespace vigil::test {

inline content::LeftOutScan LeftOutScanFromTree(std::string_view text) {
  using Json = nlohmann::json;
  using Outcome = content::LeftOutScan::Outcome;
  content::LeftOutScan r;
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return r;
  if (!j.is_object()) {
    r.outcome = Outcome::kNotObject;
    return r;
  }
  for (const auto& [key, value] : j.items())
    if (key != "objects" && key != "include" && key != "comment") {
      r.outcome = Outcome::kUnknownKey;
      r.unknownKey = key;
      return r;
    }
  if (j.contains("include")) {
    r.outcome = Outcome::kIncludes;
    return r;
  }
  r.outcome = Outcome::kNames;
  if (!j.contains("objects") || !j["objects"].is_array()) return r;
  std::vector<const Json*> todo;
  for (const Json& o : j["objects"]) todo.push_back(&o);
  while (!todo.empty()) {
    const Json& o = *todo.back();
    todo.pop_back();
    if (!o.is_object()) continue;
    ++r.objects;
    if (auto it = o.find("name"); it != o.end() && it->is_string()) r.names.push_back(it->get<std::string>());
    if (auto it = o.find("children"); it != o.end() && it->is_array())
      for (const Json& k : *it) todo.push_back(&k);
  }
  return r;
}

// Empty when the scan and the tree agree, else what differs.
inline std::string LeftOutDisagreement(std::string_view text) {
  content::LeftOutScan scan = content::ScanLeftOutFile(text);
  content::LeftOutScan tree = LeftOutScanFromTree(text);
  std::sort(scan.names.begin(), scan.names.end());
  std::sort(tree.names.begin(), tree.names.end());
  std::ostringstream why;
  if (scan.outcome != tree.outcome)
    why << "outcome " << static_cast<int>(scan.outcome) << " against the tree's " << static_cast<int>(tree.outcome);
  else if (scan.unknownKey != tree.unknownKey)
    why << "unknown field '" << scan.unknownKey << "' against '" << tree.unknownKey << "'";
  else if (scan.objects != tree.objects) why << scan.objects << " objects against " << tree.objects;
  else if (scan.names != tree.names) why << "other names";
  return why.str();
}

}  // namespace vigil::test
