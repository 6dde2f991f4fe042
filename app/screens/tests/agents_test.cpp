// The agents workbench: the roster's overlay and filter, the request bodies,
// the controller over a scripted loopback server, and the page offscreen
// (sidebar per tab, detail panel, hover looks).
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/core/json.h"
#include "app/providers/app_providers.h"
#include "app/screens/agent_presets.h"
#include "app/screens/agents_controller.h"
#include "app/screens/agents_screen.h"
#include "app/services/agents_service.h"
#include "app/services/api_service.h"
#include "app/testing/debug_lines.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/page_load.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using models::Agent;
using models::AgentModelStatus;
using screens::AgentsController;
using screens::RosterEntry;

namespace {

// Covers the workbench from the inside out: first the plain functions that lay server agents over
// the presets, filter them and build request bodies, then the controller against a loopback
// server, then the page on top of both. The server answers from a map that a test may change at
// any moment, so one controller can meet a failure first and a success later. Requests are counted
// from the start of the test, initial loads included, and the counts show which lists an action
// reloaded. Matching in the overlay decides both what a roster entry shows and which id later
// requests use.
Agent stored(const char* id, const char* name, const char* soul = "", AgentModelStatus status = AgentModelStatus::offline) {
  Agent a;
  a.id = QString::fromUtf8(id);
  a.name = QString::fromUtf8(name);
  a.soulId = QString::fromUtf8(soul);
  a.status = status;
  return a;
}

// Reduces a roster to names, so a comparison checks membership and order together.
QStringList names(const QList<RosterEntry>& roster) {
  QStringList out;
  for (const RosterEntry& e : roster) out << e.agent.name;
  return out;
}

// Replies by path; anything else is a 404.
testing::ScriptedReply byPath(const testing::RawRequest& r, const std::map<QByteArray, QByteArray>& bodies) {
  // The key is the method, a space and the target, so GET and POST on one path are scripted apart.
  const auto it = bodies.find(r.method + " " + r.target);
  // An unscripted request fails with a 404. Tests use this to get a failure by simply leaving the
  // entry out.
  if (it == bodies.end()) return {.status = 404, .reason = "Not Found", .body = R"({"error":"agent not found"})"};
  return {.body = it->second};
}

}  // namespace

class AgentsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::LoopbackFixture> server_;
  std::unique_ptr<services::ApiService> api_;
  std::unique_ptr<services::AgentsService> service_;
  // Read again at each request, so a change takes effect from the next request on.
  std::map<QByteArray, QByteArray> bodies_;

  // Counts from the start of the test: after loaded(), "GET /agents" already stands at 1.
  int requestsFor(const QByteArray& line) const {
    return static_cast<int>(std::count_if(server_->requests().begin(), server_->requests().end(),
                                          [&](const auto& r) { return r.method + " " + r.target == line; }));
  }

  // A controller whose four loads have all been answered.
  std::unique_ptr<AgentsController> loaded() {
    auto c = std::make_unique<AgentsController>(*service_);
    // Four requests having arrived does not mean that four replies were handled, so the roster is
    // awaited too, and the settling below lets the rest come in.
    if (!testing::spinUntil([&] { return server_->requests().size() >= 4 && !c->state().roster.isEmpty(); }))
      qFatal("the loads never ended");
    testing::settle();
    return c;
  }

 private slots:
  void init() {
    // The default server has no agents, one skill, one team without members and no souls; tests
    // override what they need.
    bodies_ = {{"GET /agents", R"({"data":[]})"},
               {"GET /skills", R"({"data":[{"id":"web_search","name":"web_search"}]})"},
               {"GET /teams", R"({"teams":[{"id":"devteam","name":"开发团队","members":[]}]})"},
               {"GET /market/souls", R"({"data":[]})"}};
    server_ = std::make_unique<testing::LoopbackFixture>();
    // The handler reads bodies_ through this object, so it sees the changes a test makes later.
    server_->replyWith([this](const testing::RawRequest& r) { return byPath(r, bodies_); });
    api_ = std::make_unique<services::ApiService>(
        [] {}, services::ApiOptions{server_->baseUrl(), std::chrono::milliseconds(5000)});
    service_ = std::make_unique<services::AgentsService>(*api_);
  }
  void cleanup() {
    // Released in the reverse of the order of construction, so that the service goes before the
    // API object it was built on.
    service_.reset();
    api_.reset();
    server_.reset();
  }

  void thePresetsComeInTheirOrderWithTheirOwnStates() {
    // With no stored agents, the overlay gives back the presets as they are.
    const QList<RosterEntry> roster = screens::overlayRoster(screens::selfMediaAgentPresets(), {});
    QCOMPARE(names(roster), QStringList({"热点侦察员", "内容制作人", "审核主编", "账号托管员", "数据复盘师"}));
    QList<AgentModelStatus> states;
    for (const RosterEntry& e : roster) {
      states << e.agent.status;
      QCOMPARE(e.agent.teamId, QString("self-media"));
      QCOMPARE(e.agent.maxLoad, int64_t(1));
      QVERIFY(!e.stored);
    }
    using S = AgentModelStatus;
    // Each preset brings its own status, so the page shows varied states even before the server
    // knows an agent.
    QCOMPARE(states, QList<S>({S::online, S::online, S::online, S::offline, S::busy}));
  }

  void aStoredAgentOverlaysByIdNameOrSoulAndKeepsItsOwnId() {
    // Matches the first preset by name alone; its id is unrelated.
    Agent byName = stored("elsewhere", "热点侦察员", "", AgentModelStatus::busy);
    // Nothing but spaces, which has to count as no persona, so the preset's text is kept.
    byName.persona = "   ";
    // Matches the third preset through its soul id, although both id and name differ.
    Agent bySoul = stored("imported-1", "别的名字", "review-editor", AgentModelStatus::online);
    bySoul.persona = "新的人格";
    bySoul.skills = {"x"};
    bySoul.runningTasks = {"t1", "t2"};
    bySoul.maxLoad = 9;
    bySoul.roleDescription = "另一个角色";
    // Its id begins like a preset's, but neither id, name nor soul equals one, so it overlays
    // nothing.
    const Agent lost = stored("selfmedia-nobody", "无名", "nobody");
    const QList<RosterEntry> roster =
        screens::overlayRoster(screens::selfMediaAgentPresets(), {lost, byName, bySoul});
    const auto& presets = screens::selfMediaAgentPresets();

    // A blank persona and empty skills leave the preset's; the status is taken.
    QCOMPARE(roster[0].agent.id, QString("selfmedia-trend-scout"));
    QCOMPARE(roster[0].agent.status, AgentModelStatus::busy);
    QCOMPARE(roster[0].agent.persona, presets[0].persona);
    QCOMPARE(roster[0].agent.skills, presets[0].skills);
    // The shown id stays the preset's, while requests have to use the id the agent is stored
    // under.
    QCOMPARE(roster[0].serverId(), QString("elsewhere"));

    // Persona, tasks and skills come over; name, role, load, team and soul stay.
    const Agent& editor = roster[2].agent;
    QCOMPARE(editor.persona, QString("新的人格"));
    QCOMPARE(editor.skills, QStringList({"x"}));
    QCOMPARE(editor.runningTasks.size(), 2);
    QCOMPARE(editor.name, QString("审核主编"));
    QCOMPARE(editor.roleDescription, presets[2].roleDescription);
    // The stored agent has a load of 9, yet the roster shows the preset's 1: these fields are not
    // taken over for display.
    QCOMPARE(editor.maxLoad, int64_t(1));
    QCOMPARE(editor.teamId, QString("self-media"));
    QCOMPARE(editor.soulId, QString("review-editor"));
    QCOMPARE(roster[2].serverId(), QString("imported-1"));

    // Untouched presets keep their own id for the server too.
    QCOMPARE(roster[1].serverId(), QString("selfmedia-content-producer"));
    QCOMPARE(roster[1].agent, presets[1]);
    // Agents that overlay nothing are not listed.
    QCOMPARE(roster.size(), 5);
  }

  void anEarlierNameMatchBeatsALaterIdMatch() {
    const QList<RosterEntry> roster = screens::overlayRoster(
        screens::selfMediaAgentPresets(),
        {stored("a", "热点侦察员", "", AgentModelStatus::busy),
         stored("selfmedia-trend-scout", "x", "", AgentModelStatus::starting)});
    // Both agents fit the first preset, one by name and one by id. The list is searched in order
    // and the first fit wins, whatever it matched on; preferring ids would give "starting" here.
    QCOMPARE(roster[0].agent.status, AgentModelStatus::busy);
    QCOMPARE(roster[0].serverId(), QString("a"));
  }

  void theFilterSearchesNameAndRoleAndMatchesTheTeamExactly_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("team");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"热点侦察员", "内容制作人", "审核主编", "账号托管员", "数据复盘师"};
    QTest::newRow("nothing") << "" << "" << all;
    QTest::newRow("name") << "审核" << "" << QStringList{"审核主编"};
    // No name contains this text, so both hits come from the role descriptions.
    QTest::newRow("role") << "平台" << "" << QStringList{"内容制作人", "审核主编"};
    QTest::newRow("own team") << "" << "self-media" << all;
    QTest::newRow("other team") << "" << "devteam" << QStringList{};
    // "self" begins "self-media" but is not equal to it; the team filter does not accept part of
    // an id.
    QTest::newRow("team is exact") << "" << "self" << QStringList{};
    QTest::newRow("no match") << "zzz" << "" << QStringList{};
  }
  void theFilterSearchesNameAndRoleAndMatchesTheTeamExactly() {
    QFETCH(QString, search);
    QFETCH(QString, team);
    QFETCH(QStringList, shown);
    // A bare roster is the presets without stored agents, which is enough because the filter looks
    // at the shown fields.
    const auto roster = screens::bareRoster(screens::selfMediaAgentPresets());
    QCOMPARE(names(screens::filteredRoster(roster, search, team)), shown);
  }

  void displayTables() {
    QCOMPARE(screens::teamDisplayName("design"), QString("设计部"));
    QCOMPARE(screens::teamDisplayName("game-development"), QString("游戏开发部"));
    // A team without an entry in the table is shown by its id.
    QCOMPARE(screens::teamDisplayName("self-media"), QString("self-media"));
    QCOMPARE(screens::statusLook(AgentModelStatus::starting).text, QString("未知"));
    // "Starting" has no look of its own and gets the unknown text with the secondary colour.
    QCOMPARE(screens::statusLook(AgentModelStatus::starting).color, core::AppColors::secondaryText);
    QCOMPARE(screens::statusDotColor(AgentModelStatus::stopping), core::AppColors::primaryBlue);
    QCOMPARE(screens::statusLook(AgentModelStatus::busy).text, QString("忙碌中"));
    QCOMPARE(screens::agentAvatarLetter(""), QString("?"));
    // Latin letters are put in upper case; a Chinese character is used as it is, and an empty name
    // gives a question mark.
    QCOMPARE(screens::agentAvatarLetter("bob"), QString("B"));
    QCOMPARE(screens::agentAvatarLetter("热点"), QString("热"));
  }

  void theMaxLoadFieldReadsAsAWholeNumberElseOne_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("load");
    QTest::newRow("abc") << "abc" << qint64(1);
    QTest::newRow("empty") << "" << qint64(1);
    // Zero is a valid number and is kept; the fallback to 1 is for text that cannot be read.
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("spaces") << " 7 " << qint64(7);
    QTest::newRow("signed") << "-3" << qint64(-3);
    QTest::newRow("plus") << "+4" << qint64(4);
    QTest::newRow("fraction") << "1.5" << qint64(1);
    // Twenty digits do not fit into 64 bits; the value is neither clipped nor wrapped but replaced
    // by 1.
    QTest::newRow("too large") << "99999999999999999999" << qint64(1);
    // The largest signed 64-bit value still passes, so the range ends exactly at the type's limit.
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
  }
  void theMaxLoadFieldReadsAsAWholeNumberElseOne() {
    QFETCH(QString, text);
    QFETCH(qint64, load);
    QCOMPARE(screens::parseMaxLoad(text), load);
  }

  void theBodiesKeepTheirKeyOrder() {
    const core::Json update = services::agentUpdateBody(
        {.name = "热点侦察员", .roleDescription = "r", .maxLoad = screens::parseMaxLoad("abc"), .skills = {"b", "a"}});
    // Compared as dumped text, so that the order of the keys counts. Empty team, soul and persona
    // are sent as empty strings and not left out.
    QCOMPARE(QString::fromStdString(update.dump()),
             QString(R"({"name":"热点侦察员","role_description":"r","max_load":1,"skills":["b","a"],)"
                     R"("team_id":"","soul_id":"","persona":""})"));
    // A new agent without a team sends null, unlike the update above, which sends an empty string.
    // The blank name passes through untrimmed, as the body builder does not validate.
    QCOMPARE(QString::fromStdString(services::newAgentBody({.name = " ", .skills = {"s"}}).dump()),
             QString(R"({"name":" ","role_description":"","skills":["s"],"max_load":1,"team_id":null})"));
    QCOMPARE(QString::fromStdString(services::newAgentBody({.name = "n", .teamId = "t"}).dump()),
             QString(R"({"name":"n","role_description":"","skills":[],"max_load":1,"team_id":"t"})"));
    QCOMPARE(QString::fromStdString(services::newTeamBody({.name = "T", .memberIds = {"A", "B"}}).dump()),
             QString(R"({"name":"T","description":"","member_ids":["A","B"]})"));
  }

  // One unreadable agent drops the whole reply (bare presets and a line);
  // a bad skill keeps the skills there were.
  void aBadRecordFallsBackOrKeepsTheLastList() {
    testing::DebugLines lines(QStringLiteral("_fetch"));
    // The first record is fine and says busy; the second has no name. Since the whole reply is
    // refused, the first preset must not turn busy either.
    bodies_["GET /agents"] = R"({"data":[{"id":"selfmedia-trend-scout","name":"热点侦察员","status":"busy"},{"id":"x"}]})";
    auto c = loaded();
    QCOMPARE(c->state().roster, screens::bareRoster(screens::selfMediaAgentPresets()));
    QCOMPARE(c->state().skills.size(), size_t(1));
    // The fallback roster still gets a selection, its first entry.
    QCOMPARE(c->state().selectedId, std::optional<QString>("selfmedia-trend-scout"));
    QStringList seen = lines.take();
    // One line for four loads: the other three lists came in without trouble.
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].startsWith("_fetchAgents error: Agent: "), qPrintable(seen[0]));

    // The second skill's id is a number instead of a string, which makes the whole list
    // unreadable.
    bodies_["GET /skills"] = R"({"data":[{"id":"a","name":"a"},{"id":1,"name":"b"}]})";
    c->fetchSkills();
    // The error line marks the end of the fetch. The earlier take() has emptied the collection, so
    // a line found here is a new one.
    QVERIFY(testing::spinUntil([&] { return !lines.take().isEmpty(); }));
    // The new list would have begun with "a", so the old first id shows that nothing was replaced
    // in part.
    QCOMPARE(c->state().skills.front().id, QString("web_search"));
  }

  // The selection follows the reloaded record with the same id, and a start
  // goes to the id the overlaying agent is stored by.
  void theSelectionFollowsTheReloadAndStartUsesTheStoredId() {
    auto c = loaded();
    c->select("selfmedia-review-editor");
    // This agent fits the selected preset by name and is stored as "imp"; the start below must go
    // to that id.
    bodies_["GET /agents"] = R"({"data":[{"id":"imp","name":"审核主编","status":"busy"}]})";
    bodies_["POST /agents/imp/start"] = "{}";
    QStringList outcomes;
    connect(c.get(), &AgentsController::succeeded, this, [&](const QString& t) { outcomes << t; });
    // Both signals feed one list, so comparing the list also rules out a failure next to the
    // success.
    connect(c.get(), &AgentsController::failed, this, [&](const QString& t) { outcomes << t; });
    c->fetchAgents();
    // The selection is held by the preset's id, which the reload does not change, so the new
    // record turns up under it.
    QVERIFY(testing::spinUntil([&] { return c->state().selected()->stored.has_value(); }));
    QCOMPARE(c->state().selected()->agent.status, AgentModelStatus::busy);
    c->startAgent(*c->state().selected());
    QVERIFY(testing::spinUntil([&] { return !outcomes.isEmpty(); }));
    QCOMPARE(outcomes, QStringList({"智能体已启动"}));
    // Three in all: the initial load, the explicit fetch and the reload after the successful
    // start.
    QVERIFY(testing::spinUntil([&] { return requestsFor("GET /agents") == 3; }));

    // A preset nothing overlays is started under its own id: the server has
    // none, so the start fails and the roster is not reloaded.
    c->startAgent(c->state().roster[0]);
    QVERIFY(testing::spinUntil([&] { return outcomes.size() == 2; }));
    QCOMPARE(outcomes[1], QString("启动失败: bad reply: HTTP 404 Not Found"));
    QCOMPARE(requestsFor("POST /agents/selfmedia-trend-scout/start"), 1);
    // The next check is that no further request came, so late ones are given time to arrive first.
    testing::settle();
    QCOMPARE(requestsFor("GET /agents"), 3);
  }

  // Which list each action reloads, on success and on failure.
  void eachActionReloadsWhatItShould() {
    auto c = loaded();
    QStringList outcomes;
    connect(c.get(), &AgentsController::succeeded, this, [&](const QString& t) { outcomes << "ok " + t; });
    connect(c.get(), &AgentsController::failed, this, [&](const QString& t) { outcomes << "no " + t; });
    // Waits for the total number of outcomes so far, not for new ones, so the argument goes up by
    // one with each action.
    const auto settled = [&](int n) { return testing::spinUntil([&] { return outcomes.size() == n; }); };

    c->createAgent({.name = "测试员"});  // 404 here
    QVERIFY(settled(1));
    QVERIFY(outcomes[0].startsWith("no 创建失败: "));
    // A failed creation reloads the agents all the same: the initial load plus this one makes 2.
    QVERIFY(testing::spinUntil([&] { return requestsFor("GET /agents") == 2; }));

    c->createTeam({.name = "T"});
    QVERIFY(settled(2));
    QVERIFY(outcomes[1].startsWith("no 创建失败: "));
    // From here on the same call succeeds, and the teams reply holds a second team to recognise
    // the reload by.
    bodies_["POST /teams"] = "{}";
    bodies_["GET /teams"] = R"({"teams":[{"id":"devteam","name":"开发团队"},{"id":"t2","name":"T"}]})";
    c->createTeam({.name = "T"});
    QVERIFY(settled(3));
    QCOMPARE(outcomes[2], QString("ok 团队创建成功"));
    QVERIFY(testing::spinUntil([&] { return c->state().teams.size() == 2; }));
    // The initial load and the reload after the success make 2, so the failed attempt before it
    // did not reload.
    QCOMPARE(requestsFor("GET /teams"), 2);

    c->saveAgent("selfmedia-trend-scout", {.name = "x"});
    QVERIFY(settled(4));
    QCOMPARE(outcomes[3], QString("no 保存失败: bad reply: HTTP 404 Not Found"));
    bodies_["PUT /agents/selfmedia-trend-scout"] = "{}";
    c->saveAgent("selfmedia-trend-scout", {.name = "x"});
    QVERIFY(settled(5));
    QCOMPARE(outcomes[4], QString("ok 配置已保存"));
    // Initial load, failed creation and this successful save make 3; the failed save in between
    // added none.
    QVERIFY(testing::spinUntil([&] { return requestsFor("GET /agents") == 3; }));
  }

  // The page offscreen: tabs, the import button, the add tooltip, the
  // detail panel, and the hover looks (eased, except the icon buttons).
  void thePageShowsTheRosterAndFollowsTheTab() {
    widgets::applyTheme(core::AppTheme::dark());
    core::AppProviders providers;
    const QString url = server_->baseUrl();
    // Set before the page is created, so that the controller it builds talks to the loopback
    // server.
    providers.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    navigation::PageNavigation nav;
    QStringList went;
    // Navigation is recorded instead of carried out, which lets the market buttons be checked by
    // their routes.
    nav.go = [&](const QString& to) { went << to; };
    screens::AgentsScreen page(providers, nav);
    page.resize(1100, 760);
    page.show();
    bool loaded = false;
    widgets::whenLoaded(&page, &page, [&] { loaded = true; });
    // The page may count as loaded before the skills reply is in, and the chips depend on it, so
    // both are awaited.
    QVERIFY(testing::spinUntil([&] { return loaded && page.controller().state().skills.size() == 1; }));
    testing::settle();

    const auto tiles = page.findChildren<screens::agents::AgentTile*>();
    // The server lists no agents, so the five tiles are the presets.
    QCOMPARE(tiles.size(), 5);
    QVERIFY(tiles[0]->isSelected());
    QCOMPARE(tiles[0]->badge(), QString("self-media"));
    QCOMPARE(page.findChild<QLabel*>("agentStatusText")->text(), QString("在线"));
    QStringList figures;
    for (auto* v : page.findChildren<QLabel*>("agentStatValue")) figures << v->text();
    // The middle figure is the number of skills the agent carries, 3, whether or not the server
    // knows them.
    QCOMPARE(figures, QStringList({"0", "3", "1"}));
    const auto chips = page.findChildren<screens::agents::SkillChip*>();
    // The preset has three skills but the server offers web_search alone, and a chip is drawn for
    // a skill found in both.
    QCOMPARE(chips.size(), 1);
    const models::Skill web{"web_search", "web_search", ""};
    QCOMPARE(chips[0]->label(), web.nameZh());
    QVERIFY(page.findChild<QPushButton*>("agentPersonaEdit")->isVisible());

    // 审核主编's skills are not on the server: no chip, still counted.
    tiles[2]->press();
    testing::settle();
    QVERIFY(page.findChild<QLabel*>("agentNoSkills"));
    QCOMPARE(page.findChildren<QLabel*>("agentStatValue")[1]->text(), QString("3"));
    // The tiles are looked up again, so the check does not depend on the old ones surviving the
    // change of selection.
    QVERIFY(page.findChildren<screens::agents::AgentTile*>()[2]->isSelected());

    auto* import = page.findChild<screens::agents::IconActionBtn*>("agentsImport");
    auto* add = page.findChild<screens::agents::IconActionBtn*>("agentsAdd");
    QCOMPARE(add->toolTip(), QString("创建智能体"));
    // Hover is simulated by sending the events directly, since no real pointer moves in the test.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(import, &enter);
    // Read right after the event: this button changes colour at once, with no easing to wait for.
    QCOMPARE(import->iconColor(), core::AppColors::primaryBlue);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(import, &leave);
    QCOMPARE(import->iconColor(), core::AppColors::secondaryText);
    auto* teams = page.findChild<screens::agents::TabChip*>("agentsTabTeams");
    QCoreApplication::sendEvent(teams, &enter);
    QVERIFY(teams->animating());
    // A tab eases, so just after the event its target look must differ from the one it is still
    // showing.
    QVERIFY(teams->targetLook() != teams->shownLook());

    teams->press();
    testing::settle();
    QVERIFY(!import->isVisible());
    // The same add button serves both tabs, and its tooltip tells what it will create.
    QCOMPARE(add->toolTip(), QString("创建团队"));
    const auto teamTiles = page.findChildren<screens::agents::TeamTile*>();
    QCOMPARE(teamTiles.size(), 1);
    // The scripted team has an empty member list, which is shown as a zero.
    QCOMPARE(teamTiles[0]->members(), QString("0 个成员"));
    // Changing the tab swaps the sidebar; the detail panel stays with the agent selected before.
    QCOMPARE(page.findChild<QLabel*>("agentDetailName")->text(), QString("审核主编"));

    page.findChild<QPushButton*>("agentsSoulMarket")->click();
    page.findChild<QPushButton*>("agentsSkillMarket")->click();
    // The list keeps the order of the clicks and would show a second navigation if one click
    // caused two.
    QCOMPARE(went, QStringList({"/soul-market", "/market"}));
  }
};

QTEST_MAIN(AgentsTest)
#include "agents_test.moc"
