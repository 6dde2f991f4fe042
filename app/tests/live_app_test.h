#pragma once
// The desktop app's screens against the real orbilune-server (see
// LiveServerTest: every outside endpoint a dead end, a scoped TZ): the app's
// data folder, chat database and chat logs in the test's own directory;
// signIn(name) makes and signs in a member of a workspace of their own; on
// request the runtime adopts the test's server with the password store in
// memory.

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkRequest>
#include <QStringList>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

#include "app/platform/credential_store.h"
#include "app/providers/app_providers.h"
#include "app/providers/chat_providers.h"
#include "app/services/api_service.h"
#include "app/services/tests/live_server_test.h"
#include "app/testing/chat_files.h"
#include "app/testing/wait.h"

namespace orbilune::app {

// Every request's path, as the client sends it.
class PathRecorder final : public services::ApiInterceptor {
 public:
  explicit PathRecorder(QStringList* paths) : paths_(paths) {}
  void onRequest(QNetworkRequest& request) override { *paths_ << request.url().path(); }

 private:
  QStringList* paths_;
};

// A member signIn made: the session's token, the user and their workspace.
struct SignedInMember {
  QString token;
  QString userId;
  QString workspaceId;
};

class LiveAppTest : public LiveServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    oldDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    const QString chatDb = chatDatabasePath();
    providers_.overrideWith(providers::chatStorageOptionsProvider, [chatDb](core::ProviderRef&) {
      return std::make_unique<services::ChatStorageOptions>(services::ChatStorageOptions{.databasePath = chatDb});
    });
    const QString logs = data_.path();
    providers_.overrideWith(providers::chatLogOptionsProvider, [logs](core::ProviderRef&) {
      return std::make_unique<services::ChatLogOptions>(services::ChatLogOptions{.directory = logs});
    });
    LiveServerTest::SetUp();
  }
  void TearDown() override {
    // The chat database and logs write on threads of their own: let them
    // finish before data_ goes, or a late journal file keeps the removed
    // folder from going with it.
    EXPECT_TRUE(testing::drainChatFiles(providers_)) << "the chat files never settled";
    qputenv("XDG_DATA_HOME", oldDataHome_);
  }

  // The test's chat database; its chat logs are in <data_>/chat_logs.
  QString chatDatabasePath() const { return QDir(data_.path()).filePath(QStringLiteral("chat_history.db")); }

  // Registers "<name>@x.io" (password "12345678"), signs in and holds the
  // session in authProvider; each name is a member of a workspace of
  // their own. An empty member (and a test failure) when a step fails.
  services::ApiService& api() { return providers_.read(providers::apiServiceProvider); }
  // The body of a call's answer, or null and a failure.
  core::Json call(services::ApiCall pending) {
    using namespace std::chrono_literals;
    std::optional<services::ApiCall::Outcome> got;
    pending.then([&](const auto& o) { got = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return got.has_value(); }, 20s)) << "no reply";
    if (!got || !*got) {
      ADD_FAILURE() << (got ? got->error().text().toStdString() : "no reply");
      return nullptr;
    }
    return (*got)->data;
  }

  SignedInMember signIn(const QString& name) {
    using namespace std::chrono_literals;
    const QString email = name + QStringLiteral("@x.io");
    std::optional<services::ApiCall::Outcome> made;
    providers_.read(providers::apiServiceProvider)
        .post(QStringLiteral("/api/saas/auth/register"),
              core::Json{{"name", name.toStdString()}, {"email", email.toStdString()}, {"password", "12345678"}})
        .then([&](const auto& o) { made = o; });
    if (!testing::spinUntil([&] { return made.has_value(); }, 20s)) return failed("no answer to the registration");
    if (!*made) return failed("register: " + (*made).error().text());
    services::SaaSService& saas = providers_.read(providers::saasServiceProvider);
    std::optional<services::SaaSCall<models::AuthSessionSummary>::Outcome> session;
    saas.login({email, QStringLiteral("12345678")}).then([&](const auto& o) { session = o; });
    if (!testing::spinUntil([&] { return session.has_value(); }, 20s)) return failed("no answer to the sign-in");
    if (!*session) return failed("login: " + (*session).error().text());
    std::optional<services::SaaSCall<models::AuthSessionSummary>::Outcome> ensured;
    saas.ensureWorkspaceSession(**session).then([&](const auto& o) { ensured = o; });
    if (!testing::spinUntil([&] { return ensured.has_value(); }, 20s)) return failed("no answer to the workspace");
    if (!*ensured || (*ensured)->workspace.id.isEmpty()) return failed("the member has no workspace");
    providers_.read(providers::authProvider).setSession(**ensured);
    return {(*ensured)->token, (*ensured)->user.id, (*ensured)->workspace.id};
  }

  // The runtime adopts the test's server (no program to start beside the
  // app), and the saved password goes to store_.
  void adoptTheServerWithAStoreInMemory() {
    const quint16 port = server_.port();
    providers_.overrideWith(providers::backendRuntimeOptionsProvider, [port](core::ProviderRef&) {
      auto o = std::make_unique<services::BackendRuntimeOptions>();
      o->port = port;
      o->appDir = QStringLiteral("/nonexistent");
      return o;
    });
    providers_.overrideWith(providers::credentialStoreProvider, [this](core::ProviderRef&) {
      auto s = std::make_unique<platform::InMemoryCredentialStore>();
      store_ = s.get();
      return s;
    });
  }

  QTemporaryDir data_;
  QByteArray oldDataHome_;
  platform::InMemoryCredentialStore* store_ = nullptr;

 private:
  static SignedInMember failed(const QString& why) {
    ADD_FAILURE() << "signIn: " << why.toStdString();
    return {};
  }
};

// Text typed into a widget as one key press.
inline void typeText(QWidget* into, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QCoreApplication::sendEvent(into, &press);
}

}  // namespace orbilune::app
