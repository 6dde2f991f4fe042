/*
 * Maps a row of the tasks table onto a plain struct, with the column list kept beside the members
 * in fields(). Values that may be missing are std::optional, so absent stays distinct from empty.
 * Nothing here moves a task between statuses or counts its retries; those members change where
 * tasks are handled.
 */
#pragma once
// A project's task: plain storage and the work queue. The optional fields and
// an empty result stay out of its JSON.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "internal/model/raw_json.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Task {
  std::string ID;
  std::string ProjectID;
  std::optional<std::string> AssigneeID;
  std::string Type;
  std::string Status;
  // In memory these start at 0, but max_retries declares 3. An insert that fills zero fields from
  // declared defaults therefore turns MaxRetries 0 into 3.
  int Priority = 0;
  int RetryCount = 0;
  int MaxRetries = 0;
  RawJson Payload;
  RawJson Result;
  std::optional<std::string> Error;
  std::optional<std::string> OutputAddress;
  DateTime CreatedAt;
  std::optional<DateTime> StartedAt;
  std::optional<DateTime> CompletedAt;

  static constexpr std::string_view TableName() { return "tasks"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    // Payload is NOT NULL and a RawJson without bytes is written as SQL NULL, so it needs a value
    // before the insert. Result may stay without bytes.
    return std::tuple{
        orm::text("id", &Task::ID).pk(),
        orm::text("project_id", &Task::ProjectID).notNull().indexed(),
        orm::text("assignee_id", &Task::AssigneeID).indexed().omitEmpty(),
        orm::text("type", &Task::Type).notNull(),
        orm::text("status", &Task::Status).defaultText("pending"),
        orm::integer("priority", &Task::Priority).defaultInt(0),
        orm::integer("retry_count", &Task::RetryCount).defaultInt(0),
        orm::integer("max_retries", &Task::MaxRetries).defaultInt(3),
        orm::text("payload", &Task::Payload).notNull(),
        orm::text("result", &Task::Result).omitEmpty(),
        orm::text("error", &Task::Error).omitEmpty(),
        orm::text("output_address", &Task::OutputAddress).omitEmpty(),
        orm::text("created_at", &Task::CreatedAt).notNull(),
        orm::text("started_at", &Task::StartedAt).omitEmpty(),
        orm::text("completed_at", &Task::CompletedAt).omitEmpty()
    };
  }
};

}  // namespace orbilune::model
