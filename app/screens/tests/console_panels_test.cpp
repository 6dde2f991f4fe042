// The console's look and its panels without a server: the display tables,
// the time and title fallbacks, the limit menu, the heat strip, the trend
// panel's list area and quick cards, what busy disables, the data desk,
// metric, advice and roster texts and colours, and the widths at which the
// tabs, the hero, the trend rows and the grids change their layout.
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <memory>

#include "app/screens/console_style.h"
#include "app/screens/data_panels.h"
#include "app/screens/ops_compute.h"
#include "app/screens/trend_panel.h"
#include "app/testing/scoped_time_zone.h"
#include "app/widgets/columns_layout.h"
#include "app/widgets/icons.h"

using namespace orbilune::app;
using core::Json;
namespace console = screens::console;
using screens::TrendConsoleMode;

namespace {

Json trend(const std::string& title, int heat, const std::string& platform = "douyin") {
  return Json{{"id", title}, {"title", title}, {"keyword", title}, {"platform", platform},
              {"category", "tech"}, {"risk_level", "low"}, {"heat_score", heat}, {"url", "https://x.io/" + title}};
}

// Returns the raw text of each label at any depth, empty ones too, so markup in a title comes back
// as its characters. The order is that of the widget tree, and the desk test relies on it when it
// takes front() as a row's name.
QStringList labelTexts(const QWidget* root) {
  QStringList texts;
  for (const QLabel* l : root->findChildren<QLabel*>()) {
    // Asked against the window and not root, so a root that sits inside a hidden page yields
    // nothing.
    if (l->isVisibleTo(root->window())) texts << l->text();
  }
  return texts;
}

// Finds descendants by object name and leaves out those hidden below root; whether root itself is
// shown doesn't matter. A null name, passed as {}, matches every W, which is how the skill tags
// are counted.
template <class W = QWidget>
QList<W*> visible(const QWidget* root, const QString& name) {
  QList<W*> out;
  for (W* w : root->findChildren<W*>(name)) {
    if (w->isVisibleTo(root)) out << w;
  }
  return out;
}

// The panel shown at a width, with the actions it was handed recorded.
struct TrendHarness {
  // Each action as one text, its verb and then its argument, in the order it arrived, so one
  // comparison checks both which actions ran and their order.
  std::vector<QString> calls;
  // Declared after calls so that it is destroyed first: the actions write into calls, which must
  // outlive the panel.
  std::unique_ptr<console::TrendOpsPanel> panel;

  // The actions capture this, so a harness has to stay where it was built; a moved one would go on
  // recording into the old object.
  TrendHarness() {
    panel = std::make_unique<console::TrendOpsPanel>(console::TrendPanelActions{
        .onModeChanged = [this](TrendConsoleMode m) { calls.push_back("mode " + QString::number(int(m))); },
        .onTogglePlatform = [this](const QString& id) { calls.push_back("platform " + id); },
        .onSelectCategory = [this](const QString& id) { calls.push_back("category " + id); },
        .onLimitChanged = [this](int64_t n) { calls.push_back("limit " + QString::number(n)); },
        .onQuery = [this] { calls.push_back("query"); },
        .onSync = [this] { calls.push_back("sync"); },
        .onGenerate = [this](const Json& t, const QString& kind) {
          // Reads the id as text, so an item whose generate button is pressed needs a text id.
          calls.push_back("generate " + QString::fromStdString(t["id"].get<std::string>()) + " " + kind);
        },
        .onOpenUrl = [this](const QString& url) { calls.push_back("open " + url); },
    });
    panel->resize(1100, 900);
    panel->show();
  }
  // Takes the inputs by value: the filled-in opsData stays in the copy, the caller's remains
  // empty, and a later set() with other trends derives it afresh. Events are processed before
  // returning so that visibility and geometry can be read at once.
  void set(console::TrendPanelInputs in) {
    // Only an empty opsData is derived from the trends; a test that writes its own keeps it, as
    // the row tag test does.
    if (in.opsData.empty()) in.opsData = screens::ops::buildTrendOpsData(in.trends);
    panel->setInputs(in);
    QCoreApplication::processEvents();
  }
};

// The status that makes the panel show its list. Without configured the list area holds only the
// hint, whatever the trends are.
console::TrendPanelInputs configured(std::vector<Json> trends) {
  console::TrendPanelInputs in;
  in.sourceStatus = Json{{"configured", true}, {"provider", "feed"}};
  in.trends = std::move(trends);
  return in;
}

// Gives a widget an exact width and lets the layout settle. The current height is kept, and 400
// stands in when there is none; without the event pass the geometry read next could still be the
// old one.
void showAt(QWidget& w, int width) {
  w.resize(width, w.height() > 0 ? w.height() : 400);
  w.show();
  QCoreApplication::processEvents();
}

}  // namespace

class ConsolePanelsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each value goes through both the platform and the risk functions. A value known to one table
  // is unknown to the other, so "douyin" also checks that an unknown risk keeps its text in slate.
  void displayTables_data() {
    // JSON source text and not a plain string, so that a row can hold null, a quoted string or a
    // number; the escaped quotes belong to the value.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QColor>("platformColour");
    QTest::addColumn<QString>("risk");
    QTest::addColumn<QColor>("riskColour");
    // Null and empty text differ: null gets the fixed wording of each table, while "" in the next
    // row stays empty. Both are slate.
    QTest::newRow("absent") << QByteArray("null") << "平台" << console::palette::slate << "风险未知"
                            << console::palette::slate;
    QTest::newRow("empty text") << QByteArray("\"\"") << "" << console::palette::slate << "" << console::palette::slate;
    QTest::newRow("douyin") << QByteArray("\"douyin\"") << "抖音" << console::palette::cyan << "douyin"
                            << console::palette::slate;
    QTest::newRow("video account") << QByteArray("\"video_account\"") << "视频号" << console::palette::cyan
                                   << "video_account" << console::palette::slate;
    QTest::newRow("weibo") << QByteArray("\"weibo\"") << "微博" << console::palette::amber << "weibo"
                           << console::palette::slate;
    QTest::newRow("bilibili") << QByteArray("\"bilibili\"") << "B站" << console::palette::violet << "bilibili"
                              << console::palette::slate;
    QTest::newRow("low") << QByteArray("\"low\"") << "low" << console::palette::slate << "低风险"
                         << console::palette::green;
    QTest::newRow("medium") << QByteArray("\"medium\"") << "medium" << console::palette::slate << "中风险"
                            << console::palette::amber;
    QTest::newRow("high") << QByteArray("\"high\"") << "high" << console::palette::slate << "高风险"
                          << console::palette::pink;
    QTest::newRow("unknown risk keeps its text") << QByteArray("\"critical\"") << "critical" << console::palette::slate
                                                 << "critical" << console::palette::slate;
    QTest::newRow("case matters") << QByteArray("\"HIGH\"") << "HIGH" << console::palette::slate << "HIGH"
                                  << console::palette::slate;
    QTest::newRow("a number by its text") << QByteArray("7") << "7" << console::palette::slate << "7"
                                          << console::palette::slate;
  }
  void displayTables() {
    QFETCH(QByteArray, value);
    QFETCH(QString, platform);
    QFETCH(QColor, platformColour);
    QFETCH(QString, risk);
    QFETCH(QColor, riskColour);
    const Json v = Json::parse(value.toStdString());
    QCOMPARE(console::platformLabel(v), platform);
    QCOMPARE(console::platformColor(v), platformColour);
    QCOMPARE(console::riskLabel(v), risk);
    QCOMPARE(console::riskColor(v), riskColour);
  }

  // The zone is fixed so that the expected texts hold on any machine. A time marked Z is
  // converted, 14:07 plus eight hours giving 22:07, while one without a zone is taken as local
  // already and stays 09:05 with its seconds dropped.
  void formatTimeShowsLocalMonthDayAndTime() {
    testing::ScopedTimeZone tz("Asia/Shanghai");
    QCOMPARE(console::formatTime("2026-03-05T14:07:00Z"), QString("03-05 22:07"));
    QCOMPARE(console::formatTime("2026-03-05 09:05:30"), QString("03-05 09:05"));
    QCOMPARE(console::formatTime(nullptr), QString());
    QCOMPARE(console::formatTime("   "), QString());
    // Text that can't be read as a time is shown as it came, unlike null and blanks, which give an
    // empty text.
    QCOMPARE(console::formatTime("昨天"), QString("昨天"));
  }

  // An empty title gives way to the keyword, and a keyword that is present wins even when it is
  // empty, so "" comes back in the third case. The fixed text appears only when there is no
  // keyword to read.
  void titlesFallBackToTheKeywordThenAFixedText() {
    QCOMPARE(console::trendTitle(Json{{"title", "T"}, {"keyword", "K"}}, "F"), QString("T"));
    QCOMPARE(console::trendTitle(Json{{"title", ""}, {"keyword", "K"}}, "F"), QString("K"));
    QCOMPARE(console::trendTitle(Json{{"title", ""}, {"keyword", ""}}, "F"), QString(""));
    QCOMPARE(console::trendTitle(Json{{"title", ""}}, "F"), QString("F"));
    QCOMPARE(console::trendTitle(Json::object(), "F"), QString("F"));
  }

  // The menu can show only its own entries, so a limit of 20 appears there as 18, while the
  // summary reads the limit from the inputs and says 20.
  void theLimitMenuShows18ForAnOffListLimitAndTheSummaryTheLimit() {
    QCOMPARE(console::limitMenuValue(20), int64_t(18));
    QCOMPARE(console::limitMenuValue(45), int64_t(45));
    TrendHarness h;
    console::TrendPanelInputs in;
    in.config.limit = 20;
    in.config.platforms = {"douyin", "kuaishou", "xiaohongshu", "weibo"};
    h.set(in);
    QCOMPARE(h.panel->summaryLabel()->text(), QString("当前请求：4 个渠道 · 全部分类 · 20 条"));
    QCOMPARE(h.panel->limitMenu()->currentText(), QString("18 条"));
    // Choosing the entry shown still sets the limit.
    emit h.panel->limitMenu()->activated(h.panel->limitMenu()->currentIndex());
    QCOMPARE(h.calls, std::vector<QString>{"limit 18"});
    // The inputs still hold 20, since the harness merely records the choice; the summary follows
    // the inputs and not the menu. The category id tech appears under its label.
    in.config.category = "tech";
    h.set(in);
    QCOMPARE(h.panel->summaryLabel()->text(), QString("当前请求：4 个渠道 · 科技/AI · 20 条"));
  }

  // The text "9" counts as the number 9 and ties with b, and b stays ahead of c. Sorted by value
  // the entries are b 9, c 9, e 7, a 5; f with 2 and d with 1 fall outside the four.
  void theHeatStripKeepsTheFourLargestInReplyOrderForTies() {
    const Json distribution = Json::parse(
        R"({"total_heat":0,"by_platform":{"a":5,"b":9,"c":"9","d":1,"e":7,"f":2}})");
    const auto entries = console::heatStripEntries(distribution);
    const std::vector<std::pair<QString, int64_t>> expected{{"b", 9}, {"c", 9}, {"e", 7}, {"a", 5}};
    QCOMPARE(entries, expected);
    // A total of zero gives an empty bar instead of a division by zero, and a value above the
    // total is cut to a full one: 50 of 10 would be 5 and becomes 1.
    QCOMPARE(console::barFill(5, 0), 0.0);
    QCOMPARE(console::barFill(5, 10), 0.5);
    QCOMPARE(console::barFill(50, 10), 1.0);

    TrendHarness h;
    h.set({});
    QVERIFY(labelTexts(h.panel.get()).contains("暂无热度分布数据"));
    console::TrendPanelInputs in;
    in.distribution = distribution;
    h.set(in);
    const auto bars = visible<console::FillBar>(h.panel.get(), "fillBar");
    QCOMPARE(bars.size(), 4);
    for (const console::FillBar* bar : bars) QCOMPARE(bar->fill(), 0.0);  // total 0: every bar empty
  }

  // The source decides only about the list area. The quick cards read the trends directly and show
  // four of the seven even with no source status.
  void withoutAConfiguredSourceTheListShowsTheHintButQuickCardsShow() {
    TrendHarness h;
    console::TrendPanelInputs in;
    // More items than either area can show, so the missing rows can't come from a lack of data.
    for (int i = 0; i < 7; ++i) in.trends.push_back(trend("t" + std::to_string(i), 100 - i));
    h.set(in);
    const QStringList texts = labelTexts(h.panel.get());
    QVERIFY(texts.contains("还没有接入中心热点库"));
    QVERIFY(texts.contains("等待接入"));
    QVERIFY(texts.contains("未配置"));
    QVERIFY(texts.contains("未同步"));
    QCOMPARE(visible(h.panel.get(), "trendRow").size(), 0);
    QCOMPARE(visible(h.panel.get(), "quickTrendCard").size(), 4);
    // An empty provider shows empty, not "未配置".
    in.sourceStatus = Json{{"provider", ""}};
    h.set(in);
    QCOMPARE(h.panel->info(1)->value(), QString(""));
  }

  // Nine items exceed both caps, six rows in the live list and eight groups in the category list,
  // while the quick cards stay at four in category mode as well.
  void theModesShowAtMostSixRowsOrEightGroupsAndQuickCardsAlways() {
    TrendHarness h;
    std::vector<Json> trends;
    for (int i = 0; i < 9; ++i) {
      // The heat rises with the index, which makes t0 the coldest. Seeing t0 first among the quick
      // cards proves that they aren't sorted by heat.
      Json t = trend("t" + std::to_string(i), 10 * i);
      // A category for each item, so that there are nine groups to cut down to eight.
      t["category"] = "c" + std::to_string(i);
      trends.push_back(t);
    }
    console::TrendPanelInputs in = configured(trends);
    h.set(in);
    QCOMPARE(visible(h.panel.get(), "trendRow").size(), 6);
    in.mode = TrendConsoleMode::category;
    h.set(in);
    QCOMPARE(visible(h.panel.get(), "trendRow").size(), 0);
    QCOMPARE(visible(h.panel.get(), "categoryRow").size(), 8);
    const auto titles = visible<QLabel>(h.panel.get(), "quickTitle");
    QCOMPARE(titles.size(), 4);
    QCOMPARE(titles.front()->text(), QString("t0"));  // the reply's order, not the heat's

    in = configured({});
    h.set(in);
    QVERIFY(labelTexts(h.panel.get()).contains("当前没有热点数据"));
    QCOMPARE(visible(h.panel.get(), "quickTrendCard").size(), 0);
  }

  // Here 2500 / 1000 is cut to a full bar of 1.0, and 250 / 1000 fills a quarter. The scale is
  // fixed, so one category's bar doesn't depend on the heat of the others.
  void aCategoryBarIsItsHeatOverAThousand() {
    TrendHarness h;
    Json a = trend("a", 2500);
    Json b = trend("b", 250);
    b["category"] = "food";
    console::TrendPanelInputs in = configured({a, b});
    in.mode = TrendConsoleMode::category;
    h.set(in);
    QList<qreal> fills;
    for (const auto* row : visible(h.panel.get(), "categoryRow")) fills << row->findChild<console::FillBar*>()->fill();
    QCOMPARE(fills, (QList<qreal>{1.0, 0.25}));
  }

  void rowTagsFollowTheItemAndServerTextStaysPlain() {
    TrendHarness h;
    // The platform and the risk are in no table, the category is empty rather than absent, and
    // there is no forecast. Together with the next item this separates an empty field from a
    // missing one.
    Json forecastless = Json{{"id", "x"}, {"title", "<b>热</b>"}, {"platform", "mars"}, {"category", ""},
                             {"risk_level", "critical"}};
    Json forecast = Json{{"id", "y"}, {"keyword", "词"}, {"forecast_label", "即将上升"}, {"confidence_score", 63}};
    console::TrendPanelInputs in = configured({forecastless});
    // Written by hand, so the harness doesn't derive it. Two rows appear although trends holds one
    // item: the live rows come from opsData.
    in.opsData = Json{{"live", {forecastless, forecast}}};
    h.set(in);
    const auto rows = visible(h.panel.get(), "trendRow");
    QCOMPARE(rows.size(), 2);
    const QStringList first = labelTexts(rows[0]);
    QVERIFY(first.contains("<b>热</b>"));
    // Plain text format is what keeps markup sent by the server from being rendered; a label left
    // to detect the format by itself would show this title in bold.
    QCOMPARE(rows[0]->findChild<QLabel*>("trendTitle")->textFormat(), Qt::PlainText);
    QVERIFY(first.contains("mars"));
    // contains() on a list compares whole entries, so this looks for a label whose text is empty.
    QVERIFY(first.contains(""));  // an empty category is an empty tag
    QVERIFY(first.contains("critical"));
    // Joined first because the confidence is only part of its label; comparing whole entries would
    // miss it.
    QVERIFY(!first.join(' ').contains("置信"));
    const QStringList second = labelTexts(rows[1]);
    QVERIFY(second.contains("词"));
    QVERIFY(second.contains("平台"));
    // A missing category gets the fixed wording, where the empty one in the first row stayed
    // empty.
    QVERIFY(second.contains("未分类"));
    QVERIFY(second.contains("风险未知"));
    QVERIFY(second.contains("即将上升 · 置信 63%"));
  }

  // Opening a link and changing the mode need no server call, so they stay usable during a load.
  // Everything that would start or alter a request is off until busy is cleared.
  void busyDisablesTheServerActionsButNotTheModesOrTheLinks() {
    TrendHarness h;
    console::TrendPanelInputs in = configured({trend("t", 5)});
    in.busy = true;
    h.set(in);
    auto buttons = h.panel->findChildren<console::ConsoleButton*>();
    for (const console::ConsoleButton* b : buttons) {
      // Hidden buttons are passed over, since their state says nothing about what the user can
      // press.
      if (!b->isVisibleTo(h.panel.get())) continue;
      QCOMPARE(b->isActive(), b->objectName() == "trendOpen");
    }
    QVERIFY(!h.panel->limitMenu()->isEnabled());
    QVERIFY(!h.panel->platformChip("weibo")->isActive());
    QVERIFY(!h.panel->categoryChip("tech")->isActive());
    h.panel->findChild<console::ConsoleButton*>("trendOpen")->press();
    // The selected mode again: the action runs again.
    h.panel->modeSwitch()->chip(int(TrendConsoleMode::live))->press();
    // The whole list is compared, so it also shows that nothing else was reported while busy. The
    // 0 is the number of the live mode.
    QCOMPARE(h.calls, (std::vector<QString>{"open https://x.io/t", "mode 0"}));

    in.busy = false;
    h.set(in);
    h.panel->platformChip("weibo")->press();
    h.panel->categoryChip("food")->press();
    // The generate button is found by its label. Every visible button with that label is pressed,
    // and after the chips, so the check looks at the last call and not at a count.
    for (auto* b : h.panel->findChildren<console::ConsoleButton*>()) {
      if (b->isVisibleTo(h.panel.get()) && b->label() == "视频") b->press();
    }
    QCOMPARE(h.calls.back(), QString("generate t short_video"));
    QVERIFY(std::find(h.calls.begin(), h.calls.end(), "platform weibo") != h.calls.end());
    QVERIFY(std::find(h.calls.begin(), h.calls.end(), "category food") != h.calls.end());
  }

  // The actions are all empty because only the layout is looked at. The switch is exactly at 520:
  // 519 puts the buttons under the title and 520 puts them in the right half.
  void aRowPutsItsActionsBeneathBelow520() {
    console::TrendPanelActions none;
    console::TrendRow row(trend("t", 1), false, none);
    showAt(row, 519);
    QVERIFY(!row.wide());
    // The title may sit inside a nested widget, so its position is mapped to the row before the
    // two are compared.
    QVERIFY(row.actionsBox()->geometry().top() > row.findChild<QLabel*>("trendTitle")->mapTo(&row, QPoint()).y());
    showAt(row, 520);
    QVERIFY(row.wide());
    QVERIFY(row.actionsBox()->geometry().left() > row.width() / 2);
  }

  // The frame takes 36 of the width, so a widget of 595 has a body of 559. The body's width
  // decides: stacked tabs fill it, and from 560 on each tab is 168 wide on one line.
  void theTabsStackBelow560InsideTheFrame() {
    std::vector<screens::OpsView> selected;
    console::OpsViewTabs tabs([&](screens::OpsView v) { selected.push_back(v); });
    tabs.setView(screens::OpsView::trends);
    showAt(tabs, 559 + 36);
    QCOMPARE(tabs.body()->width(), 559);
    QVERIFY(tabs.stacked());
    QCOMPARE(tabs.tab(screens::OpsView::command)->width(), 559);
    QVERIFY(tabs.tab(screens::OpsView::data)->y() > tabs.tab(screens::OpsView::trends)->y());
    showAt(tabs, 560 + 36);
    QVERIFY(!tabs.stacked());
    for (auto v : {screens::OpsView::command, screens::OpsView::trends, screens::OpsView::data}) {
      QCOMPARE(tabs.tab(v)->width(), 168);
      QCOMPARE(tabs.tab(v)->y(), tabs.tab(screens::OpsView::command)->y());
    }
    QVERIFY(tabs.tab(screens::OpsView::trends)->selected());
    tabs.tab(screens::OpsView::trends)->press();  // the selected tab again
    // One entry only: setView() selects a tab without reporting it, while a press reports even the
    // tab that is already selected.
    QCOMPARE(selected, std::vector<screens::OpsView>{screens::OpsView::trends});
  }

  // The split follows the width inside the frame, 1015 - 36 = 979 being one too few. Once split,
  // the loop block has a fixed width of 420; before that it is wider.
  void theHeroSplitsFrom980AndKeepsPublishingManual() {
    std::vector<QString> calls;
    console::HeroPanel hero(console::HeroActions{
        .onSync = [&] { calls.push_back("sync"); },
        .onCreateAgents = {},
        .setAutoChain = [&](bool on) { calls.push_back(on ? "chain on" : "chain off"); },
        .setAutoPrepare = [&](bool on) { calls.push_back(on ? "prepare on" : "prepare off"); },
        .setAutoPublish = [&](bool on) { calls.push_back(on ? "publish on" : "publish off"); },
    });
    // The summary is read tolerantly: the text "12" counts as 12, "x" as 0, a key that is absent
    // as 0, and the number 3 as itself. This gives the four values checked below.
    hero.setInputs({.summary = Json{{"pending_review", "12"}, {"scheduled_jobs", "x"}, {"accounts", 3}}, .busy = true});
    showAt(hero, 979 + 36);
    QVERIFY(!hero.split());
    QVERIFY(hero.loopBlock()->width() > 420);
    showAt(hero, 980 + 36);
    QVERIFY(hero.split());
    QCOMPARE(hero.loopBlock()->width(), 420);
    QStringList values;
    for (const QLabel* l : hero.findChildren<QLabel*>("value")) values << l->text();
    QCOMPARE(values, (QStringList{"12", "0", "0", "3"}));

    auto pills = hero.findChildren<console::TogglePill*>();
    QCOMPARE(pills.size(), 3);
    QVERIFY(pills[2]->value());  // 人工确认 shows the negation of autoPublish
    for (auto* b : hero.findChildren<console::ConsoleButton*>()) QVERIFY(!b->isActive());
    // The pills stay live while busy; turning 人工确认 off only sets false.
    for (auto* pill : pills) QTest::mouseClick(pill->toggle(), Qt::LeftButton);
    // All three pills start on, so one click turns each off. The third shows manual confirmation,
    // the opposite of autoPublish, yet it reports false and not true, which keeps a click here
    // from switching automatic publishing on.
    QCOMPARE(calls, (std::vector<QString>{"chain off", "prepare off", "publish off"}));

    // Default inputs aren't busy, so what still disables a button is its missing action:
    // onCreateAgents was left empty above.
    hero.setInputs({});
    auto buttons = hero.findChildren<console::ConsoleButton*>();
    QCOMPARE(buttons[0]->isActive(), true);   // 同步热点库
    QCOMPARE(buttons[1]->isActive(), false);  // 补齐 Agent waits for its action
  }

  // The view is asked for 900 and has to stay within its maximum. The message keeps its markup as
  // characters.
  void theErrorViewIsAtMost560Wide() {
    console::ErrorView view([] {});
    view.setMessage("<i>boom</i>");
    showAt(view, 900);
    QVERIFY(view.width() <= 560);
    QCOMPARE(view.message(), QString("<i>boom</i>"));
    QVERIFY(labelTexts(&view).contains("运营台加载失败"));
  }

  void everyFilterChipNamesAGlyphOfTheIconTable() {
    for (auto options : {screens::trendPlatformOptions(), screens::trendCategoryOptions()}) {
      for (const screens::TrendFilterOption& o : options) {
        // Built from pointer and size because the option's text is a view, which need not end in a
        // zero byte.
        const QString icon = QString::fromLatin1(o.icon.data(), qsizetype(o.icon.size()));
        QVERIFY2(!widgets::iconGlyph(icon).isNull(), qPrintable(icon));
      }
    }
  }

  void roleSectionsAndTones() {
    // Covers the accepted forms of a section: an ASCII or a full-width colon, and text on the
    // label's line or on the next one. Blanks around the text are cut.
    const QString description = "职责: 查询中心热点库。\n技能：热点库查询, 趋势分类\n灵魂人格:\n  像雷达。";
    QCOMPARE(console::agentSection(description, "职责"), std::optional<QString>("查询中心热点库。"));
    QCOMPARE(console::agentSection(description, "技能"), std::optional<QString>("热点库查询, 趋势分类"));
    QCOMPARE(console::agentSection(description, "灵魂人格"), std::optional<QString>("像雷达。"));
    QCOMPARE(console::agentSection("职责: \n", "职责"), std::optional<QString>(""));  // a blank is text
    QCOMPARE(console::agentSection("没有标签", "职责"), std::nullopt);
    QCOMPARE(console::agentSection("a.b: x", "a+b"), std::nullopt);  // the label is no pattern
    // A name can contain the words of several roles. "内容审核" is blue while "审核员" is violet, so the
    // content word wins over the review word; reordering those checks would change the colour.
    const std::pair<const char*, QColor> tones[] = {
        {"热点分析 Agent", console::palette::pink}, {"选题策划", console::palette::amber},
        {"内容审核", console::palette::blue},       {"审核员", console::palette::violet},
        {"评论运营", console::palette::green},      {"复盘 Agent", console::palette::cyan},
        {"Agent", console::palette::slate}};
    for (const auto& [name, colour] : tones) QCOMPARE(console::agentTone(name), colour);
    // Splits at the Chinese and the ASCII separators, drops the blank piece and keeps the first
    // four, so e is lost although it has text.
    QCOMPARE(console::skillTags("a、b，c,d, ,e"), (QStringList{"a", "b", "c", "d"}));
  }

  // The two tables treat case differently. Health must match exactly, so "Healthy" falls to amber
  // as null does; a priority matches in any case, and an unknown one is green.
  void healthAndAdviceColours() {
    QCOMPARE(console::healthColor("healthy"), console::palette::green);
    QCOMPARE(console::healthColor("expired"), console::palette::pink);
    QCOMPARE(console::healthColor("error"), console::palette::pink);
    QCOMPARE(console::healthColor("Healthy"), console::palette::amber);
    QCOMPARE(console::healthColor(nullptr), console::palette::amber);
    QCOMPARE(console::adviceColor("HIGH"), console::palette::pink);
    QCOMPARE(console::adviceColor("Medium"), console::palette::amber);
    QCOMPARE(console::adviceColor("low"), console::palette::blue);
    QCOMPARE(console::adviceColor("urgent"), console::palette::green);
  }

  // Statuses are compared exactly: of three jobs only "published" counts as done, and of two
  // accounts only "healthy". The totals still include the others. In the summary "120" is read as
  // 120, but "1.5" isn't a whole number and gives 0.
  void metricCardsCountExactlyAndReadTheSummaryTolerantly() {
    const services::JsonList jobs{Json{{"publish_status", "published"}}, Json{{"publish_status", "Published"}},
                                  Json::object()};
    const services::JsonList accounts{Json{{"health_status", "healthy"}}, Json{{"health_status", "HEALTHY"}}};
    auto cards = console::metricCards(Json{{"trends", 4}, {"total_views", "120"}, {"total_engagement", "1.5"}}, jobs,
                                      accounts, false);
    QCOMPARE(cards.size(), size_t(4));
    QCOMPARE(cards[0].value, QString("等待真实源"));
    QCOMPARE(cards[0].colour, console::palette::pink);
    QCOMPARE(cards[0].foot, QString("4 条热点候选"));
    QCOMPARE(cards[1].value, QString("1 已完成"));
    QCOMPARE(cards[1].foot, QString("3 条总任务"));
    QCOMPARE(cards[2].value, QString("1 正常"));
    QCOMPARE(cards[2].foot, QString("2 个托管账号"));
    QCOMPARE(cards[3].value, QString("120 播放"));
    QCOMPARE(cards[3].foot, QString("0 互动"));
    cards = console::metricCards(Json::object(), {}, {}, true);
    QCOMPARE(cards[0].value, QString("真实源在线"));
    QCOMPARE(cards[0].colour, console::palette::green);
  }

  // A provider that is missing or blank is skipped and the next place is tried: first the top
  // level, then the selected entry. In the last reply both are blank, so the fixed text is used,
  // while the mode is still taken from the reply.
  void theRouteCardTakesTheFirstProviderWithText() {
    QCOMPARE(console::routeLines(Json::object()),
             (QStringList{"Provider: 未绑定", "Task: copywriting", "Mode: default"}));
    const Json served = Json::parse(R"({"task_type":"copywriting","selected":{"Provider":"orbilune"}})");
    QCOMPARE(console::routeLines(served).front(), QString("Provider: orbilune"));
    const Json blank = Json::parse(R"({"provider":"  ","selected":{"Provider":""},"routing_mode":"smart"})");
    QCOMPARE(console::routeLines(blank), (QStringList{"Provider: 未绑定", "Task: copywriting", "Mode: smart"}));
  }

  void adviceShowsFourCardsWithTheirPriorityAsSent() {
    console::AIAdvicePanel panel;
    showAt(panel, 600);
    QVERIFY(labelTexts(&panel).contains("暂无建议"));
    // Six items in all, for four cards. The empty object is second, so that its defaults, medium
    // and the fixed title, are among the cards shown.
    services::JsonList advice{Json{{"priority", "HIGH"}, {"title", "<b>补账号</b>"}}, Json::object()};
    for (int i = 0; i < 4; ++i) advice.push_back(Json{{"priority", "low"}, {"title", "x"}});
    panel.setInputs(advice);
    QCoreApplication::processEvents();
    const auto cards = visible(&panel, "adviceCard");
    QCOMPARE(cards.size(), 4);
    const QStringList first = labelTexts(cards[0]);
    QVERIFY(first.contains("HIGH"));
    QVERIFY(first.contains("<b>补账号</b>"));
    // The label keeps HIGH as sent, while the colour is chosen without regard to case.
    QCOMPARE(cards[0]->property("tagColor").value<QColor>(), console::palette::pink);
    const QStringList second = labelTexts(cards[1]);
    QVERIFY(second.contains("medium"));
    QVERIFY(second.contains("建议"));
  }

  // Each pair of widths stands on either side of a switch. The strip has no frame, so its own
  // width counts; the advice panel and the deck lose 36 to theirs, which is why 36 is added to the
  // wanted content width.
  void theGridsFollowTheirOwnWidths() {
    console::MetricStrip strip;
    const std::pair<int, int> stripWidths[] = {{1180, 4}, {1179, 2}, {1000, 2}, {760, 2}, {759, 1}};
    for (const auto& [width, columns] : stripWidths) {
      showAt(strip, width);
      QCOMPARE(strip.grid()->columns(), columns);
    }
    console::AIAdvicePanel advice;
    advice.setInputs({Json::object(), Json::object(), Json::object()});
    const std::pair<int, int> adviceWidths[] = {{1000, 2}, {980, 2}, {979, 1}};
    for (const auto& [content, columns] : adviceWidths) {
      showAt(advice, content + 36);
      QCOMPARE(advice.grid()->columns(), columns);
    }
    showAt(advice, 1000);  // a body of 1000 leaves 964 inside the frame
    QCOMPARE(advice.grid()->columns(), 1);
    console::SignalDeck deck;
    const std::pair<int, int> deckWidths[] = {{780, 3}, {779, 2}, {480, 2}, {479, 1}};
    for (const auto& [content, columns] : deckWidths) {
      showAt(deck, content + 36);
      QCOMPARE(deck.signalGrid()->columns(), columns);
    }
    // The roster's grid by its own width.
    const std::pair<int, int> rosterWidths[] = {{980, 3}, {979, 2}, {620, 2}, {619, 1}};
    // Asks the column rule directly, without a layout pass. The check after it ties that rule to
    // the width the grid really got inside the deck.
    for (const auto& [width, columns] : rosterWidths) QCOMPARE(deck.rosterGrid()->columnsFor(width), columns);
    showAt(deck, 1100);
    QCOMPARE(deck.rosterGrid()->columns(), deck.rosterGrid()->columnsFor(deck.rosterGrid()->geometry().width()));
  }

  // Without roles the deck shows three example cards and says that roles are still to be created,
  // and the online count stays 0, so examples aren't counted as roles.
  void theRosterShowsExamplesOrUpToSixRoles() {
    console::SignalDeck deck;
    showAt(deck, 1100);
    QCOMPARE(deck.findChild<QLabel*>("rosterTag")->text(), QString("待创建"));
    auto cards = visible(&deck, "personaCard");
    QCOMPARE(cards.size(), 3);
    const QColor tones[] = {console::palette::pink, console::palette::amber, console::palette::blue};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(cards[i]->property("tagColor").value<QColor>(), tones[i]);
      QCOMPARE(visible<QLabel>(cards[i]->findChild<QWidget*>("skillTags"), {}).size(), 3);
      QVERIFY(labelTexts(cards[i]).contains("pre_publish_only"));
    }
    QCOMPARE(visible<QLabel>(cards[0], "agentLine").front()->text(), QString("职责: 查询中心热点库，识别热度变化和内容机会。"));
    QVERIFY(labelTexts(&deck).contains("0 个角色在线"));

    console::SignalInputs in;
    // The description has no section label, so the whole of it is shown as the duty. Of the skills
    // four tags remain, and an instance count above one adds a tag, here x3.
    in.roles.push_back(Json{{"name", "复盘 Agent"}, {"skills", "a、b，c,d, ,e"}, {"instance_count", 3},
                            {"description", "只写了一句"}});
    // No skills and no description: the card falls back to default tags and a default persona. A
    // single instance gets no count tag.
    in.roles.push_back(Json{{"name", "x"}, {"instance_count", 1}, {"permission_scope", "draft_only"}});
    // Makes eight roles, so the tag counts eight while only six cards are shown.
    for (int i = 0; i < 6; ++i) in.roles.push_back(Json{{"name", "r"}});
    in.summary = Json{{"pending_review", 2}, {"pending_replies", "5"}, {"total_leads", 7}};
    in.accounts = 1;
    deck.setInputs(in);
    QCoreApplication::processEvents();
    QCOMPARE(deck.findChild<QLabel*>("rosterTag")->text(), QString("8 个角色"));
    cards = visible(&deck, "personaCard");
    QCOMPARE(cards.size(), 6);
    const QStringList first = labelTexts(cards[0]);
    QCOMPARE(cards[0]->property("tagColor").value<QColor>(), console::palette::cyan);
    for (const char* tag : {"a", "b", "c", "d", "x3", "职责: 只写了一句"}) QVERIFY2(first.contains(tag), tag);
    QVERIFY(!first.contains("e"));
    const QStringList second = labelTexts(cards[1]);
    QVERIFY(!second.join(' ').contains("x1"));
    QVERIFY(second.contains("平台分析") && second.contains("内容生产") && second.contains("draft_only"));
    QVERIFY(second.contains("人格: 表达自然，目标清楚，少一点 AI 味。"));
    QStringList lines;
    for (const QLabel* l : visible<QLabel>(&deck, "signalLine")) lines << l->text();
    // Nine lines in a fixed order. The route is empty and shows its defaults, the text "5" is read
    // as a number, the accounts come from their own input and not from the summary, and the brand
    // count was not given and reads 0.
    QCOMPARE(lines, (QStringList{"Provider: 未绑定", "Task: copywriting", "Mode: default", "8 个角色在线", "待审核 2",
                                 "待回复 5", "1 个托管账号", "0 个品牌档案", "7 条线索回流"}));
  }

  // The data comes from the real buildDataDeskData(), so the test also covers the agreement
  // between its keys and what the panel reads.
  void theDeskSplitsByPlatformOrAccount() {
    std::vector<screens::DataDeskMode> modes;
    console::DataDeskPanel desk([&](screens::DataDeskMode m) { modes.push_back(m); });
    showAt(desk, 900);
    QVERIFY(labelTexts(&desk).contains("还没有可拆分的数据"));
    services::JsonList trends;
    // Seven platforms of equal heat, more than the five rows and three insights that are shown.
    for (const char* p : {"douyin", "kuaishou", "weibo", "zhihu", "bilibili", "baidu", "mars"}) {
      trends.push_back(Json{{"platform", p}, {"heat_score", 10}});
    }
    // The first account has an empty display name and so goes by its account name. The second has
    // no name at all: its row says 未命名账号, but its insight uses the shorter 账号.
    const services::JsonList accounts{Json{{"id", "a1"}, {"platform", "douyin"}, {"display_name", ""},
                                           {"account_name", "cafe"}, {"health_status", "expired"}},
                                      Json{{"id", "a2"}}};
    const Json data = screens::ops::buildDataDeskData(accounts, {}, trends);
    desk.setInputs(data, screens::DataDeskMode::platform);
    QCoreApplication::processEvents();
    QCOMPARE(visible(&desk, "deskRow").size(), 5);
    QCOMPARE(visible(&desk, "insightRow").size(), 3);
    desk.setInputs(data, screens::DataDeskMode::account);
    QCoreApplication::processEvents();
    const auto rows = visible(&desk, "deskRow");
    QCOMPARE(rows.size(), 2);
    QStringList names;
    for (const auto* row : rows) names << labelTexts(row).front();
    QVERIFY(names.contains("cafe") && names.contains("未命名账号"));
    QVERIFY(labelTexts(&desk).contains("账号"));  // the insight of the nameless one
    bool pinkDot = false;
    for (const auto* insight : visible(&desk, "insightRow")) {
      // Colour and text must be on the same insight: the expired account is the pink one, with no
      // tasks because no jobs were given.
      pinkDot |= insight->property("tagColor").value<QColor>() == console::palette::pink &&
                 labelTexts(insight).contains("健康 expired · 任务 0");
    }
    QVERIFY(pinkDot);
    desk.modeSwitch()->chip(int(screens::DataDeskMode::account))->press();  // the selected one again
    QCOMPARE(modes, std::vector<screens::DataDeskMode>{screens::DataDeskMode::account});
  }
};

QTEST_MAIN(ConsolePanelsTest)
#include "console_panels_test.moc"
