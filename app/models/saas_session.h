#pragma once
// What sign-in returns: the session token, the user and the workspace.

#include <QString>

#include "app/models/record.h"

namespace orbilune::app::models {

struct SessionUser {
  QString id;
  QString name;
  QString email;

  static constexpr std::string_view kRecord = "SessionUser";
  static constexpr auto fields() {
    return std::tuple{field("id", &SessionUser::id), field("name", &SessionUser::name),
                      field("email", &SessionUser::email)};
  }
  static Read<SessionUser> fromJson(const Json& json) { return readRecord<SessionUser>(json); }
  bool operator==(const SessionUser&) const = default;
};

struct WorkspaceSummary {
  QString id;
  QString name;
  QString plan = QStringLiteral("starter");

  static constexpr std::string_view kRecord = "WorkspaceSummary";
  static constexpr auto fields() {
    return std::tuple{field("id", &WorkspaceSummary::id), field("name", &WorkspaceSummary::name),
                      field("plan", &WorkspaceSummary::plan)};
  }
  static Read<WorkspaceSummary> fromJson(const Json& json) { return readRecord<WorkspaceSummary>(json); }
  bool operator==(const WorkspaceSummary&) const = default;
};

// Always holds a user and a workspace: an absent or null one reads as an
// empty object; one that is not an object fails the read.
struct AuthSessionSummary {
  QString token;
  SessionUser user;
  WorkspaceSummary workspace;

  static constexpr std::string_view kRecord = "AuthSessionSummary";
  static constexpr auto fields() {
    return std::tuple{field("token", &AuthSessionSummary::token),
                      field("user", &AuthSessionSummary::user, rules::object),
                      field("workspace", &AuthSessionSummary::workspace, rules::object)};
  }
  static Read<AuthSessionSummary> fromJson(const Json& json) { return readRecord<AuthSessionSummary>(json); }
  bool operator==(const AuthSessionSummary&) const = default;
};

}  // namespace orbilune::app::models
