// The chat page's task board offscreen: the counts, steps in progress and
// member task read from the steps, the looks by status, and the widths at
// which the tiles wrap and the sections stack.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/screens/chat_task_board.h"
#include "app/screens/chat_task_board_view.h"
#include "app/screens/project_chat_controller.h"
#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/widgets/icons.h"
#include "app/widgets/zo_marks.h"

using namespace orbilune::app;
using namespace orbilune::app::screens::chat;

namespace {

// Builds a step whose title carries its number, such as 步骤 2 for n = 2, so a check on a title
// shows which step was picked. The third field is a filler no check here reads.
TaskStep step(int n, const char* status) { return TaskStep{QStringLiteral("步骤 %1").arg(n), status, QString("d")}; }

// Collects the text of the labels below w that share an object name, in child order. Expected
// lists therefore depend on the order in which the widgets were created, and a name that matches
// nothing gives an empty list, not a failure.
QStringList texts(QWidget* w, const char* name) {
  QStringList out;
  for (auto* l : w->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

}  // namespace

// The cases run from plain functions over step lists up to whole widgets. The widgets are driven
// through render() and read back by object name, so renaming an object in the views breaks the
// lookups here even when the screen looks the same.
class ChatTaskBoardTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the other slots, so the theme is in place before the first
  // widget is built.
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void stepsReadAsTheBoardShowsThem() {
    // The idle list has to behave like an empty one: no tasks and zero in each count, with the
    // member shown as unassigned.
    const QList<TaskStep> idle = idleSteps();
    QVERIFY(!hasTasks(idle));
    QVERIFY(!hasTasks({}));
    QCOMPARE(stepCounts(idle), (StepCounts{0, 0, 0, 0}));
    QCOMPARE(taskNameForAgent(idle), QString("待分配"));

    // Three pending steps and one done give {0, 3, 1, 0}, so the second count is pending and the
    // third is done. With nothing running or failed, the pending steps make up the active list,
    // and the member's task is the first of them.
    const QList<TaskStep> waiting{step(1, "pending"), step(2, "pending"), step(3, "pending"), step(4, "done")};
    QCOMPARE(stepCounts(waiting), (StepCounts{0, 3, 1, 0}));
    QCOMPARE(activeTaskList(waiting).size(), 3);
    QCOMPARE(taskNameForAgent(waiting), QString("步骤 1"));

    // One step of each status. Now the pending step drops out of the active list, which keeps the
    // failed and the running step in their given order. The member's task passes over the failed
    // step 2 and names the running step 3. When the only step is done, the member waits for a new
    // task.
    const QList<TaskStep> busy{step(1, "done"), step(2, "error"), step(3, "running"), step(4, "pending")};
    QCOMPARE(stepCounts(busy), (StepCounts{1, 1, 1, 1}));
    const QList<TaskStep> active = activeTaskList(busy);
    QCOMPARE(active.size(), 2);
    QCOMPARE(active[0].title, QString("步骤 2"));
    QCOMPARE(active[1].title, QString("步骤 3"));
    QCOMPARE(taskNameForAgent(busy), QString("步骤 3"));
    QCOMPARE(taskNameForAgent({step(1, "done")}), QString("等待新任务"));

    QCOMPARE(stepAppearance("done").bar, 1.0);
    QCOMPARE(stepAppearance("running").label, QString("进行中"));
    QCOMPARE(stepAppearance("error").label, QString("阻塞"));
    // A status outside the known set still gets a look, with a bar of 0.08, so unexpected input
    // draws something.
    QCOMPARE(stepAppearance("other").bar, 0.08);
    QCOMPARE(memberAppearance(AgentStatus::busy).label, QString("执行中"));
    QCOMPARE(memberAppearance(AgentStatus::offline).label, QString("离线"));

    // The time is built in local time and handed over as UTC. Getting 09:05 back shows that
    // shortDate converts to local time, and the check holds in whatever zone the machine uses.
    QCOMPARE(shortDate(QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toUTC()), QString("03-07 09:05"));
    QCOMPARE(metricsPerRow(899).perRow, 3);
    QCOMPARE(metricsPerRow(900).perRow, 6);
    QVERIFY(!sectionsSideBySide(919));
    QVERIFY(sectionsSideBySide(920));
    // The order is case-sensitive: capital B (66) comes before a (97) and b (98). A locale-aware
    // or case-blind sort would put a first and fail here.
    const auto sorted = sortAgents({{"", "b", ""}, {"", "B", ""}, {"", "a", ""}});
    QCOMPARE(sorted[0].name, QString("B"));
    QCOMPARE(sorted[2].name, QString("b"));
  }

  // Every glyph the chat page names is in the icon font, so none is blank.
  void theChatGlyphsAreInTheFont() {
    if (!widgets::iconFontAvailable()) QSKIP("the icon font is not installed");
    const QFontMetrics metrics(widgets::iconFont(18));
    // The names are written out by hand, so a glyph newly used on the page has to be added here to
    // be covered.
    for (const char* name : {"attach_file", "list", "group_add", "group", "radio_button_unchecked", "assignment",
                             "folder", "insert_drive_file", "file_copy", "computer", "http"}) {
      const QChar glyph = widgets::iconGlyph(QString::fromLatin1(name));
      // Two separate failures: a name with no mapping gives a null character, while a mapped
      // character may still be absent from the font. The name is passed as the message to show
      // which entry failed.
      QVERIFY2(!glyph.isNull(), name);
      QVERIFY2(metrics.inFont(glyph), name);
    }
  }

  void sandboxPaths_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");  // empty: none
    QTest::newRow("plain base") << "/srv/box" << "p1" << "/srv/box/p1";
    QTest::newRow("slash") << "/srv/box/" << "p1" << "/srv/box/p1";
    QTest::newRow("backslash") << "C:\\box\\" << "p1" << "C:\\box\\p1";
    // From here on the ids are ones that could point at the base itself or outside it, or that
    // contain a separator or NUL. Each must give no path at all, not a cleaned-up one.
    QTest::newRow("dot dot") << "/srv" << ".." << "";
    QTest::newRow("dot") << "/srv" << "." << "";
    QTest::newRow("empty") << "/srv" << "" << "";
    QTest::newRow("slash in id") << "/srv" << "../x" << "";
    QTest::newRow("backslash in id") << "/srv" << "a\\b" << "";
    // The NUL is appended as a QChar because a string literal would end at it and leave just "a".
    QTest::newRow("NUL in id") << "/srv" << QString("a") + QChar(0) << "";
  }
  void sandboxPaths() {
    QFETCH(QString, base);
    QFETCH(QString, id);
    QFETCH(QString, path);
    const auto got = sandboxPathFor(base, id);
    // A missing result is folded into an empty string, which is how the rows above write "none".
    QCOMPARE(got.value_or(QString()), path);
    // An empty base still yields a path. Only its ending is checked, since the rest is not given
    // by the test.
    QVERIFY(sandboxPathFor("", "p1")->endsWith("/p1"));
  }

  // The widths are the parts' own, as the workspace column gives them.
  void tilesWrapAndSectionsStackByWidth() {
    auto* firstOne = new QWidget;
    auto* secondOne = new QWidget;
    // The two widgets have no content, so the minimum height is what gives them room and puts the
    // second clearly below the first when stacked.
    firstOne->setMinimumHeight(80);
    secondOne->setMinimumHeight(80);
    SectionsRow sections(firstOne, secondOne);  // owns them
    QWidget& first = *firstOne;
    QWidget& second = *secondOne;
    MetricsGrid metrics;
    sections.show();
    metrics.show();
    struct Case {
      int width;
      int perRow;
      bool side;
    };
    // The two limits are apart: 899 is below both, 919 already has six tiles per row but still
    // stacks the sections, and 920 is past both.
    for (const Case c : {Case{899, 3, false}, Case{919, 6, false}, Case{920, 6, true}}) {
      // The grid is a top-level widget here, with no parent layout to apply its height for width,
      // so the test sets that height itself.
      metrics.resize(c.width, metrics.heightForWidth(c.width));
      sections.resize(c.width, 400);
      // Lets pending layout and resize events run before positions are read; otherwise they could
      // be those of the previous width.
      QCoreApplication::processEvents();
      QCOMPARE(metrics.perRow(), c.perRow);
      QList<int> tops;
      // Each distinct y is one row of tiles, so six tiles make 6 / 3 = 2 rows or 6 / 6 = 1.
      for (auto* tile : metrics.findChildren<QWidget*>("metricTile")) {
        if (!tops.contains(tile->y())) tops << tile->y();
      }
      QCOMPARE(tops.size(), 6 / c.perRow);
      QCOMPARE(sections.sideBySide(), c.side);
      if (c.side) {
        QCOMPARE(first.y(), second.y());
        QVERIFY(second.x() > first.x());
        // The sections share the width 7 to 5. Widths of 525 and 375 give 525 * 5 / 375 = 7
        // exactly, and the tolerance of 0.1 absorbs rounding to whole pixels.
        QVERIFY2(qAbs(first.width() * 5.0 / second.width() - 7.0) < 0.1, qPrintable(QString::number(first.width())));
      } else {
        QCOMPARE(first.x(), second.x());
        QVERIFY(second.y() > first.y());
      }
    }
  }

  void theWorkspaceDrawsTheStepsMembersAndDeliverables() {
    ExecutionWorkspace ws;
    ws.resize(1000, 900);
    ws.show();
    ProjectChatPageState page;
    ws.render(page, idleSteps());
    QCOMPARE(ws.findChild<widgets::ZoStatusTag*>("workspaceTag")->text(), QString("等待任务"));
    QCOMPARE(ws.findChild<QLabel*>("workspaceSubtitle")->text(),
             QString("通过右侧输入框下达任务，系统会在这里展示分派、进度和产出物。"));
    QCOMPARE(texts(&ws, "metricNumber"), (QStringList{"0", "0", "0", "0", "0", "0"}));
    QVERIFY(texts(&ws, "emptyTitle").contains("当前没有执行中的任务"));
    QVERIFY(texts(&ws, "emptyTitle").contains("还没有分配智能体"));
    QVERIFY(texts(&ws, "emptyTitle").contains("暂无产出物"));

    page.members = {{"2", "writer", ""}, {"1", "analyst", "调研"}};
    // Seven deliverables is one more than the list draws: the tile below must say 7 while only six
    // rows exist.
    for (int i = 0; i < 7; ++i) page.deliverables << models::Artifact{QStringLiteral("out%1").arg(i), QDateTime::currentDateTime()};
    page.inputFiles << models::ProjectFile{};
    ws.render(page, {step(1, "running"), step(2, "pending"), step(3, "pending")});
    QCOMPARE(ws.findChild<widgets::ZoStatusTag*>("workspaceTag")->text(), QString("执行中"));
    QCOMPARE(texts(&ws, "metricNumber"), (QStringList{"1", "2", "0", "0", "7", "1"}));
    QCOMPARE(ws.findChildren<QWidget*>("deliverableRow").size(), 6);
    QVERIFY(texts(&ws, "deliverableMeta").first().startsWith("产出文件夹 · system · "));
    // Both members show the same text, because the task name comes from the steps and not from the
    // member.
    QCOMPARE(texts(&ws, "memberTask"), (QStringList{"步骤 1", "步骤 1"}));
    // One card for three steps: the two pending ones are left out while a step is running.
    QCOMPARE(ws.findChildren<QWidget*>("stepCard").size(), 1);
    QVERIFY(!texts(&ws, "emptyTitle").contains("还没有分配智能体"));

    // The page still holds its seven deliverables, so the loading flag alone must hide them. No
    // event loop runs between render() and the check, so old rows have to be out of the widget
    // tree when render() returns.
    page.loadingDeliverables = true;
    ws.render(page, idleSteps());
    QVERIFY(ws.findChildren<QWidget*>("deliverableRow").isEmpty());
  }

  void theSidebarListsMembersAndFoldsItsTools() {
    LeftSidebar side;
    // isVisible() is true only when the ancestors are shown too, so the sidebar must be shown
    // before addTeam is checked.
    side.show();
    ProjectChatPageState page;
    side.render(page);
    QCOMPARE(side.findChild<QLabel*>("sidebarTitle")->text(), QString("我的项目"));
    QVERIFY(side.findChild<QWidget*>("addTeam")->isVisible());
    page.teamName = "研发团队";
    // Given with writer first, so analyst on the first card shows that the sidebar sorts the
    // members by name.
    page.members = {{"b", "writer", ""}, {"a", "analyst", "调研"}};
    side.render(page);
    QCOMPARE(side.findChild<QLabel*>("membersHeading")->text(), QString("智能体（2个）"));
    QVERIFY(!side.findChild<QWidget*>("addTeam")->isVisible());
    const auto cards = side.findChildren<AgentCard*>();
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[0]->agent().name, QString("analyst"));
    auto* tools = side.findChild<PublicToolsPanel*>();
    QVERIFY(tools->expanded());
    tools->toggle();
    QVERIFY(!tools->expanded());

    // A card opens the member's detail over the page.
    cards[0]->press();
    // The detail is a window of its own, not a child of the sidebar, so it is looked up among the
    // top-level widgets; hidden ones are passed over.
    QWidget* detail = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "agentDetail" && w->isVisible()) detail = w;
    }
    QVERIFY(detail);
    QStringList shown;
    for (auto* l : detail->findChildren<QLabel*>()) shown << l->text();
    QVERIFY(shown.contains("analyst"));
    QVERIFY(shown.contains("负责项目的整体协调和任务分配，确保各Agent高效协同。"));
    QStringList tags;
    for (auto* t : detail->findChildren<widgets::ZoStatusTag*>()) tags << t->text();
    QCOMPARE(tags, (QStringList{"公共工具", "私有工具"}));
    // Closing may hide the window or delete it. The QPointer turns null on deletion, so the
    // polling check below accepts both without touching a dead widget.
    QPointer<QWidget> open(detail);
    QTest::keyClick(detail, Qt::Key_Escape);
    QTRY_VERIFY(!open || !open->isVisible());
  }
};

QTEST_MAIN(ChatTaskBoardTest)
#include "chat_task_board_test.moc"
