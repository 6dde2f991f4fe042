// The router: replacing navigation, parameters and query, redirects, the
// shell route, the error page, the root page stack and the way back.
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/guard.h"
#include "app/navigation/router.h"
#include "app/testing/wait.h"

using namespace orbilune::app::navigation;
using orbilune::app::core::isAttached;
using orbilune::app::core::LocationAccept;
using orbilune::app::testing::settle;

namespace {

// A page that remembers the state it was built for.
class Page : public QLabel {
 public:
  // The label text stays that of the location the page was built for, while state can be replaced
  // later by a route's keep.
  explicit Page(const RouteState& s) : QLabel(s.location), state(s) {}
  RouteState state;
};

// Each call of the builder makes a new Page, so comparing pointers tells whether the router kept a
// page or built another.
PageBuilder page() {
  return [](const RouteState& s) { return new Page(s); };
}

class Shell : public QWidget {
 public:
  // Adding content to the layout makes it a child of the shell, so the inner pages are descendants
  // of the shell and are deleted with it.
  explicit Shell(Navigator* content) { (new QVBoxLayout(this))->addWidget(content); }
};

// The three top-level routes take rows 0 to 2. The shell is entry 3, so its four inner routes take
// rows 3 to 6 and share group 3. The "/" route has no build and only forwards to /in.
RouterConfig config() {
  RouterConfig c;
  c.initialLocation = "/a";
  c.routes.push_back(RouteDef{.path = "/a", .name = "a", .build = page()});
  c.routes.push_back(RouteDef{.path = "/chat/:projectId", .name = "chat", .build = page()});
  c.routes.push_back(RouteDef{.path = "/chat-history/:projectId", .name = "chat-history", .build = page()});
  c.routes.push_back(ShellRouteDef{
      .build = [](const RouteState&, Navigator* content) { return new Shell(content); },
      .routes = {RouteDef{.path = "/", .redirect = [](const RouteState&) { return QString("/in"); }},
                 RouteDef{.path = "/in", .name = "in", .build = page()},
                 RouteDef{.path = "/in/:id", .name = "in-detail", .build = page()},
                 RouteDef{.path = "/ops",
                          .name = "ops",
                          .build = page(),
                          .keep = [](QWidget* p, const RouteState& s) {
                            // The cast holds because this route's pages come from page(). Storing
                            // s is how the kept page takes in its new location.
                            static_cast<Page*>(p)->state = s;
                            return true;
                          }}}});
  c.errorPage = [](const RouteState& s) { return new QLabel("missing " + s.location); };
  return c;
}

// Null for an error page, which is a plain QLabel. Page declares no Q_OBJECT, so qobject_cast
// could not single it out.
Page* shown(const Router& r) { return dynamic_cast<Page*>(r.currentPage()); }

}  // namespace

class RouterTest : public QObject {
  Q_OBJECT
 private slots:
  void startsAtTheInitialLocation() {
    Router r(config());
    QCOMPARE(r.location(), QString("/a"));
    QVERIFY(shown(r));
    QCOMPARE(r.rootNavigator()->base(), r.currentPage());
  }

  void goReplacesTheLocation() {
    Router r(config());
    // Made after the constructor has gone to /a, so the spy counts only what follows.
    QSignalSpy spy(&r, &Router::locationChanged);
    QPointer<QWidget> first = r.currentPage();
    // The route is the same but the location differs by its query, and /a has no keep, so a fresh
    // page is built.
    r.go("/a?view=b");
    QCOMPARE(r.location(), QString("/a?view=b"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("/a?view=b"));
    // Nothing stacked: the old page is gone, not under the new one.
    QVERIFY(!r.canPop());
    QVERIFY(r.currentPage() != first);
    QVERIFY(!isAttached(first));
    settle();
    QVERIFY(first.isNull());  // deleted on a later turn
  }

  void paramsAndQueryAreReadable() {
    Router r(config());
    // The values are decoded while the path stays as written: %20 turns into a space in projectId
    // only, the + in the query is read as a space, and the first of the two view values wins.
    r.go("/chat/p%201?view=trends&x=a+b&view=data");
    const RouteState& s = shown(r)->state;
    QCOMPARE(s.name, QString("chat"));
    QCOMPARE(s.route, QString("/chat/:projectId"));
    QCOMPARE(s.param("projectId"), QString("p 1"));
    QCOMPARE(s.queryParam("view"), std::optional<QString>("trends"));
    QCOMPARE(s.queryParam("x"), std::optional<QString>("a b"));
    QCOMPARE(s.queryParam("none"), std::nullopt);
    QCOMPARE(s.path, QString("/chat/p%201"));
  }

  void redirectAppliesToRedirectTargets() {
    RouterConfig c = config();
    QStringList asked;
    // Signed out: everything but /a goes to /a.
    c.redirect = [&](const RouteState& s) -> std::optional<QString> {
      asked << s.location;
      return s.path == "/a" ? std::nullopt : std::optional<QString>("/a");
    };
    Router out(c);
    // The router-wide redirect is asked about "/" before that route's own forward, so this ends on
    // /a and never reaches /in.
    out.go("/");
    QCOMPARE(out.location(), QString("/a"));

    // Signed in: /a goes to /, whose own forward leads to /in, which the
    // redirect is asked about too.
    c.redirect = [&](const RouteState& s) -> std::optional<QString> {
      asked << s.location;
      return s.path == "/a" ? std::optional<QString>("/") : std::nullopt;
    };
    // The first router's questions went into the same list, as the lambdas capture it by
    // reference.
    asked.clear();
    Router in(c);
    QCOMPARE(in.location(), QString("/in"));
    QCOMPARE(asked, QStringList({"/a", "/", "/in"}));
  }

  void endlessRedirectsEndOnTheErrorPage() {
    RouterConfig c = config();
    int n = 0;
    c.redirect = [&](const RouteState&) -> std::optional<QString> { return "/loop" + QString::number(++n); };
    Router r(c);
    // The calls are for /a and then /loop1 to /loop5, which makes six; the answer /loop6 would be
    // one hop over the default limit of 5.
    QCOMPARE(n, 6);  // five hops followed, the sixth refused
    auto* label = qobject_cast<QLabel*>(r.currentPage());
    QVERIFY(label);
    // The error state carries the location that was asked for, not the last hop.
    QCOMPARE(label->text(), QString("missing /a"));
    QCOMPARE(r.state().error, QString("too many redirects"));
  }

  void unknownLocationShowsTheErrorPage() {
    Router r(config());
    r.go("/projects?x=1");
    auto* label = qobject_cast<QLabel*>(r.currentPage());
    QVERIFY(label);
    QCOMPARE(label->text(), QString("missing /projects?x=1"));
    // An unmatched location still becomes the current one, query included.
    QCOMPARE(r.location(), QString("/projects?x=1"));
  }

  void shellStaysWhileTheInnerPageChanges() {
    Router r(config());
    r.go("/in");
    QPointer<QWidget> shell = r.currentShell();
    QVERIFY(shell);
    QPointer<QWidget> inner = r.currentPage();
    QVERIFY(shell->isAncestorOf(inner));
    // /in and /in/:id belong to the same shell entry, so only the base of the inner navigator is
    // replaced.
    r.go("/in/42");
    QCOMPARE(r.currentShell(), shell.data());
    QCOMPARE(shown(r)->state.param("id"), QString("42"));
    QVERIFY(!isAttached(inner));
    // A top-level route leaves the shell.
    r.go("/a");
    // The router forgets the shell at once, though the widget itself lives until settle() lets the
    // deferred deletion run.
    QVERIFY(!r.currentShell());
    QVERIFY(!isAttached(shell));
    settle();
    QVERIFY(shell.isNull());
  }

  void sameLocationKeepsThePageAndKeepDecidesForOthers() {
    Router r(config());
    r.go("/in");
    QPointer<QWidget> p = r.currentPage();
    // An equal location keeps the page without asking for a keep, which /in does not have.
    r.go("/in");
    QCOMPARE(r.currentPage(), p.data());
    r.go("/in?x=1");  // same route, other location: a fresh page
    QVERIFY(r.currentPage() != p);

    r.go("/ops?view=trends");
    QPointer<QWidget> ops = r.currentPage();
    r.go("/ops?view=data");
    QCOMPARE(r.currentPage(), ops.data());
    // The page was not rebuilt, so the new value can only have come through the route's keep.
    QCOMPARE(shown(r)->state.queryParam("view"), std::optional<QString>("data"));
  }

  void pushedPagePopsWithItsResult() {
    Router r(config());
    QVERIFY(!r.canPop());
    // A push leaves the location's own page in place as the base, so the same pointer must be on
    // top again after the pop.
    QWidget* base = r.currentPage();
    QVariant result;
    bool closed = false;
    QPointer<QWidget> pushed = new QLabel("over");
    r.push(pushed, [&](const QVariant& v) {
      closed = true;
      result = v;
    });
    QVERIFY(r.canPop());
    QCOMPARE(r.rootNavigator()->top(), pushed.data());
    r.pop(QVariant(5));
    QVERIFY(closed);
    QCOMPARE(result.toInt(), 5);
    QVERIFY(!r.canPop());
    QCOMPARE(r.rootNavigator()->top(), base);
    QVERIFY(!isAttached(pushed));

    // go() closes what was pushed, with no result.
    closed = false;
    // Set to a valid value first, so that finding it invalid later proves the callback was handed
    // an empty result.
    result = QVariant(1);
    r.push(new QLabel("again"), [&](const QVariant& v) {
      closed = true;
      result = v;
    });
    r.go("/in");
    QVERIFY(closed);
    QVERIFY(!result.isValid());
    QVERIFY(!r.canPop());
  }

  void supersededRouterDropsNavigation() {
    Router r(config());
    r.supersede();
    r.go("/in");
    // Superseding leaves the shown page and its location as they were; only later go() calls are
    // dropped.
    QCOMPARE(r.location(), QString("/a"));
    QVERIFY(!r.currentShell());
  }

  // Each row goes to its locations in turn from the initial "/a", then asks
  // for the way back under a rule; an empty expectation is none.
  void previousLocationIsTheNewestEarlierOneTheRuleTakes_data() {
    QTest::addColumn<QStringList>("visits");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("expected");
    // The history holds just /a, which is the current location and so no way back.
    QTest::newRow("nothing before the first") << QStringList{} << "all" << "";
    QTest::newRow("the one before") << QStringList{"/in", "/in/42"} << "all" << "/in";
    // The visits are /a, /in, /a. The newest entry equals the current location and is passed over,
    // which leaves /in.
    QTest::newRow("back and forth skips the current") << QStringList{"/in", "/a"} << "all" << "/in";
    // Going back from /chat/p1, the rule turns down the chat history page and the earlier chat, so
    // the search reaches /in/7.
    QTest::newRow("chat skips chat and its history")
        << QStringList{"/in/7", "/chat/p1", "/chat-history/p1", "/chat/p1"} << "not chat" << "/in/7";
    // "/" is never recorded, since the state that reaches the history is that of the resolved
    // target, /in.
    QTest::newRow("a redirect leaves its target") << QStringList{"/", "/chat/p1"} << "not chat" << "/in";
    QTest::newRow("error pages are not remembered") << QStringList{"/in", "/projects", "/chat/x"} << "not chat" << "/in";
    // The current location, /projects, was not recorded, so the newest entry, /in, is already a
    // different one.
    QTest::newRow("from an error page") << QStringList{"/in", "/projects"} << "all" << "/in";
    // The widget stays the same for both, but recording depends on the location having changed,
    // not on a new page.
    QTest::newRow("a kept page's locations each count")
        << QStringList{"/ops?view=trends", "/ops?view=data"} << "all" << "/ops?view=trends";
    // The rule reads the id parameter, so the history has to keep each state's match and not just
    // its location. /in/2 is newer but is turned down.
    QTest::newRow("the rule sees the match") << QStringList{"/in/1", "/in/2", "/a"} << "id 1" << "/in/1";
    QTest::newRow("nothing the rule takes") << QStringList{"/chat/p1", "/chat-history/p1"} << "none" << "";
  }
  void previousLocationIsTheNewestEarlierOneTheRuleTakes() {
    QFETCH(QStringList, visits);
    QFETCH(QString, rule);
    QFETCH(QString, expected);
    Router r(config());
    for (const QString& to : visits) r.go(to);
    // Left empty for the rule "all", which takes every location.
    LocationAccept accept;
    if (rule == "not chat") accept = [](const RouteState& s) { return s.name != "chat" && s.name != "chat-history"; };
    if (rule == "id 1") accept = [](const RouteState& s) { return s.param("id") == "1"; };
    if (rule == "none") accept = [](const RouteState&) { return false; };
    const std::optional<QString> back = r.previousLocation(accept);
    QCOMPARE(back.value_or(QString()), expected);
    // value_or() turns none into an empty string, so this check is what tells a missing answer
    // from an empty location.
    QCOMPARE(back.has_value(), !expected.isEmpty());
  }

  void trailingSlashIsDropped() {
    Router r(config());
    // The slash goes before the location is stored, so /in/ and /in count as one location.
    r.go("/in/");
    QCOMPARE(r.location(), QString("/in"));
    QCOMPARE(shown(r)->state.name, QString("in"));
  }
};

QTEST_MAIN(RouterTest)
#include "router_test.moc"
