#pragma once
// A workflow: a graph of nodes joined by edges, with its settings. Its table
// comes from a file migration, not from the automatic one; the field table
// serves the row mapping and the JSON. Nodes and edges are filled by the
// workflow service and have no column.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/text_time.h"
#include "internal/model/workflow_edge.h"
#include "internal/model/workflow_node.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

struct WorkflowVariable {
  std::string Name;         // "name"
  std::string Type;         // "type"
  std::string Default;      // "default"
  std::string Description;  // "description"
  bool Required = false;    // "required"

  friend bool operator==(const WorkflowVariable&, const WorkflowVariable&) = default;
};

// A workflow's own settings (not the dev-team flows of the configuration).
struct WorkflowConfig {
  bool AutoStart = false;                                  // "auto_start"
  bool AllowParallel = false;                              // "allow_parallel"
  std::optional<std::vector<WorkflowVariable>> Variables;  // "variables"; null when no list was given
  std::string Settings;                                    // "settings": raw JSON, left out when empty

  friend bool operator==(const WorkflowConfig&, const WorkflowConfig&) = default;
};

// The stored text, which is also its JSON. Fails when Settings is not JSON.
platform::Result<std::string> MarshalWorkflowConfig(const WorkflowConfig& c);
// Decodes stored text: keys match ignoring ASCII case, unknown keys are
// ignored, a value of the wrong type or text that is not JSON fails.
platform::Result<WorkflowConfig> UnmarshalWorkflowConfig(std::string_view text);

// A workflow's statuses; only an active one starts instances.
inline constexpr const char* kWorkflowDraft = "draft";
inline constexpr const char* kWorkflowActive = "active";
inline constexpr const char* kWorkflowArchived = "archived";

struct Workflow {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Category;
  int Version = 0;
  std::string Status;
  WorkflowConfig Config;
  Rfc3339Time CreatedAt;
  Rfc3339Time UpdatedAt;
  std::vector<WorkflowNode> Nodes;
  std::vector<WorkflowEdge> Edges;

  static constexpr std::string_view TableName() { return "workflows"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &Workflow::ID).pk(),
        orm::text("name", &Workflow::Name).notNull(),
        orm::text("description", &Workflow::Description),
        orm::text("category", &Workflow::Category).notNull().defaultText("general"),
        orm::integer("version", &Workflow::Version).defaultInt(1),
        orm::text("status", &Workflow::Status).defaultText(kWorkflowDraft),
        orm::text("config", &Workflow::Config).notNull(),
        orm::text("created_at", &Workflow::CreatedAt).notNull(),
        orm::text("updated_at", &Workflow::UpdatedAt).notNull(),
        orm::jsonOnly("nodes", &Workflow::Nodes).omitEmpty(),
        orm::jsonOnly("edges", &Workflow::Edges).omitEmpty(),
    };
  }
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
// Stored as its JSON text; empty text reads as the empty configuration.
// Writers check MarshalWorkflowConfig first: a configuration that does not
// encode is written as NULL, which the NOT NULL column refuses.
template <>
struct Codec<model::WorkflowConfig> {
  static Value encode(const model::WorkflowConfig& c);
  static Result<void> decode(const Cell& v, model::WorkflowConfig& out);
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
template <>
struct FieldCodec<model::WorkflowConfig> {
  static void write(ObjectWriter& w, std::string_view key, const model::WorkflowConfig& v);
  static bool empty(const model::WorkflowConfig&) { return false; }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::WorkflowConfig& out);
};
}  // namespace orbilune::platform::json
