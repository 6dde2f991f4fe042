#pragma once
// One node of a workflow: a skill call, a task, a condition, a merge, an
// approval or a notification. Its table comes from a file migration; the
// field table serves the row mapping and the JSON.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/node_config.h"
#include "internal/model/text_time.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

struct WorkflowNode {
  std::string ID;
  std::string WorkflowID;
  std::string Name;
  std::string Type;
  int PositionX = 0;
  int PositionY = 0;
  NodeConfig Config;
  int Timeout = 0;  // seconds
  int RetryCount = 0;
  Rfc3339Time CreatedAt;
  Rfc3339Time UpdatedAt;

  static constexpr std::string_view TableName() { return "workflow_nodes"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &WorkflowNode::ID).pk(),
        orm::text("workflow_id", &WorkflowNode::WorkflowID).notNull().indexed(),
        orm::text("name", &WorkflowNode::Name).notNull(),
        orm::text("type", &WorkflowNode::Type).notNull(),
        orm::integer("position_x", &WorkflowNode::PositionX).defaultInt(0),
        orm::integer("position_y", &WorkflowNode::PositionY).defaultInt(0),
        orm::text("config", &WorkflowNode::Config).notNull(),
        orm::integer("timeout", &WorkflowNode::Timeout).defaultInt(300),
        orm::integer("retry_count", &WorkflowNode::RetryCount).defaultInt(3),
        orm::text("created_at", &WorkflowNode::CreatedAt).notNull(),
        orm::text("updated_at", &WorkflowNode::UpdatedAt).notNull(),
    };
  }
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
// Stored as its JSON text ("{}" when empty); empty text reads as the empty
// configuration, and text that does not decode fails the read.
template <>
struct Codec<model::NodeConfig> {
  static Value encode(const model::NodeConfig& c) { return Value(model::MarshalNodeConfig(c)); }
  static Result<void> decode(const Cell& v, model::NodeConfig& out);
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
template <>
struct FieldCodec<model::NodeConfig> {
  static void write(ObjectWriter& w, std::string_view key, const model::NodeConfig& v) {
    w.verbatim(key, model::MarshalNodeConfig(v));
  }
  static bool empty(const model::NodeConfig&) { return false; }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::NodeConfig& out);
};
}  // namespace orbilune::platform::json
