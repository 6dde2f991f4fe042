#pragma once
// The signed-in state, in memory only: every start of the app begins
// signed out. AuthNotifier keeps the client's Authorization header in step
// with the token, and notifies only when token, user or workspace really
// change, so clearing an already signed-out state (a wrong password's 401)
// rebuilds nothing.

#include <QString>

#include <functional>
#include <optional>

#include "app/core/state_notifier.h"
#include "app/models/saas_session.h"

namespace orbilune::app::services {

class ApiService;

struct AuthState {
  QString token;  // empty when signed out
  std::optional<models::SessionUser> user;
  std::optional<models::WorkspaceSummary> workspace;

  // An argument left out keeps the current value; the user is always kept,
  // so a workspace cannot be cleared this way.
  AuthState copyWith(std::optional<QString> token = std::nullopt,
                     std::optional<models::WorkspaceSummary> workspace = std::nullopt) const;
  // The router's sign-in condition: a workspace with a non-empty id.
  bool hasWorkspace() const { return workspace && !workspace->id.isEmpty(); }

  bool operator==(const AuthState&) const = default;
};

class AuthNotifier : public core::StateNotifier<AuthState> {
 public:
  // api is asked for the client each time the token changes.
  explicit AuthNotifier(std::function<ApiService&()> api);

  void setSession(const models::AuthSessionSummary& session);
  void setToken(const QString& token);
  // Leaves token, user and the Authorization header alone.
  void setWorkspace(const models::WorkspaceSummary& workspace);
  void clearToken();

 private:
  std::function<ApiService&()> api_;
};

}  // namespace orbilune::app::services
