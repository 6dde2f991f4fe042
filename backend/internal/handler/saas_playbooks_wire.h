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

// Create and update of a playbook take the same keys.
struct PlaybookRequest {
  std::string Name;
  std::string Scenario;
  std::string Steps;
  std::string Status;

  static constexpr auto fields() {
    namespace json = platform::json;
    using P = PlaybookRequest;
    return std::tuple{json::field("name", &P::Name), json::field("scenario", &P::Scenario),
                      json::field("steps", &P::Steps), json::field("status", &P::Status)};
  }
};

// What a run's update may change; create takes these and more.
struct UpdatePlaybookRunRequest {
  std::string Output;
  std::string Review;
  std::string Status;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = UpdatePlaybookRunRequest;
    return std::tuple{json::field("output", &R::Output), json::field("review", &R::Review),
                      json::field("status", &R::Status)};
  }
};

struct CreatePlaybookRunRequest : UpdatePlaybookRunRequest {
  std::string PlaybookID;
  std::string Operator;
  std::string Input;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = CreatePlaybookRunRequest;
    return std::tuple_cat(std::tuple{json::field("playbook_id", &R::PlaybookID),
                                     json::field("operator", &R::Operator), json::field("input", &R::Input)},
                          UpdatePlaybookRunRequest::fields());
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
