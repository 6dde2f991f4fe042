// The skill market's rules over its state: installed cards, the filter and
// what the content area shows first.
#include <QTest>

#include "app/screens/market_model.h"

using namespace orbilune::app::screens;

namespace {
// Leaves isInstalled at its default, which the tests rely on to mean not installed.
MarketCard card(const QString& id, const QString& name, const QString& category = "dev", const QString& desc = {}) {
  MarketCard c;
  c.id = id;
  c.name = name;
  c.category = category;
  c.desc = desc;
  return c;
}
}  // namespace

// The states are built by hand and handed to free functions, so no window, network or server takes
// part.
class MarketModelTest : public QObject {
  Q_OBJECT
 private slots:
  void installedByKind() {
    MarketState s;
    // "builtin-web_search" counts as installed because "web_search" occurs inside the first id.
    // The second id serves the exact match.
    s.localIds = {"abc-web_search-1", "s2"};
    MarketCard m = card("market-x", "x");
    // For market ids the card's own flag decides: x has it, y does not, and z is absent from the
    // list and so not installed.
    m.isInstalled = true;
    s.market = {m, card("market-y", "y")};
    QVERIFY(isSkillInstalled(s, "builtin-web_search"));  // a local id holds the raw id
    QVERIFY(!isSkillInstalled(s, "builtin-git"));
    QVERIFY(isSkillInstalled(s, "market-x"));
    QVERIFY(!isSkillInstalled(s, "market-y"));
    QVERIFY(!isSkillInstalled(s, "market-z"));
    QVERIFY(isSkillInstalled(s, "s2"));
    // "s" occurs inside both local ids, yet an id without a prefix has to match in full.
    QVERIFY(!isSkillInstalled(s, "s"));
  }

  void filterByCategoryAndSearch() {
    // Card 2 has the search word just in its description and in capitals, so it is found only if
    // the description is searched and case is ignored.
    const std::vector<MarketCard> cards{card("1", "Alpha", "dev"), card("2", "beta", "ops", "uses ALPHA"),
                                        card("3", "Gamma", "ops")};
    auto ids = [](const std::vector<MarketCard>& v) {
      QStringList out;
      for (const auto& c : v) out << c.id;
      return out;
    };
    QCOMPARE(ids(filterCards(cards, "all", "")), QStringList({"1", "2", "3"}));
    QCOMPARE(ids(filterCards(cards, "ops", "")), QStringList({"2", "3"}));
    QCOMPARE(ids(filterCards(cards, "all", "alpha")), QStringList({"1", "2"}));
    // Both conditions must hold: card 1 matches the word but has another category, and card 3 the
    // reverse.
    QCOMPARE(ids(filterCards(cards, "ops", "alPHA")), QStringList({"2"}));
    QCOMPARE(ids(filterCards(cards, "data", "")), QStringList());
  }

  void contentPrecedence() {
    // Loading, error and cards are all set at once and then removed one by one, so each step shows
    // what comes next: loading, error, cards, empty.
    MarketState s;
    s.source = kSourceMarket;
    s.loadingMarket = true;
    s.marketError = "加载失败: x";
    s.market = {card("market-a", "a")};
    QCOMPARE(contentFor(s), (MarketContent{MarketContentKind::loading, "正在加载市场技能..."}));
    s.loadingMarket = false;
    QCOMPARE(contentFor(s), (MarketContent{MarketContentKind::error, "加载失败: x"}));
    s.marketError.reset();
    QCOMPARE(contentFor(s).kind, MarketContentKind::cards);
    s.market.clear();
    QCOMPARE(contentFor(s).kind, MarketContentKind::empty);
    // Only the selected source's flags count.
    s.source = kSourceLocal;
    s.loadingOfficial = true;
    QCOMPARE(contentFor(s).kind, MarketContentKind::empty);
    s.loadingLocal = true;
    QCOMPARE(contentFor(s).text, QString("正在加载本地技能..."));
    s.source = kSourceOfficial;
    // loadingLocal is still set here, but the official source shows the text of its own flag.
    QCOMPARE(contentFor(s).text, QString("正在加载内置技能..."));
  }

  void morePagesOnlyOnTheMarket() {
    MarketState s;
    s.marketOffset = 20;
    s.marketTotal = 40;
    // There are pages left by the numbers, 20 of 40, but the source is still the default one, so
    // the answer is no.
    QVERIFY(!hasMorePages(s));
    s.source = kSourceMarket;
    QVERIFY(hasMorePages(s));
    // At 40 of 40 the end is reached; an equal offset no longer counts as more.
    s.marketOffset = 40;
    QVERIFY(!hasMorePages(s));
  }
};

QTEST_MAIN(MarketModelTest)
#include "market_model_test.moc"
