#pragma once
// One run of a workflow, with its variables, result and progress. Its table
// comes from a file migration; the field table serves the row mapping and
// the JSON. The node executions are filled by the workflow service and have
// no column.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/node_execution.h"
#include "internal/model/nullable_text.h"
#include "internal/model/raw_json_text.h"
#include "internal/model/text_time.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/value.h"

namespace orbilune::model {

// An instance's variables: absent, or a map of JSON values. Numbers come
// back from storage as doubles, whatever they were when stored.
struct VariableMap : std::optional<platform::Value::Map> {
  using Base = std::optional<platform::Value::Map>;
  using Base::Base;
  using Base::operator=;

  friend bool operator==(const VariableMap& a, const VariableMap& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

// The JSON text: null when absent. Fails on a number JSON cannot hold (NaN,
// an infinity), as the standard encoder does.
platform::Result<std::string> MarshalVariables(const VariableMap& vars);
// Empty text and null give no map; anything but a JSON object fails.
platform::Result<VariableMap> UnmarshalVariables(std::string_view text);

struct WorkflowInstance {
  std::string ID;
  std::string WorkflowID;
  NullableText ProjectID;
  std::string Name;
  std::string Status;
  NullableText CurrentNodeID;
  VariableMap Variables;
  RawJsonText Result;
  NullableText Error;
  std::optional<Rfc3339Time> StartedAt;
  std::optional<Rfc3339Time> CompletedAt;
  Rfc3339Time CreatedAt;
  Rfc3339Time UpdatedAt;
  std::vector<NodeExecution> NodeExecutions;

  static constexpr std::string_view TableName() { return "workflow_instances"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &WorkflowInstance::ID).pk(),
        orm::text("workflow_id", &WorkflowInstance::WorkflowID).notNull().indexed(),
        orm::text("project_id", &WorkflowInstance::ProjectID).indexed().omitEmpty(),
        orm::text("name", &WorkflowInstance::Name).notNull(),
        orm::text("status", &WorkflowInstance::Status).defaultText("pending").indexed(),
        orm::text("current_node_id", &WorkflowInstance::CurrentNodeID).omitEmpty(),
        orm::text("variables", &WorkflowInstance::Variables),
        orm::text("result", &WorkflowInstance::Result).omitEmpty(),
        orm::text("error", &WorkflowInstance::Error).omitEmpty(),
        orm::text("started_at", &WorkflowInstance::StartedAt).omitEmpty(),
        orm::text("completed_at", &WorkflowInstance::CompletedAt).omitEmpty(),
        orm::text("created_at", &WorkflowInstance::CreatedAt).notNull(),
        orm::text("updated_at", &WorkflowInstance::UpdatedAt).notNull(),
        orm::jsonOnly("node_executions", &WorkflowInstance::NodeExecutions).omitEmpty(),
    };
  }
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
// Absent is the text null; a map that does not encode is stored as empty
// text (the run goes on without its variables rather than failing).
template <>
struct Codec<model::VariableMap> {
  static Value encode(const model::VariableMap& v);
  static Result<void> decode(const Cell& v, model::VariableMap& out);
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
template <>
struct FieldCodec<model::VariableMap> {
  static void write(ObjectWriter& w, std::string_view key, const model::VariableMap& v);
  static bool empty(const model::VariableMap& v) { return !v || v->empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::VariableMap& out);
};
}  // namespace orbilune::platform::json
