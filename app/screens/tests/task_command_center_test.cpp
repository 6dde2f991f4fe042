// The task command centre: the backdrop's grid stops short of the far
// edges, and the fixed page shows its figures while its one button and its
// composer change nothing.
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/screens/command_centre_controls.h"
#include "app/screens/task_command_center_screen.h"
#include "app/widgets/app_style.h"
#include "app/widgets/page_load.h"
#include "app/widgets/zo_button.h"

using namespace orbilune::app;
namespace cc = screens::cc;

// Tests in three ways: grid positions as plain numbers, shadows as pixels of grabbed images, and
// the page as laid-out widgets found by object name. The helpers texts and tags collect strings
// from a whole widget subtree, which lets a test compare what the page shows with an expected
// list, before and after input. Each slot builds its own widgets, and those that show a page wait
// for exposure first, so that sizes and positions are settled when they are read.
class TaskCommandCenterTest : public QObject {
  Q_OBJECT

  static QStringList texts(QWidget* root, const QString& objectName) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(objectName)) out << l->text();
    return out;
  }
  static QStringList tags(QWidget* root) {
    QStringList out;
    // Finds tags by their type through dynamic_cast, so it does not depend on object names.
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (auto* tag = dynamic_cast<cc::Tag*>(w)) out << tag->text();
    }
    return out;
  }

 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void gridLinesStopBeforeTheFarEdges_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastX");
    QTest::addColumn<int>("lastY");
    // Lines lie 40 apart from 0, and one that would fall on the far edge is left out: 1000 / 40
    // gives 25 columns, the last at 960.
    QTest::newRow("1000 x 600") << 1000 << 600 << 25 << 15 << 960 << 560;
    QTest::newRow("one step") << 40 << 40 << 1 << 1 << 0 << 0;
    // One pixel past a step admits one more line: 41 holds 0 and 40, while 81 holds 0, 40 and 80.
    QTest::newRow("just past a step") << 41 << 81 << 2 << 3 << 40 << 80;
  }
  void gridLinesStopBeforeTheFarEdges() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, lastX);
    QFETCH(int, lastY);
    const cc::GridLines lines = cc::gridLines(w, h);
    // The sizes are compared first because first() and last() need a list that is not empty.
    QCOMPARE(lines.xs.size(), columns);
    QCOMPARE(lines.ys.size(), rows);
    QCOMPARE(lines.xs.first(), 0);
    QCOMPARE(lines.ys.first(), 0);
    QCOMPARE(lines.xs.last(), lastX);
    QCOMPARE(lines.ys.last(), lastY);
    QVERIFY(cc::gridLines(0, 0).xs.isEmpty());
  }

  // A box in a scroll area casts its shadow beside the area but not past
  // the area's bottom, where its content is cut.
  void aScrolledBoxCastsItsShadowOnlyWithinTheAreasHeight() {
    // Renders the page with the box at boxTop; a negative value hides the box and gives the
    // reference image. A null image reports that the window was never exposed, as QVERIFY cannot
    // be used in a lambda that returns a value.
    auto shot = [](int boxTop) {
      cc::GridBackdrop page;
      page.resize(400, 400);
      auto* content = new QWidget;
      content->setFixedSize(300, 1000);
      auto* box = new cc::Box({}, content);
      box->setGeometry(20, boxTop, 260, 60);
      box->setVisible(boxTop >= 0);
      QScrollArea* area = cc::scrolling(content);
      area->setParent(&page);
      area->setGeometry(50, 0, 300, 200);
      page.show();
      if (!QTest::qWaitForWindowExposed(&page)) return QImage();
      return page.grab().toImage();
    };
    const QImage none = shot(-1);
    const QImage inside = shot(60);
    const QImage below = shot(260);
    QVERIFY(!none.isNull() && !inside.isNull() && !below.isNull());
    // Beside the area, level with a box in view: its shadow.
    QVERIFY(inside.pixel(40, 110) != none.pixel(40, 110));
    // Below the area, under a box scrolled out of view: nothing.
    for (const QPoint at : {QPoint(200, 300), QPoint(40, 300), QPoint(200, 210)}) {
      QCOMPARE(below.pixel(at), none.pixel(at));
    }
  }

  void thePageShowsItsFiguresAndItsButtonChangesNothing() {
    screens::TaskCommandCenterScreen page;
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(widgets::PageLoad::of(&page)->isLoaded());
    QCOMPARE(texts(&page, "ccQueuePercent"), (QStringList{"74%", "58%", "16%", "92%"}));
    QVERIFY(tags(&page).contains("4 在线"));
    QVERIFY(tags(&page).contains("2 个执行中"));
    // At 1440 the three columns fit without a sideways scroll.
    QWidget* chat = page.findChild<QWidget*>("ccAgentChatConsole");
    QCOMPARE(chat->width(), screens::TaskCommandCenterScreen::kRightWidth);
    QCOMPARE(page.findChild<QWidget*>("ccLeftStatusRail")->width(), screens::TaskCommandCenterScreen::kLeftWidth);
    QCOMPARE(chat->mapTo(&page, QPoint(0, 0)).x() + chat->width(), 1440 - screens::TaskCommandCenterScreen::kMargin);

    QPlainTextEdit* composer = page.composer();
    const QString prefilled = composer->toPlainText();
    QVERIFY(prefilled.startsWith("主推产品价格区间为 399-699 元"));
    // Counts every descendant, so a widget added by the button would show up. The variable does
    // not hide the namespace in widgets::ZoButton below, since lookup before :: ignores variables.
    const int widgets = page.findChildren<QWidget*>().size();
    auto* send = page.findChild<widgets::ZoButton*>("ccSendButton");
    // A disabled button would ignore the click and the key, and the comparisons below would then
    // prove nothing.
    QVERIFY(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::keyClick(send, Qt::Key_Space);
    QCOMPARE(composer->toPlainText(), prefilled);
    QCOMPARE(page.findChildren<QWidget*>().size(), widgets);
    QCOMPARE(texts(&page, "ccQueuePercent"), (QStringList{"74%", "58%", "16%", "92%"}));
  }

  void aNarrowWindowScrollsSidewaysRatherThanSqueezeTheColumns() {
    screens::TaskCommandCenterScreen page;
    page.resize(1108, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.findChild<QWidget*>("ccAgentChatConsole")->width(), screens::TaskCommandCenterScreen::kRightWidth);
    QVERIFY(page.findChild<QWidget*>("ccCommandMain")->width() >= screens::TaskCommandCenterScreen::kMinMiddleWidth);
    // Taller than its minimum, the page fits the height: its columns take it.
    QCOMPARE(page.findChild<QScrollArea*>("ccPageScroll")->verticalScrollBar()->maximum(), 0);
  }
};

QTEST_MAIN(TaskCommandCenterTest)
#include "task_command_center_test.moc"
