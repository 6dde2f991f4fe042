/*
 * Reads a session reply into a token, a user and a workspace. Each fromJson first checks that it
 * was given an object, then takes its texts with readText; the session reader calls the other two
 * and passes on the first failure.
 */
#include "app/models/saas_session.h"

namespace orbilune::app::models {

Read<SessionUser> SessionUser::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "SessionUser"); !ok) return std::unexpected(ok.error());
  return SessionUser{readText(json, "id"), readText(json, "name"), readText(json, "email")};
}

Read<WorkspaceSummary> WorkspaceSummary::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "WorkspaceSummary"); !ok) return std::unexpected(ok.error());
  return WorkspaceSummary{readText(json, "id"), readText(json, "name"),
                          readText(json, "plan", QStringLiteral("starter"))};
}

namespace {
// An absent or null key reads as {}.
const Json& objectOrEmpty(const Json& json, const char* key) {
  // Static because the function returns a reference, which must outlive the call. A value of
  // another kind is returned unchanged, so the nested fromJson refuses it.
  static const Json empty = Json::object();
  auto it = json.find(key);
  return it == json.end() || it->is_null() ? empty : *it;
}
}  // namespace

Read<AuthSessionSummary> AuthSessionSummary::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "AuthSessionSummary"); !ok) return std::unexpected(ok.error());
  auto user = SessionUser::fromJson(objectOrEmpty(json, "user"));
  // The prefix shows which nested object failed, ahead of that reader's own message.
  if (!user) return std::unexpected("AuthSessionSummary.user: " + user.error());
  auto workspace = WorkspaceSummary::fromJson(objectOrEmpty(json, "workspace"));
  if (!workspace) return std::unexpected("AuthSessionSummary.workspace: " + workspace.error());
  return AuthSessionSummary{readText(json, "token"), *user, *workspace};
}

}  // namespace orbilune::app::models
