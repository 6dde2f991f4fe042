// The command view's panels built from console state alone: the task
// centre of an empty queue and of a busy console, the chat workspace's two
// layouts, an empty session and the order and sides of the bubbles, and
// preset buttons that refuse while the console is busy.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "app/core/app_theme.h"
#include "app/screens/command_view.h"
#include "app/widgets/app_style.h"

using namespace orbilune::app;
using core::Json;
namespace command = screens::command;
using screens::OpsChatMessage;
using screens::OpsChatRole;

// State goes in through setInputs() and comes back in two ways: as widgets found by object name,
// and as calls to the callbacks, which the tests record in local vectors. Neither a server nor a
// console object takes part, so a failure points at the panels or the session and preset helpers.
class CommandViewTest : public QObject {
  Q_OBJECT

  static QStringList labels(QWidget* root, const char* name) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
  // Looks for a label whose whole text equals the given one; a longer label that merely contains
  // it does not count.
  static bool hasText(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>()) {
      if (l->text() == text) return true;
    }
    return false;
  }
  // The chips are read through their accessible names, so the checks also hold the panels to
  // giving each chip a name with its label and count.
  static QStringList chips(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>("opsStatusChip")) out << w->accessibleName();
    return out;
  }
  // Inputs for a workspace with "general" active and the first default session's messages. The
  // command callback keeps the raw pointer sent, so the vector must outlive every copy of the
  // inputs; the tests declare it before the workspace for that reason.
  command::DeckInputs deck(std::vector<QString>* sent) {
    command::DeckInputs in;
    in.sessions = screens::defaultChatSessions(QDateTime::currentDateTime());
    in.activeSessionId = "general";
    in.messages = in.sessions.first().messages;
    in.summary = Json{{"trends", 7}};
    in.onCommand = [sent](const QString& c) { sent->push_back(c); };
    in.onSelectSession = [](const QString&) {};
    return in;
  }

 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void anEmptyQueueShowsZerosEmptySlotsAndTheSourceHint() {
    for (const bool configured : {false, true}) {
      command::TaskCenterPanel panel;
      // Only the summary and the source flag are set, so the queue is empty. The 12 in the first
      // chip comes from the summary's trends, while the other three counts come from the jobs and
      // stay 0.
      panel.setInputs({.summary = Json{{"trends", 12}}, .sourceConfigured = configured});
      panel.resize(560, 1200);
      panel.show();
      QVERIFY(QTest::qWaitForWindowExposed(&panel));
      QCOMPARE(chips(&panel), (QStringList{"热点池 12", "待审核 0", "待确认 0", "已完成 0"}));
      // With no jobs the total is zero, and the share must still read as 0%.
      QCOMPARE(labels(&panel, "opsQueuePercent"), QStringList{"0%"});
      QCOMPARE(panel.findChildren<QWidget*>("opsEmptySlot").size(), 4);
      QVERIFY(hasText(&panel, "还没有发布任务"));
      QCOMPARE(labels(&panel, "opsProgressNote"),
               QStringList{configured ? "当前没有待推进的任务。" : "当前还未接入中心热点库，计划任务会在接入后开始蓄水。"});
      QVERIFY(hasText(&panel, configured ? "热点入池，等待内容展开" : "等待接入中心热点库"));
      // The bar moves to its value over 700 ms. Checking the animation's end value instead of the
      // drawn one spares the test the wait.
      auto* bar = panel.findChild<command::AnimatedBar*>("opsQueueBar");
      QCOMPARE(bar->animation()->duration(), 700);
      QCOMPARE(bar->animation()->endValue().toDouble(), 0.0);
    }
  }

  void rowsOfABusyConsoleRefuseTheirActionsButCopyStillWorks() {
    std::vector<Json> jobs;
    for (int i = 0; i < 6; ++i) {
      // Job 0 is approved and jobs 1 to 5 await approval, which gives the rows two different
      // actions. Each job has a package, so each row drawn can offer the copy button.
      jobs.push_back(Json{{"id", std::to_string(i)}, {"title", "<b>T" + std::to_string(i) + "</b>"},
                          {"review_status", i == 0 ? "approved" : "pending_review"},
                          {"publish_status", "needs_manual"}, {"manual_package", "pkg"}});
    }
    std::vector<std::string> copied, approved;
    command::TaskCenterInputs in{.jobs = jobs, .sourceConfigured = true, .busy = true};
    // The callbacks hold references to the local vectors above, and the panel is declared after
    // them so that it is destroyed first.
    in.onCopy = [&](const Json& j) { copied.push_back(j["id"].get<std::string>()); };
    in.onApprove = [&](const Json& j) { approved.push_back(j["id"].get<std::string>()); };
    command::TaskCenterPanel panel;
    panel.setInputs(in);
    panel.resize(560, 2000);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The four newest rows; the review lane shows 4 of its 5 cards.
    QCOMPARE(panel.findChildren<QWidget*>("opsPublishRow").size(), 4);
    // Four cards from the review lane plus one for job 0, which is approved and stands in another
    // lane.
    QCOMPARE(panel.findChildren<QWidget*>("opsTaskCard").size(), 4 + 1);
    QStringList actions;
    for (auto* b : panel.findChildren<QPushButton*>("opsPublishAction")) {
      actions << b->text();
      QVERIFY(!b->isEnabled());
    }
    // Rows follow the order of the jobs, so job 0 comes first with the rebuild action and the next
    // three offer approval.
    QCOMPARE(actions, (QStringList{"重建发布包", "审核通过", "审核通过", "审核通过"}));
    auto copies = panel.findChildren<QPushButton*>("opsCopyPackage");
    QCOMPARE(copies.size(), 4);
    // Copying changes nothing in the console, so it stays available while busy. The second button
    // belongs to the job with id 1.
    QTest::mouseClick(copies[1], Qt::LeftButton);
    QCOMPARE(copied, std::vector<std::string>{"1"});
    // Titles from outside are plain text.
    for (QLabel* l : panel.findChildren<QLabel*>("opsPublishTitle")) QCOMPARE(l->textFormat(), Qt::PlainText);

    in.busy = false;
    panel.setInputs(in);
    // The buttons are looked up again because setInputs() may have rebuilt the rows, which would
    // leave the earlier pointers dangling.
    auto* second = panel.findChildren<QPushButton*>("opsPublishAction")[1];
    QVERIFY(second->isEnabled());
    QTest::mouseClick(second, Qt::LeftButton);
    QCOMPARE(approved, std::vector<std::string>{"1"});
  }

  void theWorkspaceStacksBelow560AndAnEmptySessionWaits() {
    std::vector<QString> sent;
    command::DeckInputs in = deck(&sent);
    in.activeSessionId = "douyin";
    in.messages = {};
    command::ChatWorkspace ws;
    ws.setInputs(in);
    // 559 is the last width with the session rail laid out horizontally, and 560 the first with it
    // at the side. The height is checked both times so that content which forces the window taller
    // is noticed.
    ws.resize(559, 650);
    ws.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ws));
    QVERIFY(ws.horizontalRail());
    QCOMPARE(ws.height(), 650);
    QCOMPARE(labels(&ws, "opsChatScope"), QStringList{"短视频 · 0 条记录 · 本地保存"});
    QCOMPARE(labels(&ws, "opsChatEmpty"), QStringList{"等待你的第一条运营指令"});
    ws.resize(560, 560);
    // One pass of the event loop lets the new layout take effect before the rail is measured.
    QTest::qWait(0);
    QVERIFY(!ws.horizontalRail());
    QCOMPARE(ws.height(), 560);
    QCOMPARE(ws.findChild<QWidget*>("opsChatSessionRail")->width(), command::ChatWorkspace::kRailWidth);
  }

  void bubblesKeepTheirOrderAndTheUsersStandAtTheRight() {
    std::vector<QString> sent;
    command::DeckInputs in = deck(&sent);
    const QDateTime now = QDateTime::currentDateTime();
    // The three messages share one timestamp, so their order on screen can only come from their
    // place in the list.
    in.messages = {{OpsChatRole::user, "<i>go</i>", now},
                   {OpsChatRole::status, "已接收任务，正在后台编排运营仿真链路...", now},
                   {OpsChatRole::assistant, "好", now}};
    // The messages are held twice, in the inputs and in the active session, and the test keeps
    // both copies equal whenever it changes one.
    in.sessions[0].messages = in.messages;
    command::ChatWorkspace ws;
    ws.setInputs(in);
    ws.resize(900, 560);
    ws.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ws));
    QStringList roles;
    QList<int> lefts;
    for (QWidget* b : ws.findChildren<QWidget*>("opsChatBubble")) {
      roles << b->property("role").toString();
      // x() is relative to the frame's parent, so a larger value means the bubble stands further
      // right within its row. QLabel is a QFrame too, so the lookup relies on the bubble's own
      // frame being found before any label.
      lefts << b->findChild<QFrame*>()->x();
    }
    QCOMPARE(roles, (QStringList{"user", "status", "assistant"}));
    QVERIFY(lefts[0] > lefts[1]);
    QCOMPARE(labels(&ws, "opsChatScope"), QStringList{"全平台 · 3 条记录 · 本地保存"});

    // An append adds a bubble in place.
    in.messages.push_back({OpsChatRole::system, "任务执行失败：x", now});
    in.sessions[0].messages = in.messages;
    // Four bubbles after the second call, not seven, shows that the first three are not added
    // again.
    ws.setInputs(in);
    QCOMPARE(ws.findChildren<QWidget*>("opsChatBubble").size(), 4);
  }

  void presetButtonsSendTheirCommandsUnlessBusy() {
    std::vector<QString> sent;
    command::DeckInputs in = deck(&sent);
    command::ChatWorkspace ws;
    ws.setInputs(in);
    ws.resize(900, 560);
    ws.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ws));
    QList<QWidget*> buttons = ws.findChildren<QWidget*>("opsPrimaryFlowButton");
    QCOMPARE(buttons.size(), 3);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(sent, std::vector<QString>{command::presetCommands()[0].command});
    in.busy = true;
    ws.setInputs(in);
    // These are the pointers found before setInputs(), so the workspace has to update its preset
    // buttons in place; rebuilding them would leave this loop with dead widgets.
    for (QWidget* b : buttons) QVERIFY(!b->isEnabled());
    // The count must stay at the one command sent before the console became busy.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(sent.size(), size_t(1));
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(CommandViewTest)
#include "command_view_test.moc"
