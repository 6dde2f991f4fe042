#pragma once
// The request records of the playbook and playbook run routes and of the
// execution route, and the two families: what each request field does to
// the record, their defaults and their texts. Neither family trims.

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/handler/record_family.h"
#include "internal/model/datetime.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// Create and update of a playbook take the playbook's own fields.
struct PlaybookRequest : model::Playbook {
  static constexpr auto fields() { return family::inputFields<model::Playbook>(); }
};

// What a run's update may change: its output, review and status; create
// takes the run's own fields but its times, which the record's stamps set.
struct UpdatePlaybookRunRequest : model::PlaybookRun {
  static constexpr auto fields() {
    return family::inputFields<model::PlaybookRun, "playbook_id", "operator", "input", "started_at",
                               "completed_at">();
  }
};

struct CreatePlaybookRunRequest : UpdatePlaybookRunRequest {
  static constexpr auto fields() {
    return family::inputFields<model::PlaybookRun, "started_at", "completed_at">();
  }
};

struct ExecutePlaybookRequest {
  std::string PlaybookID;
  std::string Operator;
  std::string Input;
  // An agent role whose name stands for the operator in the prompt only.
  std::string RoleID;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = ExecutePlaybookRequest;
    return std::tuple{json::field("playbook_id", &R::PlaybookID), json::field("operator", &R::Operator),
                      json::field("input", &R::Input), json::field("role_id", &R::RoleID)};
  }
};

// Who runs a playbook when the request names no one.
inline constexpr std::string_view kDefaultOperator = "founder";
// The status of a run that is finished when it is recorded.
inline constexpr std::string_view kRunCompleted = "completed";

// --- The families ---------------------------------------------------------

struct PlaybookFamily {
  using Record = model::Playbook;
  using CreateRequest = PlaybookRequest;
  using UpdateRequest = PlaybookRequest;
  static constexpr family::Texts kTexts{
      .record = "Playbook", .required = "name and steps are required", .notFound = "playbook not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::ReadThenBind};

  static constexpr auto required() { return std::tuple{&PlaybookRequest::Name, &PlaybookRequest::Steps}; }
  static constexpr auto update() {
    using family::alwaysSet, family::whenNotEmpty;
    using R = PlaybookRequest;
    return std::tuple{whenNotEmpty(&R::Name, &Record::Name), alwaysSet(&R::Scenario, &Record::Scenario),
                      whenNotEmpty(&R::Steps, &Record::Steps), whenNotEmpty(&R::Status, &Record::Status)};
  }
  // An empty status takes the column's "active".
  static constexpr auto create() { return update(); }
};

struct PlaybookRunFamily {
  using Record = model::PlaybookRun;
  using CreateRequest = CreatePlaybookRunRequest;
  using UpdateRequest = UpdatePlaybookRunRequest;
  static constexpr family::Texts kTexts{
      .record = "PlaybookRun", .required = "playbook_id is required", .notFound = "playbook run not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::ReadThenBind};
  static constexpr std::array<std::string_view, 1> kListFilters{"playbook_id"};
  static constexpr std::string_view kListNewestBy = "started_at";

  static constexpr auto required() { return std::tuple{&CreatePlaybookRunRequest::PlaybookID}; }
  static constexpr auto update() {
    using family::alwaysSet, family::whenNotEmpty;
    using R = UpdatePlaybookRunRequest;
    return std::tuple{whenNotEmpty(&R::Output, &Record::Output), alwaysSet(&R::Review, &Record::Review),
                      whenNotEmpty(&R::Status, &Record::Status)};
  }
  // A run recorded by hand is finished unless it says otherwise (the column's
  // "running" is for no route of ours).
  static constexpr auto create() {
    using family::alwaysSet, family::textOr;
    using R = CreatePlaybookRunRequest;
    return std::tuple{alwaysSet(&R::PlaybookID, &Record::PlaybookID),
                      textOr(&R::Operator, &Record::Operator, kDefaultOperator),
                      alwaysSet(&R::Input, &Record::Input),
                      alwaysSet(&R::Output, &Record::Output),
                      alwaysSet(&R::Review, &Record::Review),
                      textOr(&R::Status, &Record::Status, kRunCompleted)};
  }
  // Started when recorded, and completed then too when its status says so;
  // no later update moves either time.
  static void stampCreated(Record& run, const model::DateTime& now) {
    run.StartedAt = now;
    if (run.Status == kRunCompleted) {
      run.CompletedAt = now;
    } else {
      run.CompletedAt.reset();
    }
  }
};

}  // namespace orbilune::handler
