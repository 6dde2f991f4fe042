#pragma once
// An order for an agent's service. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AgentServiceOrder {
  std::string ID;

  static constexpr std::string_view TableName() { return "agent_service_orders"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &AgentServiceOrder::ID).pk()}; }
};

}  // namespace orbilune::model
