#pragma once
// The sign-in flow of "/welcome": the sign-in record read into the form,
// the checks before anything is sent, the sign-in itself (the record kept
// or deleted, then the session entered) and the retry of the server's start.

#include <QString>

#include <optional>

#include "app/core/state_notifier.h"
#include "app/services/backend_runtime_service.h"
#include "app/services/login_record_store.h"

namespace orbilune::app::platform {
class CredentialStore;
}
namespace orbilune::app::services {
class SessionRestoreService;
}

namespace orbilune::app::screens {

// The message for a failed sign-in, from the error's text form.
QString friendlySignInError(const QString& errorText);

struct SignInState {
  bool submitting = false;
  bool retryingBackend = false;
  bool rememberLogin = true;
  bool recordLoaded = false;
  std::optional<QString> errorText;
  bool operator==(const SignInState&) const = default;
};

class SignInController : public core::StateNotifier<SignInState> {
  Q_OBJECT
 public:
  // changed() also follows the server's state.
  SignInController(services::SessionRestoreService& session, services::BackendRuntimeService& backend,
                   platform::CredentialStore& credentials, services::LoginRecordStore record = services::LoginRecordStore(),
                   QObject* parent = nullptr);

  // Tried and not (yet) adopted or started: the page offers a retry.
  bool serverUnavailable() const { return backend_.state().hasAttempted && !backend_.state().isReady; }

  // Reads the sign-in record: recordRead (at once or once the stored
  // password is read), then recordLoaded.
  void loadRecord();
  // account trimmed here; nothing is sent unless the server is ready and
  // both are filled in.
  void submit(const QString& account, const QString& password);
  // Unticking deletes the record and the stored password.
  void setRememberLogin(bool remember);
  void retryBackend();

 signals:
  // What the record fills in: the account and the password kept for it
  // (each may be empty, which leaves the field as it is).
  void recordRead(const QString& account, const QString& password);
  // The session is entered.
  void signedIn();

 private:
  // Writes or deletes the record, then done() (never fails).
  void saveLoginRecord(const QString& account, const QString& password, std::function<void()> done);
  void finishSubmit(const std::optional<QString>& error);

  services::SessionRestoreService& session_;
  services::BackendRuntimeService& backend_;
  platform::CredentialStore& credentials_;
  services::LoginRecordStore record_;
};

}  // namespace orbilune::app::screens
