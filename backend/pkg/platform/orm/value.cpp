#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "pkg/platform/orm/mapper.h"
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

namespace {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "NULL";
    case Kind::Integer: return "integer";
    case Kind::Real: return "real";
    case Kind::Text: return "text";
    case Kind::Blob: return "blob";
  }
  return "?";
}

std::string shortest(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

}  // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
    : names_(std::move(names)), values_(std::move(values)) {}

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

Result<std::string> Row::takeText(std::size_t i) {
  Value& v = values_[i];
  if (v.kind() == Kind::Text || v.kind() == Kind::Blob) return v.takeBytes();
  std::string out;
  if (auto r = Codec<std::string>::decode(v, out); !r) return fail(r.error());
  return out;
}

Result<void> Codec<std::string>::decode(const Cell& v, std::string& out) {
  switch (v.kind()) {
    case Kind::Null: out.clear(); break;
    case Kind::Integer: out = std::to_string(v.int64()); break;
    case Kind::Real: out = shortest(v.real()); break;
    case Kind::Text:
    case Kind::Blob: out = v.bytes(); break;
  }
  return {};
}

Result<int64_t> decodeInt64(const Cell& v) {
  switch (v.kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return v.int64();
    case Kind::Real: {
      const double d = v.real();
      if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
      break;
    }
    case Kind::Text:
    case Kind::Blob: {
      const std::string_view s = v.bytes();
      int64_t n = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return n;
      return fail(fmt::format("cannot read {} \"{}\" as an integer", kindName(v.kind()), s));
    }
  }
  return fail(fmt::format("cannot read {} {} as an integer", kindName(v.kind()), shortest(v.real())));
}

Result<double> decodeReal(const Cell& v) {
  switch (v.kind()) {
    case Kind::Null: return 0.0;
    case Kind::Integer: return static_cast<double>(v.int64());
    case Kind::Real: return v.real();
    case Kind::Text:
    case Kind::Blob: break;
  }
  const std::string_view s = v.bytes();
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return d;
  return fail(fmt::format("cannot read {} \"{}\" as a real number", kindName(v.kind()), s));
}

Result<void> Codec<bool>::decode(const Cell& v, bool& out) {
  switch (v.kind()) {
    case Kind::Null: out = false; return {};
    case Kind::Integer: out = v.int64() != 0; return {};
    case Kind::Real: out = v.real() != 0; return {};
    case Kind::Text:
    case Kind::Blob: break;
  }
  const std::string_view s = v.bytes();
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) {
      out = true;
      return {};
    }
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) {
      out = false;
      return {};
    }
  }
  return fail(fmt::format("cannot read {} \"{}\" as a boolean", kindName(v.kind()), s));
}

}  // namespace orbilune::platform::orm
