// Several awaited calls joined, and the list state a page shows: loading,
// empty, error and loaded, with the last good list kept through a reload.
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <string>

#include "app/core/list_load.h"
#include "app/core/when_all.h"
#include "app/testing/wait.h"

using namespace orbilune::app::core;
using orbilune::app::testing::settle;

namespace {

using Err = std::string;
using IntCall = Completer<int, Err>;
using Failure = std::unexpected<Err>;

// Completes calls in the order the row gives, one event-loop turn apart.
struct Step {
  int call;
  std::expected<int, Err> outcome;
};

}  // namespace

class PageStateTest : public QObject {
  Q_OBJECT
 private slots:
  void whenAllJoinsInArgumentOrder_data() {
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("failing");  // calls that fail, by index
    QTest::addColumn<QString>("expected");    // "1,2,3" or "error:<index>"
    QTest::newRow("all succeed, replies in reverse") << QList<int>{2, 1, 0} << QList<int>{} << "10,11,12";
    QTest::newRow("the middle one fails") << QList<int>{0, 1, 2} << QList<int>{1} << "error:1";
    QTest::newRow("two fail, the later first") << QList<int>{2, 0, 1} << QList<int>{0, 2} << "error:0";
  }
  void whenAllJoinsInArgumentOrder() {
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, failing);
    QFETCH(QString, expected);
    IntCall calls[3];
    const auto joined = whenAll(calls[0].pending(), calls[1].pending(), calls[2].pending());
    std::optional<std::expected<std::tuple<int, int, int>, Err>> result;
    joined.then([&](const auto& r) { result = r; });
    for (int i : order) {
      QVERIFY(!joined.isDone());
      if (failing.contains(i)) {
        calls[i].complete(Failure("error:" + std::to_string(i)));
      } else {
        calls[i].complete(10 + i);
      }
      settle();
    }
    QVERIFY(result.has_value());
    if (expected.startsWith("error:")) {
      QVERIFY(!*result);
      QCOMPARE(QString::fromStdString(result->error()), expected);
    } else {
      QVERIFY(*result);
      const auto& [a, b, c] = **result;
      QCOMPARE(QString("%1,%2,%3").arg(a).arg(b).arg(c), expected);
    }
  }

  void whenAllOverAListKeepsItsOrder() {
    std::vector<IntCall> calls(3);
    std::vector<Pending<int, Err>> pending;
    for (auto& c : calls) pending.push_back(c.pending());
    std::optional<std::expected<std::vector<int>, Err>> result;
    whenAll(pending).then([&](const auto& r) { result = r; });
    calls[2].complete(3);
    calls[0].complete(1);
    settle();
    QVERIFY(!result);
    calls[1].complete(2);
    settle();
    QVERIFY(result && *result);
    QCOMPARE(**result, (std::vector<int>{1, 2, 3}));

    std::optional<std::expected<std::vector<int>, Err>> none;
    whenAll(std::vector<Pending<int, Err>>{}).then([&](const auto& r) { none = r; });
    settle();
    QVERIFY(none && *none && (*none)->empty());
  }

  void listLoaderStates() {
    std::deque<Completer<std::vector<int>, Err>> calls;
    ListLoader<int, Err> loader([&] { return calls.emplace_back().pending(); },
                                [](const Err& e) { return QString::fromStdString(e); });
    using S = ListState<int>;
    auto state = [&] { return loader.state(); };
    QCOMPARE(state().phase, ListPhase::loading);
    QVERIFY(!state().settled);

    // A first load that fails: the error and its text, nothing to show.
    calls.back().complete(std::unexpected(Err("连接失败")));
    settle();
    QCOMPARE(state(), (S{ListPhase::error, {}, "连接失败", false, true}));

    // Retry: loading again, then a list.
    loader.reload();
    QCOMPARE(state().phase, ListPhase::loading);
    calls.back().complete(std::vector<int>{1, 2});
    settle();
    QCOMPARE(state(), (S{ListPhase::loaded, {1, 2}, {}, false, true}));

    // A reload keeps the list while it runs and when it fails.
    loader.reload();
    QCOMPARE(state(), (S{ListPhase::loaded, {1, 2}, {}, true, true}));
    calls.back().complete(std::unexpected(Err("超时")));
    settle();
    QCOMPARE(state(), (S{ListPhase::loaded, {1, 2}, "超时", false, true}));

    // Only the latest call counts: an earlier reply that comes late is dropped.
    loader.reload();
    auto& older = calls.back();
    loader.reload();
    calls.back().complete(std::vector<int>{});
    older.complete(std::vector<int>{9});
    settle();
    QCOMPARE(state(), (S{ListPhase::empty, {}, {}, false, true}));
  }
};

QTEST_GUILESS_MAIN(PageStateTest)
#include "page_state_test.moc"
