// The account trusteeship page: three columns at their widths, the summary
// values at two sizes by their length, switches that keep their fixed
// states whatever presses them, and a short or narrow window that scrolls
// rather than squeeze the panels.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/screens/account_trusteeship_screen.h"
#include "app/widgets/app_style.h"
#include "app/widgets/page_load.h"

using namespace orbilune::app;
using screens::AccountTrusteeshipScreen;

// Builds an AccountTrusteeshipScreen per layout test, gives it a size, shows it and waits for
// exposure, since geometry is settled once the window is laid out. Widgets are then looked up by
// object name and measured against the screen's own constants, so a changed constant moves the
// expectation with it, while literal counts and texts have to be edited here. The size rule is
// tested apart from a page, through the static summaryValueSize(). The two small-window tests read
// scroll bar maximums: zero means the content fits, above zero means it scrolls.
class AccountTrusteeshipTest : public QObject {
  Q_OBJECT

  static QList<screens::FixedSwitch*> switches(QWidget* page) {
    // The switches share one object name, so they come back as a list whose order the state checks
    // rely on.
    return page->findChildren<screens::FixedSwitch*>("trustPolicySwitch");
  }
  static QList<bool> states(QWidget* page) {
    QList<bool> out;
    // Read from the widgets at each call, so lists taken before and after the presses can be
    // compared.
    for (auto* s : switches(page)) out << s->isOn();
    return out;
  }

 private slots:
  // The theme is applied once, before a page is built, so that fonts and margins are in place when
  // sizes are measured.
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void shortValuesAreSetLarger_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("size");
    QTest::newRow("one figure") << "2" << 25;
    QTest::newRow("two figures") << "12" << 25;
    // Three characters is the last length set at 25; the next row, with four, drops to 20.
    QTest::newRow("three characters") << "abc" << 25;
    // Length counts characters rather than bytes: these four take twelve bytes in UTF-8 but behave
    // as four.
    QTest::newRow("four characters") << "人工确认" << 20;
    QTest::newRow("longer") << "10:00-20:00" << 20;
    // An empty value falls on the short side of the rule and gets the larger size.
    QTest::newRow("empty") << "" << 25;
  }
  void shortValuesAreSetLarger() {
    QFETCH(QString, value);
    QFETCH(int, size);
    QCOMPARE(AccountTrusteeshipScreen::summaryValueSize(value), size);
  }

  void threeColumnsTheSummaryAndTheSwitches() {
    AccountTrusteeshipScreen page;
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The page has to report itself loaded by the time it is exposed, as nothing here waits for a
    // load.
    QVERIFY(widgets::PageLoad::of(&page)->isLoaded());

    QWidget* left = page.findChild<QWidget*>("trustLeftColumn");
    QWidget* middle = page.findChild<QWidget*>("trustAccountMain");
    QWidget* right = page.findChild<QWidget*>("trustPolicyColumn");
    QCOMPARE(left->width(), AccountTrusteeshipScreen::kLeftWidth);
    QCOMPARE(right->width(), AccountTrusteeshipScreen::kRightWidth);
    // The middle column has no width of its own: it takes what is left of 1440 after both margins,
    // both gaps and the two fixed side columns.
    QCOMPARE(middle->width(), 1440 - 2 * AccountTrusteeshipScreen::kMargin - 2 * AccountTrusteeshipScreen::kGap -
                                  AccountTrusteeshipScreen::kLeftWidth - AccountTrusteeshipScreen::kRightWidth);
    QCOMPARE(left->mapTo(&page, QPoint(0, 0)).x(), AccountTrusteeshipScreen::kMargin);
    // The right edge is the column's x in page coordinates plus its width, which shows that the
    // three columns fill the page exactly up to the margin.
    QCOMPARE(right->mapTo(&page, QPoint(0, 0)).x() + right->width(), 1440 - AccountTrusteeshipScreen::kMargin);
    QCOMPARE(page.findChild<QWidget*>("trustHeroPanel")->height(), AccountTrusteeshipScreen::kHeroHeight);
    QCOMPARE(page.findChild<QWidget*>("trustHealthPod")->width(), 250);
    QCOMPARE(page.findChildren<QWidget*>("trustAccountRow").size(), 4);
    QCOMPARE(page.findChildren<QWidget*>("trustCapabilityRow").size(), 6);

    QStringList values;
    QList<int> sizes;
    for (QLabel* l : page.findChildren<QLabel*>("trustSummaryValue")) {
      values << l->text();
      sizes << l->font().pixelSize();
    }
    QCOMPARE(values, (QStringList{"12", "10", "2", "人工确认"}));
    // Sizes pair with the values by index: "12", "10" and "2" are under four characters and get
    // 25, the four-character text gets 20.
    QCOMPARE(sizes, (QList<int>{25, 25, 25, 20}));

    // Clicks, keys and a screen reader's toggle: none flips a switch.
    const QList<bool> fixed{true, true, true, false};
    QCOMPARE(states(&page), fixed);
    // Three input routes are tried on each switch, and the states are compared again after the
    // loop, so a flip by any route shows up there.
    for (auto* s : switches(&page)) {
      QTest::mouseClick(s, Qt::LeftButton);
      QTest::keyClick(s, Qt::Key_Space);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s);
      QCOMPARE(a->role(), QAccessible::CheckBox);
      QVERIFY(a->state().disabled);
      // The accessible state must report the fixed value, so that a screen reader announces a
      // disabled box as checked or not just as it is painted.
      QCOMPARE(bool(a->state().checked), s->isOn());
      // This calls the accessible action directly, a route that does not pass through mouse or key
      // events and so needs its own check.
      a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }
    QCOMPARE(states(&page), fixed);
    // The last switch is the one that is off; its name must reach assistive tools as text.
    QCOMPARE(QAccessible::queryAccessibleInterface(switches(&page).last())->text(QAccessible::Name),
             QString("自动提交公开发布"));
  }

  void aShortWindowScrollsTheColumnsRatherThanSqueezeThem() {
    AccountTrusteeshipScreen page;
    // As wide as the shell leaves the page in a 1440 px window.
    page.resize(1348, AccountTrusteeshipScreen::kMinHeight);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The columns scroll, not the page.
    QCOMPARE(page.findChild<QScrollArea*>("trustPageScroll")->verticalScrollBar()->maximum(), 0);
    // At 1348 px the three columns still fit side by side, so there is nothing to scroll sideways.
    QCOMPARE(page.findChild<QScrollArea*>("trustPageScroll")->horizontalScrollBar()->maximum(), 0);
    auto* right = page.findChild<QScrollArea*>("trustPolicyColumn");
    QVERIFY(right->verticalScrollBar()->maximum() > 0);
    // Looked up inside the accounts panel, because the page holds several scroll areas and this
    // one has no name to find it by.
    auto* accounts = page.findChild<QWidget*>("trustPlatformAccountsPanel")->findChild<QScrollArea*>();
    QVERIFY(accounts->verticalScrollBar()->maximum() > 0);
    // Every tile keeps the height its content asks for.
    for (const char* name : {"trustPolicyRow", "trustAccountRow", "trustCapabilityRow", "trustAuditStrip"}) {
      for (QWidget* tile : page.findChildren<QWidget*>(name)) {
        // A squeezed layout would push a tile below its minimum size hint; the object name is the
        // failure message, to tell which kind of tile it was.
        QVERIFY2(tile->height() >= tile->minimumSizeHint().height(), name);
      }
    }
    // The hero keeps its height; its headline is not cut.
    QCOMPARE(page.findChild<QWidget*>("trustHeroPanel")->height(), AccountTrusteeshipScreen::kHeroHeight);
    auto* headline = page.findChild<QLabel*>("ccHeroHeadline");
    // heightForWidth() gives the height the wrapped text needs at the label's actual width, so a
    // smaller label would lose its last line.
    QVERIFY(headline->height() >= headline->heightForWidth(headline->width()));
  }

  void aNarrowWindowScrollsSidewaysRatherThanSqueezeTheMiddle() {
    AccountTrusteeshipScreen page;
    page.resize(1100, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // 1100 px is less than the columns need together, so the page's own scroll area takes up the
    // difference.
    QVERIFY(page.findChild<QScrollArea*>("trustPageScroll")->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(page.findChild<QWidget*>("trustPolicyColumn")->width(), AccountTrusteeshipScreen::kRightWidth);
    // The middle column may shrink as the window narrows, but it stops at this minimum.
    QVERIFY(page.findChild<QWidget*>("trustAccountMain")->width() >= AccountTrusteeshipScreen::kMinMiddleWidth);
    auto* headline = page.findChild<QLabel*>("ccHeroHeadline");
    QVERIFY(headline->height() >= headline->heightForWidth(headline->width()));
  }
};

// The class is declared in this source file, so its generated moc code has to be included below
// for the slots to be found.
QTEST_MAIN(AccountTrusteeshipTest)
#include "account_trusteeship_test.moc"
