// The settings page inside the running window against the real
// orbilune-server: the coordinator persona loads as the server's default,
// a save makes it the user's own, the reset asks first and brings the
// default back, a server that is gone shows the load failure, and the
// sandbox directory is refused when blank and set when given.
#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/settings_screen.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

// Types text as key presses (QTest's key clicks take Latin-1 only).
class LiveSettings : public LiveAppTest {
 protected:
  // The window signed in, on "/settings", with every snack bar recorded.
  screens::SoulSection* openSettings() {
    // The account has to exist on the server before the login below can succeed.
    const Json account{{"name", "Ann"}, {"email", "ann@x.io"}, {"password", "12345678"}};
    call(api().post("/api/saas/auth/register", account));
    std::optional<services::SaaSCall<models::AuthSessionSummary>::Outcome> login;
    providers_.read(providers::saasServiceProvider).login({"ann@x.io", "12345678"}).then([&](const auto& o) {
      login = o;
    });
    // EXPECT is used in this function because GoogleTest's ASSERT macros need a function returning
    // void. Failures lead to a null return instead, and the tests assert on the result.
    EXPECT_TRUE(testing::spinUntil([&] { return login.has_value(); }, 20s));
    // Covers both cases: no reply within the time, and a reply that is an error.
    if (!login || !*login) return nullptr;
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
    window_->show();
    providers_.read(providers::authProvider).setSession(**login);
    // The sign-in's own move to "/social-ops" must be over before the test goes to "/settings", or
    // it could carry the window away again. The router is fetched on each try because signing in
    // can replace it.
    EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    window_->router().go("/settings");
    auto* page = qobject_cast<screens::SettingsScreen*>(window_->router().currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(page);
    EXPECT_TRUE(host);
    // With the page as context object the connection ends when the page is destroyed. The kind is
    // read before the bar is dismissed, since current() is where it comes from; with no current
    // bar it is recorded as neutral.
    QObject::connect(host, &widgets::SnackBarHost::shown, page, [this, host](const QString& text) {
      bars_.append({text, host->current() ? host->current()->kind() : widgets::SnackKind::neutral});
      host->dismissCurrent();
    });
    auto* soul = page->findChild<screens::SoulSection*>();
    // Waits for the first load, so the tests find either a persona or an error and not a half-way
    // state.
    EXPECT_TRUE(testing::spinUntil([&] { return !soul->loading(); }, 20s));
    return soul;
  }

  // Looks through every bar recorded so far, and the list is not cleared in between, so a text
  // that had appeared earlier would match at once. Each wait in a test therefore needs a text of
  // its own.
  bool shown(const QString& text) {
    return testing::spinUntil(
        [&] { return std::any_of(bars_.begin(), bars_.end(), [&](const auto& b) { return b.first == text; }); }, 20s);
  }

  // Holds a reference to the providers of the base class. As a member of the derived class it is
  // destroyed before them.
  std::unique_ptr<OrbiluneWindow> window_;
  QList<std::pair<QString, widgets::SnackKind>> bars_;
};

TEST_F(LiveSettings, ThePersonaIsSavedAndResetOnTheServer) {
  screens::SoulSection* soul = openSettings();
  ASSERT_TRUE(soul);
  // The part after << is evaluated only when the check fails, and then error() holds a text to
  // dereference.
  ASSERT_FALSE(soul->error()) << soul->error()->toStdString();
  EXPECT_FALSE(soul->isCustom());
  EXPECT_FALSE(soul->texts()[0].isEmpty());  // the server's built-in name
  auto* badge = soul->findChild<QLabel*>("customBadge");
  auto* reset = soul->findChild<widgets::ZoOutlineButton*>("soulReset");
  EXPECT_FALSE(badge->isVisible());
  EXPECT_FALSE(reset->isVisible());

  auto* name = soul->findChild<QWidget*>("soulField0")->findChild<QLineEdit*>("soulFieldEditor");
  // The field already holds the server's default name. Selecting it all makes the typed text
  // replace it and not join it.
  name->selectAll();
  typeText(name, "小舟");
  auto* traits = soul->findChild<screens::SoulTagSection*>("soulTags0");
  // The blanks test the trimming: the server is expected to hold "细心" below. Enter turns the text
  // into a tag, which has to happen before the save is clicked.
  traits->input()->setText("  细心 ");
  QTest::keyClick(traits->input(), Qt::Key_Return);
  QTest::mouseClick(soul->findChild<widgets::ZoButton*>("soulSave"), Qt::LeftButton);
  ASSERT_TRUE(shown("✅ 协调者灵魂已保存"));
  EXPECT_EQ(bars_.back().second, widgets::SnackKind::success);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_TRUE(reset->isVisible());

  // Read back through a separate request, so the checks see what the server stored and not what
  // the page remembers. back() is the new trait, as it is added after the default ones.
  const Json stored = call(api().get("/coordinator/soul"));
  EXPECT_EQ(stored["isCustom"], true);
  EXPECT_EQ(stored["data"]["name"], "小舟");
  EXPECT_EQ(stored["data"]["traits"].back(), "细心");

  // "取消" sends nothing: the server still holds the user's persona.
  QTest::mouseClick(reset, Qt::LeftButton);
  auto* dialog = soul->findChild<QDialog*>("resetSoulDialog");
  ASSERT_TRUE(dialog);
  dialog->findChild<QPushButton*>("cancelReset")->click();
  testing::settle();
  EXPECT_EQ(call(api().get("/coordinator/soul"))["isCustom"], true);

  QTest::mouseClick(reset, Qt::LeftButton);
  // Looked up again for the second round; the pointer to the cancelled dialog is not used any
  // more.
  dialog = soul->findChild<QDialog*>("resetSoulDialog");
  ASSERT_TRUE(dialog);
  dialog->findChild<QPushButton*>("confirmReset")->click();
  ASSERT_TRUE(shown("✅ 已重置为默认"));
  // The snack bar and the section's state are awaited separately, because the bar alone does not
  // say that the default persona is already in the fields.
  ASSERT_TRUE(testing::spinUntil([&] { return !soul->isCustom(); }, 20s));
  EXPECT_FALSE(badge->isVisible());
  EXPECT_FALSE(reset->isVisible());
  // The default name belongs to the server, so the test only requires that the custom one is gone.
  EXPECT_NE(name->text(), QString("小舟"));
  EXPECT_EQ(call(api().get("/coordinator/soul"))["isCustom"], false);

  // The cloud notice leads to the model-service page.
  QTest::mouseClick(window_->router().currentPage()->findChild<widgets::ZoOutlineButton*>("cloudStatusButton"),
                    Qt::LeftButton);
  EXPECT_EQ(window_->router().location(), QString("/billing"));
}

TEST_F(LiveSettings, AServerThatIsGoneShowsTheLoadFailure) {
  screens::SoulSection* soul = openSettings();
  ASSERT_TRUE(soul);
  // Stopped only now, because registering and signing in inside openSettings() need the server.
  server_.stop();
  // A fresh page loads again.
  window_->router().go("/billing");
  window_->router().go("/settings");
  // The earlier pointer belonged to the page that was left, so the section is taken from the new
  // page.
  soul = window_->router().currentPage()->findChild<screens::SoulSection*>();
  ASSERT_TRUE(testing::spinUntil([&] { return !soul->loading(); }, 20s));
  ASSERT_TRUE(soul->error());
  auto* text = soul->findChild<QLabel*>("soulError");
  EXPECT_TRUE(text->isVisible());
  // Only the start is compared, since the rest carries the text of the connection error.
  EXPECT_TRUE(text->text().startsWith("加载失败: ")) << text->text().toStdString();
  auto* retry = soul->findChild<widgets::ZoButton*>("soulRetry");
  EXPECT_TRUE(retry->isVisible());
  EXPECT_EQ(retry->label(), QString("重试"));

  // Back up: the retry loads the persona.
  ASSERT_TRUE(server_.start());
  QTest::mouseClick(retry, Qt::LeftButton);
  // Loading must be set by the click itself. Otherwise the wait below would end at once on the
  // load that had already failed.
  EXPECT_TRUE(soul->loading());
  ASSERT_TRUE(testing::spinUntil([&] { return !soul->loading(); }, 20s));
  EXPECT_FALSE(soul->error());
}

TEST_F(LiveSettings, TheSandboxDirectoryIsSetOnTheServer) {
  // The configuration is written while the server is down, so the next start runs with the empty
  // directory. This comes before openSettings(), which signs in to the restarted server.
  server_.stop();
  dir_.setConfigYaml("sandbox:\n  workspace_dir: ''\n");
  ASSERT_TRUE(server_.start());
  ASSERT_TRUE(openSettings());
  auto* page = window_->router().currentPage();
  auto* sandbox = page->findChild<screens::SandboxSection*>();
  ASSERT_TRUE(testing::spinUntil([&] { return !sandbox->loading(); }, 20s));
  EXPECT_EQ(sandbox->workspaceDir(), QString());
  // Without a directory these rows have no path to show. Row 2 is left out of the check.
  for (int i : {0, 1, 3})
    EXPECT_EQ(sandbox->findChild<QLabel*>(QString("evidence%1").arg(i))->text(), QString("未解析到路径"));
  // Of the actions 0 to 8 only the last works without a directory; the others wait for one.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(sandbox->findChild<QWidget*>(QString("sandboxAction%1").arg(i))->isEnabled(), i == 8);

  // ASSERT_TRUE leaves only this lambda, so a dialog that is not found is recorded and the test
  // goes on after the call.
  auto enter = [&](const QString& text) {
    QTest::mouseClick(sandbox->findChild<widgets::ZoButton*>("sandboxChoose"), Qt::LeftButton);
    auto* dialog = sandbox->findChild<QDialog*>("sandboxDialog");
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("sandboxPathField")->setText(text);
    dialog->findChild<QPushButton*>("sandboxConfirm")->click();
  };
  // Blanks go as typed; the server refuses them.
  enter("   ");
  // Checked before any wait: the label shows the entered text at once, without waiting for the
  // server's answer.
  EXPECT_EQ(sandbox->findChild<QLabel*>("sandboxDir")->text(), QString("   "));
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s));
  EXPECT_TRUE(bars_.back().first.startsWith("保存失败: ")) << bars_.back().first.toStdString();
  EXPECT_TRUE(bars_.back().first.contains("400")) << bars_.back().first.toStdString();
  EXPECT_EQ(bars_.back().second, widgets::SnackKind::error);
  // The refused blanks stay out of the actions: the first one is still disabled although the label
  // was changed.
  EXPECT_FALSE(sandbox->findChild<QWidget*>("sandboxAction0")->isEnabled());

  // A directory that exists and stays until the end of the test, so the path is real when the
  // server receives it.
  QTemporaryDir root;
  enter(root.path());
  ASSERT_TRUE(
      shown("沙箱目录已保存。保存后请到 Connector 页面确认导出目录可打开、exports_index.json "
            "可读，并至少完成一次内容资产或线索导出。"));
  EXPECT_EQ(bars_.back().second, widgets::SnackKind::success);
  // The path must come back exactly as it was entered.
  EXPECT_EQ(call(api().get("/config/sandbox"))["workspace_dir"], root.path().toStdString());
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(sandbox->findChild<QWidget*>(QString("sandboxAction%1").arg(i))->isEnabled());
}

}  // namespace
}  // namespace orbilune::app
