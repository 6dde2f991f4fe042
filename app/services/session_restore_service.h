#pragma once
// Bringing a session into the sign-in state, for the launch page and the
// sign-in page alike. Both settle the app's sign-in state (AuthNotifier),
// so they finish even when the page that asked is gone.

#include <QString>

#include <optional>
#include <variant>

#include "app/core/pending.h"
#include "app/models/saas_session.h"

namespace orbilune::app::services {

class ApiService;
class AuthNotifier;
class SaaSService;

class SessionRestoreService {
 public:
  SessionRestoreService(ApiService& api, SaaSService& saas, AuthNotifier& auth) : api_(api), saas_(saas), auth_(auth) {}

  // The launch's restore of a token held in memory, lenient and silent:
  // the current session (a session whose data is no object still counts),
  // else the first workspace listed (only that one has to read), else the
  // token is cleared. Never fails; nothing is shown.
  core::Pending<std::monostate, std::monostate> restoreHeldToken();

  // Signs in and completes a reply that names no workspace; an account with
  // none comes back under the "未订阅账号" placeholder. The error is the text
  // of the failed call. The sign-in state is left alone: the caller enters
  // with enter() once its own steps (the sign-in record) are done.
  core::Pending<models::AuthSessionSummary, QString> signIn(const QString& account, const QString& password);
  void enter(const models::AuthSessionSummary& session);

 private:
  ApiService& api_;
  SaaSService& saas_;
  AuthNotifier& auth_;
};

}  // namespace orbilune::app::services
