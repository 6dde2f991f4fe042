// The shell's workspace status from the server's replies and the local
// export index files: the reading rules, the counts and the stage texts.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/json.h"
#include "app/models/content_asset_item.h"
#include "app/screens/shell_workspace_status.h"

using namespace orbilune::app;
using core::Json;
using screens::ShellConnectorEvidenceSummary;
using screens::ShellWorkspaceStatus;

namespace {

// Checks how the shell's status is read from JSON and from files, without a server or widgets.
// Most tests pass a model binding and a dashboard as text through readShellWorkspaceStatus, then
// compare the fields and the labels derived from them. The evidence summary is either given by
// hand or counted from index files written to a temporary directory. A status with its evidence
// then goes to ShellConnectorGap, which names the first thing still missing.
models::ContentAssetItem asset(bool complete) {
  models::ContentAssetItem a;
  a.brandId = "b";
  a.planId = "p";
  a.title = "t";
  a.body = "body";
  a.coverText = "c";
  // Blank tags are the one difference between a complete and an incomplete asset, so the reader
  // has to look past the spaces.
  a.tags = complete ? "x" : "  ";
  return a;
}

// The binding comes first and the dashboard second. A failed read comes back as the error side of
// the result, so callers check it before using the arrow.
std::expected<ShellWorkspaceStatus, QString> read(const char* binding, const char* dashboard,
                                                  std::vector<models::ContentAssetItem> assets = {},
                                                  ShellConnectorEvidenceSummary summary = {}) {
  return screens::readShellWorkspaceStatus(Json::parse(binding), Json::parse(dashboard), 0, 0, assets, summary);
}

// Opening with WriteOnly empties an existing file, so a second call replaces the text. The file is
// closed when f goes out of scope, so the bytes are there for a loader called next.
void write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

}  // namespace

class ShellWorkspaceStatusTest : public QObject {
  Q_OBJECT
 private slots:
  void modelReadiness_data() {
    QTest::addColumn<QByteArray>("binding");
    QTest::addColumn<bool>("ready");
    // This is the part the rows share, without braces. Each row puts its own key and status in
    // front and closes the object.
    const QByteArray full = R"("provider":"openai","base_url":"https:x","default_model":"m")";
    QTest::newRow("key, active") << QByteArray(R"({"has_api_key":true,"status":"active",)" + full + "}") << true;
    QTest::newRow("no status reads active") << QByteArray(R"({"has_api_key":true,)" + full + "}") << true;
    // A status other than active switches the model off even when the key and the other settings
    // are present.
    QTest::newRow("disabled") << QByteArray(R"({"has_api_key":true,"status":" disabled ",)" + full + "}") << false;
    // The text "true" is not taken for a true value. Here a wrong type means not ready, while in
    // the dashboard it fails the whole read.
    QTest::newRow("key as text") << QByteArray(R"({"has_api_key":"true",)" + full + "}") << false;
    // A model name made of spaces counts as missing.
    QTest::newRow("blank model")
        << QByteArray(R"({"has_api_key":true,"provider":"openai","base_url":"https:x","default_model":"  "})")
        << false;
  }
  void modelReadiness() {
    QFETCH(QByteArray, binding);
    QFETCH(bool, ready);
    auto s = screens::readShellWorkspaceStatus(Json::parse(binding.toStdString()), Json::object(), 0, 0, {}, {});
    // This must come first, because using the arrow on a result that holds an error is undefined.
    QVERIFY(s);
    QCOMPARE(s->modelReady, ready);
  }

  void dashboardCountsAndLeadTotal() {
    // The reply mixes a fraction, a missing lead total and padded texts. No assets or evidence are
    // passed, so what is checked comes from the dashboard alone.
    auto s = read("{}", "{\"brands\":2,\"content_plans\":3.9,\"leads\":4,"
                  "\"lead_readiness\":{\"ready\":1,\"missing_follow_up\":2,\"overdue_follow_up\":1},"
                  "\"connector\":{\"recent_exports\":0,\"export_directory\":\" /x \",\"last_export_at\":\" 2026 \"}}");
    QVERIFY(s);
    QCOMPARE(s->brandCount, 2);
    QCOMPARE(s->contentPlanCount, 3);  // cut toward zero
    QCOMPARE(s->leadTotal, 4);          // no total: the dashboard's leads
    QCOMPARE(s->leadReadinessLabel(), QStringLiteral("审核就位 1 / 4"));
    // The two reasons are listed side by side with their own counts, 2 and 1, and are not added
    // up.
    QCOMPARE(s->leadReadinessDescription(), QStringLiteral("待发布内容还未达到可发布标准：2 条缺下次跟进、1 条已逾期。"));
    QVERIFY(s->exportDirectoryReady);
    // The spaces around the reply's text are trimmed.
    QCOMPARE(s->lastExportAt, QStringLiteral("2026"));
    // A last export time alone does not make an export recent. The count of 0 decides, as there is
    // no local evidence either.
    QVERIFY(!s->hasRecentExport);
    QCOMPARE(s->connectorQualityEvidenceLabel(), QStringLiteral("还没有最近导出文件"));
  }

  // A member of the wrong type is neither converted nor replaced by a default. That holds at the
  // top level, inside a nested object and for the nested object itself.
  void aWronglyTypedMemberFailsTheStatus_data() {
    QTest::addColumn<QByteArray>("dashboard");
    QTest::newRow("text for a number") << QByteArray(R"({"brands":"2"})");
    QTest::newRow("text for a nested number") << QByteArray(R"({"lead_readiness":{"total":"4"}})");
    QTest::newRow("list for an object") << QByteArray(R"({"connector":[]})");
    QTest::newRow("number for a text") << QByteArray(R"({"connector":{"last_export_at":5}})");
  }
  void aWronglyTypedMemberFailsTheStatus() {
    QFETCH(QByteArray, dashboard);
    // The binding is an empty object, which reads without error elsewhere, so the failure can come
    // only from the dashboard.
    QVERIFY(!screens::readShellWorkspaceStatus(Json::object(), Json::parse(dashboard.toStdString()), 0, 0, {}, {}));
  }

  void contentAssetReadiness() {
    // With parentheses this builds nine copies of one complete asset. The incomplete one added
    // next makes the label 9 of 10.
    std::vector<models::ContentAssetItem> assets(9, asset(true));
    assets.push_back(asset(false));
    auto s = read("{}", "{}", assets);
    QVERIFY(s);
    QCOMPARE(s->contentAssetReadinessLabel(), QStringLiteral("内容就位 9 / 10"));
    QCOMPARE(read("{}", "{}")->contentAssetReadinessLabel(), QStringLiteral("还没有内容资产"));
    // Once every asset is complete the label drops the numbers and says that exporting can go on.
    QCOMPARE(read("{}", "{}", {asset(true)})->contentAssetReadinessLabel(), QStringLiteral("内容资产可继续导出"));
  }

  void qualityLabel() {
    // The %1 stands before the closing braces, so a row can add a further member with its leading
    // comma or nothing at all.
    const char* connector = "{\"connector\":{\"recent_exports\":2,\"latest_file_line_count\":12,\"latest_file_character_count\":340,"
        "\"latest_file_has_required_fields\":true,\"latest_export_type\":\"lead\"%1}}";
    // The pointer from constData belongs to a temporary that lives until the end of this full
    // expression, which is long enough because the text is parsed inside the call.
    auto without = read("{}", QString::fromLatin1(connector).arg("").toUtf8().constData());
    QVERIFY(without);
    // With no export time its place in the label is skipped, and an empty summary ends it with
    // "暂无证据".
    QCOMPARE(without->connectorQualityEvidenceLabel(),
             QStringLiteral("最近审核文件 12 行 · 340 字符 · 字段完整 · 正文待补 · 暂无证据"));
    auto with = read("{}", QString::fromLatin1(connector).arg(R"(,"last_export_at":"2026-01-02 08:00")").toUtf8().constData(),
                     {}, ShellConnectorEvidenceSummary{.contentAssetExports = 2, .deliveryReports = 1});
    // The time moves in ahead of the coverage. Of the four counts just the two above zero are
    // named, so leads and SOP do not appear.
    QCOMPARE(with->connectorQualityEvidenceLabel(),
             QStringLiteral("最近审核文件 12 行 · 340 字符 · 字段完整 · 正文待补 · 2026-01-02 08:00 · 内容 2 · 报告 1"));
  }

  void fullLocalCoverageCountsAsARecentExport() {
    // Both counts from the server are 0, but one local record of each of the four kinds is enough
    // to set the flag.
    auto s = read("{}", R"({"connector":{"recent_exports":0,"recent_delivery_reports":0}})", {},
                  ShellConnectorEvidenceSummary{1, 1, 1, 1});
    QVERIFY(s->hasRecentExport);
  }

  void theEmptyStatusAndTheGap() {
    const ShellWorkspaceStatus empty;
    QCOMPARE(empty.playbookReadinessLabel(), QStringLiteral("还没有运营 SOP"));
    // No status at all is judged like one without evidence, so the first gap is the content
    // export.
    const auto none = screens::ShellConnectorGap::of(nullptr);
    QVERIFY(!none.isReady());
    QCOMPARE(none.description(QStringLiteral("当前工作区")),
             QStringLiteral("Connector 还缺内容证据，先从内容资产页完成一次本地导出，建立 当前工作区 的首条可回查交付记录。"));
    ShellWorkspaceStatus all;
    all.evidenceSummary = {1, 1, 1, 1};
    // Everything but the quality flag is set, which leaves the quality review as the last gap
    // before ready.
    all.exportDirectoryReady = all.indexReadable = all.hasRecentExport = true;
    QCOMPARE(screens::ShellConnectorGap::of(&all).description(QStringLiteral("W")),
             QStringLiteral("四类交付证据已经就位，但还需要去 Connector 复核最近文件字段与正文长度，完成 W 的内容质量复核。"));
    all.qualityReady = true;
    QVERIFY(screens::ShellConnectorGap::of(&all).isReady());
  }

  void evidenceFromTheIndexFiles() {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The lead and the playbook run count once each under their own kind, and the bare 7 is
    // skipped because it is not an object. Two of the other three entries count as content, the
    // padded type name being trimmed.
    write(d + "/exports_index.json",
          "[{\"asset_id\":\"a\"},{\"export_type\":\"lead\"},{\"export_type\":\"  \"},"
          "{\"export_type\":\"playbook_run\"},{\"export_type\":\" content_asset \"},7]");
    // An empty object still counts as a report, but a text does not, so this file gives 2.
    write(d + "/delivery_reports_index.json", R"([{"file_name":"r"},{},"x"])");
    QCOMPARE(screens::loadShellConnectorEvidenceSummary(d), (ShellConnectorEvidenceSummary{2, 1, 1, 2}));

    // An object where a list belongs counts nothing; the other file still counts.
    write(d + "/exports_index.json", "{}");
    QCOMPARE(screens::loadShellConnectorEvidenceSummary(d), (ShellConnectorEvidenceSummary{0, 0, 0, 2}));
    // Text that is not JSON gives zero everywhere.
    write(d + "/exports_index.json", "[{");
    // The intact reports file still holds two entries, yet broken text in the other file brings
    // that count to zero as well.
    QCOMPARE(screens::loadShellConnectorEvidenceSummary(d), ShellConnectorEvidenceSummary{});
    // A directory that does not exist is the same as no evidence and raises no error.
    QCOMPARE(screens::loadShellConnectorEvidenceSummary(d + "/missing"), ShellConnectorEvidenceSummary{});
    QCOMPARE(ShellConnectorEvidenceSummary{}.coverageLabel(), QStringLiteral("暂无证据"));
  }

  void exportDirectory() {
    // The path from the reply is trimmed before the fixed subdirectories are added.
    QCOMPARE(screens::shellConnectorExportDirectory(Json::parse(R"({"sandbox":{"workspace_dir":" /srv/box "}})"), "/fb"),
             QStringLiteral("/srv/box/connector_exports/content_assets"));
    QCOMPARE(screens::shellConnectorExportDirectory(Json::parse(R"({"sandbox":{"workspace_dir":""}})"), "/fb"),
             QStringLiteral("/fb/connector_exports/content_assets"));
    // A null reply takes the fallback directory just as an empty path does.
    QCOMPARE(screens::shellConnectorExportDirectory(Json(nullptr), "/fb"),
             QStringLiteral("/fb/connector_exports/content_assets"));
  }
};

QTEST_MAIN(ShellWorkspaceStatusTest)
#include "shell_workspace_status_test.moc"
