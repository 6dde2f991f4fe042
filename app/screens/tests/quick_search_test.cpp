// The quick search: which hits a query gives and in what order, the
// debounced preview with its stale-result checks, the press that closes
// it, and the full search's sheet and failure, against a scripted server.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/providers/app_providers.h"
#include "app/screens/quick_search.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"
#include "app/widgets/snack_bar.h"

using namespace orbilune::app;
using namespace std::chrono_literals;
using screens::SearchHit;

namespace {

// One key press per character; QTest's own keyClicks takes Latin-1 only.
void typeInto(QWidget* w, const QString& text) {
  // The inserted character comes from the event's text, since the key code is unknown. The loop
  // goes by QChar, so a character outside the basic plane would arrive as two half events; the
  // texts used here have none.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Clicks row i of a list of hits.
void clickRow(QListView* list, int i) {
  // QVERIFY leaves this helper alone, not the test that called it: a failure here is recorded and
  // the caller runs on.
  QVERIFY(list);
  const QRect r = list->visualRect(list->model()->index(i, 0));
  // A row past the end has an invalid index and so an empty rectangle. This stops the helper
  // before it clicks at a meaningless point.
  QVERIFY(r.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Keeps the order of the hits, so comparing two of these lists checks the ranking as well as the
// choice of hits.
QStringList titles(const std::vector<SearchHit>& hits) {
  QStringList out;
  for (const auto& h : hits) out << h.title;
  return out;
}

// With the record lists left empty, what comes back can be nothing but shortcuts.
std::vector<SearchHit> hitsFor(const QString& q, std::vector<models::BrandItem> brands = {},
                               std::vector<models::ContentPlanItem> plans = {},
                               std::vector<models::ContentAssetItem> assets = {},
                               std::vector<models::LeadItem> leads = {}) {
  return screens::buildSearchHits(q, brands, plans, assets, leads);
}

models::BrandItem brand(const QString& name, const QString& positioning = {}) {
  models::BrandItem b;
  b.name = name;
  b.positioning = positioning;
  return b;
}

}  // namespace

// QTest runs init() before and cleanup() after each test function, and for each row of a
// data-driven one, so no test sees another's requests, text or navigation.
class QuickSearchTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::LoopbackFixture> server_;
  // Declared before window_ because the search widget is built on a reference to it; members are
  // destroyed in reverse, so the window goes first.
  std::unique_ptr<core::AppProviders> providers_;
  std::unique_ptr<QWidget> window_;
  // Owned by window_ through its layout, as is outside_. Both pointers dangle from cleanup() until
  // the next init().
  screens::QuickSearch* search_ = nullptr;
  QWidget* outside_ = nullptr;
  // The routes handed to the navigation callback, in order; nothing really navigates.
  QStringList went_;

  // Requests of the four lists so far.
  int listRequests() const {
    // One complete search adds four, one per list, so 4 means a single search and 8 would mean
    // two. Requests to other paths are left out.
    int n = 0;
    for (const auto& r : server_->requests()) {
      for (const char* tail : {"/brands", "/content-plans", "/content-assets", "/leads"}) {
        // The w1 in the path is the workspace id of the session set in init(); change one and the
        // other must follow.
        if (r.target.startsWith("/api/saas/workspaces/w1/") && r.target.endsWith(tail)) ++n;
      }
    }
    return n;
  }
  // The click comes first to focus and expand the box. To add to text already there, the tests
  // call typeInto() directly.
  void typeText(const QString& text) {
    QTest::mouseClick(search_->field(), Qt::LeftButton);
    typeInto(search_->field(), text);
  }

 private slots:
  // Qt pairs this with the test of the same name by its _data suffix and runs that test once per
  // row.
  void hitsFollowTheShortcutTableThenTheRecords_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Whole-query containment in a keyword, case ignored on both sides.
    QTest::newRow("two shortcuts") << "复核" << QStringList{"去审核待发布内容", "去复核本地交付证据"};
    QTest::newRow("mixed case") << "SoP" << QStringList{"去执行运营 SOP"};
    QTest::newRow("inside a keyword") << "api" << QStringList{"去配置模型中台"};
    QTest::newRow("a title is no keyword") << "去创建品牌" << QStringList{};
    // Each half finds a shortcut on its own, 品牌 the brand one and SOP the playbook one, but the
    // joined text is contained in no keyword.
    QTest::newRow("not split into words") << "品牌 SOP" << QStringList{};
  }
  void hitsFollowTheShortcutTableThenTheRecords() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QCOMPARE(titles(hitsFor(query)), expected);
  }

  // Each matching record holds the query in a different field: the brand in its audience, the plan
  // in its title, the asset in its body, the lead in its notes. The second brand and the second
  // lead hold it nowhere and must be missing. The expected order is shortcut, brand, plan, asset,
  // lead.
  void recordsMatchAnySearchedFieldAndFillTheirFallbacks() {
    models::ContentPlanItem plan;
    plan.title = "品牌周计划";
    plan.platform = "xhs";
    plan.status = "idea";
    models::ContentAssetItem asset;
    asset.body = "写给品牌的正文";
    asset.status = "draft";
    models::LeadItem lead;
    lead.notes = "品牌合作";
    lead.status = "new";
    lead.intentLevel = "high";
    lead.dealValue = 1200;
    models::LeadItem other;
    other.nickname = "不相干";
    models::BrandItem unnamed;
    unnamed.audience = "品牌主理人";
    const auto hits = hitsFor("品牌", {unnamed, brand("无关")}, {plan}, {asset}, {lead, other});
    QCOMPARE(titles(hits), (QStringList{"去创建品牌", "未命名品牌", "品牌周计划", "未命名内容资产", "未命名审核项"}));
    QVERIFY(hits[0].isShortcut);
    QCOMPARE(hits[0].route, QStringLiteral("/brands"));
    // The brand has just an audience, so this is the line a brand shows when nothing else is
    // filled in.
    QCOMPARE(hits[1].subtitle, QStringLiteral("品牌 · mixed · 未填写定位"));
    QCOMPARE(hits[2].subtitle, QStringLiteral("内容计划 · xhs · idea"));  // no goal: the status
    QCOMPARE(hits[3].subtitle, QStringLiteral("内容资产 · draft · 未填写标签"));
    QCOMPARE(hits[4].subtitle, QStringLiteral("审核 · new · high · 1200"));  // no channel: the status
    QCOMPARE(hits[4].kindLabel, QStringLiteral("审核"));
    QVERIFY(!hits[4].isShortcut);
  }

  void atMostTwelveHitsShortcutsFirst() {
    std::vector<models::BrandItem> brands;
    // Twenty matching brands and the two shortcuts for 复核 make 22 candidates, well over the limit.
    for (int i = 0; i < 20; ++i) brands.push_back(brand(QStringLiteral("复核品牌 %1").arg(i), "x"));
    const auto hits = hitsFor("复核", brands);
    QCOMPARE(hits.size(), size_t(12));
    QVERIFY(hits[0].isShortcut && hits[1].isShortcut && !hits[2].isShortcut);
    // Two shortcuts leave ten of the twelve places, taken by brands 0 to 9 in the order given, so
    // index 11 is brand 9.
    QCOMPARE(hits[11].title, QStringLiteral("复核品牌 9"));
  }

  void thePreviewGrowsAndShrinksWithItsHits() {
    QWidget window;
    window.resize(900, 700);
    // The window is the parent and deletes the panel at the end of the test. The callbacks do
    // nothing, as this test is about geometry.
    auto* panel = new screens::SearchPreviewPanel(&window, [] {}, [](const screens::SearchHit&) {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto hits = [](int n) {
      std::vector<screens::SearchHit> list;
      for (int i = 0; i < n; ++i) list.push_back({.title = QString("品牌 %1").arg(i), .route = "/brands"});
      return list;
    };
    QWidget* viewAll = panel->viewAllButton();
    // Zero stands for not measured yet; the first pass fills it in.
    int heightOfOne = 0;
    // One, then two, then one again: each preview is shown whole.
    for (const int n : {1, 2, 1}) {
      panel->setHits("品", hits(n));
      panel->show();
      // The new hits change the layout, so sizes are read after the pending events have run.
      testing::settle();
      QListView* rows = panel->hitList();
      QCOMPARE(rows->model()->rowCount(), n);
      // Mapped into the panel's coordinates, so that both rectangles in the next check share one
      // origin.
      const QRect listInPanel(rows->mapTo(panel, QPoint(0, 0)), rows->size());
      QVERIFY2(panel->rect().contains(listInPanel), qPrintable(QString("rows cut at %1 hits").arg(n)));
      // Checked apart from the list's own place: a list can lie wholly inside the panel and still
      // scroll or clip its rows.
      for (int i = 0; i < n; ++i) QVERIFY(rows->viewport()->rect().contains(rows->visualRect(rows->model()->index(i, 0))));
      // The button must keep its full height, so room for more rows may not be taken from it.
      QCOMPARE(viewAll->height(), viewAll->sizeHint().height());
      QVERIFY(panel->rect().contains(QRect(viewAll->mapTo(panel, QPoint(0, 0)), viewAll->size())));
      if (n == 1 && heightOfOne == 0) heightOfOne = panel->height();
      if (n == 2) QVERIFY(panel->height() > heightOfOne);
      // On the first pass this compares the height with itself. The third pass is the real check:
      // after two hits, the panel must come back to exactly the height it had with one.
      if (n == 1) QCOMPARE(panel->height(), heightOfOne);
    }
  }

  // The order matters: the server must exist before its address is used, the override and the
  // session must be in place before the search widget is made, and the window must be exposed
  // before a test clicks or types.
  void init() {
    went_.clear();
    server_ = std::make_unique<testing::LoopbackFixture>();
    // Empty lists by default, so hits in the window tests come from the shortcuts alone unless a
    // test sets another reply.
    server_->reply(200, "OK", R"({"data":[]})");
    providers_ = std::make_unique<core::AppProviders>();
    const QString url = server_->baseUrl();
    // The address is captured by value because the function can run after init() has returned.
    providers_->overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    providers_->read(providers::authProvider).setSession({"t", {"u1", "Ann", "ann@x.io"}, {"w1", "W", "starter"}});
    window_ = std::make_unique<QWidget>();
    window_->resize(1000, 700);
    // Parented to the window, where the failure test finds it again through SnackBarHost::of().
    new widgets::SnackBarHost(window_.get());
    auto* column = new QVBoxLayout(window_.get());
    outside_ = new QWidget;
    outside_->setMinimumHeight(400);
    search_ = new screens::QuickSearch(*providers_, [this](const QString& to) { went_ << to; });
    // Adding a widget to the window's layout makes the window its parent, and with that its owner.
    column->addWidget(search_, 0, Qt::AlignRight | Qt::AlignTop);
    column->addWidget(outside_, 1);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Users go before what they use: the widgets, then the providers they read from, then the server
  // that the requests go to.
  void cleanup() {
    window_.reset();
    providers_.reset();
    server_.reset();
  }

  void onlyTheSecondCharacterSendsAfterTheDebounce() {
    typeText("品");
    // Gives a search started by mistake time to reach the server before the count is read.
    QTest::qWait(400);
    QCOMPARE(listRequests(), 0);
    QElapsedTimer since;
    // Started before the key press, so the reading is never shorter than the time since that key.
    // If it is still under the debounce, no request can be due.
    since.start();
    typeInto(search_->field(), "牌");
    QTest::qWait(150);
    // Only where the wait itself kept to time (a loaded machine may not).
    if (since.elapsed() < screens::QuickSearch::kDebounceMs) QCOMPARE(listRequests(), 0);
    // Waiting runs the event loop, which the debounce timer and the replies need in order to make
    // progress.
    QVERIFY(testing::spinUntil([&] { return listRequests() == 4; }, 3s));
    QVERIFY(since.elapsed() >= screens::QuickSearch::kDebounceMs);
    // A separate wait, since the requests reach the server before their replies have become a
    // preview.
    QVERIFY(testing::spinUntil([&] { return search_->previewPanel() != nullptr; }, 3s));
    QCOMPARE(search_->previewQuery(), QStringLiteral("品牌"));
    QCOMPARE(search_->previewHits().front().title, QStringLiteral("去创建品牌"));
    QVERIFY(search_->expanded());
    QTest::qWait(400);
    QCOMPARE(listRequests(), 4);  // one search for one settled text
    // Dropping below two characters clears the preview.
    QTest::keyClick(search_->field(), Qt::Key_Backspace);
    // Read straight after the key, with no wait: clearing does not go through the debounce.
    QVERIFY(search_->previewQuery().isEmpty());
    QVERIFY(!search_->previewPanel());
  }

  void keysWithinTheDebouncePostponeTheRequest() {
    QElapsedTimer gap;
    gap.start();
    typeText("内容");
    QTest::qWait(200);
    // restart() returns the time so far and begins again at zero, so each pause is measured by
    // itself.
    const bool keptToTime = gap.restart() < screens::QuickSearch::kDebounceMs;
    typeInto(search_->field(), "计");
    QTest::qWait(200);
    // Some 400 ms after the first keys but less than one debounce after the last, nothing may be
    // sent: the later key has to restart the wait.
    if (keptToTime && gap.elapsed() < screens::QuickSearch::kDebounceMs) QCOMPARE(listRequests(), 0);
    QVERIFY(testing::spinUntil([&] { return listRequests() == 4; }, 3s));
    QVERIFY(testing::spinUntil([&] { return !search_->previewQuery().isEmpty(); }, 3s));
    QCOMPARE(search_->previewQuery(), QStringLiteral("内容计"));
  }

  void aPressOutsideClosesThePreviewAPressOnItKeepsIt() {
    typeText("审核");
    QVERIFY(testing::spinUntil([&] { return search_->previewPanel() != nullptr; }, 3s));
    screens::SearchPreviewPanel* panel = search_->previewPanel();
    // Right-aligned with the box, 44 px below its top, 360 wide.
    const QRect box(search_->mapTo(window_.get(), QPoint(0, 0)), search_->size());
    QCOMPARE(panel->geometry().right(), box.right());
    QCOMPARE(panel->y(), box.top() + 44);
    QCOMPARE(panel->width(), 360);
    // Halfway across the 360 px and 4 px down, on the panel itself and not on a row, so nothing is
    // chosen.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(180, 4));
    QVERIFY(search_->expanded());
    QVERIFY(search_->previewPanel());
    // A click without a point lands in the widget's middle, near x = 500 of 1000, while the panel
    // covers just 360 px at the right.
    QTest::mouseClick(outside_, Qt::LeftButton);
    QVERIFY(!search_->expanded());
    QVERIFY(!search_->previewPanel());
    // Back into the box (on its icon): the last preview shows again.
    QTest::mouseClick(search_, Qt::LeftButton, {}, QPoint(6, 18));
    QVERIFY(search_->expanded());
    QVERIFY(search_->previewPanel());
    // The press was beside the field, yet typing must be possible at once.
    QVERIFY(search_->field()->hasFocus());
  }

  void choosingAPreviewRowOpensItsPageAndKeepsTheText() {
    typeText("复核");
    QVERIFY(testing::spinUntil([&] { return search_->previewPanel() != nullptr; }, 3s));
    QListView* rows = search_->previewPanel()->hitList();
    QCOMPARE(rows->model()->rowCount(), 2);
    // Two rows of 44 px and 8 px more, 96 in all: the list is as tall as its hits.
    QCOMPARE(rows->height(), 2 * 44 + 8);
    // Row 1 is the second shortcut for 复核, the one that leads to /connector.
    clickRow(rows, 1);
    QCOMPARE(went_, QStringList{"/connector"});
    QCOMPARE(search_->field()->text(), QStringLiteral("复核"));
    QVERIFY(!search_->expanded());
    QVERIFY(search_->previewQuery().isEmpty());
  }

  void enterOpensTheSheetAndChoosingClosesItThenNavigates() {
    typeText("SoP");
    // Enter follows the typing directly, with no wait for a preview. The searching state must show
    // at once, before any reply.
    QTest::keyClick(search_->field(), Qt::Key_Return);
    QVERIFY(search_->searching());
    QCOMPARE(search_->field()->placeholderText(), QStringLiteral("正在搜索..."));
    QVERIFY(testing::spinUntil([&] { return search_->resultsSheet() != nullptr; }, 3s));
    screens::SearchResultsSheet* sheet = search_->resultsSheet();
    QCOMPARE(sheet->findChild<QLabel*>("searchResultsTitle")->text(), QStringLiteral("全局搜索结果"));
    QCOMPARE(sheet->findChild<QLabel*>("searchResultsQuery")->text(), QStringLiteral("关键词：SoP"));
    QCOMPARE(titles(sheet->hits()), QStringList{"去执行运营 SOP"});
    QVERIFY(!search_->expanded());
    // A second Enter while the sheet is open starts nothing.
    const int sent = listRequests();
    QTest::keyClick(search_->field(), Qt::Key_Return);
    testing::settle();
    QCOMPARE(listRequests(), sent);
    // Still searching while the sheet is open.
    QVERIFY(search_->searching());
    clickRow(sheet->hitList(), 0);
    // Closing may clear the pointer or just hide the sheet; both count as closed. The local
    // pointer is not used after the click.
    QVERIFY(!search_->resultsSheet() || !search_->resultsSheet()->isVisible());
    QCOMPARE(went_, QStringList{"/playbooks"});
    QVERIFY(!search_->searching());
    QCOMPARE(search_->field()->placeholderText(), QStringLiteral("搜索品牌、内容、审核或 Agent..."));
    QCOMPARE(search_->field()->text(), QStringLiteral("SoP"));
  }

  void escapeClosesTheSheetWithoutNavigating() {
    // Matches no shortcut keyword, and the server's lists are empty, so the sheet opens without
    // hits.
    typeText("zz-nothing");
    QTest::keyClick(search_->field(), Qt::Key_Return);
    QVERIFY(testing::spinUntil([&] { return search_->resultsSheet() != nullptr; }, 3s));
    screens::SearchResultsSheet* sheet = search_->resultsSheet();
    QVERIFY(sheet->hits().empty());
    // isVisibleTo() asks whether the list itself is hidden within the sheet, whatever the state of
    // the windows above.
    QVERIFY(!sheet->hitList()->isVisibleTo(sheet));
    QVERIFY(sheet->findChild<QLabel*>("searchResultsSuggestion"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!search_->searching());
    QVERIFY(went_.isEmpty());
  }

  void enterOnAnEmptyBoxOnlyCollapses() {
    QTest::mouseClick(search_->field(), Qt::LeftButton);
    QVERIFY(search_->expanded());
    QTest::keyClick(search_->field(), Qt::Key_Return);
    QVERIFY(!search_->expanded());
    QVERIFY(!search_->searching());
    testing::settle();
    QCOMPARE(listRequests(), 0);
  }

  void aFailedSearchShowsTheSnackAndNoSheet() {
    // Replaces the reply from init() before anything is typed, so the preview and the full search
    // both meet the error.
    server_->reply(500, "Internal Server Error", R"({"error":"boom"})");
    typeText("品牌");
    // The preview fails quietly into its no-match text.
    QVERIFY(testing::spinUntil([&] { return search_->previewPanel() != nullptr; }, 3s));
    // 品牌 normally finds a shortcut without the server's help, but a failed preview shows none of
    // its hits, shortcuts included.
    QVERIFY(search_->previewHits().empty());
    QVERIFY(search_->previewPanel()->findChild<QLabel*>("searchPreviewEmpty"));
    QVERIFY(!widgets::SnackBarHost::of(search_)->current());
    QTest::keyClick(search_->field(), Qt::Key_Return);
    // With no sheet to close, the failure itself has to end the searching state.
    QVERIFY(testing::spinUntil([&] { return !search_->searching(); }, 3s));
    auto* snack = widgets::SnackBarHost::of(search_)->current();
    QVERIFY(snack);
    QVERIFY2(snack->text().startsWith(QStringLiteral("搜索失败：")), qPrintable(snack->text()));
    // Some reason must follow the prefix; its wording is left open.
    QVERIFY(snack->text().size() > QStringLiteral("搜索失败：").size());
    QVERIFY(!search_->resultsSheet());
  }

  void aStalePreviewReplyIsDropped() {
    typeText("品牌");
    // The text changes while the requests are out.
    QVERIFY(testing::spinUntil([&] { return listRequests() >= 1; }, 3s));
    // One character starts no search of its own, so the reply to 品牌 is all that could fill the
    // preview.
    search_->field()->setText("品");
    QTest::qWait(300);
    QVERIFY(search_->previewQuery().isEmpty());
    QVERIFY(search_->previewHits().empty());
  }
};

// Makes the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(QuickSearchTest)
#include "quick_search_test.moc"
