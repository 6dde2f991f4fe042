#pragma once
// An external agent of a workspace: a service outside the system, reached
// over HTTP at its endpoint, to which service orders can be handed. A
// "sandbox" agent, or one without an endpoint, is never called.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ExternalAgent {
  std::string ID;
  std::string WorkspaceID;
  std::string Name;
  std::string Provider;
  std::string Endpoint;  // stored as sent; checked only when it is called
  std::string Capabilities;
  std::string Status;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "external_agents"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{orm::text("id", &ExternalAgent::ID).pk(),
                      orm::text("workspace_id", &ExternalAgent::WorkspaceID).notNull().indexed(),
                      orm::text("name", &ExternalAgent::Name).notNull(),
                      orm::text("provider", &ExternalAgent::Provider).notNull().defaultText("custom").indexed(),
                      orm::text("endpoint", &ExternalAgent::Endpoint),
                      orm::text("capabilities", &ExternalAgent::Capabilities),
                      orm::text("status", &ExternalAgent::Status).notNull().defaultText("sandbox").indexed(),
                      orm::text("created_at", &ExternalAgent::CreatedAt).notNull(),
                      orm::text("updated_at", &ExternalAgent::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
