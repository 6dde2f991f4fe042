#pragma once
// The workflow routes' answer records.

#include <string>
#include <tuple>
#include <vector>

#include "internal/model/workflow.h"
#include "internal/model/workflow_edge.h"
#include "internal/model/workflow_node.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// GET /api/workflows
struct WorkflowListAnswer {
  std::vector<model::Workflow> workflows;
  static constexpr auto fields() {
    return std::tuple{platform::json::field("workflows", &WorkflowListAnswer::workflows)};
  }
};

// GET /api/workflows/:id: the workflow, and its nodes and edges beside it
// as well as inside it.
struct WorkflowDetailAnswer {
  std::vector<model::WorkflowEdge> edges;
  std::vector<model::WorkflowNode> nodes;
  model::Workflow workflow;
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("edges", &WorkflowDetailAnswer::edges),
                      json::field("nodes", &WorkflowDetailAnswer::nodes),
                      json::field("workflow", &WorkflowDetailAnswer::workflow)};
  }
};

// {"message": text}: a change done.
struct WorkflowMessage {
  std::string message;
  static constexpr auto fields() { return std::tuple{platform::json::field("message", &WorkflowMessage::message)}; }
};

}  // namespace orbilune::handler
