// The agents workbench's dialogs against the real orbilune-server: saving a
// preset the server does not store, then the same once an agent of its id is
// imported; creating an agent that stays out of the roster; creating a team
// and then one of a name already taken.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/screens/agent_dialogs.h"
#include "app/tests/agents_live_kit.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::AgentsScreen;

// Each test drives a dialog through its widgets' object names, then checks the result from the
// bars collected in bars_, from the page controller's state and, where the server's own copy
// matters, from a direct read through api().
class LiveAgentDialogs : public LiveAgentsPage {
 protected:
  // Waits for the skills because the tests tick skill boxes and index into that list. The wait is
  // only an EXPECT, so a timeout marks the test failed but still hands back the page; callers
  // guard against a null page alone.
  AgentsScreen* open() {
    signIn("cy");
    AgentsScreen* page = openAgents();
    if (page) {
      EXPECT_TRUE(testing::spinUntil([&] { return !page->controller().state().skills.empty(); }, 20s));
    }
    return page;
  }
  // ADD_FAILURE records the failure without ending the test, so a caller has to check the pointer
  // before using it.
  template <class D>
  static D* dialog(AgentsScreen* page) {
    D* d = page->findChild<D*>();
    if (!d) ADD_FAILURE() << "no dialog";
    return d;
  }
  // The dialogs used here share one object name for their confirm button. The click does not wait
  // for a reply, so callers follow it with snacks() or a spin before reading results.
  static void act(QWidget* d) { d->findChild<QPushButton*>("agentDialogAction")->click(); }
};

TEST_F(LiveAgentDialogs, SavingAPresetReachesTheServerOnceItsIdIsStored) {
  AgentsScreen* page = open();
  ASSERT_TRUE(page);
  page->findChild<screens::agents::ActionButton*>("agentConfigure")->press();
  auto* d = dialog<screens::AgentConfigDialog>(page);
  ASSERT_TRUE(d);
  // The text is not a number, yet the bar expected below is the server's 404: the dialog sends the
  // save instead of stopping at this field.
  d->findChild<QLineEdit*>("agentConfigMaxLoad")->setText("abc");
  act(d);
  ASSERT_TRUE(snacks(1));
  EXPECT_EQ(bars_[0], std::make_pair(QStringLiteral("保存失败: bad reply: HTTP 404 Not Found"), widgets::SnackKind::error));

  // The imported id is the one the first preset carries, which is what lets roster[0] gain a
  // stored agent after the next fetch.
  const Json imported = call(api().post(
      "/api/agency-agents/import",
      Json{{"action", "import"},
           {"agents", Json::array({Json{{"id", "selfmedia-trend-scout"}, {"name", "热点侦察员"},
                                        {"role_description", "r"}, {"category", "testing"}, {"persona", "p"},
                                        {"color", "blue"}}})}}));
  ASSERT_FALSE(imported.is_null());
  page->controller().fetchAgents();
  // The second dialog must not open before this: until `stored` is set, the page still knows only
  // the preset.
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().roster[0].stored.has_value(); }, 20s));

  page->findChild<QPushButton*>("agentPersonaEdit")->click();
  d = dialog<screens::AgentConfigDialog>(page);
  ASSERT_TRUE(d);
  d->findChild<QPlainTextEdit*>("agentConfigPersona")->setPlainText("新的人格");
  // Untick the first bound skill that has a row: the rest are the server's own.
  QCheckBox* box = nullptr;
  // The assignment inside the condition stops the loop at the first id with a check box. If no id
  // has one, box stays null and the assertion below ends the test.
  for (const QString& id : d->skills())
    if ((box = d->findChild<QCheckBox*>("agentConfigSkill_" + id))) break;
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->isChecked());
  box->click();
  // Read after the untick and before the save, so it is the list the server should hold, in the
  // same order.
  const QStringList skills = d->skills();
  act(d);
  ASSERT_TRUE(snacks(2));
  EXPECT_EQ(bars_[1], std::make_pair(QStringLiteral("配置已保存"), widgets::SnackKind::success));
  const Json stored = call(api().get("/agents/selfmedia-trend-scout"));
  // Accepts the agent either wrapped in "data" or as the bare reply.
  const Json& agent = stored.contains("data") ? stored["data"] : stored;
  EXPECT_EQ(agent.value("persona", ""), "新的人格");
  QStringList storedSkills;
  for (const Json& s : agent["skills"]) storedSkills << QString::fromStdString(s.get<std::string>());
  EXPECT_EQ(storedSkills, skills);
  // Nothing here calls fetchAgents() after the save, so the new persona has to reach the roster
  // through the save itself.
  EXPECT_TRUE(testing::spinUntil(
      [&] { return page->controller().state().roster[0].agent.persona == "新的人格"; }, 20s));
}

TEST_F(LiveAgentDialogs, ANewAgentIsStoredButNotListedAndTeamsKeepTheirTickOrder) {
  AgentsScreen* page = open();
  ASSERT_TRUE(page);
  page->showCreateDialog();
  auto* made = dialog<screens::CreateAgentDialog>(page);
  ASSERT_TRUE(made);
  // Confirming with no name leaves the dialog open. It shows no bar either, since bars_[0] below
  // is already the success message.
  act(made);
  EXPECT_TRUE(made->isVisible());
  made->findChild<QLineEdit*>("createAgentName")->setText("测试员");
  const auto& skills = page->controller().state().skills;
  ASSERT_GE(skills.size(), 2u);
  made->findChild<QPushButton*>("createAgentSkill_" + skills[1].id)->click();
  made->findChild<QPushButton*>("createAgentSkill_" + skills[0].id)->click();
  act(made);
  ASSERT_TRUE(snacks(1));
  EXPECT_EQ(bars_[0], std::make_pair(QStringLiteral("智能体创建成功"), widgets::SnackKind::success));
  const Json listed = call(api().get("/agents"));
  bool found = false;
  for (const Json& a : listed["data"]) found |= a.value("name", "") == "测试员";
  EXPECT_TRUE(found);
  for (const auto& e : page->controller().state().roster) EXPECT_NE(e.agent.name, "测试员");

  page->findChild<screens::agents::TabChip*>("agentsTabTeams")->press();
  const size_t before = page->controller().state().teams.size();
  // Runs twice with the same name: the first call must add a team, the second must be refused.
  const auto makeTeam = [&] {
    page->showCreateDialog();
    auto* team = dialog<screens::CreateTeamDialog>(page);
    if (!team) return;
    team->findChild<QLineEdit*>("createTeamName")->setText("内容组");
    // The producer is clicked three times to show that ticking again moves a member to the end:
    // [producer], [producer, scout], then [scout] once unticked, then [scout, producer].
    for (const char* id : {"selfmedia-content-producer", "selfmedia-trend-scout", "selfmedia-content-producer",
                           "selfmedia-content-producer"})
      team->findChild<QCheckBox*>(QStringLiteral("createTeamMember_") + id)->click();
    EXPECT_EQ(team->memberIds(), QStringList({"selfmedia-trend-scout", "selfmedia-content-producer"}));
    act(team);
  };
  makeTeam();
  ASSERT_TRUE(snacks(2));
  EXPECT_EQ(bars_[1], std::make_pair(QStringLiteral("团队创建成功"), widgets::SnackKind::success));
  EXPECT_TRUE(testing::spinUntil([&] { return page->controller().state().teams.size() == before + 1; }, 20s));
  // Counted after the state has grown, so the tiles are compared with the reloaded list and not
  // the old one.
  EXPECT_EQ(page->findChildren<screens::agents::TeamTile*>().size(), static_cast<qsizetype>(before + 1));
  makeTeam();
  ASSERT_TRUE(snacks(3));
  EXPECT_TRUE(bars_[2].first.startsWith("创建失败: ") && bars_[2].first.contains("400")) << bars_[2].first.toStdString();
  EXPECT_EQ(bars_[2].second, widgets::SnackKind::error);
}

}  // namespace
}  // namespace orbilune::app
