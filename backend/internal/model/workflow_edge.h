#pragma once
// A directed edge between two nodes of a workflow, with an optional
// condition and label. Edges have no timestamps. Its table comes from a
// file migration; the field table serves the row mapping and the JSON.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct WorkflowEdge {
  std::string ID;
  std::string WorkflowID;
  std::string SourceID;
  std::string TargetID;
  std::string Condition;
  std::string Label;

  static constexpr std::string_view TableName() { return "workflow_edges"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &WorkflowEdge::ID).pk(),
        orm::text("workflow_id", &WorkflowEdge::WorkflowID).notNull().indexed(),
        orm::text("source_id", &WorkflowEdge::SourceID).notNull(),
        orm::text("target_id", &WorkflowEdge::TargetID).notNull(),
        orm::text("condition", &WorkflowEdge::Condition).omitEmpty(),
        orm::text("label", &WorkflowEdge::Label).omitEmpty(),
    };
  }
};

}  // namespace orbilune::model
