#pragma once
// A field table made from another one: an operation's input record takes
// the entity's own entries (their keys, members and codecs) but for the
// keys it has no say in, so the entity's fields are listed once.
//
//   struct BrandInput : model::Brand {
//     static constexpr auto fields() {
//       return json::without<model::Brand, "id", "workspace_id", "created_at", "updated_at">();
//     }
//   };
//
// A member of a base struct reads and writes through the derived record,
// so the input derives from the entity and binds into its members.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace orbilune::platform::json {

// A key named as a template argument.
template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace detail {

template <class T>
inline constexpr auto kTableOf = T::fields();

template <class T, std::size_t I, Key... Drop>
constexpr auto keepUnlessDropped() {
  constexpr auto& entry = std::get<I>(kTableOf<T>);
  if constexpr (((entry.jsonName() == Drop.view()) || ...)) {
    return std::tuple<>{};
  } else {
    return std::tuple{entry};
  }
}

template <class T, Key... Drop, std::size_t... I>
constexpr auto withoutAt(std::index_sequence<I...>) {
  return std::tuple_cat(keepUnlessDropped<T, I, Drop...>()...);
}

template <class T, Key K, std::size_t... I>
constexpr bool hasKey(std::index_sequence<I...>) {
  return ((std::get<I>(kTableOf<T>).jsonName() == K.view()) || ...);
}

}  // namespace detail

// T's field table in its order, without the entries of the named keys;
// naming a key the table lacks does not compile.
template <class T, Key... Drop>
constexpr auto without() {
  constexpr auto indices = std::make_index_sequence<std::tuple_size_v<decltype(T::fields())>>{};
  static_assert((detail::hasKey<T, Drop>(indices) && ...), "a dropped key is not in the table");
  return detail::withoutAt<T, Drop...>(indices);
}

}  // namespace orbilune::platform::json
