/*
 * Turns node configurations into JSON text and back. A Value map and stored text both become an
 * ordered JSON tree that goes through decode(), which resolves each key to a known name and lets a
 * Decoder fill the matching member and keep the first type error. MarshalNodeConfig builds the
 * tree the other way and leaves out empty members. The key names are repeated in the lookup tables
 * and in MarshalNodeConfig, so a new field has to be added in each place.
 */
#include "internal/model/node_config.h"

#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"

namespace orbilune::model {

namespace {

using OrderedJson = nlohmann::ordered_json;

const char* kindOf(const OrderedJson& v) {
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

// The name key selects: an exact match first, else one equal ignoring case;
// empty when it selects none.
template <std::size_t N>
std::string_view pick(const std::string& key, const std::string_view (&names)[N]) {
  for (std::string_view n : names) {
    if (key == n) return n;
  }
  for (std::string_view n : names) {
    // Returns the table's spelling, not the key's: "Skill_ID" gives "skill_id", so callers can
    // compare the result with lower-case literals.
    if (platform::equalFoldAscii(key, n)) return n;
  }
  return {};
}

// Decoding goes on past a value of the wrong kind and reports the first one,
// as the standard JSON decoder does.
class Decoder {
 public:
  void typeError(const OrderedJson& v, std::string_view field, std::string_view type) {
    if (!error) {
      error = platform::Error(fmt::format("json: cannot unmarshal {} into {} of type {}", kindOf(v),
                                          field, type));
    }
  }

  // null leaves the field as it is.
  void text(const OrderedJson& v, std::string& out, std::string_view field) {
    if (v.is_null()) return;
    if (!v.is_string()) return typeError(v, field, "string");
    out = v.get<std::string>();
  }

  // An object is merged into the map, not put in its place. {"a":"x","b":null,"c":3} sets a to "x"
  // and b to the empty text, records an error for c and adds no entry for it.
  void args(const OrderedJson& v, std::map<std::string, std::string>& out) {
    constexpr std::string_view field = "NodeConfig.skill_args";
    if (v.is_null()) return out.clear();
    if (!v.is_object()) return typeError(v, field, "map[string]string");
    for (const auto& [k, item] : v.items()) {
      if (item.is_null()) {
        out[k] = "";
      } else if (item.is_string()) {
        out[k] = item.get<std::string>();
      } else {
        typeError(item, field, "string");
      }
    }
  }

  void branches(const OrderedJson& v, std::vector<ConditionBranch>& out) {
    constexpr std::string_view field = "NodeConfig.conditions";
    if (v.is_null()) return out.clear();
    if (!v.is_array()) return typeError(v, field, "[]ConditionBranch");
    // Cleared only once v is known to be an array, so a value of the wrong kind leaves earlier
    // entries alone.
    out.clear();
    for (const auto& item : v) {
      if (item.is_null()) {
        // A null item still takes a place, as a blank branch, whereas an item that is not an
        // object is dropped and later ones move up.
        out.emplace_back();
        continue;
      }
      if (!item.is_object()) {
        typeError(item, field, "ConditionBranch");
        continue;
      }
      static constexpr std::string_view kKeys[] = {"label", "expression", "target_id"};
      ConditionBranch b;
      for (const auto& [k, fv] : item.items()) {
        const std::string_view f = pick(k, kKeys);
        std::string* dst = f == "label" ? &b.Label : f == "expression" ? &b.Expression
                         : f == "target_id"                             ? &b.TargetID
                                                                        : nullptr;
        // An unknown key leaves dst null and is passed over. A field of the wrong kind stays
        // blank, but its branch is still added.
        if (dst) text(fv, *dst, fmt::format("NodeConfig.conditions.{}", f));
      }
      out.push_back(std::move(b));
    }
  }

  // Works like branches(): ["a",3,null] gives "a" and an empty text, with an error for the 3.
  void list(const OrderedJson& v, std::vector<std::string>& out) {
    constexpr std::string_view field = "NodeConfig.approvers";
    if (v.is_null()) return out.clear();
    if (!v.is_array()) return typeError(v, field, "[]string");
    out.clear();
    for (const auto& item : v) {
      if (item.is_null()) {
        out.emplace_back();
      } else if (item.is_string()) {
        out.push_back(item.get<std::string>());
      } else {
        typeError(item, field, "string");
      }
    }
  }

  std::optional<platform::Error> error;
};

struct TextField {
  std::string_view key;
  std::string NodeConfig::*member;
};

// The keys whose value is a single text. The other three, skill_args, conditions and approvers,
// have their own cases in decode().
constexpr TextField kTextFields[] = {
    {"skill_id", &NodeConfig::SkillID},
    {"skill_name", &NodeConfig::SkillName},
    {"task_type", &NodeConfig::TaskType},
    {"task_prompt", &NodeConfig::TaskPrompt},
    {"assign_to", &NodeConfig::AssignTo},
    {"condition", &NodeConfig::Condition},
    {"approval_prompt", &NodeConfig::ApprovalPrompt},
    {"notify_type", &NodeConfig::NotifyType},
    {"notify_target", &NodeConfig::NotifyTarget},
    {"notify_message", &NodeConfig::NotifyMessage},
    {"merge_strategy", &NodeConfig::MergeStrategy},
    {"on_error", &NodeConfig::OnError},
    {"on_timeout", &NodeConfig::OnTimeout},
};

// Each key must be listed here to be read at all, since decode() drops what pick() does not find.
// A text key listed here but not in kTextFields would match and then be ignored without an error.
constexpr std::string_view kAllKeys[] = {"skill_id",      "skill_name",     "skill_args",   "task_type",
                                         "task_prompt",   "assign_to",      "condition",    "conditions",
                                         "approvers",     "approval_prompt", "notify_type", "notify_target",
                                         "notify_message", "merge_strategy", "on_error",    "on_timeout"};

NodeConfigDecoded decode(const OrderedJson& j) {
  NodeConfigDecoded out;
  if (j.is_null()) return out;
  if (!j.is_object()) {
    out.error = platform::Error(
        fmt::format("json: cannot unmarshal {} into NodeConfig", kindOf(j)));
    return out;
  }
  Decoder d;
  NodeConfig& c = out.config;
  // Members are visited in the tree's order, so when two keys differ only in case the later text
  // wins: {"task_type":"a","Task_Type":"b"} ends with "b".
  for (const auto& [key, v] : j.items()) {
    const std::string_view f = pick(key, kAllKeys);
    if (f.empty()) continue;
    if (f == "skill_args") {
      d.args(v, c.SkillArgs);
    } else if (f == "conditions") {
      d.branches(v, c.Conditions);
    } else if (f == "approvers") {
      d.list(v, c.Approvers);
    } else {
      for (const auto& tf : kTextFields) {
        if (tf.key == f) d.text(v, c.*tf.member, fmt::format("NodeConfig.{}", f));
      }
    }
  }
  // The config is returned along with the error: {"skill_id":5,"task_type":"x"} gives TaskType
  // "x", an empty SkillID and the error for skill_id.
  out.error = std::move(d.error);
  return out;
}

}  // namespace

NodeConfigDecoded NodeConfigFromMap(const platform::Value::Map* m) {
  if (!m) return {};
  return decode(platform::json::toJson(platform::Value(*m)));
}

std::string MarshalNodeConfig(const NodeConfig& c) {
  // The ordered object keeps keys in the order they are added below, so moving a put() call
  // changes the tree's key order.
  OrderedJson o = OrderedJson::object();
  auto put = [&](std::string_view key, const std::string& v) {
    if (!v.empty()) o[std::string(key)] = v;
  };
  put("skill_id", c.SkillID);
  put("skill_name", c.SkillName);
  if (!c.SkillArgs.empty()) {
    OrderedJson args = OrderedJson::object();
    // Only an empty map is left out; an argument whose value is empty is still written and so
    // survives a round trip.
    for (const auto& [k, v] : c.SkillArgs) args[k] = v;
    o["skill_args"] = std::move(args);
  }
  put("task_type", c.TaskType);
  put("task_prompt", c.TaskPrompt);
  put("assign_to", c.AssignTo);
  put("condition", c.Condition);
  if (!c.Conditions.empty()) {
    OrderedJson list = OrderedJson::array();
    for (const auto& b : c.Conditions) {
      // Unlike the top level, a branch gets all three keys even when their texts are empty.
      list.push_back(OrderedJson{{"label", b.Label}, {"expression", b.Expression}, {"target_id", b.TargetID}});
    }
    o["conditions"] = std::move(list);
  }
  if (!c.Approvers.empty()) o["approvers"] = c.Approvers;
  put("approval_prompt", c.ApprovalPrompt);
  put("notify_type", c.NotifyType);
  put("notify_target", c.NotifyTarget);
  put("notify_message", c.NotifyMessage);
  put("merge_strategy", c.MergeStrategy);
  put("on_error", c.OnError);
  put("on_timeout", c.OnTimeout);
  return platform::json::dumpJson(o);
}

NodeConfigDecoded UnmarshalNodeConfig(std::string_view json) {
  try {
    return decode(OrderedJson::parse(json));
  } catch (const OrderedJson::parse_error& e) {
    NodeConfigDecoded out;
    out.error = platform::Error(fmt::format("invalid node config JSON: {}", e.what()));
    return out;
  }
}

}  // namespace orbilune::model
