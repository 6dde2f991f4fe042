// The agents workbench's dialogs offscreen: the settings dialog's starting
// values and what its save hands over, and the two create dialogs' rules
// (an empty name does nothing, chips and members in the order ticked).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/screens/agent_dialogs.h"
#include "app/screens/agent_presets.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"

using namespace orbilune::app;
using screens::RosterEntry;

namespace {

// Opens each dialog over hand-made skills, teams and rosters, works its fields by object name, and
// catches what it hands over in an optional that stays empty until the callback runs. An empty
// optional therefore proves that a press was ignored, and a filled one gives the values to
// compare. No server is involved: the callbacks are where the dialogs' work ends. The dialogs are
// children of one host widget that lives as long as the test object, so they can still be read
// after they close.
models::Skill skill(const char* id, const char* name) { return {id, name, ""}; }

template <class T>
T* child(QWidget* w, const QString& name) {
  // The search starts at the given dialog, so dialogs left under the host by earlier tests, with
  // the same object names, are not picked up.
  T* c = w->findChild<T*>(name);
  // qFatal() ends the run with the missing name, which lets callers use the result without a null
  // check.
  if (!c) qFatal("no %s", qPrintable(name));
  return c;
}

}  // namespace

class AgentDialogsTest : public QObject {
  Q_OBJECT

  QWidget host_;
  // These are the skills that get a row or a chip. A preset may carry ids outside this list, and
  // the first test depends on that.
  const std::vector<models::Skill> skills_{skill("web_search", "web_search"), skill("file_reader", "file_reader"),
                                           skill("database", "database")};
  const std::vector<models::Team> teams_{{"devteam", "开发团队", "", {}, {}}};

 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void aPresetStartsWithNoTeamOrSoulAndSavesUnderItsId() {
    const RosterEntry entry{screens::selfMediaAgentPresets()[0], std::nullopt};
    std::optional<std::pair<QString, services::AgentUpdate>> saved;
    // The callback stores into a local by reference, so the dialog's action has to be pressed
    // while this test function is still running.
    auto* d = new screens::AgentConfigDialog(entry, skills_, teams_, {},
                                             [&](const QString& id, const services::AgentUpdate& u) { saved = {id, u}; },
                                             &host_);
    d->open();
    QCOMPARE(child<QLabel>(d, "agentDialogTitle")->text(), QString("配置 热点侦察员"));
    QCOMPARE(child<QComboBox>(d, "agentConfigTeam")->currentText(), QString("不归属任何团队"));
    QCOMPARE(child<QComboBox>(d, "agentConfigSoul")->currentText(), QString("不指定人格"));
    // Two entries: the "no team" choice and the single team in teams_.
    QCOMPARE(child<QComboBox>(d, "agentConfigTeam")->count(), 2);
    QVERIFY(child<QCheckBox>(d, "agentConfigSkill_web_search")->isChecked());
    QVERIFY(!child<QCheckBox>(d, "agentConfigSkill_file_reader")->isChecked());
    QCOMPARE(child<QPlainTextEdit>(d, "agentConfigPersona")->toPlainText(), entry.agent.persona);

    // Unticking drops the id; ticking appends; ids without a row stay.
    child<QCheckBox>(d, "agentConfigSkill_web_search")->click();
    // Traced: the preset holds web_search, api_caller and skill_searcher. Unticking leaves the
    // last two, database is appended, and web_search returns at the end instead of in its old
    // place.
    child<QCheckBox>(d, "agentConfigSkill_database")->click();
    child<QCheckBox>(d, "agentConfigSkill_web_search")->click();
    QCOMPARE(d->skills(), QStringList({"api_caller", "skill_searcher", "database", "web_search"}));

    // Text that is not a number does not block the save; it is read as a load of 1.
    child<QLineEdit>(d, "agentConfigMaxLoad")->setText("abc");
    child<QPushButton>(d, "agentDialogAction")->click();
    QVERIFY(saved);
    QVERIFY(!d->isVisible());
    QCOMPARE(saved->first, QString("selfmedia-trend-scout"));
    const services::AgentUpdate& u = saved->second;
    QCOMPARE(u.name, QString("热点侦察员"));
    QCOMPARE(u.maxLoad, int64_t(1));
    // An untouched "none" choice is saved as an empty string, not as the text shown in the box.
    QCOMPARE(u.teamId, QString());
    QCOMPARE(u.soulId, QString());
    // The dialog is read here after it has closed, so closing must not destroy it on the spot.
    QCOMPARE(u.skills, d->skills());
  }

  // Saving to the stored agent that overlays a preset shows and keeps that
  // agent's own name, role, load, team and soul.
  void anOverlaidPresetIsEditedAsTheStoredAgent() {
    models::Agent stored;
    stored.id = "imp-1";
    stored.name = "审核员";
    stored.roleDescription = "自己的角色";
    stored.maxLoad = 4;
    stored.teamId = "devteam";
    // The soul id is what ties this agent to the preset: neither its id nor its name matches the
    // third one.
    stored.soulId = "review-editor";
    const auto roster = screens::overlayRoster(screens::selfMediaAgentPresets(), {stored});
    models::Soul soul;
    soul.id = "review-editor";
    soul.name = "审核";
    std::optional<std::pair<QString, services::AgentUpdate>> saved;
    auto* d = new screens::AgentConfigDialog(roster[2], skills_, teams_, {soul},
                                             [&](const QString& id, const services::AgentUpdate& u) { saved = {id, u}; },
                                             &host_);
    d->open();
    // The title keeps the preset's name, while the saved name further down is the stored agent's
    // own.
    QCOMPARE(child<QLabel>(d, "agentDialogTitle")->text(), QString("配置 审核主编"));
    QCOMPARE(child<QComboBox>(d, "agentConfigTeam")->currentText(), QString("开发团队"));
    QCOMPARE(child<QComboBox>(d, "agentConfigSoul")->currentText(), QString("审核 - ") + soul.categoryName());
    child<QPushButton>(d, "agentDialogAction")->click();
    QVERIFY(saved);
    // The save goes to the id the server knows, not to the preset's id.
    QCOMPARE(saved->first, QString("imp-1"));
    QCOMPARE(saved->second.name, QString("审核员"));
    QCOMPARE(saved->second.roleDescription, QString("自己的角色"));
    // Nothing was edited before the save, so these values show that the fields started from the
    // stored agent: its load is 4, where the preset has 1.
    QCOMPARE(saved->second.maxLoad, int64_t(4));
    QCOMPARE(saved->second.teamId, QString("devteam"));
    QCOMPARE(saved->second.soulId, QString("review-editor"));
  }

  void createAgentNeedsANameAndKeepsTheChipOrder() {
    std::optional<services::NewAgent> made;
    auto* d = new screens::CreateAgentDialog(skills_, teams_, [&](const services::NewAgent& a) { made = a; }, &host_);
    d->open();
    // The name is still empty: the callback must not run and the dialog must stay open for the
    // user to fill it in.
    child<QPushButton>(d, "agentDialogAction")->click();
    QVERIFY(!made);
    QVERIFY(d->isVisible());
    QCOMPARE(child<QPushButton>(d, "createAgentSkill_database")->text(), QString("database"));
    // Pressed in the reverse of the order in skills_, so the result below tells press order from
    // list order.
    child<QPushButton>(d, "createAgentSkill_database")->click();
    child<QPushButton>(d, "createAgentSkill_web_search")->click();
    // The leading space is deliberate: the name is passed on as typed, without trimming.
    child<QLineEdit>(d, "createAgentName")->setText(" 测试员");
    child<QPushButton>(d, "agentDialogAction")->click();
    QVERIFY(made);
    QVERIFY(!d->isVisible());
    QCOMPARE(made->name, QString(" 测试员"));
    QCOMPARE(made->skills, QStringList({"database", "web_search"}));
    // No team chosen leaves the optional unset, which differs from the empty string used when an
    // agent is saved.
    QVERIFY(!made->teamId);
  }

  void createTeamKeepsTheTickOrder() {
    std::optional<services::NewTeam> made;
    const auto roster = screens::bareRoster(screens::selfMediaAgentPresets());
    auto* d = new screens::CreateTeamDialog(roster, [&](const services::NewTeam& t) { made = t; }, &host_);
    d->open();
    const QString a = roster[0].agent.id, b = roster[1].agent.id;
    child<QCheckBox>(d, "createTeamMember_" + b)->click();
    child<QCheckBox>(d, "createTeamMember_" + a)->click();
    // Traced: b gives [b], a gives [b, a], this press removes b and leaves [a], and the next
    // appends it for [a, b].
    child<QCheckBox>(d, "createTeamMember_" + b)->click();
    child<QCheckBox>(d, "createTeamMember_" + b)->click();
    QCOMPARE(d->memberIds(), QStringList({a, b}));
    child<QPushButton>(d, "agentDialogAction")->click();
    // Members alone are not enough; without a name the action does nothing and the ticks are kept
    // for the next press.
    QVERIFY(!made);
    child<QLineEdit>(d, "createTeamName")->setText("内容组");
    child<QPushButton>(d, "agentDialogAction")->click();
    QVERIFY(made);
    QCOMPARE(made->memberIds, QStringList({a, b}));

    // With no agents to pick from, the dialog shows a hint instead of rows. The empty callback is
    // fine here because the action is not pressed.
    auto* empty = new screens::CreateTeamDialog({}, {}, &host_);
    empty->open();
    QCOMPARE(child<QLabel>(empty, "createTeamNoAgents")->text(), QString("暂无智能体，请先创建智能体"));
  }
};

QTEST_MAIN(AgentDialogsTest)
#include "agent_dialogs_test.moc"
