/*
 * Reads, changes, compares, copies and prints a value whose kind is decided at run time and held
 * in the variant v_. Lists and maps sit behind shared_ptr, so an ordinary copy refers to the same
 * container and a change through one is seen through the other; deepCopy breaks that link.
 * Comparison, printing and type names first settle the kind, then use the accessor that matches
 * it.
 */
#include "pkg/platform/value.h"

#include <cassert>

#include "pkg/platform/float_text.h"

namespace orbilune::platform {

std::optional<bool> Value::getBool() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<int64_t> Value::getInt() const {
  // Matches the stored type exactly: a double 3.0 or a uint64 gives nullopt, not a converted
  // number.
  if (const int64_t* i = std::get_if<int64_t>(&v_)) return *i;
  return std::nullopt;
}

std::optional<uint64_t> Value::getUint() const {
  if (const uint64_t* u = std::get_if<uint64_t>(&v_)) return *u;
  return std::nullopt;
}

std::optional<double> Value::getDouble() const {
  if (const double* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

const std::string* Value::getString() const { return std::get_if<std::string>(&v_); }

Value::List* Value::asList() const {
  // Though the method is const, the list behind the pointer can be changed, and other copies
  // sharing it see that. The raw pointer holds no ownership, so some Value must keep the list
  // alive.
  if (const auto* l = std::get_if<std::shared_ptr<List>>(&v_)) return l->get();
  return nullptr;
}

Value::Map* Value::asMap() const {
  if (const auto* m = std::get_if<std::shared_ptr<Map>>(&v_)) return m->get();
  return nullptr;
}

const Value* Value::find(std::string_view key) const {
  const Map* m = asMap();
  // A value that is not a map answers like a missing key, so callers cannot tell the two apart
  // from nullptr alone.
  if (!m) return nullptr;
  auto it = m->find(std::string(key));
  return it == m->end() ? nullptr : &it->second;
}

void Value::set(std::string key, Value v) {
  Map* m = asMap();
  // Where NDEBUG removes the assert, the check below turns the call into a no-op.
  assert(m && "Value::set on a value that is not a map");
  // Replaces an entry that has the same key; every Value sharing this map sees the change.
  if (m) (*m)[std::move(key)] = std::move(v);
}

Value Value::deepCopy() const {
  if (const List* l = asList()) {
    List copy;
    copy.reserve(l->size());
    // Recursion gives nested containers their own copies too. It ends only if no container holds
    // itself, directly or further down.
    for (const Value& e : *l) copy.push_back(e.deepCopy());
    return Value(std::move(copy));
  }
  if (const Map* m = asMap()) {
    Map copy;
    for (const auto& [k, e] : *m) copy.emplace(k, e.deepCopy());
    return Value(std::move(copy));
  }
  // The remaining kinds hold their data in the variant itself, so a plain copy is already
  // independent.
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  // Int 3 and double 3.0 differ here. Equal kinds also make it valid to dereference b's accessor
  // below.
  if (a.kind() != b.kind()) return false;
  // Lists and maps are compared by content; comparing v_ would compare the shared pointers, and
  // two equal but separate lists would differ.
  if (const Value::List* l = a.asList()) return *l == *b.asList();
  if (const Value::Map* m = a.asMap()) return *m == *b.asMap();
  return a.v_ == b.v_;
}

namespace {

void appendV(std::string& out, const Value& v) {
  // Each case dereferences only the accessor of its own kind, which cannot come back empty there.
  switch (v.kind()) {
    case Value::Kind::Null: out += "<nil>"; return;
    case Value::Kind::Bool: out += *v.getBool() ? "true" : "false"; return;
    case Value::Kind::Int: out += std::to_string(*v.getInt()); return;
    case Value::Kind::Uint: out += std::to_string(*v.getUint()); return;
    case Value::Kind::Double: out += formatFloatV(*v.getDouble()); return;
    // Written without quotes or escapes, so the string "1" and the number 1 look alike in the
    // output.
    case Value::Kind::String: out += *v.getString(); return;
    case Value::Kind::List: {
      out += '[';
      bool first = true;
      for (const Value& e : *v.asList()) {
        // The blank goes before every element but the first, so [1 two false] has none at either
        // end.
        if (!first) out += ' ';
        first = false;
        appendV(out, e);
      }
      out += ']';
      return;
    }
    case Value::Kind::Map: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : *v.asMap()) {  // std::map: keys already in sorted order
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        appendV(out, e);
      }
      out += ']';
      return;
    }
  }
}

}  // namespace

std::string formatV(const Value& v) {
  std::string out;
  appendV(out, v);
  return out;
}

std::string_view goTypeName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "<nil>";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int64";
    case Value::Kind::Uint: return "uint64";
    case Value::Kind::Double: return "float64";
    case Value::Kind::String: return "string";
    // The name is the same whatever the elements are; they are not looked at.
    case Value::Kind::List: return "[]interface {}";
    case Value::Kind::Map: return "map[string]interface {}";
  }
  return "<nil>";
}

}  // namespace orbilune::platform
