// The delivery report without the server: the snapshot's reading rules and
// verdicts, the report text against a golden copy, the report file's name,
// text and index record, a re-export within the minute, a damaged index,
// and the export dialog's checks.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/screens/delivery_report_export.h"
#include "app/screens/delivery_report_snapshot.h"
#include "app/testing/files.h"
#include "app/testing/scoped_time_zone.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/zo_button.h"

using namespace orbilune::app;
using namespace orbilune::app::screens;
using core::Json;

namespace {

const Json kCompleteBinding = {{"provider", "openai"},
                               {"base_url", "https://api.example.test/v1"},
                               {"default_model", "gpt-4o-mini"},
                               {"has_api_key", true},
                               {"status", "active"}};

DeliveryReportSnapshot snapshotOf(const DeliveryReportSources& sources) {
  auto s = DeliveryReportSnapshot::fromSources(sources);
  if (!s) qFatal("fromSources: %s", qPrintable(s.error()));
  return *s;
}

services::PlaybookRunItem run(const QString& output, const QString& status = QStringLiteral("completed")) {
  services::PlaybookRunItem r;
  r.output = output;
  r.status = status;
  return r;
}

QStringList lines(const QString& text) { return text.split(QLatin1Char('\n')); }

// A workspace half way: two brands, a plan, an asset, leads not ready, a
// bound model, one playbook with a completed run that was not exported.
DeliveryReportSources fixture() {
  DeliveryReportSources s;
  s.dashboard = Json::parse(R"({
    "brands": 2, "content_plans": 1, "content_assets": 1, "leads": 3,
    "lead_readiness": {"total": 3, "ready": 1, "delivery_ready": false, "missing_follow_up": 2, "overdue_follow_up": 0},
    "connector": {"export_directory": "/srv/box/connector_exports/content_assets", "index_file_readable": true,
                  "recent_exports": 1, "latest_file_has_required_fields": true, "quality_ready": false,
                  "latest_file_line_count": 12, "latest_file_character_count": 340,
                  "last_export_at": "2026-03-08T14:00:00.000", "latest_export_type": "content_asset"}})");
  s.billing.subscription = {{"plan", "starter"}};
  s.billing.usage = {{"content_plan", 1}, {"ai_execution", 0}, {"lead", 3}};
  s.billing.limits = {{"content_plan", 30}, {"ai_execution", 100}, {"lead", 200}};
  s.modelBinding = kCompleteBinding;
  models::BrandItem b1;
  b1.name = QStringLiteral("轻氧");
  b1.platform = QStringLiteral("douyin");
  models::BrandItem b2;
  b2.platform = QStringLiteral("xiaohongshu");
  s.brands = {b1, b2};
  models::ContentPlanItem plan;
  plan.title = QStringLiteral("本周计划");
  plan.platform = QStringLiteral("douyin");
  plan.status = QStringLiteral("idea");
  s.plans = {plan};
  models::ContentAssetItem asset;
  asset.status = QStringLiteral("draft");
  s.assets = {asset};
  models::LeadItem lead;
  lead.nickname = QStringLiteral("王女士");
  s.leads = {lead};
  services::PlaybookItem playbook;
  playbook.name = QStringLiteral("交付 SOP");
  playbook.scenario = QStringLiteral("  客户复盘  ");
  s.playbooks = {playbook};
  services::PlaybookRunItem r = run(QStringLiteral("第一行\n第二行"));
  r.operatorName = QString();
  s.playbookRuns = {r};
  return s;
}

const char* const kGolden = R"(# OrbiLune 客户交付报告

## 总体结论
- 完成状态：建设中
- 交付域完成度：1 / 4
- 说明：当前已完成 1 / 4 个交付域，优先补齐未达标项，再进入扩展能力和体验优化。

## 客户摘要
本工作区仍在补齐客户交付条件，当前报告更适合内部推进使用，建议补齐四个交付域后再作为正式交付材料输出。

## 风险项
- 线索交付信息未达标，内容到线索跟进的闭环证据不足。
- 运营 SOP 已有执行记录，但还没有导出为 Connector SOP 证据，客户无法直接回查执行产出。
- Connector 导出目录、索引、最近导出或文件质量未全部达标，本地交付证据链仍需复核。

## 下一步建议
- 沉淀线索跟进：2 条缺跟进
- 导出运营 SOP 执行证据：已有 1 次 completed 执行记录，还需要导出最近一次 SOP 执行，让 Connector 本地证据可回查。
- 完成本地交付证据链：最近内容文件 12 行 · 340 字符 · 2026-03-08T14:00:00.000，用于回查字段完整性和内容质量。

## 业务闭环
- 品牌资产：2
- 内容计划：1
- 内容资产：1
- 线索就位：1 / 3
- 线索状态：2 条缺跟进

## 运营 SOP
- 当前状态：待导出证据
- SOP 数量：1
- 完成执行：1
- 最近执行：暂无
- Connector SOP 证据：待导出

## 本地交付证据
- 当前状态：待导出
- 最近导出类型：内容
- 最近文件质量：12 行 · 340 字符
- 导出时间：2026-03-08T14:00:00.000
- 导出目录：已配置
- 索引文件：可读
- 最近导出：可回查
- 字段完整：是
- 正文长度达标：否

## 模型中台与套餐
- 套餐：starter
- Token 用量：0
- Provider：openai
- Base URL：https://api.example.test/v1
- 默认模型：gpt-4o-mini
- API Key：已配置
- 状态：active

## 客户复核明细样本
- 品牌：轻氧 · douyin；未命名品牌
- 内容计划：本周计划 · douyin · idea
- 内容资产：未命名内容 · draft
- 线索：王女士 · medium · new
- 运营 SOP：交付 SOP · active
- SOP 执行：completed · founder · 第一行 第二行
- 执行证据摘录：completed · founder · 第一行 第二行
- Connector SOP 证据：暂无 SOP 执行导出记录

## 交付任务清单
- [x] 配置工作区模型中台：Provider、Base URL、默认模型和 API Key 已就位。
- [x] 建立客户品牌底座：已沉淀 2 个品牌。
- [x] 安排内容计划：已沉淀 1 条内容计划。
- [x] 生成可复核内容资产：已有 1 条内容资产。
- [ ] 沉淀线索跟进：2 条缺跟进
- [ ] 导出运营 SOP 执行证据：已有 1 次 completed 执行记录，还需要导出最近一次 SOP 执行，让 Connector 本地证据可回查。
- [ ] 完成本地交付证据链：最近内容文件 12 行 · 340 字符 · 2026-03-08T14:00:00.000，用于回查字段完整性和内容质量。

## 客户交接清单
- [ ] 业务闭环：先补齐品牌、内容计划、内容资产和线索关键字段，避免报告只剩数量统计。
- [ ] 运营 SOP：已有 SOP 执行记录，但还需要导出 SOP 执行证据，让客户可从 Connector 目录回查。
- [ ] 本地证据：完成一次内容/线索导出，并核对 exports_index.json、字段完整性和正文质量。
- [x] 模型中台：工作区专属 provider、Base URL、默认模型和 API Key 已可继续使用。
- [ ] 客户交接：暂不建议直接对外交付，先完成上方未达标项再导出正式报告。

## 客户交接说明
本工作区正在从功能可用推进到客户可复核。建议先补齐未达标交付域，再把这页用于客户复盘。)";

services::ExportIndexRecord reportRecord(const QDateTime& at, const DeliveryReportExportDraft& d) {
  return {.assetId = QStringLiteral("delivery-report"),
          .assetTitle = QStringLiteral("交付报告"),
          .exportedAt = at,
          .exportType = QStringLiteral("delivery_report"),
          .clientName = d.clientName,
          .deliveryPeriod = d.deliveryPeriod,
          .ownerName = d.ownerName,
          .deliveryScope = d.deliveryScope,
          .acceptanceNotes = d.acceptanceNotes};
}

}  // namespace

class DeliveryReportTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  void emptyWorkspaceWithACompleteBindingIsUnderConstruction() {
    DeliveryReportSources s;
    s.dashboard = Json::object();
    s.modelBinding = kCompleteBinding;
    const DeliveryReportSnapshot r = snapshotOf(s);
    QCOMPARE(r.readyCount(), 1);
    QCOMPARE(r.overallLabel(), QStringLiteral("建设中"));
    QCOMPARE(r.overallColor(), core::AppColors::accentViolet);
    const QStringList risks = r.riskItems();
    QCOMPARE(risks.size(), 6);
    QVERIFY(risks[0].startsWith(QStringLiteral("还没有品牌底座")));
    QVERIFY(risks[4].startsWith(QStringLiteral("运营 SOP 尚未完成执行验证")));
    QVERIFY(risks[5].startsWith(QStringLiteral("Connector 导出目录")));
    QCOMPARE(r.nextBlockingTask()->title, QStringLiteral("建立客户品牌底座"));
  }

  void readingRules_data() {
    QTest::addColumn<QByteArray>("dashboard");
    QTest::addColumn<qint64>("leadTotal");
    QTest::addColumn<bool>("deliveryReady");
    QTest::addColumn<qint64>("brands");
    QTest::newRow("true as text is false")
        << QByteArray(R"({"leads": 4, "lead_readiness": {"total": 2, "delivery_ready": "true"}})") << qint64(2) << false
        << qint64(0);
    QTest::newRow("no total falls back to leads")
        << QByteArray(R"({"leads": 4, "lead_readiness": {"delivery_ready": true}})") << qint64(4) << true << qint64(0);
    QTest::newRow("a total that is no integer falls back")
        << QByteArray(R"({"leads": "7", "lead_readiness": {"total": "12.5"}})") << qint64(7) << false << qint64(0);
    QTest::newRow("a total of 0 stays 0")
        << QByteArray(R"({"leads": 4, "lead_readiness": {"total": 0}})") << qint64(0) << false << qint64(0);
    QTest::newRow("numbers are cut, texts parsed")
        << QByteArray(R"({"brands": 85.9, "lead_readiness": {"total": " 12 "}})") << qint64(12) << false << qint64(85);
    QTest::newRow("a null entry is an empty one")
        << QByteArray(R"({"brands": "abc", "leads": 1, "connector": null, "lead_readiness": null})") << qint64(1)
        << false << qint64(0);
  }
  void readingRules() {
    QFETCH(QByteArray, dashboard);
    DeliveryReportSources s;
    s.dashboard = Json::parse(dashboard.toStdString());
    const DeliveryReportSnapshot r = snapshotOf(s);
    QTEST(qint64(r.leadTotal), "leadTotal");
    QTEST(r.leadDeliveryReady, "deliveryReady");
    QTEST(qint64(r.brandCount), "brands");
  }

  void modelBindingRules() {
    DeliveryReportSources s;
    s.modelBinding = kCompleteBinding;
    s.modelBinding["status"] = "disabled";
    QVERIFY(!snapshotOf(s).modelReady());
    s.modelBinding["status"] = "";
    QVERIFY(snapshotOf(s).modelReady());
    QVERIFY(snapshotOf(s).exportText().contains(QStringLiteral("\n- 状态：\n")));
    s.modelBinding.erase("status");
    QCOMPARE(snapshotOf(s).modelStatus, QStringLiteral("active"));
    s.modelBinding["has_api_key"] = 1;
    QVERIFY(!snapshotOf(s).modelReady());
    // A credential in the address never reaches the report.
    s.modelBinding["base_url"] = "https://user:secret@api.example.test/v1?key=sk-1#x";
    QCOMPARE(snapshotOf(s).modelBaseUrl, QStringLiteral("https://api.example.test/v1"));
  }

  void anEntryOfTheWrongKindFailsTheBuild() {
    DeliveryReportSources s;
    s.dashboard = Json::parse(R"({"connector": "ready"})");
    auto r = DeliveryReportSnapshot::fromSources(s);
    QVERIFY(!r);
    QCOMPARE(r.error(), QStringLiteral("交付数据格式错误：connector 不是对象"));
    s.dashboard = Json::parse(R"({"lead_readiness": [1]})");
    QCOMPARE(DeliveryReportSnapshot::fromSources(s).error(), QStringLiteral("交付数据格式错误：lead_readiness 不是对象"));
  }

  void sevenPlaybooksCountAsFive() {
    DeliveryReportSources s;
    s.playbooks.resize(7);
    s.playbookRuns = {run(QStringLiteral("ok"))};
    s.recentExports = {{.fileName = QStringLiteral("playbook_run_a.md"),
                        .exportedAt = QDateTime(QDate(2026, 3, 8), QTime(9, 7)),
                        .exportType = QStringLiteral("playbook_run")}};
    const DeliveryReportSnapshot r = snapshotOf(s);
    QVERIFY(lines(r.exportText()).contains(QStringLiteral("- SOP 数量：5")));
    QVERIFY(r.playbookStatusLabel().startsWith(QStringLiteral("已沉淀 5 个 SOP")));
    // A blank evidence title leaves two lines.
    QCOMPARE(r.playbookEvidenceLines, (QStringList{QStringLiteral("最近 SOP 执行证据：playbook_run_a.md"),
                                                   QStringLiteral("导出时间：2026-03-08 09:07")}));
  }

  void runOutputsAreCutPastTheirLimit() {
    DeliveryReportSources s;
    const QString o36(36, QChar(u'字'));
    s.playbookRuns = {run(o36), run(o36 + QStringLiteral("多")), run(QStringLiteral("  "))};
    const DeliveryReportSnapshot r = snapshotOf(s);
    QCOMPARE(r.playbookRunLines[0], QStringLiteral("completed · founder · ") + o36);
    QCOMPARE(r.playbookRunLines[1], QStringLiteral("completed · founder · ") + o36 + QStringLiteral("…"));
    QCOMPARE(r.playbookRunExcerpts[1], QStringLiteral("completed · founder · ") + o36 + QStringLiteral("多"));
    QCOMPARE(r.playbookRunLines[2], QStringLiteral("completed · founder · 待补执行产出"));
  }

  void latestRunIsTheLatestCompletionInLocalTime() {
    testing::ScopedTimeZone tz("Asia/Shanghai");
    DeliveryReportSources s;
    services::PlaybookRunItem done = run(QStringLiteral("a"));
    done.completedAt = QDateTime::fromString(QStringLiteral("2026-03-08T06:05:09.789Z"), Qt::ISODateWithMs);
    done.startedAt = QDateTime::fromString(QStringLiteral("2026-03-09T00:00:00Z"), Qt::ISODate);
    services::PlaybookRunItem started = run(QStringLiteral("b"), QStringLiteral("running"));
    started.startedAt = QDateTime::fromString(QStringLiteral("2026-03-07T00:00:00Z"), Qt::ISODate);
    s.playbookRuns = {started, done, run(QStringLiteral("c"))};
    const DeliveryReportSnapshot r = snapshotOf(s);
    QCOMPARE(r.latestRunAt, QStringLiteral("2026-03-08 14:05:09"));
    QCOMPARE(r.completedRunCount, 2);
    s.playbookRuns = {run(QStringLiteral("c"))};
    QVERIFY(lines(snapshotOf(s).exportText()).contains(QStringLiteral("- 最近执行：暂无")));
  }

  void theTwoSopRisksNeverBothApply() {
    const QString six = QStringLiteral("运营 SOP 尚未完成执行验证，流程复用能力还缺证据。");
    for (int playbooks : {0, 1}) {
      for (const char* status : {"completed", "failed"}) {
        for (bool exported : {false, true}) {
          DeliveryReportSources s;
          s.playbooks.resize(size_t(playbooks));
          s.playbookRuns = {run(QStringLiteral("x"), QString::fromLatin1(status))};
          if (exported) s.recentExports = {{.exportedAt = QDateTime::currentDateTime(), .exportType = QStringLiteral("playbook_run")}};
          const QStringList risks = snapshotOf(s).riskItems();
          const bool hasSix = risks.contains(six);
          const bool hasSeven = std::any_of(risks.begin(), risks.end(), [](const QString& t) {
            return t.startsWith(QStringLiteral("运营 SOP 已有执行记录"));
          });
          QVERIFY(!(hasSix && hasSeven));
          QVERIFY(risks.size() <= 8);
        }
      }
    }
  }

  void everyDomainReadyMeansNoTaskIsOpen() {
    DeliveryReportSources s = fixture();
    s.dashboard["lead_readiness"]["delivery_ready"] = true;
    s.dashboard["connector"]["quality_ready"] = true;
    s.recentExports = {{.fileName = QStringLiteral("playbook_run_a.md"),
                        .exportedAt = QDateTime::currentDateTime(),
                        .exportType = QStringLiteral("playbook_run")}};
    const DeliveryReportSnapshot r = snapshotOf(s);
    QCOMPARE(r.readyCount(), 4);
    QCOMPARE(r.overallColor(), core::AppColors::readyGreen);
    QVERIFY(!r.nextBlockingTask());
    QCOMPARE(r.riskLines(), QStringList{QStringLiteral("- 暂无阻断性交付风险。")});
    QCOMPARE(r.recommendationLines(),
             QStringList{QStringLiteral("- 进入交付报告复核、Connector 证据回查和续费/加购沟通。")});
  }

  void reportTextMatchesTheGoldenCopy() {
    const QString text = snapshotOf(fixture()).exportText();
    const QStringList got = lines(text);
    const QStringList want = lines(QString::fromUtf8(kGolden));
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i) QCOMPARE(got[i], want[i]);
    QCOMPARE(got.size(), want.size());
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
  }

  void reportFileNameTextAndRecord() {
    testing::ScopedTimeZone tz("Asia/Shanghai");
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 7, 30, 250));
    const DeliveryReportExportDraft draft{QStringLiteral("星河 餐饮"), QStringLiteral("2026/12"),
                                          QStringLiteral("OrbiLune Founder"), QStringLiteral("范围"), QString()};
    QCOMPARE(services::reportFileName(at, draft.clientName, draft.deliveryPeriod),
             QStringLiteral("delivery_report_20261214_0907_星河_餐饮_2026_12.md"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("connector_exports/content_assets"));
    const DeliveryReportSnapshot snapshot = snapshotOf(fixture());
    auto written = services::writeReportExport({.directory = folder,
                                                .fileName = services::reportFileName(at, draft.clientName,
                                                                                     draft.deliveryPeriod),
                                                .text = reportFileText(snapshot, draft),
                                                .record = reportRecord(at, draft)});
    QVERIFY2(written, qPrintable(written ? QString() : written.error()));  // QVERIFY2 reads its message on a pass too
    QCOMPARE(written->filePath, QDir::toNativeSeparators(folder + "/delivery_report_20261214_0907_星河_餐饮_2026_12.md"));
    const QString file = QString::fromUtf8(testing::readBytes(written->filePath));
    QVERIFY(file.startsWith(snapshot.exportText() + QStringLiteral("\n\n## 交付元数据\n- 客户名称：星河 餐饮\n")));
    QVERIFY(file.endsWith(QStringLiteral("\n- 复核说明：无")));
    const QByteArray index = testing::readBytes(folder + "/delivery_reports_index.json");
    QVERIFY(index.startsWith("[\n  {\n    \"asset_id\": \"delivery-report\",\n    \"asset_title\": \"交付报告\",\n"));
    QVERIFY(index.contains("\"exported_at\": \"2026-12-14T09:07:30.250\",\n    \"export_type\": \"delivery_report\""));
    QVERIFY(index.contains("\"acceptance_notes\": \"\"\n  }\n]"));
    QVERIFY(index.endsWith("]"));
  }

  void aReExportWithinTheMinuteReplacesTheReport() {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const DeliveryReportExportDraft draft{QStringLiteral("星河"), QStringLiteral("12月"), QStringLiteral("A"),
                                          QStringLiteral("S"), QStringLiteral("first")};
    const QDateTime first(QDate(2026, 12, 14), QTime(9, 7, 1));
    const QDateTime second(QDate(2026, 12, 14), QTime(9, 7, 50));
    services::IndexRecords page;
    for (const auto& [at, notes] : {std::pair{first, QStringLiteral("first")}, std::pair{second, QStringLiteral("second")}}) {
      DeliveryReportExportDraft d = draft;
      d.acceptanceNotes = notes;
      auto w = services::writeReportExport({.directory = folder,
                                            .fileName = services::reportFileName(at, d.clientName, d.deliveryPeriod),
                                            .text = notes,
                                            .record = reportRecord(at, d)});
      QVERIFY2(w, qPrintable(w ? QString() : w.error()));  // QVERIFY2 reads its message on a pass too
      page = withNewReport(page, *w);
    }
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.md")}).size(), 1);
    auto records = services::readIndexRecords(folder + "/delivery_reports_index.json", QDateTime::currentDateTime());
    QVERIFY(records);
    QCOMPARE(records->size(), size_t(1));
    QCOMPARE(records->front().acceptanceNotes, QStringLiteral("second"));
    QCOMPARE(page.size(), size_t(1));
    QCOMPARE(QString::fromUtf8(testing::readBytes(records->front().filePath)), QStringLiteral("second"));
  }

  void aFileThatIsNoReportIsKeptBesideIt() {
    QTemporaryDir dir;
    const QString name = QStringLiteral("delivery_report_20261214_0907_a_b.md");
    testing::writeBytes(dir.filePath(name), "someone else's");
    auto w = services::writeReportExport(
        {.directory = dir.path(), .fileName = name, .text = QStringLiteral("report"), .record = {}});
    QVERIFY(w);
    QCOMPARE(w->fileName, QStringLiteral("delivery_report_20261214_0907_a_b_2.md"));
    QCOMPARE(testing::readBytes(dir.filePath(name)), QByteArray("someone else's"));
  }

  void aDamagedIndexFailsTheExportAndStaysAsItWas() {
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("delivery_reports_index.json"));
    testing::writeBytes(index, "[{\"file_path\": ");
    auto w = services::writeReportExport(
        {.directory = dir.path(), .fileName = QStringLiteral("r.md"), .text = QStringLiteral("x"), .record = {}});
    QVERIFY(!w);
    QVERIFY(!w.error().isEmpty());
    QCOMPARE(testing::readBytes(index), QByteArray("[{\"file_path\": "));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("r.md"))));
    QVERIFY(!services::readIndexRecords(index, QDateTime::currentDateTime()));
  }

  void indexReadsAreTolerant() {
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("exports_index.json"));
    const QDateTime now(QDate(2030, 1, 1), QTime(0, 0));
    for (const QByteArray& empty : {QByteArray("  "), QByteArray("{}"), QByteArray("null")}) {
      testing::writeBytes(index, empty);
      QCOMPARE(services::readIndexRecords(index, now)->size(), size_t(0));
    }
    testing::writeBytes(index, R"([{"file_path": "a", "exported_at": "2026-01-01T00:00:00.000"}, 3,
                                   {"file_path": "b", "export_type": null, "asset_title": 12}])");
    auto r = services::readIndexRecords(index, now);
    QCOMPARE(r->size(), size_t(2));
    QCOMPARE(r->at(0).filePath, QStringLiteral("b"));  // read at "now", so first
    QCOMPARE(r->at(0).exportType, QStringLiteral("content_asset"));
    QCOMPARE(r->at(0).assetTitle, QStringLiteral("12"));
  }

  void fileSegmentsStayShortAndSafe() {
    QCOMPARE(services::safeFileSegment(QStringLiteral("  ")), QStringLiteral("_"));
    QCOMPARE(services::safeFileSegment(QString()), QStringLiteral("delivery"));
    QCOMPARE(services::safeFileSegment(QStringLiteral("Q1: 计划/草稿?")), QStringLiteral("Q1__计划_草稿_"));
    QCOMPARE(services::safeFileSegment(QStringLiteral("a\tb\x01")), QStringLiteral("a_b_"));
    const QString cjk = services::safeFileSegment(QString(200, QChar(u'星')));
    QCOMPARE(cjk.toUtf8().size(), 99);  // 33 whole characters of 3 bytes
    const QString emoji = services::safeFileSegment(QString(60, QChar(u'a')) + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀"));
    QVERIFY(emoji.toUtf8().size() <= 100);
    QVERIFY(!emoji.back().isHighSurrogate());
  }

  void theDialogAsksForTheFourRequiredValues() {
    DeliveryReportExportDialog dialog(std::nullopt);
    QCOMPARE(dialog.field(2)->text(), QStringLiteral("OrbiLune Founder"));
    QCOMPARE(dialog.field(0)->text(), QString());
    dialog.submitButton()->press();
    QCOMPARE(dialog.errorText(), QStringLiteral("请先填写客户名称"));
    QVERIFY(dialog.result() != QDialog::Accepted);
    dialog.field(0)->setText(QStringLiteral(" 星河 "));
    dialog.field(1)->setText(QStringLiteral("2026/12"));
    dialog.field(3)->setText(QStringLiteral("  "));
    dialog.submitButton()->press();
    QCOMPARE(dialog.errorText(), QStringLiteral("请先填写交付范围"));
    dialog.field(3)->setText(QStringLiteral("范围"));
    dialog.field(4)->setText(QString());
    dialog.submitButton()->press();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.draft(), (DeliveryReportExportDraft{QStringLiteral("星河"), QStringLiteral("2026/12"),
                                                        QStringLiteral("OrbiLune Founder"), QStringLiteral("范围"),
                                                        QString()}));
    // A given draft's empty values stay empty.
    DeliveryReportExportDialog again(DeliveryReportExportDraft{QStringLiteral("c"), {}, {}, {}, {}});
    QCOMPARE(again.field(2)->text(), QString());
    QCOMPARE(again.field(4)->text(), QString());
  }
};

QTEST_MAIN(DeliveryReportTest)
#include "delivery_report_test.moc"
