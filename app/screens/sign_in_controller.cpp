/*
 * Fills the sign-in form from the stored record, checks and sends what was entered, keeps or
 * deletes the record, then enters the session. A successful submit runs signIn, saveLoginRecord,
 * session enter, signedIn and finishSubmit, in that order. Each state change copies state(), edits
 * the copy and hands it to setState. Replies arrive later, so they are tied to the controller by
 * core::Guard or an isAttached check before they touch it.
 */
#include "app/screens/sign_in_controller.h"

#include "app/core/guard.h"
#include "app/platform/credential_store.h"
#include "app/services/session_restore_service.h"

namespace orbilune::app::screens {

QString friendlySignInError(const QString& text) {
  const QString quota = QStringLiteral("账号已验证，但当前没有可用模型额度。仍可进入本地端配置 token。");
  // Substring tests in order, first match wins: a text holding both "402" and "401" gets the quota
  // message.
  if (text.contains(QStringLiteral("402"))) return quota;
  if (text.contains(QStringLiteral("Payment"))) return quota;
  if (text.contains(QStringLiteral("401"))) return QStringLiteral("官网账号或密码不正确。");
  if (text.contains(QStringLiteral("503")) || text.contains(QStringLiteral("官网认证地址未配置"))) {
    return QStringLiteral("官网认证服务尚未配置，请检查本地 config.yaml 的 official_auth。");
  }
  // An unrecognised error is shown word for word.
  return text;
}

SignInController::SignInController(services::SessionRestoreService& session, services::BackendRuntimeService& backend,
                                   platform::CredentialStore& credentials, services::LoginRecordStore record,
                                   QObject* parent)
    : StateNotifier(SignInState{}, parent),
      session_(session),
      backend_(backend),
      credentials_(credentials),
      record_(std::move(record)) {
  connect(&backend_, &core::Notifier::changed, this, [this] {
    // The state itself is unchanged here, but serverUnavailable() reads the backend, so listeners
    // must be told to look again.
    if (core::isAttached(this)) emit changed();
  });
}

void SignInController::loadRecord() {
  const std::optional<services::LoginRecord> record = record_.read();
  if (!record) {
    SignInState next = state();
    next.recordLoaded = true;
    return setState(std::move(next));
  }
  const bool remember = record->remember;
  const std::optional<QString> legacy = record->legacyPassword;
  // Copies a password still held in the record into the credential store; the write is not
  // awaited, since fill below uses the record's own copy.
  if (remember && legacy && !legacy->isEmpty() && credentials_.available()) credentials_.write(record->account, *legacy);
  auto fill = [this, remember, hasRememberKey = record->hasRememberKey, account = record->account](const QString& password) {
    if (!core::isAttached(this)) return;
    SignInState next = state();
    // A record without the remember key ticks the box, yet the form is filled only if remember is
    // set.
    next.rememberLogin = remember || !hasRememberKey;
    // Sent before recordLoaded is set, so the fields are filled by the time listeners see the
    // flag.
    if (remember) emit recordRead(account, password);
    next.recordLoaded = true;
    setState(std::move(next));
  };
  if (legacy || !remember) return fill(legacy.value_or(QString()));
  credentials_.read(record->account).then(core::Guard(this), [fill](const platform::CredentialRead::Outcome& r) {
    // A failed read and a missing password both give an empty one; the account is still filled in.
    fill(r && *r ? **r : QString());
  });
}

void SignInController::saveLoginRecord(const QString& account, const QString& password, std::function<void()> done) {
  if (!state().rememberLogin) {
    record_.remove();
    // done runs whatever the removal's outcome, so a store error cannot block the caller.
    credentials_.remove().then([done](const auto&) { done(); });
    return;
  }
  // Without a secure store the record keeps the account only.
  record_.save(account);
  if (!credentials_.available()) return done();
  credentials_.write(account, password).then([done](const auto&) { done(); });
}

void SignInController::setRememberLogin(bool remember) {
  SignInState next = state();
  next.rememberLogin = remember;
  setState(std::move(next));
  // rememberLogin is already false in the state, which sends saveLoginRecord down its delete
  // branch; the empty arguments are not used there.
  if (!remember) saveLoginRecord(QString(), QString(), [] {});
}

void SignInController::submit(const QString& rawAccount, const QString& password) {
  SignInState next = state();
  // Only a server that the start-up adopted or started gets the password.
  if (!backend_.state().isReady) {
    next.errorText = QStringLiteral("本地服务尚未启动，请稍后重试。");
    return setState(std::move(next));
  }
  // A second submit during a running one is dropped without a message.
  if (next.submitting) return;
  const QString account = rawAccount.trimmed();
  if (account.isEmpty() || password.isEmpty()) {
    next.errorText = QStringLiteral("请输入官网账号和密码。");
    return setState(std::move(next));
  }
  setState(SignInState{.submitting = true,
                       .retryingBackend = next.retryingBackend,
                       .rememberLogin = next.rememberLogin,
                       .recordLoaded = next.recordLoaded,
                       .errorText = {}});
  session_.signIn(account, password).then(core::Guard(this), [this, account, password](const auto& session) {
    if (!session) return finishSubmit(friendlySignInError(session.error()));
    saveLoginRecord(account, password, [this, s = *session] {
      // This callback runs from the credential store's reply, outside the Guard above, so it
      // checks for itself.
      if (!core::isAttached(this)) return;
      session_.enter(s);
      // Entering the session may detach the controller, hence the second check.
      if (core::isAttached(this)) emit signedIn();
      finishSubmit(std::nullopt);
    });
  });
}

void SignInController::finishSubmit(const std::optional<QString>& error) {
  if (!core::isAttached(this)) return;
  SignInState next = state();
  // With no error the text stays as it is; submit cleared it at the start.
  if (error) next.errorText = error;
  next.submitting = false;
  setState(std::move(next));
}

void SignInController::retryBackend() {
  if (state().retryingBackend) return;
  SignInState next = state();
  next.retryingBackend = true;
  setState(std::move(next));
  backend_.initialize().then(core::Guard(this), [this](const auto&) {
    SignInState done = state();
    // Reset on success and failure alike; whether the server is ready is read from the backend's
    // state.
    done.retryingBackend = false;
    setState(std::move(done));
  });
}

}  // namespace orbilune::app::screens
