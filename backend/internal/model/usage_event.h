#pragma once
// One metered event of a workspace ("content_plan", "ai_execution",
// "lead"); the table is only ever appended to.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct UsageEvent {
  std::string ID;
  std::string WorkspaceID;
  std::string EventType;
  int64_t Quantity = 0;
  std::string ReferenceID;  // the record the event is about
  std::string Metadata;     // "", "source=trend" or a model call's JSON
  DateTime CreatedAt;

  static constexpr std::string_view TableName() { return "usage_events"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &UsageEvent::ID).pk(),
        orm::text("workspace_id", &UsageEvent::WorkspaceID).notNull().indexed(),
        orm::text("event_type", &UsageEvent::EventType).notNull().indexed(),
        orm::integer("quantity", &UsageEvent::Quantity).notNull().defaultInt(1),
        orm::text("reference_id", &UsageEvent::ReferenceID).indexed(),
        orm::text("metadata", &UsageEvent::Metadata),
        orm::text("created_at", &UsageEvent::CreatedAt).notNull().indexed()
    };
  }
};

}  // namespace orbilune::model
