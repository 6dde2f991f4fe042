// The acceptance and health checks of the local delivery evidence: the
// markers of each kind, inclusive minimums counted in UTF-16 units over
// non-blank lines, which index counts for what, and the newest file read
// only as a regular file and only so far.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "app/services/connector_acceptance.h"
#include "app/testing/files.h"

using namespace orbilune::app;
using services::ConnectorEvidence;
using services::ConnectorExportRecord;

namespace {

// Checks how delivery evidence is judged, first on evidence built in memory and then on evidence
// read from disk. rec and body supply records and text for the in-memory slots, which call
// evaluateAcceptance and evaluateHealth without touching a file. The last slot writes real index
// files and lets readConnectorEvidence pick and load the newest export. Slots share no state; a
// slot with a _data partner runs once per row of it.
ConnectorExportRecord rec(const QString& type, const QString& path = QStringLiteral("/x/a.md")) {
  ConnectorExportRecord r;
  r.exportType = type;
  r.filePath = path;
  r.exportedAt = QDateTime(QDate(2026, 12, 14), QTime(9, 7));
  return r;
}

// lines non-blank lines of text whose whole trimmed length is chars.
QString body(int lines, int chars) {
  QStringList out;
  for (int i = 0; i < lines; ++i) out << QStringLiteral("中");
  // The blank line between entries must not count towards the line minimum. Ten lines give 10 + 9
  // * 4 = 46 units before padding.
  QString text = out.join(QStringLiteral("\r\n\r\n"));
  const int have = static_cast<int>(text.trimmed().size());
  // The padding joins the last line, so it raises the length and leaves the line count alone: for
  // 10/120 it adds 74 units.
  if (chars > have) text += QString(chars - have, u'字');
  return text;
}

}  // namespace

class ConnectorAcceptanceTest : public QObject {
  Q_OBJECT
 private slots:
  void markersPerKind_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    const QString lead = "# 发布审核：x\n- 来源内容：a\n- 复核时间：b\n- 导出时间：c\n发布上下文：d\n审核备注：e";
    QTest::newRow("lead") << "lead" << lead << true;
    // One missing marker is enough to fail, though the other five are still there.
    QTest::newRow("lead without notes") << "lead" << QString(lead).remove("审核备注：e") << false;
    QTest::newRow("run") << "playbook_run"
                         << "# SOP 执行：x\n- SOP：x\n- 执行人：f\n- 执行状态：c\n- 导出时间：t\n## 执行输入\n## 执行产出" << true;
    QTest::newRow("report, review heading") << "delivery_report"
                                            << "# OrbiLune 客户交付复核报告\n## 总体结论\n## 客户摘要\n## 风险项\n## 客户交接清单" << true;
    // The same four sections as the row above, so the missing heading alone decides the result.
    QTest::newRow("report without heading") << "delivery_report" << "## 总体结论\n## 客户摘要\n## 风险项\n## 客户交接清单" << false;
    QTest::newRow("asset") << "content_asset" << "# t\n- 导出时间：x\n## 正文\nb" << true;
    QTest::newRow("empty") << "content_asset" << "" << false;
  }
  void markersPerKind() {
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(bool, passes);
    QCOMPARE(services::hasRequiredMarkers(type, text), passes);
  }

  void minimumsAreInclusive_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("chars");
    QTest::addColumn<bool>("passes");
    QTest::newRow("lead 10/120") << "lead" << 10 << 120 << true;
    // Plenty of text does not make up for a missing line: both minimums must hold.
    QTest::newRow("lead 9/500") << "lead" << 9 << 500 << false;
    QTest::newRow("asset 12/300") << "content_asset" << 12 << 300 << true;
    QTest::newRow("asset 12/299") << "content_asset" << 12 << 299 << false;
    QTest::newRow("run 12/180") << "playbook_run" << 12 << 180 << true;
  }
  void minimumsAreInclusive() {
    QFETCH(QString, type);
    QFETCH(int, lines);
    QFETCH(int, chars);
    QFETCH(bool, passes);
    ConnectorEvidence e;
    // No file is read here, so the fields that the reader would fill are set by hand.
    e.exports = {rec(type)};
    e.latestFileExists = true;
    e.latestText = body(lines, chars);
    const auto s = services::evaluateAcceptance(e);
    // "\r" alone is a blank line; "中" is one unit.
    QCOMPARE(s.latestFileLineCount, lines);
    QCOMPARE(s.latestFileCharacterCount, std::max(chars, static_cast<int>(e.latestText.trimmed().size())));
    QCOMPARE(s.latestFileHasMinimumBody(), passes);
  }

  void whichIndexCountsForWhat() {
    ConnectorEvidence e;
    QCOMPARE(services::evaluateAcceptance(e).readyCount(), 0);
    QCOMPARE(services::evaluateAcceptance(e).latestExportType, QString("content_asset"));
    QVERIFY(!services::evaluateHealth(e).lastExportAt);
    // A delivery report listed in the exports index does not count as a delivery report, while the
    // lead beside it does count as a lead.
    e.exports = {rec("delivery_report"), rec("lead")};
    e.indexExists = true;
    // The index exists but holds blanks, which must not pass for readable.
    e.indexText = "  ";
    const auto s = services::evaluateAcceptance(e);
    QVERIFY(!s.hasDeliveryReport);
    QVERIFY(s.hasLeadExport);
    QVERIFY(!s.indexFileReadable);
    QCOMPARE(s.latestExportType, QString("delivery_report"));
    QCOMPARE(s.requiredFieldsLabel(), QString("报告字段完整"));
    e.reports = {rec("delivery_report")};
    // The reports index is now newer, 09:08 against 09:07, so the last export time must come from
    // the later of the two lists.
    e.reports[0].exportedAt = e.exports[0].exportedAt.addSecs(60);
    QVERIFY(services::evaluateAcceptance(e).hasDeliveryReport);
    QCOMPARE(services::evaluateHealth(e).lastExportAt, e.reports[0].exportedAt);
  }

  void theNewestFileIsReadOnlyAsARegularFileAndOnlySoFar() {
    QTemporaryDir dir;
    files::ExportFs fs;
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    // The path goes into the JSON unescaped, so it must hold no quote or backslash.
    auto index = [&](const QString& newest) {
      testing::writeBytes(dir.filePath("exports_index.json"),
                          "[{\"file_path\": \"" + newest.toUtf8() + "\", \"export_type\": \"content_asset\"},"
                          " {\"file_path\": \"old\", \"exported_at\": \"2020-01-01T00:00:00.000\"}]");
    };
    const QString fifo = dir.filePath("fifo.md");
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so the
    // reader has to recognise it beforehand.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    index(fifo);
    auto e = services::readConnectorEvidence(fs, dir.path(), now);
    QVERIFY(e);
    // The record without a time reads as now, so it is the newest.
    QCOMPARE(e->exports.front().filePath, fifo);
    QVERIFY(!e->latestFileExists);

    const QString big = dir.filePath("big.md");
    QByteArray bytes = "# t\n- 导出时间：x\n## 正文\n";
    // The markers sit at the head and the filler is one byte a character, so the cut at 8 MiB
    // neither loses a marker nor splits a character.
    bytes += QByteArray(9 * 1024 * 1024, 'a');
    testing::writeBytes(big, bytes);
    index(big);
    e = services::readConnectorEvidence(fs, dir.path(), now);
    QVERIFY(e->latestFileExists);
    QCOMPARE(e->latestText, QString::fromUtf8(bytes.left(8 * 1024 * 1024)));
    QVERIFY(services::evaluateAcceptance(*e).latestFileHasRequiredFields);

    // The exports index is still good here; damage to the other index alone fails the whole read.
    testing::writeBytes(dir.filePath("delivery_reports_index.json"), "not json");
    QVERIFY(!services::readConnectorEvidence(fs, dir.path(), now));
  }
};

QTEST_MAIN(ConnectorAcceptanceTest)
#include "connector_acceptance_test.moc"
