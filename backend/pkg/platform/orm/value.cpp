/*
 * Converts between Value and Cell and looks up a Row's values by column name. The kind tag picks
 * which stored field is read, and text and blobs share bytes_, so only the tag tells them apart.
 * NULL also stands in for an absent optional or column.
 */
#include "pkg/platform/orm/value.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::orm {

Value::Value(const std::optional<std::string>& s) {
  if (s) {
    kind_ = Kind::Text;
    bytes_ = *s;
  }
}

Value Value::blob(std::string bytes) {
  Value v;
  v.kind_ = Kind::Blob;
  v.bytes_ = std::move(bytes);
  return v;
}

// nullopt becomes NULL, while an empty string stays a zero-length blob.
Value Value::blob(const std::optional<std::string>& bytes) {
  return bytes ? blob(*bytes) : Value();
}

Value::operator Cell() const {
  switch (kind_) {
    case Kind::Null: return Cell();
    case Kind::Integer: return Cell::integer(int_);
    case Kind::Real: return Cell::real(real_);
    case Kind::Text: return Cell::text(bytes_);
    case Kind::Blob: return Cell::blob(bytes_);
  }
  return Cell();
}

Value Value::of(const Cell& cell) {
  switch (cell.kind()) {
    case Kind::Null: return Value();
    case Kind::Integer: return Value(cell.int64());
    case Kind::Real: return Value(cell.real());
    case Kind::Text: return Value(cell.bytes());
    case Kind::Blob: return blob(std::string(cell.bytes()));
  }
  return Value();
}

// Text "0" is not zero; only empty bytes are.
bool Value::isZero() const {
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Integer: return int_ == 0;
    case Kind::Real: return real_ == 0;
    case Kind::Text:
    case Kind::Blob: return bytes_.empty();
  }
  return false;
}

// Needs at least as many names as values, since lookup by name indexes both by position.
Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
    : names_(std::move(names)), values_(std::move(values)) {}

// The first match wins, and a missing column reads like a stored NULL; has() tells them apart.
const Value& Row::operator[](std::string_view column) const {
  static const Value null;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (equalFoldAscii((*names_)[i], column)) return values_[i];
  }
  return null;
}

bool Row::has(std::string_view column) const {
  for (const auto& n : *names_) {
    if (equalFoldAscii(n, column)) return true;
  }
  return false;
}

}  // namespace orbilune::platform::orm
