// The right end of the shell's top bar against the real orbilune-server:
// the quick search finds the workspace's records and opens their page, a
// fresh workspace's notices, and the search and the sign-out with the
// server gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/platform/credential_store.h"
#include "app/providers/app_providers.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/quick_search.h"
#include "app/screens/shell_notices.h"
#include "app/screens/shell_status_controller.h"
#include "app/screens/shell_workspace_status.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

// One key press per character; QTest's own keyClicks takes Latin-1 only.
void typeInto(QWidget* w, const QString& text) {
  // The key code stays unknown, so the field takes its input from the event's text alone: "品牌"
  // arrives as two clicks, each a press and a release. The loop steps by UTF-16 unit, so a
  // character outside the basic plane would be split in two.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// signInAs builds the window, not SetUp, so a test calls it before shell() or inShell(), which
// both go through window_.
class LiveTopBar : public LiveAppTest {
 protected:
  void SetUp() override {
    LiveAppTest::SetUp();
    adoptTheServerWithAStoreInMemory();
  }
  void TearDown() override {
    // The window was built on the base fixture's providers_, so it goes before the base tears
    // down. Left to the destructor, it would still be alive during LiveAppTest::TearDown.
    window_.reset();
    LiveAppTest::TearDown();
  }

  // Turns an asynchronous call into a plain value by running the event loop until the outcome
  // lands. A timeout or an error is recorded as a non-fatal failure and gives T{}, because gtest's
  // ASSERT macros cannot be used in a function that returns a value; the test then runs on with
  // that default.
  template <class T>
  T await(const services::SaaSCall<T>& call) {
    std::optional<typename services::SaaSCall<T>::Outcome> out;
    call.then([&](const auto& o) { out = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return out.has_value(); }, 20s));
    // Two layers to check: out is empty while no reply has come, and *out is false when the reply
    // is an error. Only the second has an error text to print.
    EXPECT_TRUE(out && *out) << (out && !*out ? out->error().text().toStdString() : "no reply");
    return out && *out ? **out : T{};
  }

  // Registers name, signs in and shows the window on the shell.
  void signInAs(const char* name) {
    std::optional<services::ApiCall::Outcome> made;
    const std::string email = std::string(name) + "@x.io";
    providers_.read(providers::apiServiceProvider)
        .post("/api/saas/auth/register", Json{{"name", name}, {"email", email}, {"password", "12345678"}})
        .then([&](const auto& o) { made = o; });
    ASSERT_TRUE(testing::spinUntil([&] { return made.has_value(); }, 20s));
    ASSERT_TRUE(*made) << made->error().text().toStdString();
    services::BackendRuntimeService& backend = providers_.read(providers::backendRuntimeProvider);
    backend.initialize();
    ASSERT_TRUE(testing::spinUntil([&] { return backend.state().isReady; }, 10s));
    const auto session =
        await(providers_.read(providers::saasServiceProvider).login({QString::fromStdString(email), "12345678"}));
    // The window opens before the session is set, so the sign-in happens under a live window,
    // which then moves to the shell by itself.
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1300, 800);
    window_->show();
    providers_.read(providers::authProvider).setSession(session);
    ASSERT_TRUE(testing::spinUntil([&] { return shell() != nullptr; }, 20s)) << window_->router().location().toStdString();
    testing::settle();
  }

  // Asks the window for its router on each call, because a change of session gives the window a
  // new one. Null while the current page sits in no shell, which is what signInAs polls for.
  screens::OrbiluneShell* shell() {
    return qobject_cast<screens::OrbiluneShell*>(window_->router().currentShell());
  }
  template <class T>
  T* inShell() {
    return shell() ? shell()->findChild<T*>() : nullptr;
  }

  std::unique_ptr<OrbiluneWindow> window_;
};

TEST_F(LiveTopBar, TheQuickSearchFindsRecordsAndOpensTheirPage) {
  signInAs("ann");
  services::SaaSService& saas = providers_.read(providers::saasServiceProvider);
  // For the query "品牌" the first brand matches by its name, the second only by its positioning,
  // and the third not at all, so it must stay out of the hits.
  await(saas.createBrand("品牌甲", "xhs", "", "白领"));
  await(saas.createBrand("乙", "douyin", "做品牌的定位", ""));
  await(saas.createBrand("无关", "douyin", "", ""));

  auto* search = inShell<screens::QuickSearch>();
  ASSERT_TRUE(search);
  QTest::mouseClick(search->field(), Qt::LeftButton);
  typeInto(search->field(), "品牌");
  // Typing alone brings up the preview; Return, further down, is what opens the full sheet.
  ASSERT_TRUE(testing::spinUntil([&] { return search->previewPanel() != nullptr; }, 20s));
  QStringList preview;
  for (const auto& h : search->previewHits()) preview << h.title;
  // Brands come newest first.
  EXPECT_EQ(preview, (QStringList{"去创建品牌", "乙", "品牌甲"}));
  // The list comparison above does not stop the test, so this guards the two index accesses that
  // follow.
  ASSERT_EQ(search->previewHits().size(), 3u);
  EXPECT_EQ(search->previewHits()[1].subtitle, QString("品牌 · douyin · 做品牌的定位"));
  EXPECT_EQ(search->previewHits()[2].subtitle, QString("品牌 · xhs · 未填写定位"));

  QTest::keyClick(search->field(), Qt::Key_Return);
  ASSERT_TRUE(testing::spinUntil([&] { return search->resultsSheet() != nullptr; }, 20s));
  screens::SearchResultsSheet* sheet = search->resultsSheet();
  ASSERT_EQ(sheet->hits().size(), 3u);
  QListView* cards = sheet->hitList();
  // A list view takes mouse events on its viewport, and visualRect is in viewport coordinates, so
  // the click must go there and not to the view itself. Index 2 is the third hit.
  QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->visualRect(cards->model()->index(2, 0)).center());
  testing::settle();
  // Choosing a hit has to do it all: close the sheet, change the page, move the shell's tab with
  // it and leave the search idle.
  EXPECT_FALSE(search->resultsSheet());
  EXPECT_EQ(window_->router().location(), QString("/brands"));
  EXPECT_EQ(shell()->currentTab(), 8);
  EXPECT_FALSE(search->searching());
}

TEST_F(LiveTopBar, AFreshWorkspaceListsTheModelStepFirst) {
  signInAs("cy");
  // Loading also ends when the status fails, so hasValue is asserted separately before value() is
  // read.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !providers_.read(screens::shellWorkspaceStatusProvider).state().isLoading(); }, 20s));
  const auto& status = providers_.read(screens::shellWorkspaceStatusProvider).state();
  ASSERT_TRUE(status.hasValue()) << status.error().toStdString();
  ASSERT_FALSE(status.value().modelReady) << "the test server has no model key";
  auto* bell = inShell<screens::NotificationButton>();
  ASSERT_TRUE(bell);
  testing::settle();
  QStringList titles;
  for (const auto& n : bell->notifications()) titles << n.title;
  EXPECT_EQ(titles, (QStringList{"下一步先补模型中台", "交付报告已可用", "搜索已可用"}));
  // Three notices are listed but the badge says 1, so it is not the length of the list.
  EXPECT_EQ(bell->badgeText(), QString("1"));

  QTest::mouseClick(bell, Qt::LeftButton);
  ASSERT_TRUE(testing::spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5s));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 3);
  // Each row is a widget inside a QWidgetAction, so the click goes to that widget, not to the
  // menu. The cast relies on the rows being made that way.
  QTest::mouseClick(static_cast<QWidgetAction*>(menu->actions().front())->defaultWidget(), Qt::LeftButton);
  EXPECT_EQ(window_->router().location(), QString("/billing"));
}

TEST_F(LiveTopBar, ASearchWithTheServerStoppedShowsTheFailure) {
  signInAs("dee");
  auto* search = inShell<screens::QuickSearch>();
  ASSERT_TRUE(search);
  server_.stop();
  QTest::mouseClick(search->field(), Qt::LeftButton);
  typeInto(search->field(), "品牌");
  QTest::keyClick(search->field(), Qt::Key_Return);
  // searching() turns false on failure as well as on success; the snack bar and the absent sheet
  // tell which it was.
  ASSERT_TRUE(testing::spinUntil([&] { return !search->searching(); }, 20s));
  widgets::SnackBarView* snack = widgets::SnackBarHost::of(search)->current();
  ASSERT_TRUE(snack);
  // Only the prefix is fixed; what follows is the error's own text.
  EXPECT_TRUE(snack->text().startsWith(QString("搜索失败："))) << snack->text().toStdString();
  EXPECT_FALSE(search->resultsSheet());
}

TEST_F(LiveTopBar, SigningOutWithTheServerDownEndsOnTheSignInPage) {
  signInAs("bob");
  auto* avatar = inShell<screens::UserAvatar>();
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->letter(), QString("B"));
  server_.stop();
  avatar->openMenu();
  QAction* logout = nullptr;
  for (QAction* a : avatar->menu()->actions()) {
    // Found by its data, so a change of the menu's wording does not break the test.
    if (a->data().toString() == "logout") logout = a;
  }
  ASSERT_TRUE(logout);
  logout->trigger();
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/welcome"; }, 20s))
      << window_->router().location().toStdString();
  // The session must be dropped locally, since the stopped server can confirm nothing.
  EXPECT_FALSE(providers_.read(providers::authProvider).state().hasWorkspace());
}

}  // namespace
}  // namespace orbilune::app
