#pragma once
// One run of one node within one workflow instance. Its table comes from a
// file migration; the field table serves the row mapping and the JSON. The
// node's name and type are shown with it but never stored.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/nullable_text.h"
#include "internal/model/raw_json_text.h"
#include "internal/model/text_time.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct NodeExecution {
  std::string ID;
  std::string InstanceID;
  std::string NodeID;
  std::string NodeName;
  std::string NodeType;
  std::string Status;
  RawJsonText Input;
  RawJsonText Output;
  NullableText Error;
  std::optional<Rfc3339Time> StartedAt;
  std::optional<Rfc3339Time> CompletedAt;
  Rfc3339Time CreatedAt;

  static constexpr std::string_view TableName() { return "workflow_node_executions"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &NodeExecution::ID).pk(),
        orm::text("instance_id", &NodeExecution::InstanceID).notNull().indexed(),
        orm::text("node_id", &NodeExecution::NodeID).notNull(),
        orm::jsonOnly("node_name", &NodeExecution::NodeName).omitEmpty(),
        orm::jsonOnly("node_type", &NodeExecution::NodeType).omitEmpty(),
        orm::text("status", &NodeExecution::Status).defaultText("pending"),
        orm::text("input", &NodeExecution::Input).omitEmpty(),
        orm::text("output", &NodeExecution::Output).omitEmpty(),
        orm::text("error", &NodeExecution::Error).omitEmpty(),
        orm::text("started_at", &NodeExecution::StartedAt).omitEmpty(),
        orm::text("completed_at", &NodeExecution::CompletedAt).omitEmpty(),
        orm::text("created_at", &NodeExecution::CreatedAt).notNull(),
    };
  }
};

}  // namespace orbilune::model
