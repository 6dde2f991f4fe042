// The local delivery evidence as files: cleaned names, the three time
// forms, the Markdown layouts, the index's exact bytes and tolerant read,
// and one export's disk step (names that must not collide, a damaged
// index, links planted at a predictable name, a reader that must never see
// half a file).
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "app/core/json.h"
#include "app/services/connector_export.h"
#include "app/services/delivery_logic.h"
#include "app/testing/files.h"
#include "app/testing/scoped_time_zone.h"

using namespace orbilune::app;
using services::ConnectorExportRecord;
using services::ItemExport;

namespace {

// Tests the path of one export from item to disk. The first slots check the pure steps: cleaning a
// title, formatting times, laying out Markdown, and serializing, merging and parsing the index.
// The later ones pass an ItemExport to writeItemExport with a real ExportFs in a temporary
// directory, then compare the names, the index and the bytes left behind. Fixed local times make
// the expected names and texts exact, since the minute is part of each file name.
QDateTime localAt(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// The default id lets records differ by path and time alone; a test that needs another owner for
// the same path passes its own id.
ConnectorExportRecord record(const QString& path, const QDateTime& at, const QString& id = QStringLiteral("a1")) {
  ConnectorExportRecord r;
  r.assetId = id;
  r.assetTitle = QStringLiteral("标题");
  r.fileName = QFileInfo(path).fileName();
  r.filePath = path;
  r.exportedAt = at;
  return r;
}

models::ContentAssetItem asset(const QString& id, const QString& title) {
  models::ContentAssetItem a;
  a.id = id;
  a.title = title;
  a.body = QStringLiteral("正文");
  return a;
}

}  // namespace

class DeliveryLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void sanitizeFileName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cleaned");
    // The colon and the blank after it are replaced separately, hence two underscores after Q1.
    QTest::newRow("forbidden and blank") << QStringLiteral("Q1: 计划/草稿?") << QStringLiteral("Q1__计划_草稿_");
    QTest::newRow("all nine") << QStringLiteral("a<>:\"/\\|?*b") << QStringLiteral("a_________b");
    // Three blanks are one run and give one underscore. The fallback name is for an empty title,
    // not for a blank one.
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("_");
    QTest::newRow("empty") << QString() << QStringLiteral("content_asset");
    // The literal is split after \x07 because b is a hex digit and would otherwise be read as part
    // of the escape.
    QTest::newRow("a bell and DEL") << QStringLiteral("a\x07" "b\x7f") << QStringLiteral("a_b_");
    // Tab and newline are control characters too, but inside a run of whitespace they do not get
    // an underscore of their own.
    QTest::newRow("whitespace runs") << QStringLiteral("a \t\n b") << QStringLiteral("a_b");
    QTest::newRow("300 CJK units cut to 60") << QString(300, QChar(0x65b0)) << QString(60, QChar(0x65b0));
    // An emoji across the cut keeps both halves out.
    QTest::newRow("pair not split") << QString(59, u'x') + QStringLiteral("😀") << QString(59, u'x');
  }
  void sanitizeFileName() {
    QFETCH(QString, title);
    QFETCH(QString, cleaned);
    QCOMPARE(services::sanitizeFileName(title), cleaned);
  }

  void longestNameFitsTheFileSystem() {
    QTemporaryDir dir;
    // The worst case in bytes, not units: 13 for the prefix, 60 * 3 for the CJK title and 20 for
    // the time, counter and extension make 213, under the usual limit of 255.
    const QString name = QStringLiteral("playbook_run_") + services::sanitizeFileName(QString(300, QChar(0x65b0))) +
                         QStringLiteral("_20261214_0907_12.md");
    QVERIFY(name.toUtf8().size() <= 255);
    // Creating the file asks the real file system as well, which may be stricter than the number
    // above.
    QFile f(dir.filePath(name));
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
  }

  void timeForms() {
    const QDateTime at = localAt(2026, 12, 14, 9, 7, 5, 42);
    // The name form stops at the minute, so two exports within one minute get the same stamp;
    // writeItemExport has to settle that clash.
    QCOMPARE(services::formatTimestamp(at), QStringLiteral("20261214_0907"));
    // 42 milliseconds must be padded to 042, and no zone suffix follows.
    QCOMPARE(services::formatExportedAt(at), QStringLiteral("2026-12-14T09:07:05.042"));
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    QVERIFY(form.match(services::formatExportedAt(QDateTime::currentDateTime())).hasMatch());
  }

  void indexBytesAreExact() {
    ConnectorExportRecord lead = record(QStringLiteral("/x/lead_新品_20261214_0907.md"), localAt(2026, 12, 14, 9, 7, 5, 123));
    lead.assetTitle = QStringLiteral("审核：新品");
    lead.exportType = QStringLiteral("lead");
    const ConnectorExportRecord first = record(QStringLiteral("/x/a_20261214_0900.md"), localAt(2026, 12, 14, 9, 0));
    // Pins the key order, the two-space indent, raw non-ASCII text, empty fields written as empty
    // strings and no newline after the closing bracket. Records come out in the order given;
    // serializing does not sort them.
    const QByteArray expected =
        "[\n"
        "  {\n"
        "    \"asset_id\": \"a1\",\n"
        "    \"asset_title\": \"审核：新品\",\n"
        "    \"file_name\": \"lead_新品_20261214_0907.md\",\n"
        "    \"file_path\": \"/x/lead_新品_20261214_0907.md\",\n"
        "    \"exported_at\": \"2026-12-14T09:07:05.123\",\n"
        "    \"export_type\": \"lead\",\n"
        "    \"client_name\": \"\",\n"
        "    \"delivery_period\": \"\",\n"
        "    \"owner_name\": \"\",\n"
        "    \"delivery_scope\": \"\",\n"
        "    \"acceptance_notes\": \"\"\n"
        "  },\n"
        "  {\n"
        "    \"asset_id\": \"a1\",\n"
        "    \"asset_title\": \"标题\",\n"
        "    \"file_name\": \"a_20261214_0900.md\",\n"
        "    \"file_path\": \"/x/a_20261214_0900.md\",\n"
        "    \"exported_at\": \"2026-12-14T09:00:00.000\",\n"
        "    \"export_type\": \"content_asset\",\n"
        "    \"client_name\": \"\",\n"
        "    \"delivery_period\": \"\",\n"
        "    \"owner_name\": \"\",\n"
        "    \"delivery_scope\": \"\",\n"
        "    \"acceptance_notes\": \"\"\n"
        "  }\n"
        "]";
    QCOMPARE(services::serializeIndex({lead, first}), expected);
  }

  void mergeIndexKeepsTwentyNewestFirstOnePerPath() {
    std::vector<ConnectorExportRecord> old;
    // The minutes run down as i goes up: 0.md is the newest at 00:20 and 19.md the oldest at
    // 00:01. The newcomer therefore pushes out 19.md and leaves 18.md last.
    for (int i = 0; i < 20; ++i) old.push_back(record(QStringLiteral("/x/%1.md").arg(i), localAt(2026, 1, 1, 0, 20 - i)));
    const auto merged = services::mergeIndex(old, record(QStringLiteral("/x/new.md"), localAt(2026, 1, 2, 0, 0)));
    QCOMPARE(merged.size(), size_t(20));
    QCOMPARE(merged.front().filePath, QStringLiteral("/x/new.md"));
    QCOMPARE(merged.back().filePath, QStringLiteral("/x/18.md"));

    // Same path, different id: the path alone decides what is replaced. The 19 other records and
    // the new one still make 20, so nothing falls off the end.
    const ConnectorExportRecord again = record(QStringLiteral("/x/3.md"), localAt(2026, 1, 3, 0, 0), QStringLiteral("b"));
    const auto replaced = services::mergeIndex(old, again);
    QCOMPARE(replaced.size(), size_t(20));
    QCOMPARE(replaced.front(), again);
    QCOMPARE(std::count_if(replaced.begin(), replaced.end(), [](const auto& r) { return r.filePath == "/x/3.md"; }), 1);
  }

  void indexTextIsReadTolerantly() {
    const QDateTime now = localAt(2026, 12, 14, 12, 0);
    // Blank text and valid JSON without a single object in a list read as an empty index. Only
    // text that is not JSON is a failure, as the check after the loop shows.
    for (const char* empty : {"{}", "null", "  \n", "", "\"text\"", "[1, \"x\", null]"})
      QVERIFY2(services::parseIndexTolerant(QString::fromUtf8(empty), now)->empty(), empty);
    QVERIFY(!services::parseIndexTolerant(QStringLiteral("not json"), now).has_value());

    // A numeric id becomes text and a missing type becomes content_asset. The empty object is kept
    // as a record and takes the caller's now as its time.
    const auto read = services::parseIndexTolerant(
        QStringLiteral(R"([{"file_path": "/x/a.md", "asset_id": 7, "exported_at": "2026-01-01T08:00:00.123956"}, {}])"), now);
    QCOMPARE(read->size(), size_t(2));
    const ConnectorExportRecord& a = (*read)[0];
    QCOMPARE(a.assetId, QStringLiteral("7"));
    QCOMPARE(a.exportType, QStringLiteral("content_asset"));
    // Another writer's six fraction digits go back out as they came.
    QVERIFY(services::serializeIndex({a}).contains("\"exported_at\": \"2026-01-01T08:00:00.123956\""));
    QCOMPARE((*read)[1].exportedAt, now);
  }

  void readerSortsNewestFirstAndFailsOnDamage() {
    QTemporaryDir dir;
    const QDateTime now = localAt(2026, 12, 14, 12, 0);
    files::ExportFs fs;
    // No index file yet is the normal state before the first export and reads as empty, not as an
    // error.
    QVERIFY(services::readExportIndex(fs, dir.path(), services::kExportsIndexName, now)->empty());
    // The file order is neither ascending nor descending, so the expected order can come only from
    // sorting. The undated record counts as now, December, and lands ahead of February.
    testing::writeBytes(dir.filePath(services::kExportsIndexName),
                        R"([{"file_path": "old", "exported_at": "2026-01-01T08:00:00.000"},
                            {"file_path": "undated"},
                            {"file_path": "new", "exported_at": "2026-02-01T08:00:00.000"}])");
    const auto read = services::readExportIndex(fs, dir.path(), services::kExportsIndexName, now);
    QStringList order;
    for (const auto& r : *read) order << r.filePath;
    QCOMPARE(order, (QStringList{"undated", "new", "old"}));
    testing::writeBytes(dir.filePath(services::kDeliveryReportsIndexName), "not json");
    const auto damaged = services::readExportIndex(fs, dir.path(), services::kDeliveryReportsIndexName, now);
    QVERIFY(!damaged);
    QVERIFY(services::exportFailureMessage(damaged.error()).startsWith(QStringLiteral("导出失败：")));
  }

  void recordGetters() {
    ConnectorExportRecord r = record(QStringLiteral("/x/r.md"), localAt(2026, 12, 14, 9, 7));
    QCOMPARE(r.displayType(), QStringLiteral("内容"));
    for (auto [type, shown] : {std::pair{"lead", "审核"}, std::pair{"playbook_run", "SOP 执行"}}) {
      r.exportType = QString::fromUtf8(type);
      QCOMPARE(r.displayType(), QString::fromUtf8(shown));
    }
    r.clientName = QStringLiteral(" 甲方 ");
    // The type is still playbook_run from the loop, and the summary stays empty for it even with a
    // client name set. This check must run before the type changes below.
    QCOMPARE(r.deliveryMetaSummary(), QString());
    r.exportType = QStringLiteral("delivery_report");
    r.ownerName = QStringLiteral("小王");
    // A blank period is dropped from the summary, separator included, while the client name is
    // shown trimmed.
    r.deliveryPeriod = QStringLiteral("  ");
    r.deliveryScope = QStringLiteral(" 全部 ");
    QCOMPARE(r.displayType(), QStringLiteral("交付报告"));
    QCOMPARE(r.deliveryMetaSummary(), QStringLiteral("客户：甲方 · 负责人：小王"));
    QCOMPARE(r.deliveryScopeLine(), QStringLiteral("范围：全部"));
    QCOMPARE(r.acceptanceNotesLine(), QString());
    // Unlike the summary, the handoff text prints the fields as they are stored: the blanks around
    // the client and the scope stay, and the blank period keeps its line.
    QCOMPARE(r.handoffText(), QStringLiteral("OrbiLune 客户交付材料\n报告文件：r.md\n报告路径：/x/r.md\n客户名称： 甲方 \n"
                                             "交付周期：  \n交付负责人：小王\n交付范围： 全部 \n导出时间：2026-12-14 09:07\n"
                                             "交付索引：delivery_reports_index.json"));
  }

  void contentAssetLayout() {
    const QDateTime at = localAt(2026, 12, 14, 9, 7);
    // An empty title makes the id stand in for it in three places: file name, record title and
    // heading.
    models::ContentAssetItem a = asset(QStringLiteral("as-1"), QString());
    a.body.clear();
    a.tags = QStringLiteral("#新品");
    a.review = QStringLiteral("通过");
    // The empty brand and the empty body each get a placeholder text, while the plan name passed
    // in is shown as given.
    const ItemExport e = services::contentAssetExport(a, QString(), QStringLiteral("十二月"), at);
    QCOMPARE(e.baseName, QStringLiteral("as-1_20261214_0907"));
    QCOMPARE(e.record.assetTitle, QStringLiteral("as-1"));
    QCOMPARE(e.markdown, QStringLiteral("# as-1\n\n- 品牌：未匹配品牌\n- 内容计划：十二月\n- 状态：draft\n- 导出时间：2026-12-14 09:07\n\n"
                                        "## 标签\n#新品\n\n## 正文\n（正文为空）\n\n## 评审备注\n通过\n"));
    // A title of blanks is a title: it is not replaced by the id.
    const ItemExport blank = services::contentAssetExport(asset(QStringLiteral("as-2"), QStringLiteral("   ")), {}, {}, at);
    // The blank title cleans to one underscore, and the one before the date makes two.
    QCOMPARE(blank.baseName, QStringLiteral("__20261214_0907"));
    QCOMPARE(blank.record.assetTitle, QStringLiteral("   "));
    QVERIFY(blank.markdown.startsWith(QStringLiteral("#    \n")));
  }

  void leadLayoutShowsTheReviewTimeLocally() {
    // Must be set before the times below are made and formatted. Shanghai is eight hours ahead of
    // UTC, so the follow-up at 01:07 UTC has to show as 09:07.
    testing::ScopedTimeZone zone("Asia/Shanghai");
    models::LeadItem lead;
    lead.id = QStringLiteral("ld-1");
    lead.channel = QStringLiteral("xiaohongshu");
    lead.dealValue = 3;
    lead.contact = QStringLiteral("首发");
    lead.lostReason = QStringLiteral("图片模糊");
    lead.nextFollowUpAt = QDateTime(QDate(2026, 12, 14), QTime(1, 7), Qt::UTC);
    const ItemExport e = services::leadExport(QStringLiteral("晨光"), lead, {}, localAt(2026, 12, 14, 10, 0));
    // Without a nickname the id serves as the title, and the record title is then the bare id.
    // With a nickname, further down, the title gets its prefix.
    QCOMPARE(e.baseName, QStringLiteral("lead_ld-1_20261214_1000"));
    QCOMPARE(e.record.assetTitle, QStringLiteral("ld-1"));
    QCOMPARE(e.record.exportType, QStringLiteral("lead"));
    QCOMPARE(e.markdown,
             QStringLiteral("# 发布审核：ld-1\n\n- 品牌：晨光\n- 来源内容：未关联内容\n- 发布渠道：xiaohongshu\n- 审核等级：medium\n"
                            "- 状态：new\n- 审核阶段：new\n- 预估影响：3\n- 复核时间：2026-12-14 09:07\n- 导出时间：2026-12-14 10:00\n\n"
                            "## 正文\n审核标题：ld-1\n发布上下文：首发\n审核备注：未填写\n发布说明/产品：未填写\n\n## 退回原因\n图片模糊\n"));
    lead.nickname = QStringLiteral("新品");
    // Without a follow-up time the line stays in the document with a placeholder, so the text that
    // marks a lead is still found.
    lead.nextFollowUpAt.reset();
    const ItemExport named = services::leadExport({}, lead, QStringLiteral("首发稿"), localAt(2026, 12, 14, 10, 0));
    QCOMPARE(named.record.assetTitle, QStringLiteral("审核：新品"));
    QVERIFY(named.markdown.contains(QStringLiteral("- 来源内容：首发稿\n")));
    QVERIFY(named.markdown.contains(QStringLiteral("- 复核时间：未设置\n")));
  }

  void playbookRunLayout_data() {
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("shown");
    // The completion time wins over the start time, and the export time fills in when neither is
    // set.
    QTest::newRow("completed") << true << true << QStringLiteral("2026-12-14 01:30");
    QTest::newRow("started only") << false << true << QStringLiteral("2026-12-14 01:07");
    QTest::newRow("neither") << false << false << QStringLiteral("2026-12-14 10:00");
  }
  void playbookRunLayout() {
    QFETCH(bool, completed);
    QFETCH(bool, started);
    QFETCH(QString, shown);
    // With this zone a conversion to local time would show 09:30 instead of 01:30, so the rows
    // would catch it. The lead layout does convert; this one must not.
    testing::ScopedTimeZone zone("Asia/Shanghai");
    services::PlaybookItem playbook{.id = QStringLiteral("pb-1"), .name = QStringLiteral("待发布内容审核 SOP"),
                                    .steps = QStringLiteral("1. 看图")};
    services::PlaybookRunItem run{.id = QStringLiteral("run-1"), .output = QStringLiteral("通过")};
    // Server times, held in UTC and printed as held.
    if (started) run.startedAt = QDateTime(QDate(2026, 12, 14), QTime(1, 7), Qt::UTC);
    if (completed) run.completedAt = QDateTime(QDate(2026, 12, 14), QTime(1, 30), Qt::UTC);
    const ItemExport e = services::playbookRunExport(playbook, run, localAt(2026, 12, 14, 10, 0));
    // The file name comes from the playbook, the record's id from the run.
    QCOMPARE(e.baseName, QStringLiteral("playbook_run_待发布内容审核_SOP_20261214_1000"));
    QCOMPARE(e.record.assetId, QStringLiteral("run-1"));
    QCOMPARE(e.record.assetTitle, QStringLiteral("SOP 执行：待发布内容审核 SOP"));
    QCOMPARE(e.markdown, QStringLiteral("# SOP 执行：待发布内容审核 SOP\n\n- SOP：待发布内容审核 SOP\n- 执行人：founder\n"
                                        "- 执行状态：completed\n- 执行时间：") +
                             shown +
                             QStringLiteral("\n- 导出时间：2026-12-14 10:00\n\n## 适用场景\n未填写\n\n## 执行步骤\n1. 看图\n\n"
                                            "## 执行输入\n未填写\n\n## 执行产出\n通过\n\n## 复核备注\n未填写\n"));
  }

  void outcomeTexts() {
    services::ConnectorExportResult r{record(QStringLiteral("/x/a.md"), QDateTime::currentDateTime()), false};
    QCOMPARE(services::exportSuccessMessage(r), QStringLiteral("已导出到: /x/a.md"));
    r.directoryCreated = true;
    QCOMPARE(services::exportSuccessMessage(r), QStringLiteral("已导出到: /x/a.md，并已自动创建导出目录"));
    using K = files::ExportFsError::Kind;
    // For missing and refused the detail "x" is dropped in favour of a fixed hint. The kind other
    // has no hint of its own and passes its detail on.
    QCOMPARE(services::exportFailureMessage({K::missing, "x"}),
             QStringLiteral("导出失败：无法写入本地交付目录，请检查磁盘路径、目录权限或沙箱目录配置。"));
    QCOMPARE(services::exportFailureMessage({K::refused, "x"}),
             QStringLiteral("导出失败：本地文件系统拒绝写入，请检查导出目录是否存在、可写且未被占用。"));
    QCOMPARE(services::exportFailureMessage({K::other, "parse error at 1"}), QStringLiteral("导出失败：parse error at 1"));
    // A blank path has no parent, whereas a bare file name lies in the current directory.
    QCOMPARE(services::parentDirectory(QStringLiteral(" ")), QString());
    QCOMPARE(services::parentDirectory(QStringLiteral("a.md")), QStringLiteral("."));
    QCOMPARE(services::parentDirectory(QStringLiteral("/x/y/a.md")), QStringLiteral("/x/y"));
  }

  void fileLayerSortsItsFailures() {
    QTemporaryDir dir;
    files::ExportFs fs;
    // writeAtomic does not create parent directories; the caller has to run mkpath first.
    const auto missingDir = fs.writeAtomic(dir.filePath(QStringLiteral("no/such/a.md")), "x");
    QCOMPARE(missingDir.error().kind, files::ExportFsError::Kind::missing);
    testing::writeBytes(dir.filePath(QStringLiteral("file")), "x");
    // A regular file stands where a directory is needed. That counts as refused, not as missing.
    const auto notDir = fs.mkpath(dir.filePath(QStringLiteral("file/sub")));
    QCOMPARE(notDir.error().kind, files::ExportFsError::Kind::refused);
    // The value tells whether the directory was created by this call. False on the second call
    // means it was already there; a failure would be an error, not false.
    QVERIFY(*fs.mkpath(dir.filePath(QStringLiteral("made"))));
    QVERIFY(!*fs.mkpath(dir.filePath(QStringLiteral("made"))));
    QVERIFY(files::isRemotePath(QStringLiteral("\\\\host\\share\\a.md")));
    QVERIFY(files::isRemotePath(QStringLiteral("//host/share")));
    QVERIFY(!files::isRemotePath(QStringLiteral("/home/a.md")));
  }

  // Two items whose names and minutes coincide each keep a file; the same
  // item again replaces its own.
  void namesNeverTakeAnotherItemsFile() {
    QTemporaryDir dir;
    files::ExportFs fs;
    const QDateTime at = localAt(2026, 12, 14, 9, 7);
    const QString out = dir.filePath(QStringLiteral("exports"));
    // The output directory does not exist yet, so this first export creates it and reports so; the
    // second one finds it in place.
    const auto first = services::writeItemExport(fs, out, services::contentAssetExport(asset("a1", "新品"), {}, {}, at));
    QVERIFY(first && first->directoryCreated);
    const auto second = services::writeItemExport(fs, out, services::contentAssetExport(asset("a2", "新品"), {}, {}, at));
    QVERIFY(second && !second->directoryCreated);
    QCOMPARE(first->record.fileName, QStringLiteral("新品_20261214_0907.md"));
    QCOMPARE(second->record.fileName, QStringLiteral("新品_20261214_0907_2.md"));
    QCOMPARE(second->record.filePath, out + QDir::separator() + QStringLiteral("新品_20261214_0907_2.md"));
    // 09:07:20 falls in the same minute, so the name is the same. The index lists that path under
    // a1, which allows a1 to overwrite it; a2 was not allowed to and took _2.
    const auto again = services::writeItemExport(fs, out, services::contentAssetExport(asset("a1", "新品"), {}, {}, at.addSecs(20)));
    QCOMPARE(again->record.fileName, first->record.fileName);
    const auto index = services::readExportIndex(fs, out, services::kExportsIndexName, at);
    // Three exports leave two records, because the repeat replaced its own and moved to the front
    // with its later time.
    QCOMPARE(index->size(), size_t(2));
    QCOMPARE(index->front().exportedAt, at.addSecs(20));
    // The full listing also proves that no temporary file stays behind.
    QCOMPARE(testing::tree(out), (QStringList{"exports_index.json", "新品_20261214_0907.md", "新品_20261214_0907_2.md"}));
  }

  void damagedIndexFailsAfterTheMarkdownAndStaysAsItWas() {
    QTemporaryDir dir;
    files::ExportFs fs;
    const QString index = dir.filePath(services::kExportsIndexName);
    testing::writeBytes(index, "not json");
    const QDateTime at = localAt(2026, 12, 14, 9, 7);
    // A file at the name that no readable record owns is someone else's.
    testing::writeBytes(dir.filePath(QStringLiteral("新品_20261214_0907.md")), "theirs");
    const auto done = services::writeItemExport(fs, dir.path(), services::contentAssetExport(asset("a1", "新品"), {}, {}, at));
    QVERIFY(!done);
    QVERIFY(services::exportFailureMessage(done.error()).startsWith(QStringLiteral("导出失败：")));
    QCOMPARE(done.error().kind, files::ExportFsError::Kind::other);
    QCOMPARE(testing::readBytes(index), QByteArray("not json"));
    QCOMPARE(testing::readBytes(dir.filePath(QStringLiteral("新品_20261214_0907.md"))), QByteArray("theirs"));
    // The Markdown is written before the index is updated, so it exists although the call failed.
    // A caller must not read a failure as nothing written.
    QVERIFY(testing::readBytes(dir.filePath(QStringLiteral("新品_20261214_0907_2.md"))).startsWith("# 新品\n"));
  }

  void linksAtPredictableNamesAreNotWrittenThrough() {
    QTemporaryDir dir;
    files::ExportFs fs;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    testing::writeBytes(victim, "keep");
    const QString out = dir.filePath(QStringLiteral("out"));
    // Made beforehand, because the link has to be in place before the first export runs.
    QDir().mkpath(out);
    QVERIFY(QFile::link(victim, out + QStringLiteral("/新品_20261214_0907.md")));
    const QDateTime at = localAt(2026, 12, 14, 9, 7);
    const auto done = services::writeItemExport(fs, out, services::contentAssetExport(asset("a1", "新品"), {}, {}, at));
    QVERIFY(done);
    // A link counts as a taken name, so the export moves on to _2 rather than writing into its
    // target.
    QCOMPARE(done->record.fileName, QStringLiteral("新品_20261214_0907_2.md"));
    // The export above wrote a real index. QFile::link does not replace an existing file, so it
    // has to go first.
    QVERIFY(QFile::remove(out + QDir::separator() + services::kExportsIndexName));
    QVERIFY(QFile::link(victim, out + QDir::separator() + services::kExportsIndexName));
    const auto refused = services::writeItemExport(fs, out, services::contentAssetExport(asset("a2", "x"), {}, {}, at));
    // The index has one fixed name and cannot step aside like a Markdown file, so a link there
    // makes the export fail.
    QCOMPARE(refused.error().kind, files::ExportFsError::Kind::refused);
    QCOMPARE(testing::readBytes(victim), QByteArray("keep"));
  }

  // The server reads the index while the app writes it.
  void aConcurrentReaderNeverSeesHalfAnIndex() {
    QTemporaryDir dir;
    files::ExportFs fs;
    const QString index = dir.filePath(services::kExportsIndexName);
    // Both threads touch these, hence the atomics. The reader only counts, and the checks are made
    // on the test thread after the join.
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::atomic<int> broken = 0;
    std::thread reader([&] {
      while (!stop) {
        QFile f(index);
        // Until the first export there is no index to open. That is no broken read, so the loop
        // just tries again.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        ++reads;
        if (!core::Json::accept(bytes.toStdString())) ++broken;
      }
    });
    const QDateTime at = localAt(2026, 12, 14, 9, 7);
    for (int i = 0; i < 100; ++i) {
      // A new id and title each time give 100 different paths, so the index keeps being rewritten
      // while it is read.
      const auto done = services::writeItemExport(
          fs, dir.path(), services::contentAssetExport(asset(QString::number(i), QString::number(i)), {}, {}, at));
      QVERIFY(done);
    }
    // The reader loops until it sees this flag; joining first would wait forever.
    stop = true;
    reader.join();
    QCOMPARE(broken.load(), 0);
    // Without at least one read, zero broken ones would prove nothing.
    QVERIFY(reads.load() > 0);
    // All 100 exports succeeded, but the index keeps 20 records.
    QCOMPARE(services::readExportIndex(fs, dir.path(), services::kExportsIndexName, at)->size(), size_t(20));
  }
};

QTEST_MAIN(DeliveryLogicTest)
#include "delivery_logic_test.moc"
