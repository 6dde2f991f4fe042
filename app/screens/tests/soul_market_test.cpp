// The soul market: the catalogue by category, the avatars' first
// characters, the chips choosing what shows, a card's tap saying so in a
// blue snack bar every time, and the content's fade-in letting go of its
// effect.
#include <QGraphicsEffect>
#include <QLabel>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/screens/market_screen.h"
#include "app/screens/soul_market_screen.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

using namespace orbilune::app;
using namespace std::chrono_literals;
using screens::SoulMarketScreen;

namespace {

// Drives the soul market page as a user would and reads the outcome back through the page's
// accessors and named child widgets. The table-driven slots call soulsIn and avatarText directly
// and need no window. The two page slots show a real window and wait until it is exposed before
// they click or look at the fade. Each of them builds its own page, so no selection carries over;
// the theme set in initTestCase is what they share.
QStringList names(const std::vector<screens::Soul>& souls) {
  QStringList out;
  for (const auto& s : souls) out << s.name;
  return out;
}

QStringList shownNames(const SoulMarketScreen& page) {
  QStringList out;
  for (auto* card : page.cards()) out << card->name();
  return out;
}

// Gives nullptr when no chip has exactly this label. Callers use the result at once, so they come
// after the comparison of the full label list, which ends the test if a label differs.
screens::MarketChip* chip(const SoulMarketScreen& page, const QString& label) {
  for (auto* c : page.chips()) {
    if (c->label() == label) return c;
  }
  return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake and initTestCase runs once before the rest.
class SoulMarketTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void eachCategoryShowsItsSoulsInCatalogueOrder_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("souls");
    // The narrower rows below share out these eight souls with none repeated: 3 + 2 + 1 + 1 + 1.
    QTest::newRow("all") << "all"
                         << QStringList{"技术大牛", "产品狂人", "UX 设计师", "数据分析师",
                                        "技术写手", "架构师",   "DevOps 工程师", "增长黑客"};
    QTest::newRow("coder") << "coder" << QStringList{"技术大牛", "架构师", "DevOps 工程师"};
    QTest::newRow("analyst") << "analyst" << QStringList{"数据分析师", "增长黑客"};
    QTest::newRow("designer") << "designer" << QStringList{"UX 设计师"};
    QTest::newRow("writer") << "writer" << QStringList{"技术写手"};
    QTest::newRow("helper") << "helper" << QStringList{"产品狂人"};
  }
  void eachCategoryShowsItsSoulsInCatalogueOrder() {
    QFETCH(QString, category);
    QFETCH(QStringList, souls);
    QCOMPARE(names(screens::soulsIn(category)), souls);
  }

  void theAvatarShowsTheFirstCharacter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("latin") << "UX 设计师" << "U";
    QTest::newRow("mixed") << "DevOps 工程师" << "D";
    QTest::newRow("chinese") << "技术大牛" << "技";
    // This character takes two UTF-16 units in a QString, so taking just the first unit would give
    // half a surrogate pair.
    QTest::newRow("outside the BMP") << QString::fromUtf8("😀助手") << QString::fromUtf8("😀");
    QTest::newRow("empty") << "" << "";
  }
  void theAvatarShowsTheFirstCharacter() {
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QCOMPARE(screens::avatarText(name), letter);
  }

  void theChipsChooseWhatShowsAndACardTapSaysSoEachTime() {
    QWidget window;
    window.resize(1280, 800);
    auto* host = new widgets::SnackBarHost(&window);
    QStringList shown;
    QList<QColor> backgrounds;
    connect(host, &widgets::SnackBarHost::shown, &window, [&](const QString& text) {
      shown << text;
      backgrounds << host->current()->background();
    });
    // Created before window.show(), because a child added to a visible parent stays hidden until
    // shown itself.
    auto* page = new SoulMarketScreen(&window);
    page->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList chips;
    for (auto* c : page->chips()) chips << c->label();
    QCOMPARE(chips, (QStringList{"全部", "开发者", "设计师", "创作者", "分析师", "助手"}));
    QCOMPARE(page->selectedCategory(), QString("all"));
    QVERIFY(chip(*page, "全部")->isSelected());
    QCOMPARE(page->cards().size(), size_t(8));
    for (auto* card : page->cards()) QCOMPARE(card->width(), screens::SoulCard::kWidth);
    QCOMPARE(page->findChildren<QLabel*>("soulUses").first()->text(), QString("5.2k 次使用"));
    QCOMPARE(page->findChildren<QLabel*>("soulPersona").first()->text(), QString("\"资深全栈工程师，代码洁癖，热爱开源\""));
    QVERIFY(page->findChildren<QLabel*>("soulPersona").first()->font().italic());

    QTest::mouseClick(chip(*page, "开发者"), Qt::LeftButton);
    QCOMPARE(shownNames(*page), (QStringList{"技术大牛", "架构师", "DevOps 工程师"}));
    QVERIFY(chip(*page, "开发者")->isSelected());
    QVERIFY(!chip(*page, "全部")->isSelected());
    // The chosen chip again changes nothing: the same cards stay.
    const std::vector<screens::SoulCard*> before = page->cards();
    QTest::mouseClick(chip(*page, "开发者"), Qt::LeftButton);
    // The vectors hold pointers, so this asks for the very same card objects, which comparing
    // names could not tell.
    QCOMPARE(page->cards(), before);

    QTest::mouseClick(chip(*page, "助手"), Qt::LeftButton);
    testing::settle();
    QCOMPARE(shownNames(*page), QStringList{"产品狂人"});
    // Fetched after the chip click, since a category change alters which cards are shown.
    screens::SoulCard* card = page->cards().front();
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(shown, (QStringList{"使用灵魂: 产品狂人", "使用灵魂: 产品狂人"}));
    for (const QColor& c : backgrounds) QCOMPARE(c, core::AppColors::primaryBlue);
    // The bar on screen is the second one; none waits behind it.
    QCOMPARE(host->queued(), 0);
    QCOMPARE(shownNames(*page), QStringList{"产品狂人"});
  }

  // Loaded means shown in full: the fade has ended and its effect is gone.
  void theContentFadesInOnceThenThePageIsLoaded() {
    SoulMarketScreen page;
    page.resize(1100, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget* content = page.findChild<QWidget*>("soulMarketScroll");
    // Must be checked straight after exposure, while the fade still runs; the wait below then
    // allows it three seconds.
    QVERIFY(content->graphicsEffect());
    QVERIFY(!widgets::PageLoad::of(&page)->isLoaded());
    QVERIFY2(testing::spinUntil([&] { return widgets::PageLoad::of(&page)->isLoaded(); }, 3s),
             "the fade-in never ended");
    QVERIFY(!content->graphicsEffect());
    page.hide();
    page.show();
    // Showing the page a second time must not start another fade.
    QVERIFY(!content->graphicsEffect());
  }
};

// The .moc include that follows is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SoulMarketTest)
#include "soul_market_test.moc"
