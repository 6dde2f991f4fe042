#pragma once
// One use of a playbook: who ran it, on what, what came out, a review note and
// a free status. Its completion time is fixed when the run is recorded.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PlaybookRun {
  std::string ID;
  std::string WorkspaceID;
  std::string PlaybookID;  // never checked against the playbooks
  std::string Operator;
  std::string Input;
  std::string Output;
  std::string Review;
  std::string Status;
  DateTime StartedAt;
  std::optional<DateTime> CompletedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "playbook_runs"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{orm::text("id", &PlaybookRun::ID).pk(),
                      orm::text("workspace_id", &PlaybookRun::WorkspaceID).notNull().indexed(),
                      orm::text("playbook_id", &PlaybookRun::PlaybookID).notNull().indexed(),
                      orm::text("operator", &PlaybookRun::Operator),
                      orm::text("input", &PlaybookRun::Input),
                      orm::text("output", &PlaybookRun::Output),
                      orm::text("review", &PlaybookRun::Review),
                      orm::text("status", &PlaybookRun::Status).notNull().defaultText("running").indexed(),
                      orm::text("started_at", &PlaybookRun::StartedAt).notNull(),
                      orm::text("completed_at", &PlaybookRun::CompletedAt).omitEmpty(),
                      orm::text("created_at", &PlaybookRun::CreatedAt).notNull(),
                      orm::text("updated_at", &PlaybookRun::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
