#pragma once
// Fills our own record types from JSON text by member name. A record lists its members once:
//
//   struct Game {
//     std::string Name, GameLink, ImageURL;
//     void Fields(vigil::JsonFields& f) {
//       f.Field("Name", Name);
//       f.Field("GameLink", GameLink);
//       f.Field("ImageURL", ImageURL);
//     }
//   };
//   Game game;
//   if (auto result = vigil::ReadJsonRecord(text, game); !result.ok()) Log::Error(result.error);
//
// Names match exactly, letter case included. Members the record does not list are ignored;
// members absent from the text, or null, keep the record's defaults. A wrong type, a number
// out of range or text that is not JSON fails the whole read and leaves the target untouched.
// Supported member types: std::string, bool, int, std::int64_t, float, double, records with
// Fields(), and std::vector of any of these. The JSON library stays inside json_record.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vigil {

class JsonFields;

template <class T>
concept JsonRecord = requires(T& record, JsonFields& fields) {
  record.Fields(fields);
};

namespace detail {
struct JsonReadState;
}

// One value of the document being read. Only the reader makes these; records never see them.
class JsonValue {
 public:
  void Read(std::string& out) const;
  void Read(bool& out) const;
  void Read(int& out) const;
  void Read(std::int64_t& out) const;
  void Read(float& out) const;
  void Read(double& out) const;

  template <JsonRecord R>
  void Read(R& out) const {
    ReadObject(&out, [](void* record, JsonFields& fields) { static_cast<R*>(record)->Fields(fields); });
  }

  template <class T>
  void Read(std::vector<T>& out) const {
    static_assert(!std::is_same_v<T, bool>, "use std::vector<int> for lists of flags");
    ReadArray(
        &out,
        [](void* list, std::size_t size) {
          auto& v = *static_cast<std::vector<T>*>(list);
          v.clear();
          v.resize(size);
        },
        [](void* list, std::size_t index, const JsonValue& element) {
          element.Read((*static_cast<std::vector<T>*>(list))[index]);
        });
  }

 private:
  friend class JsonFields;
  friend struct detail::JsonReadState;
  using FillFn = void (*)(void* record, JsonFields& fields);
  using ResizeFn = void (*)(void* list, std::size_t size);
  using ElementFn = void (*)(void* list, std::size_t index, const JsonValue& element);

  JsonValue() = default;
  void ReadObject(void* record, FillFn fill) const;
  void ReadArray(void* list, ResizeFn resize, ElementFn element) const;
  // False when the member is absent or null (the default stays).
  bool Member(std::string_view name, JsonValue& out) const;
  void Fail(std::string_view expected) const;
  void OutOfRange(std::string_view type) const;
  bool Failed() const;
  std::string Path() const;

  const void* node_ = nullptr;
  detail::JsonReadState* state_ = nullptr;
  const JsonValue* parent_ = nullptr;
  std::string_view key_;  // member name under parent_; empty for an array element
  std::size_t index_ = 0;
  int depth_ = 0;
};

// Handed to a record's Fields(); each Field() call reads one member if the text has it.
class JsonFields {
 public:
  template <class T>
  void Field(std::string_view name, T& value) {
    JsonValue member;
    if (object_.Member(name, member)) member.Read(value);
  }

 private:
  friend class JsonValue;
  explicit JsonFields(const JsonValue& object) : object_(object) {}
  const JsonValue& object_;
};

struct JsonReadResult {
  std::string error;  // one log line; empty on success
  bool ok() const { return error.empty(); }
};

namespace detail {
JsonReadResult ReadJsonText(std::string_view text, void* record, void (*fill)(void*, JsonFields&));
}

// Reads a fresh R from `text` and, only on success, moves it into `out`.
template <JsonRecord R>
JsonReadResult ReadJsonRecord(std::string_view text, R& out) {
  R fresh{};
  JsonReadResult result = detail::ReadJsonText(
      text, &fresh, [](void* record, JsonFields& fields) { static_cast<R*>(record)->Fields(fields); });
  if (result.ok()) out = std::move(fresh);
  return result;
}

}  // namespace vigil
