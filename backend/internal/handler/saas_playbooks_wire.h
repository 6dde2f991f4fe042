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
#include "internal/service/workspace/delivery/playbooks.h"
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

// POST playbook-runs/execute: the service's request.
using ExecutePlaybookRequest = service::workspace::delivery::PlaybookExecution;

using service::workspace::delivery::kDefaultOperator;
using service::workspace::delivery::kRunCompleted;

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
  static void stampCreated(Record& run, const model::DateTime& now) {
    service::workspace::delivery::stampRunRecorded(run, now);
  }
};

}  // namespace orbilune::handler
