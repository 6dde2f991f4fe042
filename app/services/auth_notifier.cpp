/*
 * Moves the signed-in state between sessions, updating the client's header first and the published
 * state second, so a listener that starts a request already uses the new token.
 */
#include "app/services/auth_notifier.h"

#include "app/services/api_service.h"

namespace orbilune::app::services {

AuthState AuthState::copyWith(std::optional<QString> token, std::optional<models::WorkspaceSummary> workspace) const {
  AuthState next = *this;
  if (token) next.token = *token;
  if (workspace) next.workspace = *workspace;
  return next;
}

AuthNotifier::AuthNotifier(std::function<ApiService&()> api) : StateNotifier(AuthState{}), api_(std::move(api)) {}

void AuthNotifier::setSession(const models::AuthSessionSummary& session) {
  api_().setAuthToken(session.token);
  setState(AuthState{session.token, session.user, session.workspace});
}

void AuthNotifier::setToken(const QString& token) {
  api_().setAuthToken(token);
  // Only the token changes; user and workspace carry over from the previous state.
  setState(state().copyWith(token));
}

void AuthNotifier::setWorkspace(const models::WorkspaceSummary& workspace) {
  setState(state().copyWith(std::nullopt, workspace));
}

void AuthNotifier::clearToken() {
  api_().clearAuthToken();
  // A fresh state also drops user and workspace, which copyWith could not clear.
  setState(AuthState{});
}

}  // namespace orbilune::app::services
