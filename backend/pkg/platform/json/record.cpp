/*
 * Builds and reads one JSON object at a time. The writer appends members to a single buffer and
 * remembers its first error, which done() returns in place of the text. The reader keeps two views
 * of a body: a parsed tree for the typed read() calls, and the members' exact texts, which codecs
 * take through memberText() to parse nested values themselves. A number no double holds stands as
 * null in the tree, so the typed reads ask outOfRange() first.
 */
#include "pkg/platform/json/record.h"

#include <map>
#include <set>
#include <sstream>

#include "pkg/platform/float_text.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::platform::json {

using Json = nlohmann::json;

namespace {

// Raw bytes must be one JSON value; the error carries their syntax error.
Result<void> checkRaw(std::string_view bytes) {
  if (isValidJson(bytes)) return {};
  return fail("json: error calling MarshalJSON for type json.RawMessage: " + syntaxError(bytes));
}

JsonEscape mode(Escaping e) { return e == Escaping::Html ? JsonEscape::GoEncoder : JsonEscape::Plain; }

}  // namespace

// The caller must append exactly one JSON value to the returned buffer before another key is
// added.
std::string& ObjectWriter::name(std::string_view key) {
  appendJsonKey(out_, first_, key, mode(escaping_));
  first_ = false;
  return out_;
}

ObjectWriter& ObjectWriter::str(std::string_view key, std::string_view v) {
  appendJsonMember(out_, first_, key, v, mode(escaping_));
  first_ = false;
  return *this;
}

ObjectWriter& ObjectWriter::num(std::string_view key, int64_t v) {
  name(key) += std::to_string(v);
  return *this;
}

ObjectWriter& ObjectWriter::real(std::string_view key, double v) {
  name(key) += formatFloatJson(v);
  return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view key, bool v) {
  name(key) += v ? "true" : "false";
  return *this;
}

ObjectWriter& ObjectWriter::null(std::string_view key) {
  name(key) += "null";
  return *this;
}

ObjectWriter& ObjectWriter::strs(std::string_view key, const std::vector<std::string>& v) {
  std::string& out = name(key);
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    appendJsonString(out, v[i], mode(escaping_));
  }
  out += ']';
  return *this;
}

// jsonText goes in unchecked; raw() is the variant that validates.
ObjectWriter& ObjectWriter::verbatim(std::string_view key, std::string_view jsonText) {
  name(key) += jsonText;
  return *this;
}

ObjectWriter& ObjectWriter::rawOrText(std::string_view key, const std::optional<std::string>& bytes) {
  // Empty bytes skip this branch, so raw() writes them as null and not as "".
  if (bytes && !bytes->empty() && !isValidJson(*bytes)) return str(key, *bytes);
  return raw(key, bytes);
}

ObjectWriter& ObjectWriter::raw(std::string_view key, const std::optional<std::string>& bytes) {
  if (!bytes || bytes->empty()) {
    name(key) += "null";
  } else if (auto ok = checkRaw(*bytes); !ok) {
    // Nothing has been appended at this point, so the buffer stays well formed and later members
    // can still be added.
    if (!err_) err_ = ok.error();
  } else {
    // The bytes are not escaped again, even under Escaping::Html.
    name(key) += *bytes;
  }
  return *this;
}

ObjectWriter& ObjectWriter::failWith(Error err) {
  if (!err_) err_ = std::move(err);
  return *this;
}

// Ends the writer: the buffer is moved out, so a successful call must be the last use.
Result<std::string> ObjectWriter::done() {
  if (err_) return fail(*err_);
  out_ += '}';
  return std::move(out_);
}

struct ObjectReader::Impl {
  Json object;
  std::map<std::string, std::string> members;  // value texts, for raw and time fields
  // Points at the values in members. The addresses hold because map nodes stay put, members is not
  // changed after parse(), and moving a reader moves only the pointer to Impl.
  std::set<const std::string*> outOfRange;      // members holding a number no double holds
};

ObjectReader::ObjectReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ObjectReader::ObjectReader(ObjectReader&&) noexcept = default;
ObjectReader& ObjectReader::operator=(ObjectReader&&) noexcept = default;
// Defaulted here and not in the header, since unique_ptr needs the complete Impl to destroy it.
ObjectReader::~ObjectReader() = default;

Result<ObjectReader> ObjectReader::parse(std::string_view body, std::string_view goType) {
  if (auto tooDeep = nestingError(body)) return fail(*tooDeep);
  auto impl = std::make_unique<Impl>();
  impl->object = Json::parse(body.begin(), body.end(), nullptr, false);
  std::optional<std::string> nulled;
  // The parser discards a body for a number like 1e999 just as for a syntax error, so a second
  // parse runs with such numbers as null. nulled stays set only if there were any, which the
  // marking below relies on.
  if (impl->object.is_discarded() && (nulled = outOfRangeNumbersAsNull(body))) {
    impl->object = Json::parse(nulled->begin(), nulled->end(), nullptr, false);
  }
  if (impl->object.is_discarded()) {
    auto split = splitTopLevelObject(body);  // for its syntax error
    return fail(split ? Error("invalid JSON") : split.error());
  }
  if (impl->object.is_null()) return ObjectReader(std::move(impl));
  if (!impl->object.is_object()) {
    return fail(std::string("json: cannot unmarshal ") + typeName(impl->object) + " into Go value of type " +
                std::string(goType));
  }
  // Split from the original body, not from nulled, so member texts keep their numbers as written.
  auto members = splitTopLevelObject(body);
  if (!members) return fail(members.error());
  impl->members = std::move(*members);
  if (nulled) {
    // Only a key that is read fails on its number; records inside it judge their own keys.
    for (const auto& [key, text] : impl->members) {
      // In {"a":1e999,"b":{"c":1e999}} both a and b are marked. A typed read of either fails,
      // while a record read from b's memberText() fails only if it reads c.
      if (outOfRangeNumbersAsNull(text)) impl->outOfRange.insert(&text);
    }
  }
  return ObjectReader(std::move(impl));
}

// Finds the member through memberText(), so a key differing in ASCII case is caught too, then
// compares addresses, not contents.
std::optional<Error> ObjectReader::outOfRange(std::string_view key) const {
  if (impl_->outOfRange.empty()) return std::nullopt;
  const std::string* text = memberText(key);
  if (!text || !impl_->outOfRange.contains(text)) return std::nullopt;
  return Error(std::string(kNumberOutOfRange));
}

bool ObjectReader::isNull() const { return impl_->object.is_null(); }

// Without the range check, readField would meet the substituted null and leave out unchanged with
// no error. The other overloads check first for the same reason.
Result<void> ObjectReader::read(std::string_view key, std::string& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}
Result<void> ObjectReader::read(std::string_view key, int& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}
Result<void> ObjectReader::read(std::string_view key, int64_t& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}
Result<void> ObjectReader::read(std::string_view key, double& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}
Result<void> ObjectReader::read(std::string_view key, bool& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}
// Null elements read as "", so an unchecked [1e999] would come out as one empty text.
Result<void> ObjectReader::read(std::string_view key, std::vector<std::string>& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}
Result<void> ObjectReader::read(std::string_view key, std::map<std::string, std::string>& out) const {
  if (auto bad = outOfRange(key)) return fail(*bad);
  return readField(impl_->object, key, out);
}

Result<std::string> firstValueText(std::string_view body, FirstValueRules rules) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return fail("EOF");
  std::string text = rules.invalidUtf8AsReplacement ? withReplacementRunes(body) : std::string(body);
  // Where the first value ends, found in a copy with any number no double
  // holds as null of its length: the value's readers judge that number.
  const auto readFirst = [](const std::string& from, Json& doc) {
    std::istringstream in(from);
    in >> doc;
    // Gives -1 once the read has hit the end of the stream, as it does for a bare number with
    // nothing after it.
    return in.tellg();
  };
  Json doc;
  std::istringstream::pos_type end;
  try {
    end = readFirst(text, doc);
  } catch (const Json::exception&) {
    const auto nulled = outOfRangeNumbersAsNull(text);
    try {
      // Rethrown into the inner catch below, so a plain syntax error and a failed second parse
      // share one exit.
      if (!nulled) throw;
      end = readFirst(*nulled, doc);
      // A value that is such a number itself ends where the number does, not after "null".
      if (doc.is_null() && end >= 0) {
        // For "1e999 x" the copy starts with "null", which ends at 4; the loop steps over the last
        // 9 and stops at 5, giving "1e999".
        auto at = static_cast<std::size_t>(end);
        while (at < text.size() && std::string_view("+-0123456789.eE").find(text[at]) != std::string_view::npos) ++at;
        end = static_cast<std::istringstream::pos_type>(static_cast<std::streamoff>(at));
      }
    } catch (const Json::exception&) {
      // Taken from text, not from the copy, so the message describes what was sent.
      std::string message = syntaxError(text);
      if (rules.cutOffAsUnexpectedEof && message == "unexpected end of JSON input") message = "unexpected EOF";
      return fail(std::move(message));
    }
  }
  // The read ran to the end, so the whole text is the value.
  if (end < 0) return text;
  std::string value = text.substr(0, static_cast<std::size_t>(end));
  // A number is only known to end at the byte after it, which the read took.
  if (doc.is_number() && !value.empty() && std::string_view("0123456789").find(value.back()) == std::string_view::npos) {
    // For "12,3" the read stops at 3, after the comma; dropping that byte leaves "12".
    value.pop_back();
  }
  return value;
}

Result<std::map<std::string, std::string>> objectMembers(std::string_view text) { return splitTopLevelObject(text); }

Result<std::vector<std::string>> arrayElements(std::string_view text, std::string_view key) {
  auto elements = splitTopLevelArray(text);
  if (elements) return elements;
  const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  // Malformed text keeps the splitter's error; only well-formed JSON of another kind, such as
  // {"a":1}, becomes a type error.
  if (parsed.is_discarded()) return elements;
  return fail(std::string("json: cannot unmarshal ") + typeName(parsed) + " into Go struct field " +
              std::string(key) + " of type array");
}

// Matched as findKey matches: the exact key, else the first that equals it
// without regard to ASCII case.
const std::string* ObjectReader::memberText(std::string_view key) const {
  const auto& m = impl_->members;
  if (auto it = m.find(std::string(key)); it != m.end()) return &it->second;
  // Runs in sorted key order, not body order: with both "Id" and "ID" present, "id" finds "ID".
  for (const auto& [k, v] : m) {
    if (equalFoldAscii(k, key)) return &v;
  }
  return nullptr;
}

}  // namespace orbilune::platform::json
