/*
 * Converts plans between the model's JSON text and the task graph records. Reading goes through
 * decodeDocument, which checks the syntax, parses into an ordered document and lets the decode
 * overloads walk it, one per type, nested as the records are. They share a Decoder that tracks the
 * current field path and keeps the first type mismatch, which becomes the result at the end.
 * Writing runs the other way: small functions build ordered documents, whose insertion order is
 * the key order of the output. The key names appear in both directions and must stay in step.
 */
#include "internal/collaboration/task_dag.h"

#include <array>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {

// The shared empty list lets callers hold a reference even when the plan gave no list.
const IdList& TaskDefinition::dependencyList() const {
  static const IdList none;
  return Dependencies ? *Dependencies : none;
}

const std::vector<TaskDefinition>& TaskDag::taskList() const {
  static const std::vector<TaskDefinition> none;
  return Tasks ? *Tasks : none;
}

namespace {

// Ordered, so that members are visited in the order the model wrote them:
// with two spellings of one key the later wins.
using Doc = nlohmann::ordered_json;

// Decoding of one document into a record: the first type mismatch is
// kept and decoding goes on, so the error names the first bad field.
class Decoder {
 public:
  // Where a mismatch is reported: the innermost record and the path of
  // JSON field names from the top ("TaskDefinition.tasks.id").
  class Field {
   public:
    // Entering a field extends the path and makes its record the innermost one; the destructor
    // undoes both. For an id inside the task list, TaskDag pushes "tasks" and TaskDefinition
    // pushes "id", which reads "TaskDefinition.tasks.id". List positions are not part of the path.
    // The record name is held as a view, so it must be a literal or otherwise outlive the Field.
    Field(Decoder& d, std::string_view recordName, std::string_view name) : d_(d), saved_(d.record_) {
      d_.record_ = recordName;
      d_.path_.emplace_back(name);
    }
    ~Field() {
      d_.path_.pop_back();
      // Without this, a second list element of the wrong type would be reported under the record
      // that the first element's fields had set.
      d_.record_ = saved_;
    }
    // A copy would pop the path a second time.
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

   private:
    Decoder& d_;
    std::string_view saved_;
  };

  explicit Decoder(std::string_view topType) : topType_(topType) {}

  void mismatchValue(std::string_view jsonValue, std::string_view goType) {
    // Later mismatches are dropped, so decoding can go on without hiding the first one.
    if (err_) return;
    std::string m = "json: cannot unmarshal ";
    m += jsonValue;
    // An empty path means the whole document has the wrong type: a bare string read as a plan
    // gives "json: cannot unmarshal string into Go value of type collaboration.TaskDag".
    if (path_.empty()) {
      m += " into Go value of type ";
      m += topType_;
    } else {
      m += " into Go struct field ";
      m += record_;
      for (const auto& f : path_) {
        m += '.';
        m += f;
      }
      m += " of type ";
      m += goType;
    }
    err_.emplace(std::move(m));
  }
  void mismatch(const Doc& v, std::string_view goType) { mismatchValue(platform::json::typeName(v), goType); }

  platform::Result<void> result() const {
    if (err_) return platform::fail(*err_);
    return {};
  }

 private:
  std::string_view topType_;
  std::string_view record_;
  std::vector<std::string> path_;
  std::optional<platform::Error> err_;
};

// The index of the field that key names: the exact name first, else one
// that matches without regard to ASCII case; -1 for an unknown key.
template <std::size_t N>
int fieldIndex(std::string_view key, const std::array<std::string_view, N>& names) {
  // The exact pass covers the whole table before case is ignored, so an exact name wins wherever
  // it stands.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == key) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (platform::equalFoldAscii(names[i], key)) return static_cast<int>(i);
  }
  return -1;
}

void decode(Decoder& d, const Doc& v, std::string& out) {
  if (v.is_null()) return;
  if (!v.is_string()) return d.mismatch(v, "string");
  out = v.get<std::string>();
}

void decode(Decoder& d, const Doc& v, std::int64_t& out) {
  if (v.is_null()) return;
  // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
  // too, so this branch takes the negative ones and the next one range-checks the rest.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
  } else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max()) {
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
  } else if (v.is_number()) {
    // Fractions, exponent forms such as 1e3, and integers beyond the int64 range land here. The
    // message carries the number itself, as in "number 1.5".
    d.mismatchValue("number " + v.dump(), "int64");
  } else {
    d.mismatch(v, "int64");
  }
}

void decode(Decoder& d, const Doc& v, std::optional<platform::Value::Map>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  if (!v.is_object()) return d.mismatch(v, "map[string]interface {}");
  if (!out) out.emplace();  // a second object adds its members to the first
  // A key that is already in the map is overwritten, so the later value wins.
  for (const auto& [key, member] : v.items()) (*out)[key] = platform::json::fromJson(member);
}

void decode(Decoder& d, const Doc& v, IdList& out);
void decode(Decoder& d, const Doc& v, Verification& out);
void decode(Decoder& d, const Doc& v, TaskDefinition& out);
void decode(Decoder& d, const Doc& v, TaskDag& out);

// A list field: null makes it absent, a list replaces it.
template <class T>
void decodeList(Decoder& d, const Doc& v, std::optional<std::vector<T>>& out, std::string_view goType) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  if (!v.is_array()) return d.mismatch(v, goType);
  // The list is built aside and then moved in, so a repeated key replaces the earlier list instead
  // of extending it. A value that is not an array leaves the old list alone.
  std::vector<T> items;
  items.reserve(v.size());
  // A null or mismatched element still takes its place, with default contents, so positions match
  // the JSON.
  for (const auto& e : v) decode(d, e, items.emplace_back());
  out = std::move(items);
}

void decode(Decoder& d, const Doc& v, IdList& out) {
  // An element of [][]string; a null element is an empty group.
  std::optional<IdList> list;
  decodeList(d, v, list, "[]string");
  out = list.value_or(IdList{});
}

void decode(Decoder& d, const Doc& v, Verification& out) {
  if (v.is_null()) return;
  if (!v.is_object()) return d.mismatch(v, "collaboration.Verification");
  // The position of a name here is its case number in the switch below; change both together. The
  // other record decoders follow the same pattern.
  static constexpr std::array<std::string_view, 4> kNames = {"type", "criteria", "test_command", "schema"};
  for (const auto& [key, member] : v.items()) {
    const int i = fieldIndex(key, kNames);
    if (i < 0) continue;
    // Lives until the end of this loop pass, so the path covers the nested decode and is clean
    // again for the next key. It takes the table's spelling, so errors show "type" even when the
    // model wrote "Type".
    const Decoder::Field field(d, "Verification", kNames[i]);
    switch (i) {
      case 0: decode(d, member, out.Type); break;
      case 1: decode(d, member, out.Criteria); break;
      case 2: decode(d, member, out.TestCommand); break;
      case 3: decode(d, member, out.Schema); break;
    }
  }
}

void decode(Decoder& d, const Doc& v, TaskDefinition& out) {
  if (v.is_null()) return;
  if (!v.is_object()) return d.mismatch(v, "collaboration.TaskDefinition");
  static constexpr std::array<std::string_view, 10> kNames = {
      "id",           "name",           "description",     "agent_type",       "dependencies", "estimated_duration_ms",
      "verification", "input_artifacts", "output_artifacts", "dispatch_strategy"};
  for (const auto& [key, member] : v.items()) {
    const int i = fieldIndex(key, kNames);
    if (i < 0) continue;
    const Decoder::Field field(d, "TaskDefinition", kNames[i]);
    switch (i) {
      case 0: decode(d, member, out.ID); break;
      case 1: decode(d, member, out.Name); break;
      case 2: decode(d, member, out.Description); break;
      case 3: decode(d, member, out.AgentType); break;
      case 4: decodeList(d, member, out.Dependencies, "[]string"); break;
      case 5: decode(d, member, out.EstimatedDurationMs); break;
      case 6: decode(d, member, out.Verification); break;
      case 7: decodeList(d, member, out.InputArtifacts, "[]string"); break;
      case 8: decodeList(d, member, out.OutputArtifacts, "[]string"); break;
      case 9: decode(d, member, out.DispatchStrategy); break;
    }
  }
}

void decode(Decoder& d, const Doc& v, TaskDag& out) {
  if (v.is_null()) return;
  if (!v.is_object()) return d.mismatch(v, "collaboration.TaskDag");
  static constexpr std::array<std::string_view, 4> kNames = {"tasks", "parallel_groups", "global_context", "intent"};
  for (const auto& [key, member] : v.items()) {
    const int i = fieldIndex(key, kNames);
    if (i < 0) continue;
    const Decoder::Field field(d, "TaskDag", kNames[i]);
    switch (i) {
      // The type name given here describes the list itself; a bad element is reported by its own
      // decode overload.
      case 0: decodeList(d, member, out.Tasks, "[]collaboration.TaskDefinition"); break;
      case 1: decodeList(d, member, out.ParallelGroups, "[][]string"); break;
      case 2: decode(d, member, out.GlobalContext); break;
      case 3: decode(d, member, out.Intent); break;
    }
  }
}

// An optional record: null makes it absent, an object (even {}) makes it present.
template <class T>
void decodePointer(Decoder& d, const Doc& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  // An existing record is filled in place, so a repeated key merges into it. The record is made
  // before the type is checked, so a mismatch leaves a default one behind; go by the result, not
  // by its presence.
  if (!out) out.emplace();
  decode(d, v, *out);
}

void decode(Decoder& d, const Doc& v, RethinkReply& out) {
  if (v.is_null()) return;
  if (!v.is_object()) return d.mismatch(v, "collaboration.RethinkReply");
  static constexpr std::array<std::string_view, 4> kNames = {"analysis", "action", "adjusted_task", "new_dag"};
  for (const auto& [key, member] : v.items()) {
    const int i = fieldIndex(key, kNames);
    if (i < 0) continue;
    const Decoder::Field field(d, "RethinkReply", kNames[i]);
    switch (i) {
      case 0: decode(d, member, out.Analysis); break;
      case 1: decode(d, member, out.Action); break;
      case 2: decodePointer(d, member, out.AdjustedTask); break;
      case 3: decodePointer(d, member, out.NewDag); break;
    }
  }
}

template <class T>
platform::Result<void> decodeDocument(std::string_view text, T& out, std::string_view goType) {
  // Syntax is checked on the original text, so errors describe what the model sent. A type
  // mismatch, unlike a syntax error, leaves out partly filled.
  if (!platform::json::isValidJson(text)) return platform::fail(platform::json::syntaxError(text));
  // The JSON parser refuses malformed UTF-8, so such bytes are replaced before parsing.
  const std::string clean = platform::withReplacementRunes(text);
  // With exceptions off, a failed parse comes back as a discarded value, tested next.
  const Doc doc = Doc::parse(clean.begin(), clean.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return platform::fail(platform::json::syntaxError(text));
  Decoder d(goType);
  decode(d, doc, out);
  return d.result();
}

// Keeps absent and empty apart: no list gives null, an empty one gives [].
Doc listDoc(const std::optional<IdList>& list) {
  if (!list) return nullptr;
  Doc out = Doc::array();
  for (const auto& s : *list) out.push_back(s);
  return out;
}

Doc mapDoc(const platform::Value::Map& map) { return platform::json::toJson(platform::Value(map)); }

Doc verificationDoc(const Verification& v) {
  Doc out = Doc::object();
  // Assignments run in field order because the document keeps insertion order; moving a line
  // changes the output.
  out["type"] = v.Type;
  out["criteria"] = v.Criteria;
  if (!v.TestCommand.empty()) out["test_command"] = v.TestCommand;
  if (v.Schema && !v.Schema->empty()) out["schema"] = mapDoc(*v.Schema);
  return out;
}

Doc definitionDoc(const TaskDefinition& def) {
  Doc out = Doc::object();
  // Unlike dispatch_strategy, these keys are written even for empty text or zero, so a default
  // definition still shows its id as "".
  out["id"] = def.ID;
  out["name"] = def.Name;
  out["description"] = def.Description;
  out["agent_type"] = def.AgentType;
  out["dependencies"] = listDoc(def.Dependencies);
  out["estimated_duration_ms"] = def.EstimatedDurationMs;
  out["verification"] = verificationDoc(def.Verification);
  out["input_artifacts"] = listDoc(def.InputArtifacts);
  out["output_artifacts"] = listDoc(def.OutputArtifacts);
  if (!def.DispatchStrategy.empty()) out["dispatch_strategy"] = def.DispatchStrategy;
  return out;
}

}  // namespace

// The overloads differ in the record type and in the name used when the whole document has the
// wrong type.
platform::Result<void> decodeJson(std::string_view text, TaskDag& out) {
  return decodeDocument(text, out, "collaboration.TaskDag");
}
platform::Result<void> decodeJson(std::string_view text, TaskDefinition& out) {
  return decodeDocument(text, out, "collaboration.TaskDefinition");
}
platform::Result<void> decodeJson(std::string_view text, RethinkReply& out) {
  return decodeDocument(text, out, "collaboration.RethinkReply");
}

std::string toJson(const TaskDefinition& def) { return platform::json::dumpJson(definitionDoc(def)); }

std::string toJson(const TaskDag& dag) {
  Doc out = Doc::object();
  if (dag.Tasks) {
    // Setting the array first makes an empty task list come out as []; with push_back alone the
    // key would be missing.
    out["tasks"] = Doc::array();
    for (const auto& t : *dag.Tasks) out["tasks"].push_back(definitionDoc(t));
  } else {
    out["tasks"] = nullptr;
  }
  if (dag.ParallelGroups) {
    out["parallel_groups"] = Doc::array();
    // A group turns into a present optional on the way into listDoc, so an empty group is written
    // as [], not null.
    for (const auto& g : *dag.ParallelGroups) out["parallel_groups"].push_back(listDoc(g));
  } else {
    out["parallel_groups"] = nullptr;
  }
  // Doc(nullptr) gives both branches of the conditional the same type.
  out["global_context"] = dag.GlobalContext ? mapDoc(*dag.GlobalContext) : Doc(nullptr);
  out["intent"] = dag.Intent;
  return platform::json::dumpJson(out);
}

}  // namespace orbilune::collaboration
