#pragma once
// The field table of a wire record: a request or answer shape that no table
// stores. Each entry names the member and its JSON key; writeRecord and
// readRecord (record.h) read the table as they read an entity's.
//
//   struct HeartbeatAnswer {
//     std::string Status;
//     static constexpr auto fields() { return std::tuple{json::field("status", &HeartbeatAnswer::Status)}; }
//   };
//
// A member of a base struct may be listed too, so two shapes that share
// fields write them once and join their tables with std::tuple_cat.

#include <string_view>

namespace orbilune::platform::json {

template <class T, class M>
struct WireField {
  M T::*member;
  std::string_view jsonKey;
  bool omitWhenEmpty = false;

  static constexpr bool kHasColumn = false;
  constexpr std::string_view jsonName() const { return jsonKey; }
  constexpr WireField omitEmpty() const {
    WireField f = *this;
    f.omitWhenEmpty = true;
    return f;
  }
};

template <class T, class M>
constexpr WireField<T, M> field(std::string_view key, M T::*member) {
  return {member, key};
}

}  // namespace orbilune::platform::json
