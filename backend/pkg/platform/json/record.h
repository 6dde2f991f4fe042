#pragma once
// The JSON of a record, derived from its field table (the entity's
// fields(), see orm/field_table.h): keys in table order, each member
// written by its FieldCodec, keys marked omitEmpty left out when the member
// is empty, raw JSON bytes spliced in as they are once they are checked.
// Reading is lenient: a key matches exactly, else without regard to ASCII
// case; unknown keys are ignored; a missing key or null leaves a field
// as it was (an optional one becomes absent on null); a value of the
// wrong type fails the read. No nlohmann here: the parser stays in record.cpp.

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::platform::json {

// How strings are escaped: Plain writes only what JSON requires; Html also
// escapes <, >, &, U+2028, U+2029 and writes U+FFFD as "\ufffd", as the
// answers written through dumpJson (util.h) always have been.
enum class Escaping { Plain, Html };

// The escaping a record's JSON is written with: its kEscaping when it
// declares one, else Plain.
template <class T>
constexpr Escaping escapingOf() {
  if constexpr (requires { T::kEscaping; }) {
    return T::kEscaping;
  } else {
    return Escaping::Plain;
  }
}

// Builds one JSON object with its keys in the order they are added.
class ObjectWriter {
 public:
  explicit ObjectWriter(Escaping escaping = Escaping::Plain) : escaping_(escaping) {}
  // Writes the object at the end of into, which done() gives back: a list
  // of records grows one buffer instead of copying each record's own.
  ObjectWriter(Escaping escaping, std::string into) : escaping_(escaping), out_(std::move(into)) { out_ += '{'; }
  Escaping escaping() const { return escaping_; }
  ObjectWriter& str(std::string_view key, std::string_view v);
  ObjectWriter& num(std::string_view key, int64_t v);
  ObjectWriter& real(std::string_view key, double v);
  ObjectWriter& boolean(std::string_view key, bool v);
  ObjectWriter& null(std::string_view key);
  // An array of texts.
  ObjectWriter& strs(std::string_view key, const std::vector<std::string>& v);
  // jsonText is one JSON value already (a Marshaler's output).
  ObjectWriter& verbatim(std::string_view key, std::string_view jsonText);
  // write(buffer) appends one JSON value after key, and cannot fail.
  template <class Write>
  ObjectWriter& verbatimWith(std::string_view key, Write&& write) {
    write(name(key));
    return *this;
  }
  // Bytes as they are; none give null. Reading never yields present-but-empty
  // bytes, and splicing nothing would break the document, so that is null too.
  // Bytes that are not JSON leave the key out and fail done().
  ObjectWriter& raw(std::string_view key, const std::optional<std::string>& bytes);
  // As raw, except that bytes that are not JSON are written as a JSON string
  // of their text: one stored row must not break a whole list.
  ObjectWriter& rawOrText(std::string_view key, const std::optional<std::string>& bytes);
  // key's value written straight into this object's buffer: write takes the
  // buffer and gives it back grown by one JSON value, or an error that fails
  // done(). A record or a list of records inside a record so needs no buffer
  // of its own, however long the list.
  template <class Write>
  ObjectWriter& appendWith(std::string_view key, Write&& write) {
    Result<std::string> grown = write(std::move(name(key)));
    if (grown) {
      out_ = std::move(*grown);
    } else {
      out_.clear();
      failWith(grown.error());
    }
    return *this;
  }
  // A member that cannot be written (a number JSON cannot hold) leaves its
  // key out; the first such error, or raw-bytes error, fails done().
  ObjectWriter& failWith(Error err);
  // The object, or the first error: a document never comes out broken.
  Result<std::string> done();

 private:
  std::string& name(std::string_view key);
  Escaping escaping_;
  std::string out_ = "{";
  bool first_ = true;
  std::optional<Error> err_;
};

// The members of one JSON object, for a record reader.
class ObjectReader {
 public:
  // body as one object. A syntax error gives syntaxError()'s text; a top-level null
  // reads as an object without members; any other non-object fails as
  // "json: cannot unmarshal <type> into Go value of type <goType>".
  static Result<ObjectReader> parse(std::string_view body, std::string_view goType);
  ObjectReader(ObjectReader&&) noexcept;
  ObjectReader& operator=(ObjectReader&&) noexcept;
  ~ObjectReader();

  bool isNull() const;
  // As util.h readField reads a field: unchanged when missing or null.
  Result<void> read(std::string_view key, std::string& out) const;
  Result<void> read(std::string_view key, int& out) const;
  Result<void> read(std::string_view key, int64_t& out) const;
  Result<void> read(std::string_view key, double& out) const;
  Result<void> read(std::string_view key, bool& out) const;
  // A list of texts: null elements read as "", any other non-text fails.
  Result<void> read(std::string_view key, std::vector<std::string>& out) const;
  // An object of texts: null values read as "", any other non-text fails.
  Result<void> read(std::string_view key, std::map<std::string, std::string>& out) const;
  // The member's value text exactly as it stands in the body; nullptr when missing.
  const std::string* memberText(std::string_view key) const;

 private:
  struct Impl;
  explicit ObjectReader(std::unique_ptr<Impl> impl);
  // kNumberOutOfRange's error when key's member holds a number no double holds.
  std::optional<Error> outOfRange(std::string_view key) const;
  std::unique_ptr<Impl> impl_;
};

// How a member type is written into and read from a record's JSON.
// Specialise it for domain types; a type with MarshalJSON()/UnmarshalJSON()
// is covered already.
template <class M>
struct FieldCodec;

template <>
struct FieldCodec<std::string> {
  static void write(ObjectWriter& w, std::string_view key, const std::string& v) { w.str(key, v); }
  static bool empty(const std::string& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::string& out) {
    return r.read(key, out);
  }
};

template <>
struct FieldCodec<bool> {
  static void write(ObjectWriter& w, std::string_view key, bool v) { w.boolean(key, v); }
  static bool empty(bool v) { return !v; }
  static Result<void> read(const ObjectReader& r, std::string_view key, bool& out) { return r.read(key, out); }
};

// int and int64_t, named "int" and "int64" in decoding errors.
template <class I>
  requires(std::same_as<I, int> || std::same_as<I, int64_t>)
struct FieldCodec<I> {
  static void write(ObjectWriter& w, std::string_view key, I v) { w.num(key, v); }
  static bool empty(I v) { return v == 0; }
  static Result<void> read(const ObjectReader& r, std::string_view key, I& out) { return r.read(key, out); }
};

template <>
struct FieldCodec<double> {
  static void write(ObjectWriter& w, std::string_view key, double v) { w.real(key, v); }
  static bool empty(double v) { return v == 0; }
  static Result<void> read(const ObjectReader& r, std::string_view key, double& out) { return r.read(key, out); }
};

// A list of texts; wrap it in std::optional to tell an absent key (or null)
// from an empty list.
template <>
struct FieldCodec<std::vector<std::string>> {
  static void write(ObjectWriter& w, std::string_view key, const std::vector<std::string>& v) { w.strs(key, v); }
  static bool empty(const std::vector<std::string>& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::vector<std::string>& out) {
    return r.read(key, out);
  }
};

// An object of texts, written with its keys in sorted order.
template <>
struct FieldCodec<std::map<std::string, std::string>> {
  static void write(ObjectWriter& w, std::string_view key, const std::map<std::string, std::string>& v) {
    ObjectWriter inner(w.escaping());
    for (const auto& [name, text] : v) inner.str(name, text);
    w.verbatim(key, *inner.done());  // texts alone never fail
  }
  static bool empty(const std::map<std::string, std::string>& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::map<std::string, std::string>& out) {
    return r.read(key, out);
  }
};

// A type that writes and reads its own JSON text.
template <class M>
concept Marshaler = requires(const M& c, M& m, std::string_view text) {
  { c.MarshalJSON() } -> std::convertible_to<std::string>;
  { m.UnmarshalJSON(text) } -> std::same_as<Result<void>>;
};

// One that can also append that text to a buffer (AppendJSON(std::string&))
// writes it straight into the record's.
template <Marshaler M>
struct FieldCodec<M> {
  static void write(ObjectWriter& w, std::string_view key, const M& v) {
    if constexpr (requires(std::string& out) { v.AppendJSON(out); }) {
      w.verbatimWith(key, [&](std::string& out) { v.AppendJSON(out); });
    } else {
      w.verbatim(key, v.MarshalJSON());
    }
  }
  static bool empty(const M&) { return false; }  // omitEmpty never drops one
  static Result<void> read(const ObjectReader& r, std::string_view key, M& out) {
    const std::string* text = r.memberText(key);
    return text ? out.UnmarshalJSON(*text) : Result<void>{};
  }
};

// An optional member: absent is written as null, and is empty for omitEmpty.
template <class M>
struct FieldCodec<std::optional<M>> {
  static void write(ObjectWriter& w, std::string_view key, const std::optional<M>& v) {
    if (v) FieldCodec<M>::write(w, key, *v);
    else w.null(key);
  }
  static bool empty(const std::optional<M>& v) { return !v.has_value(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::optional<M>& out) {
    const std::string* text = r.memberText(key);
    if (!text) return {};
    if (*text == "null") {
      out.reset();
      return {};
    }
    M m{};
    if (auto ok = FieldCodec<M>::read(r, key, m); !ok) return ok;
    out = std::move(m);
    return {};
  }
};

// How firstValueText reads a body.
struct FirstValueRules {
  // Invalid UTF-8 inside strings reads as U+FFFD; otherwise it is a syntax error.
  bool invalidUtf8AsReplacement = true;
  // A body that ends inside its value fails as "unexpected EOF", a stream
  // decoder's word for it, instead of "unexpected end of JSON input".
  bool cutOffAsUnexpectedEof = false;
};

// The text of body's first JSON value, as a stream decoder reads it: what
// follows the value is not looked at, a body of nothing but blanks fails as
// "EOF" and malformed JSON with syntaxError()'s text (util.h); rules says
// how invalid UTF-8 and a cut-off body read.
Result<std::string> firstValueText(std::string_view body, FirstValueRules rules = {});

// Each member's value text of the JSON object text by key, a later
// duplicate winning; another kind of value fails.
Result<std::map<std::string, std::string>> objectMembers(std::string_view text);

// Each element's text of the JSON array text, the member named key; another
// kind of value fails as a type error on that member.
Result<std::vector<std::string>> arrayElements(std::string_view text, std::string_view key);

// key's object into out, each member's value text through readOne(text,
// value): a missing key leaves out as it was, null empties it, and the
// first member that fails fails the read with out unchanged.
template <class M, class ReadOne>
Result<void> readMembers(const ObjectReader& r, std::string_view key, std::map<std::string, M>& out,
                         ReadOne&& readOne) {
  const std::string* text = r.memberText(key);
  if (!text) return {};
  if (*text == "null") {
    out.clear();
    return {};
  }
  auto members = objectMembers(*text);
  if (!members) return fail(members.error());
  std::map<std::string, M> table;
  for (const auto& [name, valueText] : *members) {
    if (auto ok = readOne(valueText, table[name]); !ok) return fail(ok.error());
  }
  out = std::move(table);
  return {};
}

// Counts by name, written with their keys in sorted order.
template <class I>
  requires(std::same_as<I, int> || std::same_as<I, int64_t>)
struct FieldCodec<std::map<std::string, I>> {
  static void write(ObjectWriter& w, std::string_view key, const std::map<std::string, I>& v) {
    ObjectWriter inner(w.escaping());
    for (const auto& [name, n] : v) inner.num(name, n);
    w.verbatim(key, *inner.done());  // numbers alone never fail
  }
  static bool empty(const std::map<std::string, I>& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::map<std::string, I>& out) {
    return readMembers(r, key, out, [key](const std::string& valueText, I& n) -> Result<void> {
      auto one = ObjectReader::parse("{\"n\":" + valueText + "}", key);
      if (!one) return fail(one.error());
      return one->read("n", n);
    });
  }
};

// Whether a field table entry takes part in the record's JSON (a column
// marked noJson() does not).
template <class F>
constexpr bool shownInJson(const F& fd) {
  if constexpr (requires { fd.inJson; }) {
    return fd.inJson;
  } else {
    return true;
  }
}

template <class T, class F>
using MemberOf = std::remove_cvref_t<decltype(std::declval<const T&>().*(std::declval<F>().member))>;

// into with the record's JSON object appended; fails when raw bytes in it
// are not JSON.
template <class T>
Result<std::string> appendRecord(std::string into, const T& rec, Escaping escaping = escapingOf<T>()) {
  static constexpr auto kFields = T::fields();  // built once, not per record
  ObjectWriter w(escaping, std::move(into));
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using M = MemberOf<T, decltype(fd)>;
          const M& v = rec.*(fd.member);
          if (!shownInJson(fd)) return;
          if (fd.omitWhenEmpty && FieldCodec<M>::empty(v)) return;
          FieldCodec<M>::write(w, fd.jsonName(), v);
        };
        (one(f), ...);
      },
      kFields);
  return w.done();
}

// into with the JSON array of the records appended, each through its field
// table, all in one growing buffer.
template <class T>
Result<std::string> appendRecords(std::string into, const std::vector<T>& records,
                                  Escaping escaping = escapingOf<T>()) {
  into += '[';
  const std::size_t start = into.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) into += ',';
    auto grown = appendRecord(std::move(into), records[i], escaping);
    if (!grown) return fail(grown.error());
    into = std::move(*grown);
    // Room for the rest at the first one's size, and some: a long list
    // then grows in place instead of copying itself at every doubling.
    if (i == 0 && records.size() > 1) {
      const std::size_t one = into.size() - start + 1;
      into.reserve(into.size() + (records.size() - 1) * one + one * records.size() / 8 + 64);
    }
  }
  into += ']';
  return into;
}

// The record's JSON object.
template <class T>
Result<std::string> writeRecord(const T& rec, Escaping escaping = escapingOf<T>()) {
  return appendRecord(std::string(), rec, escaping);
}

// A record from a client's JSON object; goType names it in a type error
// ("repository.Task"). The first field that fails fails the read.
template <class T>
Result<T> readRecord(std::string_view body, std::string_view goType) {
  auto reader = ObjectReader::parse(body, goType);
  if (!reader) return fail(reader.error());
  T rec{};
  if (reader->isNull()) return rec;  // a top-level null sets no field
  Result<void> status;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if (!status || !shownInJson(fd)) return;
          using M = MemberOf<T, decltype(fd)>;
          status = FieldCodec<M>::read(*reader, fd.jsonName(), rec.*(fd.member));
        };
        (one(f), ...);
      },
      T::fields());
  if (!status) return fail(status.error());
  return rec;
}

// A list of records: an array of their objects. Reading takes each element
// as readRecord() does, null as a record with nothing set.
template <class R>
  requires requires { R::fields(); }
struct FieldCodec<std::vector<R>> {
  static void write(ObjectWriter& w, std::string_view key, const std::vector<R>& v) {
    w.appendWith(key, [&](std::string into) { return appendRecords(std::move(into), v, w.escaping()); });
  }
  static bool empty(const std::vector<R>& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::vector<R>& out) {
    const std::string* text = r.memberText(key);
    if (!text) return {};
    if (*text == "null") {
      out.clear();
      return {};
    }
    auto elements = arrayElements(*text, key);
    if (!elements) return fail(elements.error());
    std::vector<R> list;
    for (const std::string& e : *elements) {
      auto rec = readRecord<R>(e, key);
      if (!rec) return fail(rec.error());
      list.push_back(std::move(*rec));
    }
    out = std::move(list);
    return {};
  }
};

// A record inside a record: its object. A missing key or null leaves it as it was.
template <class R>
  requires(requires { R::fields(); } && !Marshaler<R>)
struct FieldCodec<R> {
  static void write(ObjectWriter& w, std::string_view key, const R& v) {
    w.appendWith(key, [&](std::string into) { return appendRecord(std::move(into), v, w.escaping()); });
  }
  static bool empty(const R&) { return false; }
  static Result<void> read(const ObjectReader& r, std::string_view key, R& out) {
    const std::string* text = r.memberText(key);
    if (!text || *text == "null") return {};
    auto rec = readRecord<R>(*text, key);
    if (!rec) return fail(rec.error());
    out = std::move(*rec);
    return {};
  }
};

// Records by name: an object whose keys come out sorted. Reading takes each
// value as readRecord() does, null as a record with nothing set.
template <class R>
  requires requires { R::fields(); }
struct FieldCodec<std::map<std::string, R>> {
  static void write(ObjectWriter& w, std::string_view key, const std::map<std::string, R>& v) {
    ObjectWriter inner(w.escaping());
    for (const auto& [name, rec] : v) {
      auto one = writeRecord(rec, w.escaping());
      if (!one) {
        w.failWith(one.error());
        return;
      }
      inner.verbatim(name, *one);
    }
    auto text = inner.done();
    if (!text) {
      w.failWith(text.error());
      return;
    }
    w.verbatim(key, *text);
  }
  static bool empty(const std::map<std::string, R>& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, std::map<std::string, R>& out) {
    return readMembers(r, key, out, [key](const std::string& valueText, R& rec) -> Result<void> {
      auto read = readRecord<R>(valueText, key);
      if (!read) return fail(read.error());
      rec = std::move(*read);
      return {};
    });
  }
};

}  // namespace orbilune::platform::json
