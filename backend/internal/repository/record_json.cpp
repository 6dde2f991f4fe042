/*
 * Writes repository records as JSON text and reads a task back from a client's JSON, with error
 * texts worded like Go's. On the way out, each toJson overload chains calls on one ObjectWriter,
 * which appends to a single string and keeps the first bad raw value's error until done() returns
 * it. On the way in, taskFromJson goes over the body twice: once into a json tree for the plain
 * fields, and once into the source text of each member, from which raw values and times are read.
 * A failure in either direction gives an error and no partial result.
 */
#include "internal/repository/record_json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "pkg/platform/float_text.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::repository {
namespace {

using nlohmann::json;
using platform::Result;

// The offending byte as Go's syntax errors show it: the byte read as a rune,
// quoted as strconv.Quote would, between single quotes.
std::string quoteChar(unsigned char c) {
  // Both quote characters are handled before quote() is used, since that works for double quotes:
  // it would escape " and leave ' bare, the reverse of what is needed between single quotes.
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  // A byte of 0x80 or above becomes the code point of the same number, so 0xFF is shown as 'ÿ' and
  // the message itself stays valid UTF-8.
  platform::appendRune(rune, c);
  const std::string q = platform::quote(rune);
  // Swaps the outer double quotes for single ones: a newline comes from quote() as four
  // characters, of which the middle two are kept.
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// Go's encoder lets any byte through inside a string, nlohmann only valid
// UTF-8. Each byte of an invalid sequence becomes 'x', which is as valid as
// the byte inside a string and as invalid outside one; nullopt when s is
// valid UTF-8 already.
std::optional<std::string> withValidUtf8(std::string_view s) {
  std::optional<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = platform::decodeRune(s.substr(i));
    if (!d.valid) {
      // The copy is made at the first invalid byte, so valid text is never copied. Overwriting in
      // place keeps the length, and checkRaw needs that: a position in the copy must be the same
      // position in s.
      if (!out) out.emplace(s);
      (*out)[i] = 'x';
    }
    // A valid multi-byte character has to be skipped whole, or its continuation bytes would be
    // decoded alone and taken for invalid ones.
    i += d.width;
  }
  return out;
}

// Go's wording for where a syntax error happened, from nlohmann's reason.
std::string_view syntaxContext(std::string_view reason) {
  // Searched for anywhere in the reason, because nlohmann puts the scanner's complaint in the
  // middle of its message, ahead of the text it last read.
  static constexpr std::pair<std::string_view, std::string_view> kByReason[] = {
      {"invalid string: control character", "in string literal"},
      {"forbidden character after backslash", "in string escape code"},
      {"expected digit after '.'", "after decimal point in numeric literal"},
      {"digit after exponent", "in exponent of numeric literal"},
      {"expected digit after '-'", "in numeric literal"},
  };
  // Compared with the end of the reason only, where nlohmann names the token it expected.
  static constexpr std::pair<std::string_view, std::string_view> kByExpectation[] = {
      {"expected end of input", "after top-level value"},
      {"expected ':'", "after object key"},
      {"expected '}'", "after object key:value pair"},
      {"expected ']'", "after array element"},
      {"expected string literal", "looking for beginning of object key string"},
  };
  // The scanner's reasons must be tried first: a control character inside an object key gives a
  // message that also ends in "expected string literal", and the second table would then report
  // the wrong place.
  for (const auto& [needle, context] : kByReason) {
    if (reason.find(needle) != std::string_view::npos) return context;
  }
  for (const auto& [tail, context] : kByExpectation) {
    if (reason.ends_with(tail)) return context;
  }
  // Covers a reason found in neither table, such as the invalid literal in {"a":x}.
  return "looking for beginning of value";
}

// Fails as Go's encoder does when raw bytes are not one JSON value.
Result<void> checkRaw(std::string_view bytes) {
  if (json::accept(bytes.begin(), bytes.end())) return {};
  // Bytes whose only flaw is invalid UTF-8 inside strings pass here. Only the verdict is taken
  // from the patched copy; raw() still writes the original bytes.
  const auto fixed = withValidUtf8(bytes);
  if (fixed && json::accept(fixed->begin(), fixed->end())) return {};
  // Parsing the patched copy makes the reported error the syntax error, not an earlier complaint
  // about encoding.
  const std::string_view checked = fixed ? std::string_view(*fixed) : bytes;
  // One past the end stands for "no offending byte", so the end-of-input message is used unless
  // the exception gives a position within the text.
  std::size_t at = bytes.size() + 1;
  std::string reason;
  try {
    const json parsed = json::parse(checked.begin(), checked.end());  // throws: accept said no
  } catch (const json::parse_error& e) {
    at = e.byte;
    reason = e.what();
  }
  std::string msg = "json: error calling MarshalJSON for type json.RawMessage: ";
  // nlohmann counts bytes from 1 and counts the end of input as one more, so for the 5 bytes {"a":
  // it reports 6, which is above the size and means the text stopped too early.
  if (at == 0 || at > bytes.size()) return platform::fail(msg + "unexpected end of JSON input");
  // Looks the byte up in the original, not the copy, so the message shows the real byte and not
  // the 'x' put in its place. In {"a":x} the position is 6, index 5, and the message says invalid
  // character 'x'.
  msg += "invalid character " + quoteChar(static_cast<unsigned char>(bytes[at - 1])) + " ";
  msg += syntaxContext(reason);
  return platform::fail(std::move(msg));
}

// Builds one JSON object with its keys in the order they are added.
class ObjectWriter {
 public:
  ObjectWriter& str(std::string_view key, std::string_view v) {
    platform::appendJsonString(name(key), v);
    return *this;
  }
  // Only an absent value leaves the key out; a present empty string is still written as "".
  ObjectWriter& optStr(std::string_view key, const std::optional<std::string>& v) {
    if (v) str(key, *v);
    return *this;
  }
  ObjectWriter& num(std::string_view key, std::int64_t v) {
    name(key) += std::to_string(v);
    return *this;
  }
  ObjectWriter& real(std::string_view key, double v) {
    name(key) += platform::formatFloatJson(v);
    return *this;
  }
  ObjectWriter& boolean(std::string_view key, bool v) {
    name(key) += v ? "true" : "false";
    return *this;
  }
  // The text from MarshalJSON is appended without escaping or quoting, so it has to be a complete
  // JSON value already.
  ObjectWriter& time(std::string_view key, const model::DateTime& v) {
    name(key) += v.MarshalJSON();
    return *this;
  }
  ObjectWriter& optTime(std::string_view key, const std::optional<model::DateTime>& v) {
    if (v) time(key, *v);
    return *this;
  }
  // Bytes as they are; none give null. Reading never yields present-but-empty
  // bytes, and splicing nothing would break the document, so that is null too.
  // Bytes that are not JSON leave the key out and fail done().
  ObjectWriter& raw(std::string_view key, const model::RawJson& v) {
    if (!v || v->empty()) {
      name(key) += "null";
    } else if (auto ok = checkRaw(*v); !ok) {
      // Later bad values don't replace the first error. The chain goes on regardless, and done()
      // then discards the text built so far.
      if (!err_) err_ = ok.error();
    } else {
      name(key) += *v;
    }
    return *this;
  }
  ObjectWriter& rawOmitEmpty(std::string_view key, const model::RawJson& v) {
    // This check must come before raw(), which would write the key with null. Bytes that spell
    // null are not empty, so they are written.
    if (v && !v->empty()) raw(key, v);
    return *this;
  }
  // Ends the chain and may be called once: it moves the text out, leaving nothing usable in the
  // writer.
  Result<std::string> done() {
    if (err_) return platform::fail(*err_);
    out_ += '}';
    return std::move(out_);
  }

 private:
  // Starts a member and returns the output so that the caller can append the value right after the
  // colon. Each call must be followed by exactly one value, so the writers that may skip a field
  // decide that before calling it. For example, str("id", "a") then num("n", 2) gives
  // {"id":"a","n":2}.
  std::string& name(std::string_view key) {
    out_ += first_ ? "" : ",";
    first_ = false;
    platform::appendJsonString(out_, key);
    out_ += ':';
    return out_;
  }
  std::string out_ = "{";
  bool first_ = true;
  std::optional<platform::Error> err_;
};

}  // namespace

Result<std::string> toJson(const Agent& a) {
  return ObjectWriter()
      .str("id", a.ID)
      .str("name", a.Name)
      .str("role_description", a.RoleDescription)
      .str("status", a.Status)
      .num("max_load", a.MaxLoad)
      .num("current_load", a.CurrentLoad)
      .str("team_id", a.TeamID)
      .str("soul_id", a.SoulID)
      .str("persona", a.Persona)
      .time("created_at", a.CreatedAt)
      .time("updated_at", a.UpdatedAt)
      .done();
}

Result<std::string> toJson(const Project& p) {
  return ObjectWriter()
      .str("id", p.ID)
      .str("name", p.Name)
      .str("description", p.Description)
      .time("created_at", p.CreatedAt)
      .time("updated_at", p.UpdatedAt)
      .done();
}

Result<std::string> toJson(const ProjectAgent& m) {
  return ObjectWriter()
      .str("project_id", m.ProjectID)
      .str("agent_id", m.AgentID)
      .time("joined_at", m.JoinedAt)
      .done();
}

// An absent payload is written as null, while an absent result loses its key, as do the unset
// optional fields. A payload or result that is not JSON fails the whole task.
Result<std::string> toJson(const Task& t) {
  return ObjectWriter()
      .str("id", t.ID)
      .str("project_id", t.ProjectID)
      .optStr("assignee_id", t.AssigneeID)
      .str("type", t.Type)
      .str("status", t.Status)
      .num("priority", t.Priority)
      .num("retry_count", t.RetryCount)
      .num("max_retries", t.MaxRetries)
      .raw("payload", t.Payload)
      .rawOmitEmpty("result", t.Result)
      .optStr("error", t.Error)
      .optStr("output_address", t.OutputAddress)
      .time("created_at", t.CreatedAt)
      .optTime("started_at", t.StartedAt)
      .optTime("completed_at", t.CompletedAt)
      .done();
}

// The definition has to be JSON or absent; other text makes the whole skill fail, not just this
// key.
Result<std::string> toJson(const Skill& s) {
  return ObjectWriter()
      .str("id", s.ID)
      .str("name", s.Name)
      .str("description", s.Description)
      .raw("definition", s.Definition)
      .boolean("enabled", s.Enabled)
      .time("created_at", s.CreatedAt)
      .time("updated_at", s.UpdatedAt)
      .done();
}

Result<std::string> toJson(const AgentSkill& a) {
  return ObjectWriter()
      .str("agent_id", a.AgentID)
      .str("skill_id", a.SkillID)
      .rawOmitEmpty("config", a.Config)
      .done();
}

Result<std::string> toJson(const SandboxFile& f) {
  return ObjectWriter()
      .str("id", f.ID)
      .str("project_id", f.ProjectID)
      .str("filename", f.Filename)
      .str("path", f.Path)
      .num("size", f.Size)
      .time("created_at", f.CreatedAt)
      .done();
}

Result<std::string> toJson(const ProjectArtifact& a) {
  return ObjectWriter()
      .str("id", a.ID)
      .str("project_id", a.ProjectID)
      .str("category", a.Category)
      .str("name", a.Name)
      .str("file_path", a.FilePath)
      .num("file_size", a.FileSize)
      .str("description", a.Description)
      .str("creator", a.Creator)
      .time("created_at", a.CreatedAt)
      .time("updated_at", a.UpdatedAt)
      .done();
}

Result<std::string> toJson(const KeyValueModel& kv) {
  return ObjectWriter()
      .str("key", kv.Key)
      .str("value", kv.Value)
      .str("updated_at", kv.UpdatedAt)
      .done();
}

// The tags and both times are text in this record and are written as JSON strings, whatever they
// contain.
Result<std::string> toJson(const model::ExperienceItem& e) {
  return ObjectWriter()
      .str("id", e.ID)
      .str("type", e.Type)
      .str("category", e.Category)
      .str("content", e.Content)
      .str("tags", e.Tags)
      .num("frequency", e.Frequency)
      .str("created_at", e.CreatedAt)
      .str("last_updated", e.LastUpdated)
      .done();
}

Result<std::string> toJson(const model::ExperienceSummary& s) {
  return ObjectWriter()
      .str("id", s.ID)
      .str("date", s.Date)
      .num("total_tasks", s.TotalTasks)
      .real("success_rate", s.SuccessRate)
      .str("key_insights", s.KeyInsights)
      .str("created_at", s.CreatedAt)
      .done();
}

namespace {

using Members = std::map<std::string, std::string>;

// The value text of key, matched as platform::json::findKey matches it.
const std::string* member(const Members& m, std::string_view key) {
  // An exact match wins over one that differs in case. Among several of the latter, the map's byte
  // order decides, so "PAYLOAD" is taken before "Payload". The pointer is valid only as long as
  // the map.
  if (auto it = m.find(std::string(key)); it != m.end()) return &it->second;
  for (const auto& [k, v] : m) {
    if (platform::equalFoldAscii(k, key)) return &v;
  }
  return nullptr;
}

// Takes the value from its source text, not the parsed tree, so that number digits, spacing and
// key order are not rewritten. A missing key leaves out as it was.
void readRaw(const Members& m, std::string_view key, model::RawJson& out) {
  if (const std::string* text = member(m, key)) out = model::RawJson::fromJsonText(*text);
}

Result<void> readTime(const Members& m, std::string_view key, model::DateTime& out) {
  const std::string* text = member(m, key);
  return text ? out.UnmarshalJSON(*text) : Result<void>{};
}

Result<void> readOptionalTime(const Members& m, std::string_view key, std::optional<model::DateTime>& out) {
  const std::string* text = member(m, key);
  if (!text) return {};
  if (*text == "null") {
    out.reset();
    return {};
  }
  // Decodes into a temporary so that a bad time leaves out untouched.
  model::DateTime t;
  if (auto r = t.UnmarshalJSON(*text); !r) return r;
  out = t;
  return {};
}

// Tells apart three cases: a missing key changes nothing, null clears the value, and anything else
// must read as a string or the call fails with out unchanged.
Result<void> readOptionalText(const json& obj, std::string_view key, std::optional<std::string>& out) {
  const json* v = platform::json::findKey(obj, key);
  if (!v) return {};
  if (v->is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  if (auto r = platform::json::readField(obj, key, text); !r) return r;
  out = std::move(text);
  return {};
}

const char* jsonKind(const json& j) {
  switch (j.type()) {
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "bool";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    // nlohmann has separate types for signed, unsigned and floating-point numbers, so they are
    // caught together here.
    default: return j.is_number() ? "number" : "null";
  }
}

}  // namespace

Result<Task> taskFromJson(std::string_view body) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which is tested
  // next.
  const json obj = json::parse(body.begin(), body.end(), nullptr, false);
  if (obj.is_discarded()) {
    auto split = platform::json::splitTopLevelObject(body);  // for its syntax error
    return platform::fail(split ? platform::Error("invalid JSON") : split.error());
  }
  Task t;
  if (obj.is_null()) return t;  // like Go, a top-level null decodes to nothing
  if (!obj.is_object()) {
    // Reached by arrays and scalars: the body [1] is reported as "cannot unmarshal array".
    return platform::fail(std::string("json: cannot unmarshal ") + jsonKind(obj) +
                          " into Go value of type repository.Task");
  }
  // The tree no longer has the values' original text, so the body is split again for the raw and
  // time fields.
  auto members = platform::json::splitTopLevelObject(body);
  if (!members) return platform::fail(members.error());

  // The first failing field fails the read.
  Result<void> status;
  // The argument is evaluated before step runs, so later fields are still read after a failure,
  // but their errors are dropped. The order of the calls below thus decides which error is
  // returned: if priority and created_at both fail, it is priority's.
  auto step = [&status](Result<void> r) {
    if (status && !r) status = std::move(r);
  };
  step(platform::json::readField(obj, "id", t.ID));
  step(platform::json::readField(obj, "project_id", t.ProjectID));
  step(readOptionalText(obj, "assignee_id", t.AssigneeID));
  step(platform::json::readField(obj, "type", t.Type));
  step(platform::json::readField(obj, "status", t.Status));
  step(platform::json::readField(obj, "priority", t.Priority));
  step(platform::json::readField(obj, "retry_count", t.RetryCount));
  step(platform::json::readField(obj, "max_retries", t.MaxRetries));
  readRaw(*members, "payload", t.Payload);
  readRaw(*members, "result", t.Result);
  step(readOptionalText(obj, "error", t.Error));
  step(readOptionalText(obj, "output_address", t.OutputAddress));
  step(readTime(*members, "created_at", t.CreatedAt));
  step(readOptionalTime(*members, "started_at", t.StartedAt));
  step(readOptionalTime(*members, "completed_at", t.CompletedAt));
  // A task with a failed field is never handed out half filled.
  if (!status) return platform::fail(status.error());
  return t;
}

}  // namespace orbilune::repository
