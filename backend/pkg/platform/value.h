#pragma once
// Value: the dynamic value of tool parameters and results: null, bool,
// integer, double, text, list or map of texts to values.
//
// Lists and maps are shared, not copied: a copy of a Value refers to the
// same container, so a callee that changes a map it was given changes the
// caller's map too (loop steps rely on this). deepCopy() makes an
// independent value.

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orbilune::platform {

class Value {
 public:
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value>;
  enum class Kind { Null, Bool, Int, Double, String, List, Map, Uint };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(List l) : v_(std::make_shared<List>(std::move(l))) {}
  Value(Map m) : v_(std::make_shared<Map>(std::move(m))) {}

  // An unsigned value, for values above the int64 range. Named, so that size_t
  // and other unsigned arguments keep making Int values.
  static Value uint64(uint64_t u) {
    Value v;
    v.v_ = u;
    return v;
  }

  // A new empty container (not shared with anything yet).
  static Value list() { return Value(List{}); }
  static Value map() { return Value(Map{}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Each reads one kind only: getInt() of a double is nullopt.
  std::optional<bool> getBool() const;
  std::optional<int64_t> getInt() const;
  std::optional<uint64_t> getUint() const;
  std::optional<double> getDouble() const;
  const std::string* getString() const;
  // The shared container, or nullptr for other kinds.
  List* asList() const;
  Map* asMap() const;

  // Map helpers; find() on a non-map is nullptr. set() requires a map.
  const Value* find(std::string_view key) const;
  void set(std::string key, Value v);

  // Copies every nested list and map.
  Value deepCopy() const;

  // Deep equality; an int and a double are different values.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<List>, std::shared_ptr<Map>, uint64_t> v_;
};

// The %v form: map[k:v k2:v2] (keys sorted), [a b], <nil>, true/false,
// decimal ints, floats as formatFloatV.
std::string formatV(const Value& v);
// The %T name: "string", "float64", "int64", "uint64", "bool", "[]interface {}",
// "map[string]interface {}", "<nil>".
std::string_view goTypeName(const Value& v);

}  // namespace orbilune::platform
