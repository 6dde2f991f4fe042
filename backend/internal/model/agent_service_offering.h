#pragma once
// An agent's service offering. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AgentServiceOffering {
  std::string ID;

  static constexpr std::string_view TableName() { return "agent_service_offerings"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &AgentServiceOffering::ID).pk()}; }
};

}  // namespace orbilune::model
