// The content assets page and its dialogs without the server: the assets'
// issues, order and header texts, the editors' checks and review-time
// reading, the failure text of a model call, the dialogs' starting values
// and locked fields, and one export at a time across the whole page.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/models/json_read.h"
#include "app/screens/asset_delivery_logic.h"
#include "app/screens/connector_page_logic.h"
#include "app/screens/content_asset_dialogs.h"
#include "app/screens/content_assets_screen.h"
#include "app/screens/content_review_logic.h"
#include "app/screens/lead_delivery_logic.h"
#include "app/screens/lead_dialogs.h"
#include "app/screens/leads_screen.h"
#include "app/testing/scoped_time_zone.h"
#include "app/testing/wait.h"
#include "app/testing/workbench_harness.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/readiness_header.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_outline_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::screens;

namespace {

// Complete against kBrands and kPlans, with no export issue, so a test can spoil one field and see
// just that issue. An hour of 0 leaves updatedAt unset, which is how an undated asset is made.
models::ContentAssetItem readyAsset(const QString& id, const QString& title, int updatedHour = 0) {
  models::ContentAssetItem a;
  a.id = id;
  a.brandId = "b1";
  a.planId = "p1";
  a.title = title;
  a.body = "正文";
  a.coverText = "封面";
  a.tags = "咖啡";
  if (updatedHour > 0) a.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(updatedHour, 0), Qt::UTC);
  return a;
}

// The ids b1 and p1 are the ones readyAsset() refers to; changing them here would turn every ready
// asset into one with unmatched brand and plan.
const std::vector<models::BrandItem> kBrands{{.id = "b1", .name = "轻氧"}};
const std::vector<models::ContentPlanItem> kPlans{{.id = "p1", .title = "春季"}};

// Wraps items, already separated by commas, in the envelope of a list reply. An empty argument
// gives a valid empty list.
QByteArray list(const QByteArray& items) { return "{\"data\":[" + items + "]}"; }

// The server of the page's loads; /config/llm as told.
testing::ScriptedReply pageServer(const testing::RawRequest& r, const QByteArray& assets, const QByteArray& plans,
                                  testing::ScriptedReply config = {}) {
  // The default reply is used unless a test passes its own; a Silent one keeps an export waiting
  // for as long as the test runs.
  if (r.target.contains("/config/llm")) return config;
  if (r.target.endsWith("/brands")) return {.body = list(R"({"id":"b1","name":"轻氧"})")};
  if (r.target.endsWith("/content-plans")) return {.body = list(plans)};
  if (r.target.endsWith("/content-assets")) return {.body = list(assets)};
  // Every other load gets an empty list, so that the page can settle.
  return {.body = list("")};
}

}  // namespace

class ContentDeliveryTest : public QObject {
  Q_OBJECT
  // An export whose server never answers falls back to a folder in the
  // home: this program's own.
  QTemporaryDir home_;
  // Kept so that cleanupTestCase() can put the variable back after the last test.
  QByteArray oldHome_;

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
  }
  void cleanupTestCase() { qputenv("HOME", oldHome_); }

  // An id counts only if the list has it, so "gone" is an unmatched brand, and a cover of blanks
  // counts as missing. The issues keep a fixed order, whichever field was spoiled first, and the
  // label gives their number.
  void assetIssuesInTheirOrder() {
    models::ContentAssetItem a = readyAsset("a", "标题");
    const AssetLists lists{kBrands, kPlans};
    QCOMPARE(assetExportIssues(a, lists), QStringList());
    QCOMPARE(assetReadinessLabel({}), QString("可导出"));
    a.brandId = "gone";
    a.coverText = "   ";
    QCOMPARE(assetExportIssues(a, lists), (QStringList{"未匹配品牌", "缺少封面文案"}));
    QCOMPARE(assetReadinessLabel(assetExportIssues(a, lists)), QString("待补 2 项"));
    // The card shows the blanks as stored.
    QCOMPARE(assetCardLines(a, lists).at(2), QString("封面文案：   "));
    QCOMPARE(assetCardLines(a, lists).at(0), QString("品牌：未匹配品牌"));
    // A default asset lacks everything and so shows the full order of the six issues.
    a = models::ContentAssetItem{};
    QCOMPARE(assetExportIssues(a, lists), (QStringList{"未匹配品牌", "未关联计划", "缺少标题", "缺少正文", "缺少封面文案", "缺少标签"}));
  }

  // Open assets come before ready ones, and within each group the newest is first and the undated
  // last. So open-new at hour 5 leads open-old at hour 1, and ready-new follows them although hour
  // 9 is the latest of all.
  void deliveryOrderAndHeaderTexts() {
    const AssetLists lists{kBrands, kPlans};
    models::ContentAssetItem open = readyAsset("open-old", "", 1);
    open.tags.clear();
    models::ContentAssetItem openNew = readyAsset("open-new", "新品", 5);
    openNew.body.clear();
    const std::vector<models::ContentAssetItem> assets{readyAsset("ready-undated", "x"), open,
                                                       readyAsset("ready-new", "y", 9), openNew};
    QStringList order;
    for (const auto& a : deliverySortedAssets(assets, lists)) order << a.id;
    QCOMPARE(order, (QStringList{"open-new", "open-old", "ready-new", "ready-undated"}));
    QCOMPARE(assetDeliveryStageLabel({}, lists), QString("等待首批内容资产"));
    QCOMPARE(assetDeliveryStageLabel(assets, lists), QString("优先补齐 2 条内容资产"));
    // Names the asset that the delivery order puts first, not the first of the list handed in.
    QCOMPARE(assetDeliveryNextAction(assets, lists), QString("新品：缺少正文"));
    // Several issues are joined with 、, and an empty title is replaced by a fixed name.
    QCOMPARE(assetDeliveryNextAction({open}, lists), QString("未命名内容：缺少标题、缺少标签"));
    const std::vector<models::ContentAssetItem> ready{readyAsset("a", "a")};
    QCOMPARE(assetDeliveryStageLabel(ready, lists), QString("内容资产交付已达标"));
    QCOMPARE(assetDeliveryNextAction(ready, lists), QString("可继续导出到本地 Connector，形成客户可回查证据。"));
    // The title is trimmed before it goes into the nickname and the goal, so the blanks don't end
    // up in the review item.
    const AssetReviewHandoff h = assetReviewHandoff(readyAsset("a", "  新品  "));
    QCOMPARE(h.nickname, QString("新品 审核"));
    QCOMPARE(h.goal, QString("基于内容《新品》完成发布前审核，确认风险点、修改建议和发布结论。"));
  }

  // Each call fills one more field, which pins the order of the checks: title, cover, tags and
  // body for an asset; title, context, notes and then the time for a review item. Blanks count as
  // missing.
  void editorsNameTheFirstMissingField() {
    QCOMPARE(validateAssetDraft({}), std::optional<QString>("请先填写内容标题"));
    QCOMPARE(validateAssetDraft({.title = "t"}), std::optional<QString>("请先填写封面文案"));
    QCOMPARE(validateAssetDraft({.title = "t", .coverText = "c"}), std::optional<QString>("请先填写标签"));
    QCOMPARE(validateAssetDraft({.title = "t", .coverText = "c", .tags = "g", .body = "  "}),
             std::optional<QString>("请先填写正文"));
    QCOMPARE(validateAssetDraft({.title = "t", .coverText = "c", .tags = "g", .body = "b"}), std::nullopt);
    QCOMPARE(validateLeadDraft({}), std::optional<QString>("请先填写审核标题"));
    QCOMPARE(validateLeadDraft({.nickname = "n"}), std::optional<QString>("请先填写发布上下文"));
    QCOMPARE(validateLeadDraft({.nickname = "n", .contact = "c"}), std::optional<QString>("请先填写审核备注"));
    // The time is optional, so a blank one passes in the next check; only text that is there and
    // can't be read is refused.
    QCOMPARE(validateLeadDraft({.nickname = "n", .contact = "c", .notes = "x", .followUp = "明天"}),
             std::optional<QString>("复核时间格式应为 YYYY-MM-DD HH:mm"));
    QCOMPARE(validateLeadDraft({.nickname = "n", .contact = "c", .notes = "x", .followUp = " "}), std::nullopt);
    QCOMPARE(parseDealValue(" 12 "), int64_t(12));
    // Only whole numbers are read, so 1.5 becomes 0 and isn't rounded.
    QCOMPARE(parseDealValue("1.5"), int64_t(0));
  }

  // The time is typed and shown in local time and kept as a moment. With the zone fixed at eight
  // hours ahead, 14:05 is 06:05 UTC, and formatting that moment gives the typed text again.
  void reviewTimeAsTypedAndShown() {
    testing::ScopedTimeZone tz("Asia/Shanghai");
    const FollowUpInput at = parseFollowUpInput(" 2026-03-08 14:05 ");
    QCOMPARE(int(at.kind), int(FollowUpKind::time));
    QCOMPARE(at.at.toUTC(), QDateTime(QDate(2026, 3, 8), QTime(6, 5), Qt::UTC));
    // A date alone means midnight in local time, not in UTC.
    QCOMPARE(parseFollowUpInput("2026-03-08").at, QDateTime(QDate(2026, 3, 8), QTime(0, 0), Qt::LocalTime));
    QCOMPARE(int(parseFollowUpInput("abc").kind), int(FollowUpKind::unreadable));
    QCOMPARE(int(parseFollowUpInput("").kind), int(FollowUpKind::none));
    QCOMPARE(formatFollowUpForInput(QDateTime(QDate(2026, 3, 8), QTime(6, 5), Qt::UTC)), QString("2026-03-08 14:05"));
    QCOMPARE(formatFollowUpForInput(std::nullopt), QString());
  }

  // The server's own error text is used when the body is an object with text under "error". A
  // plain text body or a null error falls back to the request's general text, and "message" isn't
  // consulted.
  void failureTextOfAModelCall() {
    services::SaaSError refused;
    refused.request.kind = services::ApiError::Kind::BadReply;
    refused.request.status = 404;
    refused.request.reasonPhrase = "Not Found";
    refused.request.body = core::Json{{"error", "brand not found"}};
    QCOMPARE(httpFailureMessage(refused), QString("brand not found"));
    refused.request.body = core::Json("plain text");
    QCOMPARE(httpFailureMessage(refused), refused.request.text());
    refused.request.body = core::Json{{"error", nullptr}, {"message", "m"}};
    QCOMPARE(httpFailureMessage(refused), refused.request.text());
    // No request was made here, so the error's own message is what the user sees.
    const services::SaaSError none{.kind = services::SaaSError::Kind::NoWorkspace, .message = "当前没有可用的 workspace"};
    QCOMPARE(httpFailureMessage(none), QString("当前没有可用的 workspace"));
  }

  void dialogsStartAsToldAndLockWhatAnEditDrops() {
    testing::WorkbenchHarness h;
    auto& saas = h.providers.read(providers::saasServiceProvider);
    // No asset to edit means a new one; the dialog then starts on the first brand and the first
    // plan of the lists.
    ContentAssetEditorDialog fresh(saas, kBrands, kPlans, std::nullopt);
    QCOMPARE(fresh.selectedBrandId(), QString("b1"));
    QCOMPARE(fresh.selectedPlanId(), QString("p1"));
    QCOMPARE(fresh.statusField()->text(), QString("draft"));
    // A new asset is made without its note: the field says so by being off.
    QVERIFY(!fresh.reviewField()->isEnabled());
    QVERIFY(!fresh.reviewChips()->isEnabled());
    for (auto* chip : fresh.findChildren<QPushButton*>("presetChip")) {
      if (chip->text() == "图文结构") chip->click();
    }
    // The chip replaces the outline with its whole template, one numbered step per line.
    QCOMPARE(fresh.outlineField()->text(), QString("1. 标题承诺\n2. 场景问题\n3. 方法清单\n4. 真实案例\n5. 评论区互动问题"));

    // With an asset given the dialog edits: brand and plan are locked because an edit wouldn't
    // carry a change to them, while the review note can now be written.
    ContentAssetEditorDialog edit(saas, kBrands, kPlans, readyAsset("a1", "标题"));
    QVERIFY(!edit.brandField()->isEnabled());
    QVERIFY(!edit.planField()->isEnabled());
    QVERIFY(edit.reviewField()->isEnabled());

    LeadEditorDialog lead(saas, kBrands, {readyAsset("a1", "标题")}, std::nullopt);
    QCOMPARE(lead.selectedBrandId(), QString("b1"));
    // Although an asset is on offer, the source starts unlinked; linking it is left to the user.
    QCOMPARE(lead.sourceField()->comboBox()->currentText(), QString("不关联内容"));
    QStringList starts;
    for (const char* label : {"发布渠道", "审核等级", "状态", "审核阶段", "预估影响"}) starts << lead.field(label)->text();
    QCOMPARE(starts, (QStringList{"wechat", "medium", "new", "new", "0"}));
    // An unreadable review time is refused on the dialog, nothing sent.
    lead.field("审核标题")->setText("首发");
    lead.field("发布上下文 *")->setText("小红书");
    lead.field("审核备注 *")->setText("待看");
    lead.field("复核时间（YYYY-MM-DD HH:mm）")->setText("下周一");
    lead.submitButton()->press();
    QCOMPARE(lead.errorText(), QString("复核时间格式应为 YYYY-MM-DD HH:mm"));
    // Leaves time for a request that shouldn't come; counting at once could miss one still on its
    // way.
    testing::settle();
    QCOMPARE(h.requests("POST"), 0);

    models::LeadItem stored;
    stored.id = "l1";
    stored.brandId = "b1";
    stored.channel = "douyin";
    LeadEditorDialog editLead(saas, kBrands, {}, stored);
    QVERIFY(!editLead.brandField()->isEnabled());
    QVERIFY(!editLead.sourceField()->isEnabled());
    QVERIFY(!editLead.field("发布渠道")->lineEdit()->isEnabled());
  }

  void withoutAPlanTheEditorsAreNotOffered() {
    testing::WorkbenchHarness h;
    h.server.replyWith([](const testing::RawRequest& r) {
      // There is a brand but no plan. The asset is there so that card 0 can be tapped.
      return pageServer(r, R"({"id":"a1","brand_id":"b1","title":"x"})", "");
    });
    auto* page = h.show(new ContentAssetsScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    // Creating and editing both end in the same message and no dialog, which is why two bars are
    // awaited.
    page->scaffold()->primaryButton()->press();
    emit page->cards()->cardTapped(0);
    QVERIFY(testing::spinUntil([&] { return h.bars.size() == 2; }, 5s));
    QCOMPARE(h.bars, (QStringList{"请先创建品牌和内容计划", "请先创建品牌和内容计划"}));
    QVERIFY(!page->findChild<ContentAssetEditorDialog*>());
    QVERIFY(!page->nextStepButton()->isActive());
  }

  // The current time is passed in rather than read from the clock, so a minute before or after it
  // decides the colour reliably.
  void reviewItemReadinessOrderAndAccent() {
    const QDateTime now(QDate(2026, 3, 8), QTime(12, 0), Qt::UTC);
    models::LeadItem lead;
    lead.sourceAssetId = "a1";
    lead.contact = "c";
    lead.notes = "n";
    // A closed item is ready even without a review time. "published" doesn't count as closed, so
    // the same item then lacks that time.
    for (const char* closed : {"won", "lost"}) {
      lead.status = closed;
      QVERIFY2(isLeadDeliveryReady(lead), closed);
    }
    lead.status = "published";
    QVERIFY(!isLeadDeliveryReady(lead));
    QCOMPARE(leadDeliveryIssue(lead), QString("待补齐：未设置复核时间"));
    lead.nickname.clear();
    QCOMPARE(leadDeliveryNextAction({lead}), QString("未命名审核项：未设置复核时间"));

    // An item of high level is violet until its review time has passed and amber afterwards. A
    // closed status outranks this: the won item is green although it is a minute overdue.
    lead.intentLevel = "high";
    lead.nextFollowUpAt = now.addSecs(-60);
    QCOMPARE(leadAccent(lead, now), core::AppColors::warningAmber);
    lead.nextFollowUpAt = now.addSecs(60);
    QCOMPARE(leadAccent(lead, now), core::AppColors::accentViolet);
    lead.status = "won";
    lead.nextFollowUpAt = now.addSecs(-60);
    QCOMPARE(leadAccent(lead, now), core::AppColors::readyGreen);
    lead.status = "lost";
    QCOMPARE(leadAccent(lead, now), core::AppColors::secondaryText);

    // The missing source is what makes an item open; contact and notes are filled for both kinds.
    auto item = [&](const QString& id, std::optional<int> hour, bool ready) {
      models::LeadItem l;
      l.id = id;
      l.sourceAssetId = ready ? "a" : "";
      l.contact = l.notes = "x";
      if (hour) l.nextFollowUpAt = QDateTime(QDate(2026, 3, 8), QTime(*hour, 0), Qt::UTC);
      return l;
    };
    // Open items come first, the earliest review time leading and the one without a time at the
    // end. ready-9 stays last although its hour is before that of open-10.
    QStringList order;
    for (const auto& l : deliverySortedLeads({item("r-none", std::nullopt, false), item("ready-9", 9, true),
                                              item("open-10", 10, false), item("open-8", 8, false)}))
      order << l.id;
    QCOMPARE(order, (QStringList{"open-8", "open-10", "r-none", "ready-9"}));
    QCOMPARE(leadDeliveryStageLabel({}), QString("等待首批待审内容"));
    QCOMPARE(leadDeliveryNextAction({}), QString("可继续推进发布 SOP，沉淀下一轮发布执行记录。"));
  }

  void reviewSopChoiceInputAndWriteBack() {
    testing::ScopedTimeZone tz("Asia/Shanghai");
    QCOMPARE(suggestedPlaybook({}), std::nullopt);
    const services::PlaybookItem first{.id = "p1", .name = "Onboarding", .steps = "Call"};
    // Matches by its scenario, not its name, and is chosen although it stands second. Without a
    // match the first playbook is taken, and with no playbooks there is none to suggest.
    const services::PlaybookItem match{.id = "p2", .name = "Launch", .scenario = "内容 review"};
    QCOMPARE(suggestedPlaybook({first, match})->id, QString("p2"));
    QCOMPARE(suggestedPlaybook({first})->id, QString("p1"));
    QVERIFY(suggestedPlaybook({services::PlaybookItem{.id = "p3", .name = leadReviewPlaybook().name}}));

    models::LeadItem lead;
    lead.id = "l1";
    lead.brandId = "b1";
    // Points to an asset that isn't in the list, so the input says that no content is linked.
    lead.sourceAssetId = "gone";
    lead.channel = "douyin";
    lead.dealValue = 3;
    lead.notes = "  旧备注 ";
    lead.nextFollowUpAt = QDateTime(QDate(2026, 3, 8), QTime(6, 5), Qt::UTC);
    const std::vector<models::ContentAssetItem> assets;
    // The input has a line for each field, with fixed wording for the empty ones. The notes go in
    // untrimmed, and the time is written in local time, 06:05 UTC as 14:05.
    QCOMPARE(buildLeadPlaybookInput(lead, {kBrands, assets}),
             QString("请基于这条待发布内容执行审核 SOP，并输出发布结论、风险点、修改建议和需要老板确认的信息。\n"
                     "审核标题：未命名审核项\n品牌：轻氧\n来源内容：未关联内容\n发布渠道：douyin\n审核等级：medium\n"
                     "当前状态：new\n审核阶段：new\n预估影响：3\n发布说明/产品：待补充\n发布上下文：待补充\n"
                     "审核备注：  旧备注 \n复核时间：2026-03-08 14:05"));
    // Old notes and new output are trimmed and joined by a blank line, so earlier notes are kept.
    // Blank notes add nothing in front, and an empty output gets a fixed sentence, so that the run
    // still leaves a trace.
    QCOMPARE(mergeSopNotes(lead.notes, "待发布内容审核 SOP", " 结论 "),
             QString("旧备注\n\nSOP 执行记录（待发布内容审核 SOP）：\n结论"));
    QCOMPARE(mergeSopNotes(" ", "S", ""), QString("SOP 执行记录（S）：\nSOP 已执行，待复核输出。"));
    const QDateTime now(QDate(2026, 3, 9), QTime(0, 0), Qt::UTC);
    // A run moves only what is still new: status and stage become contacted, and a review time
    // that is set is kept.
    services::LeadInput back = leadAfterSop(lead, "n", now);
    QCOMPARE(back.status, QString("contacted"));
    QCOMPARE(back.dealStage, QString("contacted"));
    QCOMPARE(back.nextFollowUpAt, lead.nextFollowUpAt);
    lead.status = "needs_revision";
    lead.dealStage = "reviewing";
    lead.nextFollowUpAt.reset();
    back = leadAfterSop(lead, "n", now);
    QCOMPARE(back.status, QString("needs_revision"));
    QCOMPARE(back.dealStage, QString("reviewing"));
    // Without a review time the item gets one a day after the run, 86400 seconds, here midnight
    // UTC on 10 March.
    QCOMPARE(back.nextFollowUpAt, now.addSecs(86400));
  }

  void reviewPageOfAnEmptyWorkspace() {
    testing::WorkbenchHarness h;
    h.server.replyWith([](const testing::RawRequest&) { return testing::ScriptedReply{.body = list("")}; });
    auto* page = h.show(new LeadsScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    QVERIFY(page->header()->isVisible());
    // Nothing is open when there is nothing at all, so 0 / 0 still has the ready colour; the stage
    // text is what tells the user that the list is empty.
    QCOMPARE(page->header()->badge()->label(), QString("可发布内容 0 / 0"));
    QCOMPARE(page->header()->badge()->color(), core::AppColors::readyGreen);
    QCOMPARE(page->header()->stageLabel()->text(), QString("等待首批待审内容"));
    QVERIFY(page->header()->detailLabel()->text().endsWith("可继续推进发布 SOP，沉淀下一轮发布执行记录。"));
    QCOMPARE(page->listPage()->phase(), core::ListPhase::empty);
    QCOMPARE(page->listPage()->emptyTitle(), QString("还没有待审内容"));
    QVERIFY(!page->nextStepButton()->isActive());
    // A review item needs a brand, so the button gives a message here instead of opening the
    // editor.
    page->scaffold()->primaryButton()->press();
    QVERIFY(testing::spinUntil([&] { return h.bars == QStringList{"请先创建品牌"}; }, 5s));
  }

  // While an SOP runs the items may not change, nor may a second run start;
  // a not-ready item is never exported.
  void reviewPageGuardsItsItems() {
    testing::WorkbenchHarness h;
    // Complete except for the review time, the one thing the refused export has to name.
    const QByteArray lead = R"({"id":"l1","brand_id":"b1","nickname":"首发","contact":"c","notes":"n","source_asset_id":"a1"})";
    h.server.replyWith([&](const testing::RawRequest& r) -> testing::ScriptedReply {
      if (r.target.endsWith("/brands")) return {.body = list(R"({"id":"b1","name":"轻氧"})")};
      if (r.target.endsWith("/leads")) return {.body = list(lead)};
      if (r.target.endsWith("/playbooks")) return {.body = list(R"({"id":"p1","name":"审核"})")};
      // The run never gets its answer, so the page stays in its running state for the rest of the
      // test.
      if (r.target.contains("execute")) return {.mode = testing::ScriptedReply::Mode::Silent};
      return {.body = list("")};
    });
    auto* page = h.show(new LeadsScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    emit page->cards()->actionPressed(0, 1);
    QVERIFY(testing::spinUntil([&] { return !h.bars.isEmpty(); }, 5s));
    QCOMPARE(h.bars.front(), QString("导出前请先补齐：未设置复核时间"));

    emit page->cards()->actionPressed(0, 3);
    // Checked without spinning the event loop: the flag is set within the press itself, which is
    // what blocks a second press that follows at once.
    QVERIFY(page->controller().state().running);
    QCOMPARE(page->cards()->cardModel()->cards().at(0).actions.at(3), QString("执行中..."));
    // The tap and the three actions come while the run is open. None of them may open a dialog or
    // send a second execute.
    emit page->cards()->cardTapped(0);
    emit page->cards()->actionPressed(0, 0);
    emit page->cards()->actionPressed(0, 2);
    emit page->cards()->actionPressed(0, 3);
    // Counts what the server received, so a second run would show even if the page's state didn't
    // reveal it.
    auto executes = [&] {
      int n = 0;
      for (const auto& r : h.server.requests()) n += r.target.contains("execute") ? 1 : 0;
      return n;
    };
    QVERIFY(testing::spinUntil([&] { return executes() == 1; }, 5s));
    testing::settle();
    QCOMPARE(executes(), 1);
    QVERIFY(!page->findChild<LeadEditorDialog*>());
    QVERIFY(!page->findChild<GenerateLeadReplyDialog*>());
  }

  // Each step adds one piece of evidence and checks the flags, the label and the route that
  // follow. The route is looked up by the label's text, so a label can't be reworded without the
  // table behind gapActionRoute().
  void connectorStatusTable() {
    ConnectorPageData d;
    d.directory = "/x";
    // Before any export: only the folder is known.
    ConnectorFlags f = connectorFlags(d);
    QCOMPARE(f.checklistDone, 1);
    QCOMPARE(connectorStatus(f).label, QString("待形成首条证据"));
    QCOMPARE(connectorStatus(f).color, core::AppColors::accentViolet);
    QCOMPARE(evidenceMixLabel(d), QString("暂无证据"));
    QCOMPARE(gapActionLabel(f), QString("去做首次导出"));
    QCOMPARE(gapActionRoute(gapActionLabel(f)), QString("/content-assets"));
    // An index of "[]": evidence without records.
    d.health.indexFileExists = true;
    f = connectorFlags(d);
    QCOMPARE(connectorStatus(f).label, QString("已形成索引证据"));
    QCOMPARE(gapActionLabel(f), QString("去执行内容导出"));
    QCOMPARE(gapActionRoute(gapActionLabel(f)), QString("/content-assets"));
    // Records without a resolved folder lead back to this page.
    services::ConnectorExportRecord r;
    r.exportType = "lead";
    d.exports = {r, r};
    // A blank folder counts as unresolved, and that gap goes before the others even though two
    // records exist.
    d.directory = " ";
    f = connectorFlags(d);
    QCOMPARE(gapActionLabel(f), QString("去核对导出目录"));
    QCOMPARE(gapActionRoute(gapActionLabel(f)), QString("/connector"));
    QCOMPARE(evidenceMixLabel(d), QString("线索 2"));
  }

  // The export waits on /config/llm, which never answers here.
  void oneExportAtATimeAcrossThePage() {
    testing::WorkbenchHarness h;
    // Two complete assets, since an incomplete one would be held back for its own reasons and not
    // by the running export.
    const QByteArray assets = R"({"id":"a1","brand_id":"b1","plan_id":"p1","title":"甲","body":"b","cover_text":"c","tags":"t"},
                                 {"id":"a2","brand_id":"b1","plan_id":"p1","title":"乙","body":"b","cover_text":"c","tags":"t"})";
    h.server.replyWith([&](const testing::RawRequest& r) {
      return pageServer(r, assets, R"({"id":"p1","brand_id":"b1","title":"春季"})",
                        {.mode = testing::ScriptedReply::Mode::Silent});
    });
    auto* page = h.show(new ContentAssetsScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    QVERIFY(page->nextStepButton()->isActive());
    QCOMPARE(page->header()->badge()->label(), QString("内容就位 2 / 2"));
    emit page->cards()->actionPressed(0, 1);
    QVERIFY(page->controller().state().exporting);
    // Every card shows the running text, not only the one pressed, because the export state
    // belongs to the page.
    for (const auto& card : page->cards()->cardModel()->cards()) QCOMPARE(card.actions.at(1), QString("导出中..."));
    // The other asset is pressed while the first export waits. A guard kept per card would let
    // this one through.
    emit page->cards()->actionPressed(1, 1);
    auto configCalls = [&] {
      int n = 0;
      for (const auto& r : h.server.requests()) n += r.target.contains("/config/llm") ? 1 : 0;
      return n;
    };
    QVERIFY(testing::spinUntil([&] { return configCalls() == 1; }, 5s));
    // One request has arrived by now; the pause gives a second one the chance to show up before
    // the count is taken again.
    testing::settle();
    QCOMPARE(configCalls(), 1);
    // No message of success or failure yet, since the first export is still waiting and the second
    // press was dropped silently.
    QVERIFY(h.bars.isEmpty());
  }
};

QTEST_MAIN(ContentDeliveryTest)
#include "content_delivery_test.moc"
