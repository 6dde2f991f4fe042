// The export index files read off the GUI thread: what is no regular file
// or is over the cap counts nothing, and never holds the event loop.
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "app/services/export_index_reader.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using services::ExportIndexCounts;

// Loads the counts of both index files through loadExportIndexCounts and waits for them on a
// running event loop. Each row prepares a pair of files in its own directory and states the counts
// expected from them, while a timer shows whether the loop kept turning during the read.
class ExportIndexReaderTest : public QObject {
  Q_OBJECT

 private slots:
  void whatCannotBeReadWholeCountsNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO at both paths") << "fifo";
    QTest::newRow("20 MiB over the cap") << "huge";
    QTest::newRow("a readable pair") << "good";
  }
  void whatCannotBeReadWholeCountsNothing() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString exports = dir.filePath("exports_index.json");
    const QString reports = dir.filePath("delivery_reports_index.json");
    // Stays at its default for the FIFO and the oversized file. In the latter case the reports
    // file is readable, yet its record must not be counted either.
    ExportIndexCounts expected;
    if (kind == "fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(exports).constData(), 0600), 0);
      QCOMPARE(::mkfifo(QFile::encodeName(reports).constData(), 0600), 0);
    } else if (kind == "huge") {
      // A valid list whose tail lies past 16 MiB.
      QByteArray big = "[{\"export_type\":\"lead\"}";
      // Blanks keep the list valid JSON, so size alone is what rules it out.
      big += QByteArray(20 * 1024 * 1024, ' ');
      big += "]";
      testing::writeBytes(exports, big);
      testing::writeBytes(reports, "[{}]");
    } else {
      testing::writeBytes(exports, R"([{"export_type":"lead"},{},{"export_type":"playbook_run"}])");
      testing::writeBytes(reports, "[{},{}]");
      // The bare {} counts as a record of its own; the 2 is the reports.
      expected = {1, 1, 1, 2};
    }
    bool timerFired = false;
    bool timerFirst = false;
    std::optional<ExportIndexCounts> counts;
    // Queued before the load starts, so a read that held up the loop would deliver its counts
    // ahead of it.
    QTimer::singleShot(0, [&] { timerFired = true; });
    services::loadExportIndexCounts(dir.path()).then([&](const auto& r) {
      timerFirst = timerFired;
      counts = *r;
    });
    QVERIFY2(testing::spinUntil([&] { return counts.has_value(); }), "the counts never came");
    QVERIFY(timerFirst);
    QCOMPARE(*counts, expected);
  }
};

QTEST_MAIN(ExportIndexReaderTest)
#include "export_index_reader_test.moc"
