/*
 * Turns a held token or typed credentials into a session through chained Pending calls, each
 * callback carrying a copy of the Completer. The restore path asks for the current session, falls
 * back to the workspace list, and ends by writing to AuthNotifier or clearing it. The sign-in path
 * runs login and then workspace completion, and hands the session back without touching
 * AuthNotifier, so the caller passes it to enter(). Callbacks capture pointers to the services
 * rather than this: the services must outlive the calls, this object need not.
 */
#include "app/services/session_restore_service.h"

#include "app/core/json.h"
#include "app/services/api_service.h"
#include "app/services/auth_notifier.h"
#include "app/services/saas_service.h"

namespace orbilune::app::services {

core::Pending<std::monostate, std::monostate> SessionRestoreService::restoreHeldToken() {
  core::Completer<std::monostate, std::monostate> done;
  const QString held = auth_.state().token;
  const QString token = held.trimmed();
  if (token.isEmpty()) {
    done.complete(std::monostate{});
    return done.pending();
  }
  // Set on the client directly, so the two requests can carry the token before the sign-in state
  // is settled.
  api_.setAuthToken(token);
  ApiService* api = &api_;
  AuthNotifier* auth = &auth_;
  auto listWorkspaces = [api, auth, token, done]() mutable {
    api->get(QStringLiteral("/api/saas/workspaces")).then([auth, token, done](const ApiCall::Outcome& r) mutable {
      // A list that cannot be read counts as a failed call.
      std::optional<models::WorkspaceSummary> first;
      if (r && r->data.is_object()) {
        const auto list = r->data.find("data");
        if (list != r->data.end() && list->is_array() && !list->empty()) {
          if (auto w = models::WorkspaceSummary::fromJson(list->front())) first = *w;
        }
      }
      if (first) {
        auth->setToken(token);
        auth->setWorkspace(*first);
      } else {
        auth->clearToken();
      }
      done.complete(std::monostate{});
    });
  };
  api_.get(QStringLiteral("/api/saas/auth/me")).then([auth, held, done, listWorkspaces](const ApiCall::Outcome& r) mutable {
    if (r) {
      core::Json session = core::Json::object();
      session["token"] = held.toStdString();
      if (r->data.is_object()) {
        if (auto it = r->data.find("data"); it != r->data.end() && it->is_object()) {
          // The reply is copied over the seeded token: a token in its data replaces the held one,
          // and a reply without one keeps it.
          for (const auto& [key, value] : it->items()) session[key] = value;
        }
      }
      if (auto s = models::AuthSessionSummary::fromJson(session)) {
        auth->setSession(*s);
        return done.complete(std::monostate{});
      }
    }
    // Reached both when the call failed and when its reply did not read as a session.
    listWorkspaces();
  });
  return done.pending();
}

core::Pending<models::AuthSessionSummary, QString> SessionRestoreService::signIn(const QString& account,
                                                                                const QString& password) {
  core::Completer<models::AuthSessionSummary, QString> done;
  SaaSService* saas = &saas_;
  saas_.login({account, password}).then([saas, done](const auto& login) mutable {
    if (!login) return done.complete(std::unexpected(login.error().text()));
    saas->ensureWorkspaceSession(*login).then([done](const auto& ensured) mutable {
      if (!ensured) return done.complete(std::unexpected(ensured.error().text()));
      models::AuthSessionSummary session = *ensured;
      // An account without a workspace still enters, under a placeholder.
      if (session.workspace.id.isEmpty()) {
        session.workspace = models::WorkspaceSummary{QStringLiteral("local-no-subscription"),
                                                     QStringLiteral("未订阅账号"), QStringLiteral("free")};
      }
      done.complete(std::move(session));
    });
  });
  return done.pending();
}

void SessionRestoreService::enter(const models::AuthSessionSummary& session) { auth_.setSession(session); }

}  // namespace orbilune::app::services
