// The hand-over a page navigates with: a page pushed over the window and
// the result its opener hears when it closes, and calls that reach the
// router of the moment.
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QTest>

#include "app/core/guard.h"
#include "app/navigation/page_navigation.h"
#include "app/navigation/router.h"
#include "app/testing/wait.h"

using namespace orbilune::app::navigation;

namespace {

// Two plain routes are enough: the router starts on /a, and /b is the elsewhere that closes pushed
// pages.
RouterConfig config() {
  RouterConfig c;
  c.initialLocation = "/a";
  for (const char* path : {"/a", "/b"}) {
    c.routes.push_back(RouteDef{.path = path, .name = path, .build = [](const RouteState& s) { return new QLabel(s.location); }});
  }
  return c;
}

}  // namespace

class PageNavigationTest : public QObject {
  Q_OBJECT
 private slots:
  // Steps: "push P", "pop R", "close P R", "go L"; a result "-" is none.
  // closes lists, in order, each page that came off with what it heard.
  void pushedPageTellsItsOpenerHowItClosed_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("closes");
    QTest::addColumn<QString>("top");
    QTest::newRow("pop with a result") << QStringList{"push P", "pop saved"} << QStringList{"P=saved"} << "";
    QTest::newRow("pop with none") << QStringList{"push P", "pop -"} << QStringList{"P=-"} << "";
    QTest::newRow("the page closes itself") << QStringList{"push P", "push Q", "close Q 7"} << QStringList{"Q=7"} << "P";
    // Q lies over P, so closing P pops Q first with an invalid QVariant, heard as "-", and only
    // then P with "done".
    QTest::newRow("closing a lower page closes those over it first")
        << QStringList{"push P", "push Q", "close P done"} << QStringList{"Q=-", "P=done"} << "";
    // After the first close P is off the stack but not yet deleted, so the second close gets a
    // live pointer that no entry holds. The pop then finds nothing pushed, and P is heard just
    // once.
    QTest::newRow("a second close does nothing")
        << QStringList{"push P", "close P 1", "close P 2", "pop 3"} << QStringList{"P=1"} << "";
    QTest::newRow("going elsewhere closes with none") << QStringList{"push P", "push Q", "go /b"}
                                                      << QStringList{"Q=-", "P=-"} << "";
  }
  void pushedPageTellsItsOpenerHowItClosed() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, closes);
    QFETCH(QString, top);
    Router router(config());
    // The return type is spelled out because a lambda would otherwise deduce Router by value, and
    // a QObject cannot be copied.
    const PageNavigation nav = navigationOver([&router]() -> Router& { return router; });
    // QPointer turns null on deletion, which lets the last check tell a deleted page from one that
    // is merely detached.
    QMap<QString, QPointer<QWidget>> pages;
    QStringList heard;
    for (const QString& step : steps) {
      const QStringList w = step.split(' ');
      // The index differs by step: "pop R" has its result at 1, "close P R" at 2, after the page's
      // name.
      const auto result = [&](int i) { return w[i] == "-" ? QVariant() : QVariant(w[i]); };
      if (w[0] == "push") {
        pages[w[1]] = new QLabel(w[1]);
        // The name is copied, as w ends with this step while the callback may run in a later one.
        nav.push(pages[w[1]], [&heard, name = w[1]](const QVariant& r) {
          heard << name + "=" + (r.isValid() ? r.toString() : QString("-"));
        });
      } else if (w[0] == "pop") {
        nav.pop(result(1));
      } else if (w[0] == "close") {
        nav.close(pages[w[1]], result(2));
      } else if (w[0] == "go") {
        nav.go(w[1]);
      }
    }
    QCOMPARE(heard, closes);
    // An empty top means that no pushed page is left, so the base must be showing.
    QCOMPARE(nav.canPop(), !top.isEmpty());
    QWidget* shown = router.rootNavigator()->top();
    QCOMPARE(shown, top.isEmpty() ? router.currentPage() : pages.value(top).data());
    // What came off is detached at once and deleted on a later turn.
    for (const QString& c : closes) QVERIFY(!orbilune::app::core::isAttached(pages[c.section('=', 0, 0)]));
    orbilune::app::testing::settle();
    for (const QString& c : closes) QVERIFY(pages[c.section('=', 0, 0)].isNull());
  }

  void callsReachTheRouterOfTheMoment() {
    auto first = std::make_unique<Router>(config());
    auto second = std::make_unique<Router>(config());
    Router* current = first.get();
    // current is captured by reference, so assigning it below switches the router behind the same
    // hand-over.
    const PageNavigation nav = navigationOver([&current]() -> Router& { return *current; });
    nav.go("/b");
    current = second.get();
    // The second router is still on its initial /a with nothing before it. Had the call reached
    // the first one, which went from /a to /b, the answer would be /a.
    QCOMPARE(nav.previousLocation({}), std::nullopt);
    nav.go("/b");
    QCOMPARE(nav.previousLocation({}), std::optional<QString>("/a"));
    nav.push(new QLabel("over"), {});
    QVERIFY(nav.canPop());
    // The push went to the second router alone.
    QVERIFY(!first->canPop());
    QCOMPARE(first->location(), QString("/b"));
  }
};

QTEST_MAIN(PageNavigationTest)
#include "page_navigation_test.moc"
