#pragma once
// Values that cross the SQLite boundary: a bound parameter or a result
// column (Value), a result row (Row), and the Codec hook that converts
// C++ field types to and from them (built-in codecs in mapper.h).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::platform::orm {

enum class Kind { Null, Integer, Real, Text, Blob };

// One column as it stands, without a copy: a text or blob views bytes held
// elsewhere (SQLite's buffer for the row a statement is on, or a Value), so
// a Cell is good only while they last. What codecs decode from.
class Cell {
 public:
  Cell() = default;  // NULL
  static Cell integer(int64_t v) { return Cell(Kind::Integer, v, 0, {}); }
  static Cell real(double v) { return Cell(Kind::Real, 0, v, {}); }
  static Cell text(std::string_view bytes) { return Cell(Kind::Text, 0, 0, bytes); }
  static Cell blob(std::string_view bytes) { return Cell(Kind::Blob, 0, 0, bytes); }

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  int64_t int64() const { return int_; }          // Integer only, else 0
  double real() const { return real_; }           // Real only, else 0
  std::string_view bytes() const { return bytes_; }  // Text or Blob

 private:
  Cell(Kind k, int64_t i, double d, std::string_view b) : kind_(k), int_(i), real_(d), bytes_(b) {}
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double real_ = 0;
  std::string_view bytes_;
};

// One bound parameter or one column of a result row.
class Value {
 public:
  Value() = default;  // NULL
  Value(std::nullptr_t) {}
  template <std::integral I>
  Value(I v) : kind_(Kind::Integer), int_(static_cast<int64_t>(v)) {}  // bool: 1/0
  template <std::floating_point F>
  Value(F v) : kind_(Kind::Real), real_(static_cast<double>(v)) {}
  Value(std::string s) : kind_(Kind::Text), bytes_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::Text), bytes_(s) {}
  Value(const char* s) : kind_(Kind::Text), bytes_(s) {}
  // Text, or NULL when absent.
  Value(const std::optional<std::string>& s);

  static Value blob(std::string bytes);
  // No bytes → NULL; present but empty → a zero-length blob.
  static Value blob(const std::optional<std::string>& bytes);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  int64_t int64() const { return int_; }         // Integer only, else 0
  double real() const { return real_; }          // Real only, else 0
  const std::string& bytes() const { return bytes_; }  // Text or Blob
  // The bytes, moved out: for a row read once into a record.
  std::string takeBytes() { return std::move(bytes_); }

  // NULL, 0, 0.0, "" and the empty blob: the values a column default replaces.
  bool isZero() const;

  // A view of this value, for a codec; good while the value stands unchanged.
  operator Cell() const;
  // A copy of what cell views.
  static Value of(const Cell& cell);

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double real_ = 0;
  std::string bytes_;
};

using Params = std::vector<Value>;

// How a C++ field type is written to and read from a column. Specialise it
// for domain types (DateTime, raw JSON). decode(const Cell&, M&) fails
// without touching out; a Value passes as its Cell.
template <class M>
struct Codec;

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

  std::size_t size() const { return values_.size(); }
  const std::string& name(std::size_t i) const { return (*names_)[i]; }
  const Value& operator[](std::size_t i) const { return values_[i]; }
  Value& operator[](std::size_t i) { return values_[i]; }
  // As get<std::string>(i), but a text or blob is moved out of the row
  // (defined in mapper.cpp, beside the text codec).
  Result<std::string> takeText(std::size_t i);
  // The column of that name (case-insensitive); a NULL value when missing.
  const Value& operator[](std::string_view column) const;
  bool has(std::string_view column) const;

  template <class M>
  Result<M> get(std::string_view column) const {
    M out{};
    if (auto r = Codec<M>::decode((*this)[column], out); !r) return fail(r.error());
    return out;
  }
  template <class M>
  Result<M> get(std::size_t i) const {
    M out{};
    if (auto r = Codec<M>::decode(values_[i], out); !r) return fail(r.error());
    return out;
  }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

}  // namespace orbilune::platform::orm
