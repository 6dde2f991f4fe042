// The file facilities of the platform layer: the capped reader's kinds and
// "show in folder" as a recording desktop shell sees it.
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "app/platform/capped_file_reader.h"
#include "app/platform/clock.h"
#include "app/platform/desktop_shell.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using platform::FileReadError;

namespace {

// Keeps only what it would have opened.
class RecordingShell final : public platform::DesktopShell {
 public:
  bool openPath(const QString& path) override {
    opened << path;
    return true;
  }
  bool openUrl(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

}  // namespace

class PlatformFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(dir_.isValid()); }

  void cappedRead_givesEachKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");  // -1: a FIFO, -2: a directory, -3: nothing
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("error");  // -1: bytes
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("missing") << "none.json" << qint64(-3) << qint64(16) << int(FileReadError::missing) << qint64(0) << false;
    QTest::newRow("fifo") << "pipe" << qint64(-1) << qint64(16) << int(FileReadError::notRegularFile) << qint64(0) << false;
    QTest::newRow("directory") << "folder" << qint64(-2) << qint64(16) << int(FileReadError::notRegularFile) << qint64(0)
                               << false;
    QTest::newRow("empty") << "empty" << qint64(0) << qint64(16) << -1 << qint64(0) << false;
    QTest::newRow("exactly the cap") << "cap" << qint64(16) << qint64(16) << -1 << qint64(16) << false;
    QTest::newRow("over the cap") << "big" << qint64(40000) << qint64(1000) << -1 << qint64(1000) << true;
  }
  void cappedRead_givesEachKind() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(qint64, cap);
    QFETCH(int, error);
    QFETCH(qint64, kept);
    QFETCH(bool, truncated);
    const QString path = dir_.filePath(name);
    if (size == -1) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (size == -2) QVERIFY(QDir().mkpath(path));
    if (size >= 0) testing::writeBytes(path, QByteArray(size, 'x'));

    const platform::CappedRead sync = platform::readCappedFile(path, cap);
    // The same outcome off the thread; a timer posted before the read
    // fires before its result.
    bool timerFired = false;
    bool timerFirst = false;
    std::optional<platform::CappedRead> async;
    QTimer::singleShot(0, [&] { timerFired = true; });
    platform::readCappedFileAsync(path, cap).then([&](const platform::CappedRead& r) {
      timerFirst = timerFired;
      async = r;
    });
    QVERIFY2(testing::spinUntil([&] { return async.has_value(); }), "the read's outcome never came");
    QVERIFY(timerFirst);
    const platform::CappedRead* const both[] = {&sync, &*async};
    for (const platform::CappedRead* r : both) {
      if (error >= 0) {
        QVERIFY(!r->has_value());
        QCOMPARE(int(r->error()), error);
      } else {
        QVERIFY(r->has_value());
        QCOMPARE(qint64((*r)->bytes.size()), kept);
        QCOMPARE((*r)->truncated, truncated);
      }
    }
  }

  void cappedRead_unreadableFileIsUnreadable() {
    if (::geteuid() == 0) QSKIP("root reads any file");
    const QString path = dir_.filePath(QStringLiteral("locked"));
    testing::writeBytes(path, "x");
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const platform::CappedRead r = platform::readCappedFile(path, 10);
    QVERIFY(!r);
    QCOMPARE(r.error(), FileReadError::unreadable);
  }

  void showInFolder_opensTheParentFolderNeverTheFile() {
    RecordingShell shell;
    const QString file = dir_.filePath(QStringLiteral("exports/report.md"));
    testing::writeBytes(file, "# report");
    QVERIFY(shell.showInFolder(file));
    QVERIFY(!shell.showInFolder(QStringLiteral("  ")));
    QCOMPARE(shell.opened, QStringList{dir_.filePath(QStringLiteral("exports"))});
  }

  void settableClock_movesOnlyWhenTold() {
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-01-02T08:00:00Z"), Qt::ISODate);
    platform::SettableClock clock(start);
    QCOMPARE(clock.now(), start);
    clock.advance(1500);
    QCOMPARE(clock.nowMs(), start.toMSecsSinceEpoch() + 1500);
    clock.set(start);
    QCOMPARE(clock.now(), start);
  }

 private:
  QTemporaryDir dir_;
};

QTEST_MAIN(PlatformFilesTest)
#include "platform_files_test.moc"
