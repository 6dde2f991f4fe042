// The shown locations a router keeps for going back: newest first, the
// current one skipped, the caller's rule applied, a bounded length.
#include <QTest>

#include "app/core/location_history.h"

using namespace orbilune::app::core;

namespace {

RouteState shown(const QString& location, const QString& name = {}) {
  RouteState s = parseLocation(location);
  s.name = name;
  return s;
}

}  // namespace

class LocationHistoryTest : public QObject {
  Q_OBJECT
 private slots:
  void previousSkipsTheCurrentAndAsksTheRule() {
    LocationHistory h;
    QCOMPARE(h.previous("/a"), std::nullopt);
    h.record(shown("/a", "a"));
    QCOMPARE(h.previous("/a"), std::nullopt);
    h.record(shown("/chat/p1", "chat"));
    h.record(shown("/a", "a"));
    QCOMPARE(h.previous("/a"), std::optional<QString>("/chat/p1"));
    const LocationAccept notChat = [](const RouteState& s) { return s.name != "chat"; };
    QCOMPARE(h.previous("/a", notChat), std::nullopt);
    QCOMPARE(h.previous("/chat/p1", notChat), std::optional<QString>("/a"));
  }

  void keepsTheNewestUpToItsLimit() {
    LocationHistory h;
    for (size_t i = 0; i < LocationHistory::kLimit + 10; ++i) h.record(shown("/p" + QString::number(i)));
    QCOMPARE(h.size(), LocationHistory::kLimit);
    // The oldest kept is the tenth recorded.
    QCOMPARE(h.previous("/now", [](const RouteState& s) { return s.path == "/p10" || s.path == "/p9"; }),
             std::optional<QString>("/p10"));
  }
};

QTEST_MAIN(LocationHistoryTest)
#include "location_history_test.moc"
