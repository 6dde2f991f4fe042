// The skill market's cards: categories from tags and names, install counts,
// ratings, and the strict reading of market, local and built-in items.
#include <QTest>

#include "app/models/market_card.h"

using namespace orbilune::app::models;

namespace {
// Throws on malformed JSON, so the rows below must be well-formed even where their shape is wrong.
Json parse(const char* text) { return Json::parse(text); }
}  // namespace

// Checks the small text helpers first and then the three card builders, which apply them to parsed
// items.
class MarketCardTest : public QObject {
  Q_OBJECT
 private slots:
  void categoryFollowsTagsThenName_data() {
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::newRow("devops tag") << QStringList{"DevOps"} << "" << "dev";
    QTest::newRow("ui in the name") << QStringList{} << "UI 设计" << "design";
    // With no match in the tags or the name, the category is "dev".
    QTest::newRow("no hit") << QStringList{} << "Weather" << "dev";
    // Matching looks for a substring, not a word: "build" contains "ui" and lands in design.
    QTest::newRow("build holds ui") << QStringList{} << "build" << "design";
    QTest::newRow("docker tag") << QStringList{"Docker"} << "x" << "ops";
    QTest::newRow("ci/cd name") << QStringList{} << "CI/CD helper" << "ops";
    // A match in the tags is taken before the name is considered, so "data" beats the "ui" in the
    // name.
    QTest::newRow("data tag over design name") << QStringList{"big", "data"} << "ui" << "data";
    QTest::newRow("sql name") << QStringList{} << "SQL 助手" << "data";
    QTest::newRow("tags joined by a blank") << QStringList{"de", "v"} << "" << "dev";
  }
  void categoryFollowsTagsThenName() {
    QFETCH(QStringList, tags);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QCOMPARE(inferCategory(tags, name), category);
  }

  void installCountAndRatingTexts() {
    // An unknown count shows a dash, while a known count of zero shows "0".
    QCOMPARE(formatInstallCount(std::nullopt), QString("-"));
    QCOMPARE(formatInstallCount(0), QString("0"));
    QCOMPARE(formatInstallCount(999), QString("999"));
    QCOMPARE(formatInstallCount(1000), QString("1.0k+"));
    // 1234 / 1000 is 1.234, shown with one decimal as 1.2.
    QCOMPARE(formatInstallCount(1234), QString("1.2k+"));
    // The unit is chosen from the count before rounding: 999999 is below a million, so it stays in
    // thousands and 999.999 rounds up to 1000.0.
    QCOMPARE(formatInstallCount(999999), QString("1000.0k+"));
    QCOMPARE(formatInstallCount(1000000), QString("1.0M+"));
    QCOMPARE(formatInstallCount(2500000), QString("2.5M+"));
    QCOMPARE(ratingText(4.0), QString("4.0"));
    QCOMPARE(ratingText(4.5), QString("4.5"));
    // Zero and negative ratings both show as a dash, not as a number.
    QCOMPARE(ratingText(0), QString("-"));
    QCOMPARE(ratingText(-1), QString("-"));
  }

  void marketItemBecomesACard() {
    auto c = toMarketCard(parse(R"({"market_id":"m/1","name":"Git 助手","description":"d","install_count":1234,
                                    "rating":4,"tags":["x"],"is_installed":true})"));
    QVERIFY2(c, c ? "" : c.error().c_str());
    // The card id carries a "market-" prefix, while marketId keeps the bare value.
    QCOMPARE(c->id, QString("market-m/1"));
    QCOMPARE(c->marketId, QString("m/1"));
    // The item names no author, so the card takes the default label for market items.
    QCOMPARE(c->author, QString("社区"));
    QCOMPARE(c->installs, QString("1.2k+"));
    QCOMPARE(c->rating, 4.0);
    QCOMPARE(c->category, QString("dev"));
    QVERIFY(c->isInstalled);
    // The market id falls back to the id; with neither the card has none.
    QCOMPARE(toMarketCard(parse(R"({"id":"k","author":"官方"})"))->marketId, QString("k"));
    // An empty object still makes a card; its id is then the prefix alone.
    auto bare = toMarketCard(parse("{}"));
    QCOMPARE(bare->id, QString("market-"));
    QCOMPARE(bare->installs, QString("-"));
  }

  void marketItemOfTheWrongShapeFails_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("not an object") << R"("x")";
    // Counts are strict here: a fraction is refused, not cut to a whole number.
    QTest::newRow("install count a float") << R"({"install_count":1.5})";
    QTest::newRow("install count a text") << R"({"install_count":"12"})";
    QTest::newRow("rating a text") << R"({"rating":"4"})";
    QTest::newRow("tags an object") << R"({"tags":{}})";
    QTest::newRow("name a number") << R"({"name":3})";
  }
  void marketItemOfTheWrongShapeFails() {
    QFETCH(QString, item);
    QVERIFY(!toMarketCard(Json::parse(item.toStdString())));
  }

  void localAndBuiltinCards() {
    auto local = toLocalCard(parse(R"({"id":"s1","name":"web_search","description":null})"));
    QVERIFY(local);
    // A local card keeps its id without a prefix.
    QCOMPARE(local->id, QString("s1"));
    QCOMPARE(local->author, QString("本地"));
    QCOMPARE(local->desc, QString());
    QCOMPARE(local->installs, QString("-"));
    auto builtin = toBuiltinCard(parse(R"({"id":"s1","name":"web_search"})"));
    // The prefix tells this card from the local one made from the same id "s1".
    QCOMPARE(builtin->id, QString("builtin-s1"));
    QCOMPARE(builtin->author, QString("内置"));
    QVERIFY(!toLocalCard(parse(R"({"id":"s1","name":["x"]})")));
    QVERIFY(!toLocalCard(parse("[1]")));
    // The name check ignores case.
    QVERIFY(isBuiltinSkillName("Web_Search"));
    QVERIFY(isBuiltinSkillName("code-review"));
    QVERIFY(!isBuiltinSkillName("weather"));
  }
};

QTEST_MAIN(MarketCardTest)
#include "market_card_test.moc"
