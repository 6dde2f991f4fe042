// Snack bars on a window: one at a time in order, the default 4 s, bars
// that stay until dismissed, the action, the colours and the placing.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/testing/wait.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_icon_btn.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::widgets;

namespace {

// Gives an empty string when no bar is up, so the tests can compare without a null check first.
QString shownText(const SnackBarHost& host) { return host.current() ? host.current()->text() : QString(); }

}  // namespace

// QTest calls init() before and cleanup() after each test and each data row, so no bar or queue
// entry passes from one to the next.
class SnackBarTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    host_ = new SnackBarHost(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() { window_.reset(); }

  // The short durations keep the test quick, while the 2 s given to spinUntil() are only an upper
  // limit: it returns as soon as the bar has changed.
  void twoInARowShowOneAfterTheOther() {
    QSignalSpy shown(host_, &SnackBarHost::shown);
    host_->show(SnackBar{.text = QStringLiteral("第一条"), .duration = 150ms});
    host_->show(SnackBar{.text = QStringLiteral("第二条"), .duration = 150ms});
    QCOMPARE(shownText(*host_), QString("第一条"));
    QCOMPARE(host_->queued(), 1);
    // The waiting entry has no view of its own yet; one is made when its turn comes.
    QCOMPARE(window_->findChildren<SnackBarView*>().size(), 1);
    QVERIFY(testing::spinUntil([&] { return shownText(*host_) == "第二条"; }, 2s));
    QCOMPARE(host_->queued(), 0);
    QVERIFY(testing::spinUntil([&] { return host_->current() == nullptr; }, 2s));
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.at(0).at(0).toString(), QString("第一条"));
    QCOMPARE(shown.at(1).at(0).toString(), QString("第二条"));
  }

  // Bounds the hiding from both sides: the bar is still up after 3600 ms and must be gone within a
  // further 1500. The 400 ms before the nominal end leave room for a late timer.
  void aPlainOneHidesAfterFourSeconds() {
    QCOMPARE(SnackBar{}.duration, std::optional(4000ms));
    showSnackBar(window_.get(), QStringLiteral("已保存"));
    QVERIFY(host_->current());
    QTest::qWait(3600);
    QVERIFY(host_->current());
    QTRY_VERIFY_WITH_TIMEOUT(host_->current() == nullptr, 1500);
  }

  void untilDismissedStaysAndTheNextFollows() {
    // An empty duration means no timer, so the bar holds the queue until it is dismissed.
    host_->show(SnackBar{.text = QStringLiteral("服务未启动"), .duration = std::nullopt});
    host_->show(SnackBar{.text = QStringLiteral("下一条"), .duration = 100ms});
    auto* close = host_->current()->findChild<ZoIconBtn*>(QStringLiteral("snackBarClose"));
    QVERIFY(close);
    // Three times the duration of the waiting bar. Time spent in the queue must not count against
    // it, or it would be over before it was shown.
    QTest::qWait(300);
    QCOMPARE(shownText(*host_), QString("服务未启动"));
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(16, 16));
    // Read right after the click, so the next bar has to take over while the click is handled.
    QCOMPARE(shownText(*host_), QString("下一条"));
  }

  void actionRunsAndDismisses() {
    int runs = 0;
    host_->show(SnackBar{.text = QStringLiteral("已删除"), .actionLabel = QStringLiteral("撤销"),
                         .onAction = [&] { ++runs; }});
    auto* action = host_->current()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    QVERIFY(action);
    QCOMPARE(action->text(), QString("撤销"));
    // A bar with an action has no close button of its own.
    QVERIFY(!host_->current()->findChild<ZoIconBtn*>(QStringLiteral("snackBarClose")));
    action->click();
    QCOMPARE(runs, 1);
    QVERIFY(host_->current() == nullptr);
  }

  void markupInATextShowsAsWritten() {
    host_->show(SnackBar{.text = QStringLiteral("已导出到: /x/<b>p</b>_.txt")});
    auto* label = host_->current()->findChild<QLabel*>(QStringLiteral("snackBarText"));
    QVERIFY(label);
    // With automatic detection QLabel would take the <b> for rich text and hide the tags. text()
    // returns the raw string either way, so the format is the check that counts.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QString("已导出到: /x/<b>p</b>_.txt"));
  }

  void coloursAndPlace_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("background");
    QTest::newRow("neutral") << int(SnackKind::neutral) << QColor("#1D1D23");
    QTest::newRow("success") << int(SnackKind::success) << QColor("#16A34A");
    QTest::newRow("error") << int(SnackKind::error) << QColor("#EF4444");
  }
  void coloursAndPlace() {
    QFETCH(int, kind);
    QFETCH(QColor, background);
    showSnackBar(window_.get(), QStringLiteral("保存失败: 网络错误"), SnackKind(kind));
    SnackBarView* view = host_->current();
    QVERIFY(view);
    // Both samples are taken half way across: row 0 lies on the border, row 4 already on the fill.
    const QImage img = view->grab().toImage();
    QCOMPARE(QColor(img.pixel(view->width() / 2, 4)), background);
    // Its border is the theme's border colour.
    QCOMPARE(QColor(img.pixel(view->width() / 2, 0)), QColor("#27272A"));
    // Floating: centred, above the bottom edge, narrower than the window.
    const QRect g = view->geometry();
    // QRect::right() is left + width - 1, so equal gaps mean left == 799 - right in a window 800
    // wide. A bar from 200 to 599 would fit. In the same way bottom() + 1 is the first row below
    // the bar, 24 px above the window's edge.
    QCOMPARE(g.left(), window_->width() - 1 - g.right());
    QCOMPARE(g.bottom() + 1, window_->height() - 24);
    QVERIFY(g.width() < window_->width());
    // It follows the window's size.
    window_->resize(1000, 700);
    // Tried repeatedly, since the bar may move only after the resize has been handled by the event
    // loop.
    QTRY_COMPARE(view->geometry().bottom() + 1, 700 - 24);
  }

 private:
  std::unique_ptr<QWidget> window_;
  // Made with the window as its parent and not deleted here, so it is valid only between init()
  // and cleanup().
  SnackBarHost* host_ = nullptr;
};

QTEST_MAIN(SnackBarTest)
#include "snack_bar_test.moc"
