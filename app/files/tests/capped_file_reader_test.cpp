// The capped reader: each kind of path, read on the spot and off the
// thread, never blocking on what is not a regular file.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "app/files/capped_file_reader.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using files::FileReadError;

class CappedFileReaderTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and data row, so a temporary folder that couldn't
  // be made fails there and not in a confusing file error.
  void init() { QVERIFY(dir_.isValid()); }

  // Rows that expect an error don't use kept and truncated; their values there are fillers. The
  // names differ from row to row because all the rows share one folder.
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
    // The boundary: 16 bytes under a cap of 16 must come back whole and not truncated, while the
    // next row keeps 1000 of 40000.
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
    // Nothing ever opens this FIFO for writing, so a reader that waited for a writer would hang
    // here instead of failing.
    if (size == -1) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (size == -2) QVERIFY(QDir().mkpath(path));
    if (size >= 0) testing::writeBytes(path, QByteArray(size, 'x'));

    const files::CappedRead sync = files::readCappedFile(path, cap);
    // The same outcome off the thread; a timer posted before the read
    // fires before its result.
    bool timerFired = false;
    // Records, at the moment the outcome arrives, whether the timer had already fired. It stays
    // false if the callback runs before control gets back to the event loop.
    bool timerFirst = false;
    std::optional<files::CappedRead> async;
    QTimer::singleShot(0, [&] { timerFired = true; });
    files::readCappedFileAsync(path, cap).then([&](const files::CappedRead& r) {
      timerFirst = timerFired;
      async = r;
    });
    // The outcome comes through the event loop, so the test has to wait for it. A timeout returns
    // from the test here, before async is dereferenced below.
    QVERIFY2(testing::spinUntil([&] { return async.has_value(); }), "the read's outcome never came");
    QVERIFY(timerFirst);
    // One set of checks for both results, so the async path can't drift from the blocking one.
    const files::CappedRead* const both[] = {&sync, &*async};
    for (const files::CappedRead* r : both) {
      // Error values start at 0, so -1 is free to mean that bytes are expected.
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

  // The tail read keeps a file's last bytes; what is no regular file is
  // refused as by the head read.
  void tailRead_keepsTheNewestBytes_data() {
    QTest::addColumn<qint64>("size");  // -1: a FIFO
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("fifo") << qint64(-1) << qint64(16) << false;
    QTest::newRow("empty") << qint64(0) << qint64(16) << false;
    QTest::newRow("exactly the cap") << qint64(16) << qint64(16) << false;
    QTest::newRow("over the cap") << qint64(40000) << qint64(1000) << true;
  }
  void tailRead_keepsTheNewestBytes() {
    QFETCH(qint64, size);
    QFETCH(qint64, cap);
    QFETCH(bool, truncated);
    const QString path = dir_.filePath(QStringLiteral("log"));
    // Every row uses the same name, and mkfifo fails if something is already at the path.
    QFile::remove(path);
    if (size == -1) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      const files::CappedRead r = files::readCappedFileTail(path, cap);
      QVERIFY(!r);
      QCOMPARE(r.error(), FileReadError::notRegularFile);
      return;
    }
    QByteArray bytes;
    for (qint64 i = 0; i < size; ++i) bytes += char('a' + i % 26);
    testing::writeBytes(path, bytes);
    const files::CappedRead r = files::readCappedFileTail(path, cap);
    QVERIFY(r);
    // right(cap) gives the whole array when the file is no longer than the cap, so this one
    // comparison fits the empty, exact and longer rows.
    QCOMPARE(r->bytes, bytes.right(cap));
    QCOMPARE(r->truncated, truncated);
  }

  void cappedRead_unreadableFileIsUnreadable() {
    // Root passes the permission check, so the open would succeed and the test would fail for no
    // fault of the reader.
    if (::geteuid() == 0) QSKIP("root reads any file");
    const QString path = dir_.filePath(QStringLiteral("locked"));
    testing::writeBytes(path, "x");
    // Done after the write. With only the owner's write bit left, opening for reading is denied,
    // which is neither of the errors the reader counts as missing.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const files::CappedRead r = files::readCappedFile(path, 10);
    QVERIFY(!r);
    QCOMPARE(r.error(), FileReadError::unreadable);
  }

 private:
  // Lives as long as the test object, so files stay from one row to the next; the folder is
  // removed at the end.
  QTemporaryDir dir_;
};

QTEST_MAIN(CappedFileReaderTest)
#include "capped_file_reader_test.moc"
