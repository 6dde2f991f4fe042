// The skill market page against the real orbilune-server: local cards with
// their badge and delete button, the built-in tools, a market that cannot
// be reached, the category filter across sources, deleting after the
// confirmation, a failed install, a market served by a local stub, and a
// search whose older replies arrive last.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/screens/market_controller.h"
#include "app/screens/market_screen.h"
#include "app/services/api_service.h"
#include "app/services/market_service.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::MarketChip;
using screens::MarketScreen;
using screens::SkillCardView;

// The window is opened by openMarket and not in SetUp, so that a test can first point the server
// at a stub and restart it.
class LiveMarket : public LiveAppTest {
 protected:
  // Asks the server and not the page, so a test can tell a real change from one that only the
  // cards show.
  QStringList skillNames() {
    QStringList out;
    const Json listed = call(api().get("/skills"));
    for (const Json& s : listed["data"]) out << QString::fromStdString(s.value("name", ""));
    return out;
  }
  // Takes the skill from "data" when the answer is wrapped and from the answer itself otherwise.
  // The id is empty when neither holds one. The open page isn't told about the new skill.
  QString makeSkill(const QString& name) {
    const Json made = call(api().post("/skills", Json{{"name", name.toStdString()}, {"description", "seeded"}}));
    const Json& skill = made.contains("data") ? made["data"] : made;
    return QString::fromStdString(skill.value("id", ""));
  }

  MarketScreen* openMarket() {
    signIn("mia");
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
    window_->show();
    // Lets the start-up navigation end first; otherwise it could still move the window away from
    // /market.
    EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    window_->router().go("/market");
    auto* page = qobject_cast<MarketScreen*>(window_->router().currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    // Read before the event loop runs again, while the first load can't have been answered yet.
    firstText_ = page->template findChild<QLabel*>("marketLoadingText")->text();
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(page);
    QObject::connect(host, &widgets::SnackBarHost::shown, page, [this, host](const QString& text) {
      // The kind has to be read before dismissCurrent(), which takes the bar away; neutral stands
      // in when no bar is current.
      bars_.append({text, host->current() ? host->current()->kind() : widgets::SnackKind::neutral});
      host->dismissCurrent();
    });
    bool loaded = false;
    widgets::whenLoaded(page, page, [&] { loaded = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return loaded; }, 20s));
    return page;
  }
  MarketChip* chip(MarketScreen* page, const QString& id) { return page->findChild<MarketChip*>("marketChip_" + id); }
  QString count(MarketScreen* page) { return page->findChild<QLabel*>("marketCount")->text(); }
  QString shownPanel(MarketScreen* page) {
    return page->findChild<QStackedWidget*>("marketContent")->currentWidget()->objectName();
  }
  // True at once when the loading panel isn't up, and true for the error panel as well, so callers
  // check shownPanel() or the cards afterwards.
  bool settled(MarketScreen* page) {
    return testing::spinUntil([&] { return shownPanel(page) != "marketLoading"; }, 20s);
  }
  // Looks through every bar recorded so far, so a text from an earlier step of the same test would
  // satisfy it too.
  bool shown(const QString& text) {
    return testing::spinUntil(
        [&] { return std::any_of(bars_.begin(), bars_.end(), [&](const auto& b) { return b.first == text; }); }, 20s);
  }

  std::unique_ptr<OrbiluneWindow> window_;
  QString firstText_;
  QList<std::pair<QString, widgets::SnackKind>> bars_;
};

TEST_F(LiveMarket, LocalBuiltinAndAnUnreachableMarket) {
  MarketScreen* page = openMarket();
  ASSERT_TRUE(page);
  EXPECT_EQ(firstText_, "正在加载本地技能...");
  ASSERT_TRUE(settled(page));
  ASSERT_EQ(shownPanel(page), "marketRefresh");
  const auto local = page->cardViews();
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(count(page), QString("共 %1 个技能").arg(local.size()));
  // The category chips are hidden on the local source, which is why the filter steps below go
  // through the built-in source to change the category.
  EXPECT_FALSE(page->findChild<QWidget*>("marketCategories")->isVisible());
  for (SkillCardView* card : local) {
    EXPECT_EQ(card->badgeText(), "本地");
    EXPECT_EQ(card->statusText(), "已安装");
    EXPECT_TRUE(card->deleteButton());
    EXPECT_FALSE(card->findChild<QLabel*>("skillInstalls"));
    EXPECT_FALSE(card->findChild<QLabel*>("skillRating"));
  }

  // The server registers seven of the built-in names.
  chip(page, "official")->tap();
  ASSERT_TRUE(settled(page));
  const auto builtin = page->cardViews();
  ASSERT_EQ(builtin.size(), 7u);
  for (SkillCardView* card : builtin) {
    EXPECT_EQ(card->badgeText(), "官方");
    EXPECT_EQ(card->look().card.author, "内置");
    EXPECT_EQ(card->statusText(), "已安装");
    // Built-in cards also read as installed, but unlike local ones they offer no delete button.
    EXPECT_FALSE(card->deleteButton());
    EXPECT_FALSE(card->findChild<QLabel*>("skillInstalls"));
  }

  // The market is a dead end here.
  chip(page, "thirdparty")->tap();
  ASSERT_TRUE(settled(page));
  EXPECT_EQ(shownPanel(page), "marketError");
  EXPECT_EQ(page->findChild<QLabel*>("marketErrorTitle")->text(), "加载失败");
  // Only the fixed prefix is compared, as the rest depends on how the connection failed.
  EXPECT_TRUE(page->findChild<QLabel*>("marketErrorText")->text().startsWith("加载失败: "));
  EXPECT_TRUE(page->findChild<widgets::ZoButton*>("marketRetry"));

  // 运维 on the built-in source hides every local card; 全部 brings them back.
  chip(page, "official")->tap();
  // The category is kept when the source changes: chosen here on the built-in source, it still
  // filters the local cards after the next tap, and the count follows the filtered list down to 0.
  chip(page, "ops")->tap();
  chip(page, "local")->tap();
  ASSERT_TRUE(settled(page));
  EXPECT_TRUE(page->findChild<QLabel*>("marketNoMatch")->isVisible());
  EXPECT_EQ(count(page), "共 0 个技能");
  EXPECT_TRUE(page->cardViews().empty());
  chip(page, "official")->tap();
  chip(page, "all")->tap();
  chip(page, "local")->tap();
  // Checked without a wait: the full local list has to be back as soon as the tap returns.
  EXPECT_EQ(page->cardViews().size(), local.size());
  EXPECT_FALSE(page->findChild<QLabel*>("marketNoMatch")->isVisible());
}

TEST_F(LiveMarket, DeleteAsksFirstAndRemovesTheSkill) {
  MarketScreen* page = openMarket();
  ASSERT_TRUE(page);
  const QString id = makeSkill("x");
  ASSERT_FALSE(id.isEmpty());
  // makeSkill went straight to the server, so the page has to fetch the list again to learn of
  // "x".
  page->controller().fetchLocal();
  ASSERT_TRUE(settled(page));
  // Searches the current cards anew on each call, because a reload may replace the card widgets
  // and a kept pointer could dangle.
  auto find = [&]() -> SkillCardView* {
    for (SkillCardView* card : page->cardViews())
      if (card->look().card.id == id) return card;
    return nullptr;
  };
  // settled() may have returned while the old cards were still up, so the new card itself is
  // waited for.
  ASSERT_TRUE(testing::spinUntil([&] { return find() != nullptr; }, 20s));

  static_cast<widgets::ZoIconBtn*>(find()->deleteButton())->press();
  // Found right after press() returns, so the dialog must open without blocking in a nested event
  // loop.
  auto* dialog = page->findChild<QDialog*>("marketDeleteDialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "删除技能");
  EXPECT_EQ(dialog->findChild<QLabel*>("marketDeleteText")->text(), "确定要删除技能「x」吗？此操作不可撤销。");
  dialog->findChild<widgets::ZoButton*>("marketDeleteCancel")->press();
  // Gives a delete request sent by mistake time to reach the server before the list is read.
  testing::settle();
  EXPECT_TRUE(skillNames().contains("x"));

  static_cast<widgets::ZoIconBtn*>(find()->deleteButton())->press();
  // Looked up again, as the cancelled dialog may be gone by now.
  dialog = page->findChild<QDialog*>("marketDeleteDialog");
  ASSERT_TRUE(dialog);
  dialog->findChild<widgets::ZoButton*>("marketDeleteConfirm")->press();
  ASSERT_TRUE(shown("技能已删除"));
  EXPECT_EQ(bars_.back().second, widgets::SnackKind::success);
  EXPECT_FALSE(skillNames().contains("x"));
  // Both conditions are needed: during the reload the card may be missing just because the loading
  // panel is up.
  ASSERT_TRUE(testing::spinUntil([&] { return find() == nullptr && shownPanel(page) != "marketLoading"; }, 20s));
}

TEST_F(LiveMarket, ABuiltinNameTheServerHoldsFailsToInstall) {
  MarketScreen* page = openMarket();
  ASSERT_TRUE(page);
  ASSERT_TRUE(settled(page));
  // Built by hand, since the page shows the built-in skills as installed and so offers no install
  // for this name.
  models::MarketCard card;
  card.id = "builtin-web_search";
  card.name = "web_search";
  page->controller().install(card);
  // The flag is set before install() returns, and it is what makes the second call below do
  // nothing.
  EXPECT_TRUE(page->controller().state().installing);
  page->controller().install(card);  // ignored while the first runs
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s));
  EXPECT_TRUE(bars_.front().first.startsWith("安装失败: ")) << bars_.front().first.toStdString();
  EXPECT_EQ(bars_.front().second, widgets::SnackKind::error);
  // A second install would need time to bring its own error bar; after this wait a single bar
  // shows that only one ran.
  testing::settle();
  EXPECT_EQ(bars_.size(), 1);
  EXPECT_FALSE(page->controller().state().installing);
}

// A stand-in for the outside market, in the shape the server reads.
std::string listing(const std::string& id, const std::string& name) {
  // The card shows these figures as "4.0" and, with 1234 / 1000 taken to one decimal, "1.2k+". id
  // and name go in unescaped, so they must not contain quotes or backslashes.
  return R"({"Id":")" + id + R"(","Name":")" + name +
         R"(","Description":"from the stub","SourceType":"community","Tags":["weather"],"EvaluationScore":4.0,"DownloadCount":1234})";
}

TEST_F(LiveMarket, AStubMarketShowsFiguresAndInstalls) {
  orbilune::testing::FakeHttpServer stub;
  auto search = [](const orbilune::testing::RecordedRequest&) {
    return orbilune::testing::jsonReply(200, R"({"Skills":[)" + listing("wx-1", "Weather Pro") + R"(],"Total":1})");
  };
  // The two endpoints below have different bases: "/skills" under the plain one stays "/skills",
  // under the search one it becomes "/v1/skills". Both routes give the same reply, whatever the
  // query.
  stub.route("GET", "/v1/skills", search);
  stub.route("GET", "/skills", search);
  orbilune::testing::useEndpoint(server_.options(), orbilune::platform::Endpoint::ClawHub, stub.baseUrl());
  orbilune::testing::useEndpoint(server_.options(), orbilune::platform::Endpoint::ClawHubSearch, stub.baseUrl() + "/v1");
  // The endpoints are changed in the options first and take effect with this restart. It comes
  // before openMarket, so the member is registered with the restarted server.
  ASSERT_TRUE(restartWith(""));

  MarketScreen* page = openMarket();
  ASSERT_TRUE(page);
  chip(page, "thirdparty")->tap();
  ASSERT_TRUE(settled(page));
  ASSERT_EQ(shownPanel(page), "marketRefresh") << page->findChild<QLabel*>("marketErrorText")->text().toStdString();
  ASSERT_EQ(page->cardViews().size(), 1u);
  SkillCardView* card = page->cardViews().front();
  EXPECT_EQ(card->findChild<QLabel*>("skillInstalls")->text(), "1.2k+");
  EXPECT_EQ(card->findChild<QLabel*>("skillRating")->text(), "4.0");
  EXPECT_EQ(card->statusText(), "安装");
  EXPECT_EQ(count(page), "共 1 个技能");
  // Total is 1 and one card is shown, so there is nothing more to load.
  EXPECT_FALSE(page->findChild<widgets::ZoButton*>("marketLoadMore")->isVisible());

  // Counted on the server, so the +1 below proves that the install was stored there and not just
  // announced.
  const qsizetype before = skillNames().size();
  card->tap();
  ASSERT_TRUE(shown("Weather Pro 安装成功")) << (bars_.isEmpty() ? "" : bars_.front().first.toStdString());
  EXPECT_EQ(bars_.back().second, widgets::SnackKind::success);
  EXPECT_EQ(skillNames().size(), before + 1);
}

// Replies of older search texts that come last change nothing.
TEST(MarketSearch, OnlyTheNewestSearchApplies) {
  orbilune::testing::FakeHttpServer fake;
  // The gates fix the order of the replies: "ab" is answered at once, "a" when gateA opens and
  // "abc" when gateC opens, so the newest search is answered last.
  auto gateA = std::make_shared<orbilune::testing::ReplyGate>();
  auto gateC = std::make_shared<orbilune::testing::ReplyGate>();
  auto page = [](const std::string& name) {
    return orbilune::testing::jsonReply(200, R"({"data":[{"market_id":")" + name + R"(","name":")" + name +
                                                 R"("}],"total":1})");
  };
  fake.route("GET", "/market/skills", [&](const orbilune::testing::RecordedRequest& r) {
    // The longest text is tested first because find() matches prefixes: "q=abc" also contains
    // "q=ab" and "q=a", so the reverse order would give all three searches the reply for "a".
    if (r.query.find("q=abc") != std::string::npos) return orbilune::testing::heldReply(gateC, page("abc"));
    if (r.query.find("q=ab") != std::string::npos) return page("ab");
    if (r.query.find("q=a") != std::string::npos) return orbilune::testing::heldReply(gateA, page("a"));
    return page("first");
  });
  // The timeout is far longer than the two half-second waits below, so a held reply doesn't end as
  // a failed request.
  services::ApiService api([] {}, {.baseUrl = QString::fromStdString(fake.baseUrl()), .timeout = 20s});
  services::MarketService service(api);
  screens::MarketController controller(service);
  auto names = [&] {
    QStringList out;
    for (const auto& c : controller.state().market) out << c.name;
    return out;
  };
  controller.chooseSource(screens::kSourceMarket);
  ASSERT_TRUE(testing::spinUntil([&] { return !controller.state().loadingMarket; }, 20s));
  EXPECT_EQ(names(), QStringList{"first"});

  // Nothing runs the event loop between these calls, so no reply can be handled before "abc" is
  // the newest search.
  controller.search("a");
  controller.search("ab");
  controller.search("abc");
  ASSERT_TRUE(fake.waitForOutcomes(2, 20s));  // "first" and "ab" answered
  // Given time to land, the reply for "ab" changes nothing.
  EXPECT_FALSE(testing::spinUntil([&] { return names() != QStringList{"first"}; }, 500ms));
  // A stale reply must not end the loading state either, as the request for "abc" is still open.
  EXPECT_TRUE(controller.state().loadingMarket);
  EXPECT_EQ(names(), QStringList{"first"});
  gateA->open();
  // The third outcome is "a", after "first" and "ab"; without this wait the next check could pass
  // before the reply was even sent.
  ASSERT_TRUE(fake.waitForOutcomes(3, 20s));
  EXPECT_FALSE(testing::spinUntil([&] { return names() != QStringList{"first"}; }, 500ms));
  EXPECT_TRUE(controller.state().loadingMarket);
  EXPECT_EQ(names(), QStringList{"first"});
  gateC->open();
  // Only the reply for "abc" may clear the flag, so the names can be compared right after it.
  ASSERT_TRUE(testing::spinUntil([&] { return !controller.state().loadingMarket; }, 20s));
  EXPECT_EQ(names(), QStringList{"abc"});
  EXPECT_EQ(controller.state().search, "abc");
}

}  // namespace
}  // namespace orbilune::app
