#pragma once
// What sign-in returns: the session token, the user and the workspace.

#include <QString>

#include "app/models/json_read.h"

namespace orbilune::app::models {

struct SessionUser {
  QString id;
  QString name;
  QString email;

  static Read<SessionUser> fromJson(const Json& json);
  bool operator==(const SessionUser&) const = default;
};

struct WorkspaceSummary {
  QString id;
  QString name;
  QString plan = QStringLiteral("starter");

  static Read<WorkspaceSummary> fromJson(const Json& json);
  bool operator==(const WorkspaceSummary&) const = default;
};

// Always holds a user and a workspace: an absent or null one reads as an
// empty object; one that is not an object fails the read.
struct AuthSessionSummary {
  QString token;
  SessionUser user;
  WorkspaceSummary workspace;

  static Read<AuthSessionSummary> fromJson(const Json& json);
  bool operator==(const AuthSessionSummary&) const = default;
};

}  // namespace orbilune::app::models
