// The dashboard's data without a window: the Connector gap table and the
// next-step ladder row by row, the account and lead rules, the greeting and
// the checklist, the two local readers, the set-up checks and the texts it
// builds, and a load without a workspace that asks the server nothing.
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/platform/clock.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/dashboard_controller.h"
#include "app/screens/dashboard_data.h"
#include "app/screens/dashboard_sections.h"
#include "app/screens/delivery_setup_dialog.h"
#include "app/testing/files.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/zo_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::screens;
using core::Json;

// QTest::addColumn and QFETCH carry DashboardData inside a QVariant for the ladder test, so the
// type has to be known to the meta-type system. The macro must stand outside every namespace and
// take the full name.
Q_DECLARE_METATYPE(orbilune::app::screens::DashboardData)

namespace {

// An account that passes hasModelBinding. It is the default of data(), so a test that wants no
// binding has to pass Json::object() itself. Other tests copy it and spoil one field at a time.
const Json kBound = {{"provider", "openai"}, {"base_url", "https://x.test"}, {"default_model", "m"}, {"has_api_key", true}};

// Builds the input from three separate sources: the server's dashboard and account as JSON, and
// the two local summaries as plain values. A field left out stays missing in the JSON rather than
// zero, which several fallback tests rely on.
DashboardData data(const char* dashboard, Json account = kBound, DashboardConnectorEvidenceSummary e = {},
                   int64_t reports = 0) {
  DashboardData d;
  d.dashboard = Json::parse(dashboard);
  d.accountSummary = std::move(account);
  d.evidenceSummary = e;
  d.reportSummary.reportCount = reports;
  return d;
}

// The nine values are matched to the draft's fields by position, so reordering fields of the same
// type would still compile and quietly mix them up. The name 星河 has exactly two characters, the
// least that the brand name check accepts.
DeliverySetupDraft validDraft() {
  return {QStringLiteral("星河"),          QStringLiteral("douyin"),      QStringLiteral("社区餐饮品牌"),
          QStringLiteral("附近上班族"),    QStringLiteral("套餐"),        QStringLiteral("新品推广内容"),
          QStringLiteral("王女士"),        QStringLiteral("private_message"), QStringLiteral("想订周末团餐")};
}

}  // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one with the same name plus
// _data. The class has no members, so no test depends on what another left behind.
class DashboardDataTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  // Each digit is one fact about the gap, 1 for present. Row 8 drops index and review together and
  // gets an answer of its own, unlike row 6 or 7 where only one of them is missing. Both rows
  // numbered 10 end in the same fallback, once with the first four facts missing and once with
  // none missing.
  void connectorGapRows_data() {
    QTest::addColumn<QString>("fields");  // dir, index, review, quality, content, lead, sop, report
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("label");
    QTest::newRow("1 no content") << QString("11110111") << "/content-assets" << "去导出内容证据";
    QTest::newRow("2 no lead") << QString("11111011") << "/leads" << "去导出线索证据";
    QTest::newRow("3 no sop") << QString("11111101") << "/playbooks" << "去导出 SOP 证据";
    QTest::newRow("4 no report") << QString("11111110") << "/delivery-report" << "去导出交付报告";
    QTest::newRow("5 no directory") << QString("01111111") << "/settings" << "去核对导出目录";
    QTest::newRow("6 no review") << QString("11011111") << "/content-assets" << "去执行内容导出";
    QTest::newRow("7 no index") << QString("10111111") << "/connector" << "去检查索引文件";
    QTest::newRow("8 directory only") << QString("10011111") << "/content-assets" << "去做首次导出";
    QTest::newRow("9 quality") << QString("11101111") << "/connector" << "去复核文件质量";
    QTest::newRow("10 nothing") << QString("00001111") << "/connector" << "去做本地交付复核";
    QTest::newRow("10 all") << QString("11111111") << "/connector" << "去做本地交付复核";
  }
  // Digit i goes to the i-th member of the gap, in the order given beside the fields column.
  // Changing the member order means changing the strings too. One 0 anywhere is enough to make
  // isReady false.
  void connectorGapRows() {
    QFETCH(QString, fields);
    auto f = [&](int i) { return fields[i] == QLatin1Char('1'); };
    const DashboardConnectorGap g{f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)};
    QTEST(g.route(), "route");
    QTEST(g.actionLabel(), "label");
    QCOMPARE(g.isReady(), !fields.contains(QLatin1Char('0')));
    // The opening sentence about everything being exported needs both a ready gap and a true
    // argument. The next check passes false on every row, including the one with eight ones.
    if (g.isReady()) QVERIFY(g.deliveryValueDescription(true).startsWith(QStringLiteral("内容、线索、SOP 执行和交付报告都已导出")));
    QVERIFY(!g.deliveryValueDescription(false).startsWith(QStringLiteral("内容、线索、SOP 执行和交付报告都已导出")));
  }

  // Each row meets the conditions of the rows before it and fails its own, so the table fixes the
  // order of the ladder as well as its texts. Row 1 lacks everything, yet the model binding is
  // asked for first.
  void nextStepLadder_data() {
    const DashboardConnectorEvidenceSummary full{1, 1, 1, 1};
    // One playbook with one run is enough to get past the SOP step here, without a delivery_ready
    // flag. Row 10 gets past the same step with the flag alone.
    const char* ready = R"({"brands":1,"content_plans":1,"content_assets":1,"leads":1,
        "lead_readiness":{"delivery_ready":true},"playbook_readiness":{"total":1,"runs":1},"connector":{"ready":true}})";
    QTest::addColumn<DashboardData>("d");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("title");
    QTest::newRow("1 model") << data("{}", Json::object()) << "/billing" << "下一步先补模型中台";
    QTest::newRow("2 brand") << data("{}") << "/brands" << "下一步先创建品牌";
    QTest::newRow("3 plan") << data(R"({"brands":1})") << "/content-plans" << "下一步去做内容计划";
    QTest::newRow("4 asset") << data(R"({"brands":1,"content_plans":1})") << "/content-assets" << "下一步去生成内容";
    QTest::newRow("5 lead") << data(R"({"brands":1,"content_plans":1,"content_assets":2})") << "/leads"
                            << "下一步去跟进线索";
    QTest::newRow("6 lead ready") << data(R"({"brands":1,"content_plans":1,"content_assets":2,"leads":1})") << "/leads"
                                  << "下一步补齐线索交付";
    // One playbook exists, but there is no run and no readiness, so the ladder stops at the SOP
    // step.
    QTest::newRow("7 sop") << data(R"({"brands":1,"content_plans":1,"content_assets":2,"leads":1,
                                      "lead_readiness":{"delivery_ready":true},"playbooks":1})")
                           << "/playbooks" << "下一步SOP 已就位，待执行验证";
    // Rows 8 and 9 differ only in the report count of the last argument. The evidence summary
    // already counts one report in both, so it is the report summary that decides between
    // exporting and looking back.
    QTest::newRow("8 report") << data(ready, kBound, full, 0) << "/delivery-report" << "下一步去导出交付报告";
    QTest::newRow("9 review") << data(ready, kBound, full, 1) << "/delivery-report" << "下一步回看交付报告";
    // Brand, plan, content, lead and SOP are all met, but there is neither a connector block nor
    // any evidence, so the last rung takes its route from what the gap still lacks.
    QTest::newRow("10 gap") << data(R"({"brands":1,"content_plans":1,"content_assets":1,"leads":1,
        "lead_readiness":{"delivery_ready":true},"playbook_readiness":{"delivery_ready":true}})")
                            << "/content-assets" << "下一步去做本地交付复核";
  }
  void nextStepLadder() {
    QFETCH(DashboardData, d);
    QTEST(d.nextStep().route, "route");
    QTEST(d.nextStep().title, "title");
  }

  // A ready connector wins even with no content and no evidence. Otherwise one content asset
  // starts the review, and the label names the first missing export in the order content, lead,
  // SOP, report.
  void reviewStatusLabels() {
    QCOMPARE(data(R"({"connector":{"ready":true}})").deliveryReviewStatusLabel(), QStringLiteral("可进入本地交付复核"));
    QCOMPARE(data("{}").deliveryReviewStatusLabel(), QStringLiteral("尚未进入交付复核"));
    QCOMPARE(data(R"({"content_assets":1})").deliveryReviewStatusLabel(), QStringLiteral("待补内容证据"));
    QCOMPARE(data(R"({"content_assets":1})", kBound, {1, 0, 0, 0}).deliveryReviewStatusLabel(), QStringLiteral("待补线索证据"));
    QCOMPARE(data(R"({"content_assets":1})", kBound, {1, 1, 0, 0}).deliveryReviewStatusLabel(), QStringLiteral("待补 SOP 证据"));
    QCOMPARE(data(R"({"content_assets":1})", kBound, {1, 1, 1, 0}).deliveryReviewStatusLabel(), QStringLiteral("待补交付报告"));
    // With all four exports counted, the label moves on to the connector facts. The index is
    // readable but no directory is given, so the directory is what remains to be checked.
    QCOMPARE(data(R"({"content_assets":1,"connector":{"index_file_readable":true}})", kBound, {1, 1, 1, 1})
                 .deliveryReviewStatusLabel(),
             QStringLiteral("待核对交付目录"));
  }

  void accountAndLeadRules() {
    Json paused = kBound;
    // The padding spaces check that the status is still recognised with blanks around it. A paused
    // account is not bound although its provider, model and key are all present.
    paused["status"] = " disabled ";
    QVERIFY(!data("{}", paused).hasModelBinding());
    QCOMPARE(data("{}", paused).modelBindingSummary(), QStringLiteral("模型中台已暂停"));
    Json textKey = kBound;
    // Only a real JSON boolean counts as a key being present; the text "true" does not.
    textKey["has_api_key"] = "true";
    QVERIFY(!data("{}", textKey).hasModelBinding());
    QVERIFY(data("{}").hasModelBinding());
    QCOMPARE(data("{}").modelBindingSummary(), QStringLiteral("openai · m"));

    QCOMPARE(data(R"({"lead_readiness":{"total":3,"delivery_ready":false}})").leadReadinessDescription(),
             QStringLiteral("线索还未达到当前交付要求：。"));
    // A missing delivery_ready is treated as not ready, and the counters given are joined into the
    // reason: 1 without a source and 2 overdue.
    QCOMPARE(data(R"({"lead_readiness":{"total":3,"missing_source":1,"overdue_follow_up":2}})").leadReadinessDescription(),
             QStringLiteral("线索还未达到当前交付要求：1 条缺来源、2 条已逾期。"));
    // Without a readiness total, the plain leads number is used.
    QCOMPARE(data(R"({"leads":4})").totalLeadCount(), 4);
    // A present total of 0 does not fall back; a text is no count.
    QCOMPARE(data(R"({"playbooks":3,"playbook_readiness":{"total":0}})").playbookCount(), 0);
    QCOMPARE(data(R"({"playbooks":3})").playbookCount(), 3);
    QCOMPARE(data(R"({"playbooks":3,"playbook_readiness":{"total":"2"}})").playbookCount(), 3);
    // A fractional count is cut, not rounded, so 2.9 gives 2.
    QCOMPARE(data(R"({"brands":2.9})").count("brands"), 2);

    // A plan present in the subscription wins over workspacePlan even when it is empty, so the
    // label stays empty. Only after the subscription is gone does "pro" show through.
    DashboardData plan = data("{}", Json{{"subscription", {{"plan", ""}}}});
    plan.workspacePlan = QStringLiteral("pro");
    QCOMPARE(plan.workspacePlanLabel(), QString());
    plan.accountSummary = Json::object();
    QCOMPARE(plan.workspacePlanLabel(), QStringLiteral("pro"));
  }

  void greetingAndChecklist() {
    // Hours 5 and 6, and 21 and 22, are neighbours and pin the exact edges of the night greeting,
    // which runs across midnight.
    const std::pair<int, const char*> hours[] = {{5, "夜深了"}, {6, "早上好"}, {9, "上午好"},  {12, "中午好"},
                                                 {14, "下午好"}, {21, "晚上好"}, {22, "夜深了"}, {0, "夜深了"}};
    for (const auto& [hour, text] : hours) QCOMPARE(getGreeting(hour), QString::fromUtf8(text));
    // The six conditions in this JSON and the model binding make seven. Taking the account away
    // leaves six.
    const char* all = R"({"brands":1,"content_plans":1,"content_assets":1,"lead_readiness":{"delivery_ready":true},
                         "playbook_readiness":{"delivery_ready":true},"connector":{"ready":true}})";
    QCOMPARE(data(all).deliveryChecklistDone(), 7);
    QCOMPARE(data(all, Json::object()).deliveryChecklistDone(), 6);
  }

  // The steps build on one folder: the report index written first stays in place, so the later
  // evidence readings also count its three reports. An empty folder gives an empty summary, not a
  // failure.
  void localReaders() {
    QTemporaryDir dir;
    const QString reports = dir.filePath(QStringLiteral("delivery_reports_index.json"));
    const QString exports = dir.filePath(QStringLiteral("exports_index.json"));
    QCOMPARE(readDashboardReportSummary(dir.path()), DashboardReportSummary{});
    // The three objects are counted and the bare 7 is skipped. The latest report is chosen by
    // exported_at, not by position: new.md is second in the list, and old.md has no time at all.
    testing::writeBytes(reports, R"([{"file_name":"old.md"},
        {"file_name":"new.md","exported_at":"2026-03-08T10:00:00.000"},
        {"file_name":"mid.md","exported_at":"2026-03-01T10:00:00.000"}, 7])");
    QCOMPARE(readDashboardReportSummary(dir.path()),
             (DashboardReportSummary{3, QStringLiteral("new.md"), QStringLiteral("2026-03-08T10:00:00.000")}));
    // Valid JSON that is not a list counts as no exports, while the three reports are still
    // counted.
    testing::writeBytes(exports, "{}");
    QCOMPARE(readDashboardEvidenceSummary(dir.path()), (DashboardConnectorEvidenceSummary{0, 0, 0, 3}));
    // Of the two entries without a usable type exactly one counts as content. The lead entry
    // counts as a lead, and the bare text is skipped.
    testing::writeBytes(exports, R"([{"asset_id":"a"},{"export_type":""},{"export_type":"lead"},"x"])");
    QCOMPARE(readDashboardEvidenceSummary(dir.path()), (DashboardConnectorEvidenceSummary{1, 1, 0, 3}));
    // Kinds with a count of zero are left out of the label, here the SOP part.
    QCOMPARE(readDashboardEvidenceSummary(dir.path()).coverageLabel(), QStringLiteral("内容 1 · 线索 1 · 报告 3"));
    // Unlike a wrong shape, text that cannot be parsed empties the whole summary, including the
    // three reports whose own index is still readable.
    testing::writeBytes(exports, "[{");
    QCOMPARE(readDashboardEvidenceSummary(dir.path()), DashboardConnectorEvidenceSummary{});
  }

  void setupValidation() {
    DeliverySetupDraft blank;
    // An untouched draft gives seven errors, although validDraft fills nine fields. The banner
    // names only the first four, so the errors map has to be read for the complete set.
    const SetupValidation v = validateSetupDraft(blank);
    QCOMPARE(v.errors.size(), size_t(7));
    QCOMPARE(v.banner, QStringLiteral("请先补齐并修正这些必填字段：品牌名称、品牌定位、目标客户、服务/报价"));
    DeliverySetupDraft d = validDraft();
    d.brandName = QStringLiteral("星");
    QCOMPARE(validateSetupDraft(d).errors.at(QStringLiteral("brandName")), QStringLiteral("品牌名称至少 2 个字符"));
    d = validDraft();
    // Five characters fall one short of the minimum; the six set below are enough. The channel of
    // blanks is then reported as not filled in, not as too short.
    d.leadContext = QStringLiteral("12345");
    QCOMPARE(validateSetupDraft(d).errors.at(QStringLiteral("leadContext")), QStringLiteral("线索背景/上下文至少 6 个字符"));
    d.leadContext = QStringLiteral("123456");
    d.leadChannel = QStringLiteral("   ");
    QCOMPARE(validateSetupDraft(d).errors.at(QStringLiteral("leadChannel")), QStringLiteral("请填写线索渠道"));
    QVERIFY(validateSetupDraft(validDraft()).passed());
  }

  void theDialogShowsAndClearsItsMessages() {
    RealBusinessDeliverySetupDialog dialog(DeliverySetupMode::initialize);
    QCOMPARE(dialog.field(QStringLiteral("platform"))->text(), QStringLiteral("xiaohongshu"));
    // Submitting an untouched form must leave the dialog unaccepted and show the same banner as
    // validateSetupDraft, together with a message per field.
    dialog.submitButton()->press();
    QCOMPARE(dialog.banner(), QStringLiteral("请先补齐并修正这些必填字段：品牌名称、品牌定位、目标客户、服务/报价"));
    QCOMPARE(dialog.errorOf(QStringLiteral("brandName")), QStringLiteral("请填写品牌名称"));
    QVERIFY(dialog.result() != QDialog::Accepted);
    // Editing one field clears the banner and also the errors of other fields: the brand name is
    // still empty, but its message goes. The edit does not validate again.
    dialog.field(QStringLiteral("leadContext"))->setText(QStringLiteral("x"));
    QCOMPARE(dialog.banner(), QString());
    QCOMPARE(dialog.errorOf(QStringLiteral("brandName")), QString());
  }

  void setupTexts() {
    const DeliverySetupDraft d = validDraft();
    const services::DeliveryBootstrapInput in = deliveryBootstrapInput(d);
    QCOMPARE(in.planTitle, QStringLiteral("星河 本周内容计划"));
    QCOMPARE(in.playbookName, QStringLiteral("星河 交付 SOP"));
    // The steps are one text with a line per step, so a trailing line break would add a sixth,
    // empty entry. Each line carries its own number, which is why index 1 begins with 2.
    QCOMPARE(in.playbookSteps.split(QLatin1Char('\n')).size(), 5);
    QCOMPARE(in.playbookSteps.split(QLatin1Char('\n'))[1], QStringLiteral("2. 生成一篇围绕新品推广内容的内容资产。"));
    QCOMPARE(deliverySetupAssetBody(d).split(QLatin1Char('\n')).size(), 9);
    QCOMPARE(deliverySetupLeadNotes(d).split(QLatin1Char('\n')).size(), 6);
    QCOMPARE(deliverySetupAssetTitle(d), QStringLiteral("星河｜新品推广内容"));
  }

  void deliverySteps() {
    // A fresh workspace: step 1 open, the rest blocked.
    const std::vector<DeliveryStepData> fresh = screens::deliverySteps(data("{}", Json::object()));
    QCOMPARE(fresh.size(), size_t(8));
    QVERIFY(!fresh[0].done && !fresh[0].blocked);
    QCOMPARE(fresh[0].statusLabel, QStringLiteral("建议去创建品牌"));
    for (size_t i = 1; i < 8; ++i) QVERIFY2(fresh[i].blocked && !fresh[i].done, qPrintable(fresh[i].title));
    // Bound and no plan: step 6 is done though blocked; done wins.
    const auto bound = screens::deliverySteps(data(R"({"brands":1})"));
    QVERIFY(bound[5].done && bound[5].blocked);
    QCOMPARE(bound[5].displayColor(), core::AppColors::readyGreen);
    // Gap ready, bound, SOP ready, no lead: step 8 open and exportable.
    const char* ready = R"({"brands":1,"content_plans":1,"content_assets":1,"leads":0,
        "playbook_readiness":{"delivery_ready":true},"lead_readiness":{"delivery_ready":true},
        "connector":{"export_directory":"/x","index_file_readable":true,"recent_exports":1,"quality_ready":true}})";
    // The connector block spells out single facts instead of the ready flag used in other tests.
    // Together with the four evidence counts they make the gap ready, while the report count stays
    // at its default of 0.
    const auto last = screens::deliverySteps(data(ready, kBound, {1, 1, 1, 1}));
    QVERIFY(!last[7].done && !last[7].blocked);
    QCOMPARE(last[7].statusLabel, QStringLiteral("可导出报告"));
    QCOMPARE(last[7].icon, QStringLiteral("assignment_turned_in"));
  }

  void checkpointsCapabilityAndFade() {
    // The first object holds what is used and the second the limits. A checkpoint is met while
    // usage is below its limit, so 200 of 200 fails, and a limit of 0 sets no cap, so 5 of 0
    // passes.
    const auto quotas = quotaCheckpoints(Json{{"content_plan", 3}, {"ai_execution", 5}, {"lead", 200}},
                                         Json{{"content_plan", 30}, {"ai_execution", 0}, {"lead", 200}});
    QCOMPARE(quotas[0], (DeliveryReviewCheckpoint{QStringLiteral("内容计划 3 / 30"), true}));
    QCOMPARE(quotas[1], (DeliveryReviewCheckpoint{QStringLiteral("AI 调用 5 / 0"), true}));
    QCOMPARE(quotas[2], (DeliveryReviewCheckpoint{QStringLiteral("线索 200 / 200"), false}));
    // With neither usage nor limits known, no checkpoint is reported as unmet.
    for (const auto& cp : quotaCheckpoints(Json::object(), Json::object())) QVERIFY(cp.met);

    // Leads marked as ready are not enough for this card: with no content assets it still sends
    // the user to create content first.
    const auto leadCard = deliveryCapabilityItems(data(R"({"lead_readiness":{"delivery_ready":true}})"))[2];
    QCOMPARE(leadCard.actionLabel, QStringLiteral("先去生成内容"));
    QCOMPARE(leadCard.route, QStringLiteral("/content-assets"));

    // The second argument is the point at which the fade begins. Progress 0.1 lies before 0.12, so
    // the opacity is still exactly 0, and at progress 1.0 a late start has caught up fully.
    QCOMPARE(fadeInOpacity(0.1, 0.12), 0.0);
    QCOMPARE(fadeInOpacity(1.0, 0.48), 1.0);
    QVERIFY(fadeInOpacity(0.5, 0.0) > 0.5);  // ease-out: ahead of linear
  }

  void reviewDomainsAndChain() {
    // The second domain is the SOP one. Its route leads to the leads page until lead readiness is
    // reached, and only then to the playbooks.
    const auto sop = [](const char* dashboard) { return deliveryReviewDomains(data(dashboard))[1].route; };
    QCOMPARE(sop(R"({"lead_readiness":{"delivery_ready":false}})"), QStringLiteral("/leads"));
    QCOMPARE(sop(R"({"lead_readiness":{"delivery_ready":true}})"), QStringLiteral("/playbooks"));
    const auto ready = deliveryReviewDomains(data("{}"))[3];
    QVERIFY(ready.ready);
    QCOMPARE(ready.text, QStringLiteral("四域条件已就位"));
    QCOMPARE(ready.color, core::AppColors::readyGreen);
    const auto nodes = deliveryFlowNodes(data(R"({"leads":3,"playbooks":2,"brands":1})"));
    // The third node adds leads and playbooks together, 3 + 2.
    QCOMPARE(nodes[2].value, QStringLiteral("5"));
    QCOMPARE(nodes[0].route, QStringLiteral("/content-plans"));
    // Seven is also the full count of the delivery checklist, so one open item keeps the section
    // incomplete.
    QVERIFY(!reviewSectionComplete(6));
    QVERIFY(reviewSectionComplete(7));
  }

  void aLoadWithoutAWorkspaceAsksNothing() {
    testing::LoopbackFixture server;
    core::AppProviders providers;
    const QString url = server.baseUrl();
    // The override has to come before the services are read below, so that they are built with the
    // loopback address. Otherwise a request could go elsewhere and the count of zero at the end
    // would prove nothing.
    providers.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url, std::chrono::milliseconds(5000)});
    });
    platform::SettableClock clock;
    DashboardController c(providers.read(providers::saasServiceProvider),
                          providers.read(providers::localConfigServiceProvider), [] { return services::AuthState{}; },
                          clock);
    // The flag is declared before the load starts, as the callback writes to it by reference. The
    // wait must succeed before the error is dereferenced, because that is when the load has
    // finished.
    bool ended = false;
    c.load().then([&](const auto&) { ended = true; });
    QVERIFY(testing::spinUntil([&] { return ended; }, 5s));
    QCOMPARE(*c.state().error, QStringLiteral("Exception: 当前还没有可用的 workspace"));
    QCOMPARE(server.requests().size(), size_t(0));
  }
};

// This supplies a main() that creates the application object needed by the dialog test. The moc
// file is included after the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(DashboardDataTest)
#include "dashboard_data_test.moc"
