/*
 * Turns a workflow's configuration into JSON text and back, for its database column and for the
 * JSON of the record that holds it. Writing is done by hand in a fixed key order, with the
 * settings pasted in as they are, so their validity is checked before the text is built. Reading
 * first tries a shortcut for the plainest texts and otherwise uses a full parser. The column codec
 * and the field codec at the end both rest on these functions and differ in how they treat failure
 * and missing text.
 */
#include "internal/model/workflow.h"

#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/text.h"

namespace orbilune::model {

namespace {

using platform::fail;
using platform::Result;
using Json = nlohmann::json;
namespace pj = platform::json;

void appendText(std::string& out, std::string_view key, std::string_view v) {
  platform::appendJsonString(out, key, platform::JsonEscape::GoEncoder);
  out += ':';
  platform::appendJsonString(out, v, platform::JsonEscape::GoEncoder);
}

void appendBool(std::string& out, std::string_view key, bool v) {
  platform::appendJsonString(out, key, platform::JsonEscape::GoEncoder);
  out += v ? ":true" : ":false";
}

// A null item leaves the variable at its defaults. On failure the fields read so far stay in out,
// which does no harm because readVariables then drops its list.
Result<void> readVariable(const Json& item, WorkflowVariable& out) {
  if (item.is_null()) return {};
  if (!item.is_object()) {
    return fail(std::string("json: cannot unmarshal ") + pj::typeName(item) +
                " into Go struct field WorkflowConfig.variables of type model.WorkflowVariable");
  }
  if (auto r = pj::readField(item, "name", out.Name); !r) return r;
  if (auto r = pj::readField(item, "type", out.Type); !r) return r;
  if (auto r = pj::readField(item, "default", out.Default); !r) return r;
  if (auto r = pj::readField(item, "description", out.Description); !r) return r;
  return pj::readField(item, "required", out.Required);
}

// A missing key leaves out alone, while null clears it.
Result<void> readVariables(const Json& obj, std::optional<std::vector<WorkflowVariable>>& out) {
  const Json* v = pj::findKey(obj, "variables");
  if (!v) return {};
  if (v->is_null()) {
    out.reset();
    return {};
  }
  if (!v->is_array()) {
    return fail(std::string("json: cannot unmarshal ") + pj::typeName(*v) +
                " into Go struct field WorkflowConfig.variables of type []model.WorkflowVariable");
  }
  // Filled apart from out, so a bad item leaves the caller's list untouched. Sizing it up front
  // gives each null item a default variable at its own index.
  std::vector<WorkflowVariable> list(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    if (auto r = readVariable((*v)[i], list[i]); !r) return r;
  }
  out = std::move(list);
  return {};
}

// The text MarshalWorkflowConfig writes for flags alone, which is what most
// rows hold: read without a parser. Anything else returns false.
bool readPlainFlags(std::string_view text, WorkflowConfig& out) {
  // Cuts the prefix and then true or false off the front of text, so the calls must follow the
  // order of the keys. For {"auto_start":true,"allow_parallel":false,"variables":null} the two
  // calls leave ,"variables":null} behind. Only this function's own view shrinks; the caller can
  // still parse the full text.
  const auto flag = [&](std::string_view prefix, bool& value) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    for (const bool b : {true, false}) {
      const std::string_view word = b ? "true" : "false";
      if (text.starts_with(word)) {
        text.remove_prefix(word.size());
        value = b;
        return true;
      }
    }
    return false;
  };
  WorkflowConfig c;
  if (!flag("{\"auto_start\":", c.AutoStart) || !flag(",\"allow_parallel\":", c.AllowParallel)) return false;
  // Compares the whole remainder, so trailing characters, settings or filled variables go to the
  // parser.
  if (text == ",\"variables\":null}") {
    out = std::move(c);
    return true;
  }
  if (text == ",\"variables\":[]}") {
    // Makes the list present but empty, which is written back as [] and not null.
    c.Variables.emplace();
    out = std::move(c);
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The configuration's text; its settings are JSON already.
void appendConfig(std::string& out, const WorkflowConfig& c) {
  out += '{';
  appendBool(out, "auto_start", c.AutoStart);
  out += ',';
  appendBool(out, "allow_parallel", c.AllowParallel);
  out += ",\"variables\":";
  if (!c.Variables) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t i = 0; i < c.Variables->size(); ++i) {
      const WorkflowVariable& v = (*c.Variables)[i];
      out += i ? ",{" : "{";
      appendText(out, "name", v.Name);
      out += ',';
      appendText(out, "type", v.Type);
      out += ',';
      appendText(out, "default", v.Default);
      out += ',';
      appendText(out, "description", v.Description);
      out += ',';
      appendBool(out, "required", v.Required);
      out += '}';
    }
    out += ']';
  }
  // Empty settings mean no key at all. Otherwise the text goes in unescaped and unchecked, so
  // callers must have asked settingsAreJson first or the whole object could be broken.
  if (!c.Settings.empty()) {
    out += ",\"settings\":";
    out += c.Settings;
  }
  out += '}';
}

// Empty counts as valid because appendConfig then leaves the key out.
bool settingsAreJson(const WorkflowConfig& c) { return c.Settings.empty() || pj::isValidJson(c.Settings); }

}  // namespace

Result<std::string> MarshalWorkflowConfig(const WorkflowConfig& c) {
  if (!settingsAreJson(c)) {
    return fail("json: error calling MarshalJSON for type json.RawMessage: " + pj::syntaxError(c.Settings));
  }
  std::string out;
  appendConfig(out, c);
  return out;
}

Result<WorkflowConfig> UnmarshalWorkflowConfig(std::string_view text) {
  if (WorkflowConfig plain; readPlainFlags(text, plain)) return plain;
  // With exceptions turned off, bad text comes back as a discarded value; the text is then handed
  // to syntaxError for the message.
  const Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return fail(pj::syntaxError(text));
  WorkflowConfig c;
  // A bare null is accepted and gives the default configuration.
  if (parsed.is_null()) return c;
  if (!parsed.is_object()) {
    return fail(std::string("json: cannot unmarshal ") + pj::typeName(parsed) +
                " into Go value of type model.WorkflowConfig");
  }
  if (auto r = pj::readField(parsed, "auto_start", c.AutoStart); !r) return fail(r.error());
  if (auto r = pj::readField(parsed, "allow_parallel", c.AllowParallel); !r) return fail(r.error());
  if (auto r = readVariables(parsed, c.Variables); !r) return fail(r.error());
  // The parsed tree has lost the spacing and the order of keys, so the settings are cut from the
  // original text instead: {"retries": 2} keeps its space.
  if (pj::findKey(parsed, "settings")) {
    // The settings keep their text exactly as it stands, null included.
    auto members = pj::splitTopLevelObject(text);
    if (!members) return fail(members.error());
    for (const auto& [key, value] : *members) {
      // An exact key ends the search and replaces any variant found before it. With variants only,
      // such as SETTINGS and then Settings, the last one stands.
      if (key == "settings") {
        c.Settings = value;
        break;
      }
      if (platform::equalFoldAscii(key, "settings")) c.Settings = value;
    }
  }
  return c;
}

}  // namespace orbilune::model

namespace orbilune::platform::orm {

// A configuration that cannot be written is stored as a default Value, so the error does not reach
// the caller.
Value Codec<model::WorkflowConfig>::encode(const model::WorkflowConfig& c) {
  auto text = model::MarshalWorkflowConfig(c);
  return text ? Value(std::move(*text)) : Value();
}

Result<void> Codec<model::WorkflowConfig>::decode(const Cell& v, model::WorkflowConfig& out) {
  std::string number;  // a column that holds a number reads as its text
  if (v.kind() != Kind::Text && v.kind() != Kind::Blob) {
    if (auto r = Codec<std::string>::decode(v, number); !r) return r;
  }
  // The view points into the cell or into number, which is why number is declared outside the
  // branch that fills it.
  const std::string_view text = v.kind() == Kind::Text || v.kind() == Kind::Blob ? std::string_view(v.bytes()) : number;
  // Empty text is the default configuration here, though UnmarshalWorkflowConfig itself rejects
  // it.
  if (text.empty()) {
    out = {};
    return {};
  }
  auto c = model::UnmarshalWorkflowConfig(text);
  if (!c) return fail(c.error());
  out = std::move(*c);
  return {};
}

}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {

// Validity is settled before anything is appended, because the callback that writes the text has
// no way to report an error.
void FieldCodec<model::WorkflowConfig>::write(ObjectWriter& w, std::string_view key, const model::WorkflowConfig& v) {
  if (model::settingsAreJson(v))
    w.verbatimWith(key, [&](std::string& out) { model::appendConfig(out, v); });
  else
    w.raw(key, v.Settings);  // the settings are what failed; raw() reports them as the encoder does
}

Result<void> FieldCodec<model::WorkflowConfig>::read(const ObjectReader& r, std::string_view key,
                                                     model::WorkflowConfig& out) {
  const std::string* text = r.memberText(key);
  // A key that is not in the object leaves out as it was; text that fails to read also leaves it
  // unchanged, but returns the error.
  if (!text) return {};
  auto c = model::UnmarshalWorkflowConfig(*text);
  if (!c) return fail(c.error());
  out = std::move(*c);
  return {};
}

}  // namespace orbilune::platform::json
