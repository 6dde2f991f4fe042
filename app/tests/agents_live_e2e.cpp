// The agents workbench against the real orbilune-server: the presets with
// the server's skills, search and team filter, the teams tab, starting a
// preset before and after an agent of its name is stored, the market links
// and the import page, and a server that is gone.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QNetworkRequest>
#include <QPushButton>
#include <QComboBox>
#include <QRegularExpression>

#include "app/app_router.h"
#include "app/core/app_theme.h"
#include "app/screens/agent_import_screen.h"
#include "app/tests/agents_live_kit.h"
#include "app/testing/debug_lines.h"
#include "app/widgets/zo_icon_btn.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::AgentsScreen;
using screens::agents::AgentTile;

// Counts the requests to /agents itself.
class AgentListCounter : public services::ApiInterceptor {
 public:
  // Keeps a reference, so the int passed in must outlive the interceptor.
  explicit AgentListCounter(int& count) : count_(count) {}
  void onRequest(QNetworkRequest& r) override {
    // Compares the whole path, so "/agents/some-id" is not counted while a query string makes no
    // difference. The method is not looked at: a POST to /agents would count as well.
    if (r.url().path() == QLatin1String("/agents")) ++count_;
  }

 private:
  int& count_;
};

// Tests open the page through open(), which counts list requests from the very first load, and
// then compare what the widgets show with the controller's state or the server's replies.
class LiveAgents : public LiveAgentsPage {
 protected:
  // Pass true when the test has already signed in, as it must to store data or stop the server
  // before the page loads. The counter is added before openAgents() so that the opening request is
  // included.
  screens::AgentsScreen* open(bool signedIn = false) {
    if (!signedIn) signIn("ada");
    api().addInterceptor(std::make_unique<AgentListCounter>(agentLists_));
    return openAgents();
  }
  // Both lists have to be non-empty, so a server without a single team would run into the timeout.
  // The test using this stores a team beforehand.
  bool listsIn(AgentsScreen* page) {
    return testing::spinUntil([&] {
      const auto& s = page->controller().state();
      return !s.skills.empty() && !s.teams.empty();
    }, 20s);
  }
  // The tiles shown once the list has been laid out again.
  static QStringList tileNames(AgentsScreen* page) {
    testing::settle();
    QStringList out;
    for (auto* t : page->findChildren<AgentTile*>())
      if (t->isVisibleTo(page)) out << t->agent().name;
    return out;
  }
  static QString statusText(AgentsScreen* page) { return page->findChild<QLabel*>("agentStatusText")->text(); }
  static QString detailName(AgentsScreen* page) { return page->findChild<QLabel*>("agentDetailName")->text(); }

  int agentLists_ = 0;
};

TEST_F(LiveAgents, ThePresetsShowWithTheServersSkillsAndFilter) {
  signIn("ada");
  // Stored before the page opens so that its first load already brings a team for the filter. It
  // has no members.
  ASSERT_TRUE(call(api().post("/teams", Json{{"name", "开发团队"}, {"description", ""}, {"member_ids", Json::array()}}))
                  .is_object());
  AgentsScreen* page = open(true);
  ASSERT_TRUE(page);
  ASSERT_TRUE(listsIn(page));
  EXPECT_EQ(tileNames(page), QStringList({"热点侦察员", "内容制作人", "审核主编", "账号托管员", "数据复盘师"}));
  EXPECT_TRUE(page->findChildren<AgentTile*>()[0]->isSelected());
  EXPECT_EQ(statusText(page), "在线");
  // HexArgb gives the #AARRGGBB form, alpha included, and the label's style sheet has to contain
  // the colour in exactly that form.
  const QString green = core::AppColors::readyGreen.name(QColor::HexArgb);
  EXPECT_TRUE(page->findChild<QLabel*>("agentStatusText")->styleSheet().contains(green));
  QStringList figures;
  for (auto* v : page->findChildren<QLabel*>("agentStatValue")) figures << v->text();
  EXPECT_EQ(figures, QStringList({"0", "3", "1"}));
  // Chips for the preset's skills that the server lists, in its order.
  QStringList held;
  for (const auto& s : page->controller().state().skills)
    if (QStringList({"web_search", "api_caller", "skill_searcher"}).contains(s.id)) held << s.nameZh();
  QStringList chips;
  for (auto* c : page->findChildren<screens::agents::SkillChip*>()) chips << c->label();
  // Two empty lists would compare equal, so this keeps the next check from passing without any
  // chip.
  EXPECT_FALSE(held.isEmpty());
  EXPECT_EQ(chips, held);
  EXPECT_TRUE(page->findChild<QPushButton*>("agentPersonaEdit")->isVisibleTo(page));

  auto* search = page->findChild<QLineEdit*>("agentsSearch");
  search->setText("审核");
  EXPECT_EQ(tileNames(page), QStringList({"审核主编"}));
  // Neither matching name contains this word, so the search must look at more of an agent than its
  // name.
  search->setText("平台");
  EXPECT_EQ(tileNames(page), QStringList({"内容制作人", "审核主编"}));
  search->clear();

  auto* filter = page->findChild<QComboBox*>("agentsTeamFilter");
  EXPECT_EQ(filter->itemText(0), "全部团队");
  ASSERT_GE(filter->count(), 2);
  // Index 0 is the entry for all teams, so 1 is the first real team. setCurrentIndex() does not
  // emit activated(), hence the explicit emit.
  filter->setCurrentIndex(1);
  emit filter->activated(1);
  EXPECT_TRUE(tileNames(page).isEmpty());
  EXPECT_TRUE(page->findChild<QLabel*>("agentsEmptyRoster")->isVisibleTo(page));
  // The filter empties the list but not the detail pane, which keeps the agent selected before.
  EXPECT_EQ(detailName(page), "热点侦察员");

  // The teams tab: every team with its member count; no import button.
  page->findChild<screens::agents::TabChip*>("agentsTabTeams")->press();
  const auto teams = page->findChildren<screens::agents::TeamTile*>();
  ASSERT_EQ(static_cast<size_t>(teams.size()), page->controller().state().teams.size());
  // Tiles and teams are paired by index, so this also requires the tiles to follow the order of
  // the controller's list.
  for (qsizetype i = 0; i < teams.size(); ++i)
    EXPECT_EQ(teams[i]->members(),
              QString::number(page->controller().state().teams[static_cast<size_t>(i)].members.size()) + " 个成员");
  EXPECT_FALSE(page->findChild<QWidget*>("agentsImport")->isVisibleTo(page));
  EXPECT_EQ(page->findChild<QWidget*>("agentsAdd")->toolTip(), "创建团队");
  EXPECT_EQ(detailName(page), "热点侦察员");
}

TEST_F(LiveAgents, StartingAPresetReachesTheAgentStoredUnderItsName) {
  AgentsScreen* page = open();
  ASSERT_TRUE(page);
  // Nothing is stored under the preset's name yet, so the start request ends in a 404.
  page->findChild<screens::agents::ActionButton*>("agentStart")->press();
  ASSERT_TRUE(snacks(1));
  EXPECT_EQ(bars_[0], std::make_pair(QStringLiteral("启动失败: bad reply: HTTP 404 Not Found"), widgets::SnackKind::error));

  // Only a name is sent, without the preset's id, so the name is all that can tie this agent to
  // the preset.
  const Json made = call(api().post("/agents", Json{{"name", "热点侦察员"}}));
  ASSERT_TRUE(made.is_object());
  page->controller().fetchAgents();
  // A preset with nothing stored shows as online, so the change to offline tells that the stored
  // agent's status has taken over. The entry still keeps the preset's own id and its selection.
  ASSERT_TRUE(testing::spinUntil([&] { return statusText(page) == "离线"; }, 20s));
  EXPECT_EQ(page->controller().state().roster[0].agent.id, "selfmedia-trend-scout");
  EXPECT_TRUE(page->findChildren<AgentTile*>()[0]->isSelected());

  page->findChild<screens::agents::ActionButton*>("agentStart")->press();
  ASSERT_TRUE(snacks(2));
  EXPECT_EQ(bars_[1], std::make_pair(QStringLiteral("智能体已启动"), widgets::SnackKind::success));
  EXPECT_TRUE(testing::spinUntil([&] { return statusText(page) == "在线"; }, 20s));
}

TEST_F(LiveAgents, TheLinksGoToTheMarketsAndTheImportPageReloadsTheRosterWhenClosed) {
  AgentsScreen* page = open();
  ASSERT_TRUE(page);
  // The opening request has to be counted before the import page is pushed; otherwise it could be
  // mistaken for the reload that takes the count from 1 to 2 after closing.
  ASSERT_TRUE(testing::spinUntil([&] { return agentLists_ == 1; }, 20s));
  navigation::PageNavigation nav = appNavigation(providers_);
  page->findChild<screens::agents::IconActionBtn*>("agentsImport")->press();
  ASSERT_TRUE(nav.canPop());
  auto* pushed = window_->findChild<screens::AgentImportScreen*>();
  ASSERT_TRUE(pushed);
  bool loaded = false;
  widgets::whenLoaded(pushed, pushed, [&] { loaded = true; });
  ASSERT_TRUE(testing::spinUntil([&] { return loaded; }, 20s));
  pushed->findChild<widgets::ZoIconBtn*>("agentImportBack")->press();
  EXPECT_FALSE(nav.canPop());
  EXPECT_TRUE(testing::spinUntil([&] { return agentLists_ == 2; }, 20s));

  page->findChild<QPushButton*>("agentsSkillMarket")->click();
  EXPECT_EQ(window_->router().location(), "/market");
  window_->router().go("/agents");
  // Fetched again from the router because the earlier pointer belongs to the page that was left
  // for the market.
  page = qobject_cast<AgentsScreen*>(window_->router().currentPage());
  ASSERT_TRUE(page);
  page->findChild<QPushButton*>("agentsSoulMarket")->click();
  EXPECT_EQ(window_->router().location(), "/soul-market");
}

TEST_F(LiveAgents, AServerThatIsGoneLeavesThePresetsAndFourLines) {
  // In place before the page opens, so that failures logged early in the load are not missed.
  testing::DebugLines lines(QStringLiteral("_fetch"));
  signIn("bo");
  server_.stop();
  AgentsScreen* page = open(true);
  ASSERT_TRUE(page);
  EXPECT_EQ(tileNames(page), QStringList({"热点侦察员", "内容制作人", "审核主编", "账号托管员", "数据复盘师"}));
  EXPECT_EQ(detailName(page), "热点侦察员");
  QStringList seen;
  // The four loads fail at their own pace, so each poll adds the lines it takes to `seen` until
  // there are at least four.
  ASSERT_TRUE(testing::spinUntil([&] {
    for (const QString& l : lines.take())
      if (QRegularExpression("^_fetch(Agents|Skills|Teams|Souls) error: ").match(l).hasMatch()) seen << l;
    return seen.size() >= 4;
  }, 40s));
  // Sorting makes the checks independent of which request fails first: Agents, Skills, Souls,
  // Teams. With exactly four lines and four different prefixes, a load that logged twice would
  // fail the test.
  seen.sort();
  ASSERT_EQ(seen.size(), 4);
  EXPECT_TRUE(seen[0].startsWith("_fetchAgents error: "));
  EXPECT_TRUE(seen[1].startsWith("_fetchSkills error: "));
  EXPECT_TRUE(seen[2].startsWith("_fetchSouls error: "));
  EXPECT_TRUE(seen[3].startsWith("_fetchTeams error: "));
  EXPECT_TRUE(page->findChildren<screens::agents::SkillChip*>().isEmpty());
}

}  // namespace
}  // namespace orbilune::app
