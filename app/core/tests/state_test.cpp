// The state container, awaited calls and their guards.
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "app/core/async_value.h"
#include "app/core/pending.h"
#include "app/core/providers.h"
#include "app/core/state_notifier.h"
#include "app/testing/wait.h"

using namespace orbilune::app::core;
using orbilune::app::testing::settle;
using orbilune::app::testing::spinUntil;

namespace {

// Opens the protected setState() to the tests, so they can change the value from outside.
struct Counter : StateNotifier<int> {
  Counter() : StateNotifier(0) {}
  void set(int v) { setState(v); }
};

// Counts factory runs over all containers in the process, so a test that checks it sets it back to
// 0 first.
int made = 0;
const Provider<Counter> counterProvider("counter", [](ProviderRef&) {
  ++made;
  return std::make_unique<Counter>();
});

// A plain QObject, not a notifier: its value is fixed when it is made, so a new value can only
// come from a rebuild.
struct Doubled : QObject {
  int value = 0;
  bool invalidated = false;
};
int doubledMade = 0;
const Provider<Doubled> doubledProvider("doubled", [](ProviderRef& ref) {
  ++doubledMade;
  auto d = std::make_unique<Doubled>();
  // watch() rather than read() ties this provider to the counter; a later change of the counter
  // makes this value stale and has it built again.
  d->value = ref.watch(counterProvider).state() * 2;
  // The callback needs a plain pointer because d gives up ownership on return; the object itself
  // stays at the same address.
  Doubled* raw = d.get();
  ref.onInvalidate([raw] { raw->invalidated = true; });
  return d;
});

}  // namespace

class StateTest : public QObject {
  Q_OBJECT
 private slots:
  void stateNotifierNotifiesOnlyOnChange() {
    Counter c;
    QSignalSpy spy(&c, &Notifier::changed);
    // The counter starts at 0, so this sets an equal value and must not emit. Of the two set(3)
    // calls below only the first differs from the old value, which gives one signal.
    c.set(0);
    QCOMPARE(spy.count(), 0);
    c.set(3);
    c.set(3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(c.state(), 3);
  }

  void providerIsMadeOnFirstReadAndKept() {
    made = 0;
    AppProviders p;
    QCOMPARE(made, 0);
    Counter& a = p.read(counterProvider);
    Counter& b = p.read(counterProvider);
    QCOMPARE(&a, &b);
    QCOMPARE(made, 1);
    // Each container has its own values.
    AppProviders other;
    // The second container runs the factory again and holds its own counter, so the addresses
    // differ.
    QVERIFY(&other.read(counterProvider) != &a);
  }

  void watchSeesNotifierChanges() {
    AppProviders p;
    int seen = 0;
    QObject context;
    p.watch(counterProvider, &context, [&] { ++seen; });
    p.read(counterProvider).set(5);
    QCOMPARE(seen, 1);
  }

  // Invalidation is immediate but the rebuild waits for the event loop, so several changes in one
  // turn cost one rebuild. Here 2 and then 4 are set, and the single rebuild reads 4 and gives 8.
  void watchingProviderIsRebuiltOnTheNextTurn() {
    doubledMade = 0;
    AppProviders p;
    Doubled* first = &p.read(doubledProvider);
    QCOMPARE(first->value, 0);
    int rebuilt = 0;
    QObject context;
    p.watch(doubledProvider, &context, [&] { ++rebuilt; });

    p.read(counterProvider).set(2);
    p.read(counterProvider).set(4);
    // first is looked at only before settle(); the rebuild makes another object, so the value is
    // read through the container again afterwards.
    QVERIFY(first->invalidated);  // at once
    QCOMPARE(doubledMade, 1);     // not yet made again
    settle();
    QCOMPARE(doubledMade, 2);     // once for both changes
    QCOMPARE(rebuilt, 1);
    QCOMPARE(p.read(doubledProvider).value, 8);
  }

  void overrideReplacesTheFactory() {
    AppProviders p;
    // The override is in place before the first read, so the container's counter comes from this
    // factory and starts at 9 instead of 0.
    p.overrideWith(counterProvider, [](ProviderRef&) {
      auto c = std::make_unique<Counter>();
      c->set(9);
      return c;
    });
    QCOMPARE(p.read(counterProvider).state(), 9);
  }

  void continuationRunsOnALaterTurn() {
    Completer<int, QString> c;
    int got = 0;
    c.pending().then([&](const Pending<int, QString>::Outcome& o) { got = *o; });
    c.complete(7);
    QCOMPARE(got, 0);  // never inside complete()
    QVERIFY(spinUntil([&] { return got == 7; }));

    // A call already over still answers later.
    auto done = Pending<int, QString>::done(std::unexpected(QStringLiteral("no")));
    QString error;
    done.then([&](const auto& o) { error = o.error(); });
    // Still empty straight after then(): even a finished call must not run its continuation
    // inline, so callers can rely on one order of events.
    QVERIFY(error.isEmpty());
    QVERIFY(spinUntil([&] { return !error.isEmpty(); }));
    QCOMPARE(error, QStringLiteral("no"));
  }

  void continuationIsSkippedWhenItsGuardIsGoneOrDetached() {
    Completer<int, QString> c;
    auto* deleted = new QObject;
    QWidget page;
    // Declared after page, so it is destroyed first and leaves its parent; in the other order page
    // would delete an object that lives on the stack.
    QWidget child(&page);
    QObject live;
    bool ranDeleted = false, ranDetached = false, ranChild = false, ranLive = false;
    c.pending().then(Guard(deleted), [&](const auto&) { ranDeleted = true; });
    c.pending().then(Guard(&page), [&](const auto&) { ranDetached = true; });
    c.pending().then(Guard(&child), [&](const auto&) { ranChild = true; });
    c.pending().then(Guard(&live), [&](const auto&) { ranLive = true; });
    delete deleted;
    // Detaches the page without deleting it. Its own guard and that of its child must both refuse,
    // though both widgets are still alive.
    setAttached(&page, false);
    c.complete(1);
    QVERIFY(spinUntil([&] { return ranLive; }));
    // The live continuation shows that the outcome was delivered; one more round gives the other
    // three the chance to run wrongly before the flags are checked.
    settle();
    QVERIFY(!ranDeleted);
    QVERIFY(!ranDetached);
    QVERIFY(!ranChild);  // part of a detached page
  }

  void transformChainsCalls() {
    Completer<int, QString> c;
    // The mapping gets the whole outcome and returns a new one, so it could also turn a value into
    // an error. Here 4 becomes the text "40".
    auto text = c.pending().transform<QString>(
        [](const Pending<int, QString>::Outcome& o) -> std::expected<QString, QString> {
          return QString::number(*o * 10);
        });
    c.complete(4);
    QString got;
    text.then([&](const auto& o) { got = *o; });
    QVERIFY(spinUntil([&] { return !got.isEmpty(); }));
    QCOMPARE(got, QStringLiteral("40"));
  }

  void futureNotifierFollowsTheLatestCallOnly() {
    // Calls are reached by index, not by reference, because emplace_back() may move the elements.
    // Index 0 is the call made by the constructor, and each refresh() adds one.
    std::vector<Completer<int, std::string>> calls;
    FutureNotifier<int> f([&] {
      calls.emplace_back();
      return calls.back().pending();
    });
    QVERIFY(f.state().isLoading());
    f.refresh();
    calls[1].complete(2);
    calls[0].complete(1);  // late reply of the first call
    QVERIFY(spinUntil([&] { return f.state().hasValue(); }));
    // Lets the late reply arrive as well; if it were followed, the value would turn from 2 to 1.
    settle();
    QCOMPARE(f.state().value(), 2);
    f.refresh();
    calls[2].complete(std::unexpected(std::string("down")));
    QVERIFY(spinUntil([&] { return f.state().hasError(); }));
    QCOMPARE(f.state().error(), std::string("down"));
  }
};

QTEST_MAIN(StateTest)
#include "state_test.moc"
