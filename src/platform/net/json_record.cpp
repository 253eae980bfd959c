#include "platform/net/json_record.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "platform/core/log.h"

namespace vigil {

namespace detail {
// An empty error means the read is still good, so every message stored here must be non-empty. Run
// is a member because JsonValue opens its constructor and fields to this struct.
struct JsonReadState {
  std::string error;
  static JsonReadResult Run(std::string_view text, void* record, void (*fill)(void*, JsonFields&));
};
}  // namespace detail

namespace {

using Json = nlohmann::json;

// Records that contain lists of themselves could otherwise recurse as deep as the text does.
constexpr int kMaxDepth = 64;

const Json& Node(const void* node) { return *static_cast<const Json*>(node); }

std::string_view TypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "text";
    case Json::value_t::boolean:
      return "true/false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return "something else";
}

}  // namespace

bool JsonValue::Failed() const { return !state_->error.empty(); }

// Climbs to the root, which has no parent and is left out, then prints the chain in reverse so the
// outermost name comes first. The Name of the third entry in a list called Games reads
// "Games[2].Name".
std::string JsonValue::Path() const {
  std::vector<const JsonValue*> chain;
  for (const JsonValue* v = this; v && v->parent_; v = v->parent_) chain.push_back(v);
  if (chain.empty()) return "(top level)";
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const JsonValue& v = **it;
    if (!v.key_.empty()) {
      if (!path.empty()) path += '.';
      path += v.key_;
    } else {
      path += '[' + std::to_string(v.index_) + ']';
    }
  }
  return path;
}

void JsonValue::Fail(std::string_view expected) const {
  if (Failed()) return;
  state_->error = Path() + ": expected " + std::string(expected) + ", found " + std::string(TypeName(Node(node_)));
}

void JsonValue::OutOfRange(std::string_view type) const {
  if (Failed()) return;
  state_->error = Path() + ": number out of range for " + std::string(type);
}

void JsonValue::Read(std::string& out) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_string()) return Fail("text");
  out = j.get_ref<const std::string&>();
}

void JsonValue::Read(bool& out) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_boolean()) return Fail("true/false");
  out = j.get<bool>();
}

void JsonValue::Read(std::int64_t& out) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_number_integer()) return Fail("an integer");
  // The parser stores non-negative integers as unsigned and negative ones as signed, so only this
  // branch can exceed the signed range: 9223372036854775808 is refused here.
  if (j.is_number_unsigned()) {
    auto value = j.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return OutOfRange("a 64-bit integer");
    out = static_cast<std::int64_t>(value);
  } else {
    out = j.get<std::int64_t>();
  }
}

void JsonValue::Read(int& out) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_number_integer()) return Fail("an integer");
  if (j.is_number_unsigned()) {
    auto value = j.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT_MAX)) return OutOfRange("an integer");
    out = static_cast<int>(value);
  } else {
    auto value = j.get<std::int64_t>();
    // Compared at 64 bits before narrowing, so -2147483649 is reported and does not wrap to a
    // positive int.
    if (value < INT_MIN || value > INT_MAX) return OutOfRange("an integer");
    out = static_cast<int>(value);
  }
}

void JsonValue::Read(double& out) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_number()) return Fail("a number");
  out = j.get<double>();
}

void JsonValue::Read(float& out) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_number()) return Fail("a number");
  double value = j.get<double>();
  // The negated comparison also refuses NaN, which a plain greater-than test would let through.
  // 1e39 fits a double but lies past FLT_MAX, so it ends as an error and not as infinity.
  if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) return OutOfRange("a float");
  out = static_cast<float>(value);
}

bool JsonValue::Member(std::string_view name, JsonValue& out) const {
  if (Failed()) return false;
  const Json& j = Node(node_);
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return false;
  out.node_ = &*it;
  out.state_ = state_;
  out.parent_ = this;
  out.key_ = name;
  out.depth_ = depth_ + 1;
  return true;
}

void JsonValue::ReadObject(void* record, FillFn fill) const {
  if (Failed()) return;
  if (!Node(node_).is_object()) return Fail("an object");
  // The root has depth 0 and each member or element adds one, so depth 64 is still read and 65 is
  // refused. A record inside a list of its own kind uses two levels, one for the list and one for
  // the element.
  if (depth_ > kMaxDepth) {
    state_->error = Path() + ": nested too deeply";
    return;
  }
  JsonFields fields(*this);
  fill(record, fields);
}

void JsonValue::ReadArray(void* list, ResizeFn resize, ElementFn element) const {
  if (Failed()) return;
  const Json& j = Node(node_);
  if (!j.is_array()) return Fail("an array");
  if (depth_ > kMaxDepth) {
    state_->error = Path() + ": nested too deeply";
    return;
  }
  // Sizing comes first because the element callback writes by index into slots that must already
  // exist.
  resize(list, j.size());
  for (std::size_t i = 0; i < j.size() && !Failed(); ++i) {
    const Json& item = j[i];
    if (item.is_null()) continue;  // like an absent member: the element keeps its default
    JsonValue child;
    child.node_ = &item;
    child.state_ = state_;
    child.parent_ = this;
    child.index_ = i;
    child.depth_ = depth_ + 1;
    element(list, i, child);
  }
}

namespace detail {

JsonReadResult ReadJsonText(std::string_view text, void* record, void (*fill)(void*, JsonFields&)) {
  return JsonReadState::Run(text, record, fill);
}

JsonReadResult JsonReadState::Run(std::string_view text, void* record, void (*fill)(void*, JsonFields&)) {
  Json document;
  try {
    document = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // The parser quotes what it last read from the text: outside bytes, shown escaped and cut.
    return JsonReadResult{"invalid JSON: " + PrintableText(e.what(), 300)};
  }
  JsonReadState state;
  JsonValue root;
  root.node_ = &document;
  root.state_ = &state;
  root.ReadObject(record, fill);
  return JsonReadResult{std::move(state.error)};
}

}  // namespace detail
}  // namespace vigil
