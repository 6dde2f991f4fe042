// The agent import page pushed over the running window against the real
// orbilune-server: the catalogue without a server, three agents imported
// and stored offline under their category, and a refused import that keeps
// the selection.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/screens/agent_import_catalog.h"
#include "app/screens/agent_import_controller.h"
#include "app/screens/agent_import_screen.h"
#include "app/tests/live_app_test.h"
#include "app/testing/debug_lines.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

// push() brings up a signed-in window with the import page loaded and its bars recorded; the
// static helpers then read and work the page by object name. The second test sets up its own page,
// because it needs the server stopped first.
class LiveAgentImport : public LiveAppTest {
 protected:

  // The window signed in, with the import page pushed over it.
  screens::AgentImportScreen* push() {
    signIn(QStringLiteral("a"));
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
    window_->show();
    // The window has to finish its own landing before the page is pushed over it, so that the push
    // is the last navigation to take place.
    EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    auto* page = screens::pushAgentImportScreen(providers_, appNavigation(providers_), [this] { ++closed_; });
    bool loaded = false;
    widgets::whenLoaded(page, page, [&] { loaded = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return loaded; }, 20s));
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(page);
    EXPECT_TRUE(host);
    // The signal carries only the text, so the kind is read from the current bar, and that must
    // happen before the bar is dismissed. Using page as the context object ends the connection
    // when the page is destroyed.
    QObject::connect(host, &widgets::SnackBarHost::shown, page, [this, host](const QString& text) {
      bars_.append({text, host->current() ? host->current()->kind() : widgets::SnackKind::neutral});
      host->dismissCurrent();
    });
    return page;
  }

  // The label reads as selected over listed, and the second number follows the category filter.
  static QString count(screens::AgentImportScreen* page) {
    return page->findChild<QLabel*>("agentImportCount")->text();
  }
  // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the signal
  // is sent by hand. A key that is not in the box gives index -1, which clears the choice.
  static void choose(screens::AgentImportScreen* page, const QString& key) {
    auto* box = page->findChild<QComboBox*>("agentImportCategory");
    box->setCurrentIndex(box->findData(key));
    emit box->activated(box->currentIndex());
  }
  // Returns null when no card has the id. The tests use the result unchecked, so the id must
  // belong to a card the page currently has.
  static screens::AgentImportCard* card(screens::AgentImportScreen* page, const QString& id) {
    for (auto* c : page->findChildren<screens::AgentImportCard*>())
      if (c->agentId() == id) return c;
    return nullptr;
  }

  // Declared in the derived fixture, so it is destroyed before the base class's members, including
  // the providers it was built with.
  std::unique_ptr<OrbiluneWindow> window_;
  QList<std::pair<QString, widgets::SnackKind>> bars_;
  // Raised by the callback given to pushAgentImportScreen, so it shows how often the page reported
  // being closed.
  int closed_ = 0;
};

TEST_F(LiveAgentImport, ThreeAgentsAreStoredOfflineUnderTheirCategory) {
  screens::AgentImportScreen* page = push();
  ASSERT_TRUE(page);
  EXPECT_EQ(count(page), "已选择 0 / 8 个");
  choose(page, "testing");
  // Select all acts on the filtered list only: 0 / 8 becomes 2 / 2 under "testing", and 2 / 8 once
  // every category is listed again. The card ticked next makes the 3 on the import button.
  page->findChild<QPushButton*>("agentImportSelectAll")->click();
  EXPECT_EQ(count(page), "已选择 2 / 2 个");
  choose(page, "全部");
  EXPECT_EQ(count(page), "已选择 2 / 8 个");
  card(page, "engineering-backend-architect")->findChild<QCheckBox*>()->click();
  auto* import = page->findChild<widgets::ZoButton*>("agentImportButton");
  EXPECT_EQ(import->label(), "导入 (3)");
  QTest::mouseClick(import, Qt::LeftButton);
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s));
  EXPECT_EQ(bars_.back(), std::make_pair(QStringLiteral("成功导入 3 个智能体"), widgets::SnackKind::success));
  // A successful import clears the selection; the failed one in the next test keeps it.
  EXPECT_EQ(count(page), "已选择 0 / 8 个");

  const Json agents = call(providers_.read(providers::apiServiceProvider).get("/agents"));
  // Maps each agent's id to its team_id and status. The category picked in the catalogue comes
  // back as team_id, and the size check further down shows that nothing beyond the three was
  // stored.
  std::map<std::string, std::pair<std::string, std::string>> stored;
  for (const Json& a : agents["data"]) stored[a["id"]] = {a["team_id"], a["status"]};
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(stored.at("testing-accessibility-auditor"), P("testing", "offline"));
  EXPECT_EQ(stored.at("testing-api-tester"), P("testing", "offline"));
  EXPECT_EQ(stored.at("engineering-backend-architect"), P("engineering", "offline"));
  EXPECT_EQ(stored.size(), 3u);

  // The back arrow takes the page off and tells whoever pushed it.
  QTest::mouseClick(page->findChild<widgets::ZoIconBtn*>("agentImportBack"), Qt::LeftButton);
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(appNavigation(providers_).canPop());
}

TEST_F(LiveAgentImport, AServerThatIsGoneStillListsTheCatalogueAndKeepsTheSelection) {
  // Created before the page so that the line logged during its first load is caught.
  testing::DebugLines lines(QStringLiteral("_loadAgents error: "));
  signIn(QStringLiteral("b"));
  // Stopped only after signing in, which leaves the page with a session but no server to answer
  // it.
  server_.stop();
  screens::AgentImportScreen* page = nullptr;
  {
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->show();
    // Built directly because push() would sign in again as another user and wait for the landing
    // page.
    page = new screens::AgentImportScreen(providers_, {});
    bool loaded = false;
    widgets::whenLoaded(page, page, [&] { loaded = true; });
    appNavigation(providers_).push(page, [](const QVariant&) {});
    ASSERT_TRUE(testing::spinUntil([&] { return loaded; }, 20s));
  }
  EXPECT_EQ(count(page), "已选择 0 / 8 个");
  ASSERT_EQ(lines.take().size(), 1);
  widgets::SnackBarHost* host = widgets::SnackBarHost::of(page);
  ASSERT_TRUE(host);
  QObject::connect(host, &widgets::SnackBarHost::shown, page, [this, host](const QString& text) {
    bars_.append({text, host->current() ? host->current()->kind() : widgets::SnackKind::neutral});
    host->dismissCurrent();
  });
  card(page, "product-manager")->findChild<QCheckBox*>()->click();
  auto* import = page->findChild<widgets::ZoButton*>("agentImportButton");
  QTest::mouseClick(import, Qt::LeftButton);
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 40s));
  EXPECT_TRUE(bars_.back().first.startsWith("导入失败: ")) << bars_.back().first.toStdString();
  EXPECT_EQ(bars_.back().second, widgets::SnackKind::error);
  // The selection and the active button together mean the same import can be tried again without
  // ticking anything.
  EXPECT_EQ(count(page), "已选择 1 / 8 个");
  EXPECT_TRUE(import->isActive());
}

}  // namespace
}  // namespace orbilune::app
