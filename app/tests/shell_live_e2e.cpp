// The sign-in page and the shell against the real orbilune-server: signing
// in through the page lands in the shell, refused sign-ins keep the form, a
// 401 on a shell page goes back through "/launch" to "/welcome", and the
// workspace status reads the sandbox's export index files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/platform/credential_store.h"
#include "app/providers/app_providers.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/shell_workspace_status.h"
#include "app/screens/stand_in_screen.h"
#include "app/screens/welcome_screen.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

// The window is not made in SetUp, so a test can change the server's configuration, register an
// account or attach a listener before the first screen appears.
class LiveShell : public LiveAppTest {
 protected:
  // The base class goes first, because the server to be adopted has to be running. The store in
  // memory lets a test read the saved password through store_.
  void SetUp() override {
    LiveAppTest::SetUp();
    adoptTheServerWithAStoreInMemory();
  }

  // Restarts the server with extra configuration.
  void reconfigure(const std::string& yaml) {
    // The server is down while the file changes, so the new process starts with the new text. The
    // tests call this before they open the window or register an account.
    server_.stop();
    dir_.setConfigYaml(yaml);
    ASSERT_TRUE(server_.start());
  }

  // Goes through the app's own API service and waits for the reply, so the account exists when the
  // sign-in starts. The two ASSERTs leave only this helper.
  void registerAccount(const char* email, const char* password) {
    std::optional<services::ApiCall::Outcome> made;
    providers_.read(providers::apiServiceProvider)
        .post("/api/saas/auth/register", Json{{"name", "Ann"}, {"email", email}, {"password", password}})
        .then([&](const auto& o) { made = o; });
    ASSERT_TRUE(testing::spinUntil([&] { return made.has_value(); }, 20s));
    ASSERT_TRUE(*made) << made->error().text().toStdString();
  }

  // The window, with the server adopted, on the sign-in page.
  screens::WelcomeScreen* openWelcome() {
    services::BackendRuntimeService& backend = providers_.read(providers::backendRuntimeProvider);
    // Adopting the server takes time, so the ready state is awaited before the window, and with it
    // the launch screen, is made.
    backend.initialize();
    EXPECT_TRUE(testing::spinUntil([&] { return backend.state().isReady; }, 10s));
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->show();
    // The launch screen finds no session and leads here itself.
    EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/welcome"; }, 10s));
    auto* page = qobject_cast<screens::WelcomeScreen*>(window_->router().currentPage());
    EXPECT_TRUE(page);
    // The page reads its saved sign-in record after it opens. Waiting for that keeps a late result
    // from changing the fields after a test has filled them.
    if (page) testing::spinUntil([&] { return page->recordLoaded(); }, 5s);
    return page;
  }

  // Submits with Enter in the password field, so no button is involved. The account goes in as
  // given, blanks included.
  void signInThrough(screens::WelcomeScreen* page, const QString& account, const QString& password) {
    page->findChild<QLineEdit*>("emailField")->setText(account);
    auto* field = page->findChild<QLineEdit*>("passwordField");
    field->setText(password);
    QTest::keyClick(field, Qt::Key_Return);
  }

  // Null while the window shows a page outside the shell, such as "/welcome". It is looked up on
  // each call, as the shell can change along with the router.
  screens::OrbiluneShell* shell() {
    return qobject_cast<screens::OrbiluneShell*>(window_->router().currentShell());
  }

  std::unique_ptr<OrbiluneWindow> window_;
};

TEST_F(LiveShell, SigningInOnThePageOpensTheShell) {
  registerAccount("ann@x.io", "12345678");
  screens::WelcomeScreen* page = openWelcome();
  ASSERT_TRUE(page);
  signInThrough(page, " ann@x.io ", "12345678");
  // Waits for the location and the shell together, because the lines below use shell() without a
  // null check.
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops" && shell(); }, 20s));
  EXPECT_EQ(providers_.read(providers::authProvider).state().user->email, QString("ann@x.io"));
  EXPECT_EQ(shell()->findChildren<screens::SidebarTab*>().size(), 9);
  EXPECT_EQ(screens::shellTabs()[static_cast<size_t>(shell()->currentTab())].label, QString("运营台"));
  EXPECT_EQ(shell()->title(), QString("任务指挥台"));
  EXPECT_FALSE(shell()->backButtonShown());
  // Until the model is bound (or while the status cannot be read) the
  // action offers to configure it.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !providers_.read(screens::shellWorkspaceStatusProvider).state().isLoading(); }, 20s));
  auto* action = shell()->findChild<screens::PrimaryDeliveryAction*>();
  EXPECT_EQ(action->label(), QString("配置模型"));
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(window_->router().location(), QString("/billing"));
  // "/billing" belongs to index 8, the last of the nine tabs, so it shows a title of its own and
  // no back button.
  EXPECT_EQ(shell()->currentTab(), 8);
  EXPECT_EQ(shell()->title(), QString("模型与额度"));
  EXPECT_FALSE(shell()->backButtonShown());

  // The record holds the account only; the store holds the password.
  QFile record(screens::loginRecordPath());
  ASSERT_TRUE(record.open(QIODevice::ReadOnly));
  const Json saved = Json::parse(record.readAll().toStdString());
  EXPECT_EQ(saved["email"], "ann@x.io");
  EXPECT_FALSE(saved.contains("password"));
  EXPECT_EQ(store_->password, std::optional<QString>("12345678"));
}

TEST_F(LiveShell, AWrongPasswordStaysUnderTheForm) {
  registerAccount("bob@x.io", "12345678");
  screens::WelcomeScreen* page = openWelcome();
  ASSERT_TRUE(page);
  signInThrough(page, "bob@x.io", "wrong-password");
  ASSERT_TRUE(testing::spinUntil([&] { return page->errorText().has_value(); }, 20s));
  EXPECT_EQ(*page->errorText(), QString("官网账号或密码不正确。"));
  // Lets pending events run first, so a navigation that follows the error would be seen by the
  // checks below.
  testing::settle();
  EXPECT_EQ(window_->router().location(), QString("/welcome"));
  // The same page object must still be there. A rebuilt form would lose what the user typed.
  EXPECT_EQ(window_->router().currentPage(), page);
  EXPECT_EQ(page->findChild<QLineEdit*>("emailField")->text(), QString("bob@x.io"));
  EXPECT_EQ(page->findChild<QLineEdit*>("passwordField")->text(), QString("wrong-password"));
  EXPECT_FALSE(QFile::exists(screens::loginRecordPath()));
}

TEST_F(LiveShell, AnUnconfiguredOfficialSignInShowsTheConfigurationText) {
  // Official sign-in is switched on and nothing else is set for it. No account is registered,
  // because the expected text is about the configuration and not about the password.
  reconfigure("official_auth:\n  enabled: true\n");
  screens::WelcomeScreen* page = openWelcome();
  ASSERT_TRUE(page);
  signInThrough(page, "ann@x.io", "12345678");
  ASSERT_TRUE(testing::spinUntil([&] { return page->errorText().has_value(); }, 20s));
  EXPECT_EQ(*page->errorText(), QString("官网认证服务尚未配置，请检查本地 config.yaml 的 official_auth。"));
}

TEST_F(LiveShell, ARefusedSessionOnAShellPageGoesBackToSignIn) {
  window_ = std::make_unique<OrbiluneWindow>(providers_);
  // Every location each router shows, in order.
  QStringList shown;
  // Records the current location first, since the signal reports only later changes. With the
  // router as context object, each connection ends together with its router.
  auto follow = [&] {
    navigation::Router& r = window_->router();
    shown << r.location();
    QObject::connect(&r, &navigation::Router::locationChanged, &r, [&](const QString& to) { shown << to; });
  };
  // Signing in or out replaces the router, so a listener attached once would miss what the later
  // routers show. The watch runs follow for each new one.
  providers_.watch(routerProvider, window_.get(), follow);
  window_->show();
  // A token the server does not know: the shell's status calls get 401.
  providers_.read(providers::authProvider).setSession({"not-a-session", {"u1", "U", "u@x.io"}, {"w1", "W", "starter"}});
  ASSERT_TRUE(testing::spinUntil([&] { return shown.contains("/welcome"); }, 20s)) << shown.join(' ').toStdString();
  EXPECT_FALSE(providers_.read(providers::authProvider).state().hasWorkspace());
  // The order matters here, so each search starts where the last one ended. With "/launch",
  // "/social-ops", "/launch", "/welcome" the results are 1, 2 and 3; a search for "/launch" from
  // the start would find 0, the entry before the sign-in. inShell is asserted first because a
  // negative start makes indexOf count from the end.
  const qsizetype inShell = shown.indexOf("/social-ops");
  ASSERT_GE(inShell, 0) << shown.join(' ').toStdString();
  const qsizetype back = shown.indexOf("/launch", inShell);
  ASSERT_GT(back, inShell) << shown.join(' ').toStdString();
  EXPECT_GT(shown.indexOf("/welcome", back), back) << shown.join(' ').toStdString();
}

TEST_F(LiveShell, TheStatusCountsTheSandboxsIndexFiles) {
  QTemporaryDir sandbox;
  const QString exports = sandbox.path() + "/connector_exports/content_assets";
  ASSERT_TRUE(QDir().mkpath(exports));
  // The file closes when the lambda returns, so each text is complete on disk before anything
  // reads it.
  auto write = [&](const char* name, const char* text) {
    QFile f(exports + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("exports_index.json", R"([{"asset_id":"a1","file_name":"a1.md"}])");
  write("delivery_reports_index.json", "{}");
  std::string quoted = sandbox.path().toStdString();
  // Inside a single-quoted YAML string a quote is written twice. For /tmp/a'b the quote is found
  // at 6, the text becomes /tmp/a''b and the search goes on at 8, the b. Stepping by 1 would find
  // the second quote again and never end.
  for (size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 2) quoted.insert(at, "'");
  reconfigure("sandbox:\n  workspace_dir: '" + quoted + "'\n");

  registerAccount("cy@x.io", "12345678");
  // The sandbox as the server names it.
  std::optional<services::ApiCall::Outcome> config;
  providers_.read(providers::apiServiceProvider).get("/config/llm").then([&](const auto& o) { config = o; });
  ASSERT_TRUE(testing::spinUntil([&] { return config.has_value(); }, 20s));
  ASSERT_TRUE(*config) << config->error().text().toStdString();
  // The directory has to come from the server's reply: a path built from "/nowhere" could not
  // match the export folder below.
  const QString directory = screens::shellConnectorExportDirectory((*config)->data, "/nowhere");
  // Canonical paths resolve symbolic links, so two spellings of one folder compare equal. A folder
  // that does not exist gives an empty path, which cannot match because exports exists.
  EXPECT_EQ(QFileInfo(directory).canonicalFilePath(), QFileInfo(exports).canonicalFilePath());
  const screens::ShellConnectorEvidenceSummary summary = screens::loadShellConnectorEvidenceSummary(directory);
  EXPECT_EQ(summary.contentAssetExports, 1);  // a record without export_type
  EXPECT_EQ(summary.deliveryReports, 0);      // an object, not a list
  EXPECT_EQ(summary.coverageLabel(), QString("内容 1"));

  // The whole status, signed in, where the server serves every call it makes.
  std::optional<services::SaaSCall<models::AuthSessionSummary>::Outcome> login;
  providers_.read(providers::saasServiceProvider).login({"cy@x.io", "12345678"}).then([&](const auto& o) { login = o; });
  ASSERT_TRUE(testing::spinUntil([&] { return login.has_value(); }, 20s));
  ASSERT_TRUE(*login) << login->error().text().toStdString();
  // The status is created while signed out, so the session set next tests that it follows a
  // sign-in and not only its first build.
  providers_.read(screens::shellWorkspaceStatusProvider);
  providers_.read(providers::authProvider).setSession(**login);
  // Needed before the wait: until the change has been passed on, the signed-out status is not
  // loading either and the wait would end at once.
  testing::settle();
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !providers_.read(screens::shellWorkspaceStatusProvider).state().isLoading(); }, 20s));
  const auto& value = providers_.read(screens::shellWorkspaceStatusProvider).state();
  // Only an error that mentions 404 skips the test; with any other error the ASSERT below fails
  // and prints it.
  if (value.hasError() && value.error().contains("404")) {
    GTEST_SKIP() << "a workspace route the status reads is not served by this server yet: " << value.error().toStdString();
  }
  ASSERT_TRUE(value.hasValue()) << value.error().toStdString();
  // The signed-in status must arrive at the same counts as the direct read of the folder above.
  EXPECT_EQ(value.value().evidenceSummary, summary);
}

}  // namespace
}  // namespace orbilune::app
