// The daily chat logs, against real files in a temporary folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

#include "app/services/chat_log_service.h"
#include "app/testing/debug_lines.h"
#include "app/testing/fifo_rescue.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"

using orbilune::app::services::ChatLogFileInfo;
using orbilune::app::services::ChatLogService;
using orbilune::app::services::ChatLogText;

namespace {

using orbilune::app::testing::readBytes;
using orbilune::app::testing::tree;
using orbilune::app::testing::writeBytes;

// Spins until the call is done and gives its value. A time-out or an error ends the whole run
// through qFatal, so a test that expects an error has to use awaitError instead.
template <class T>
T await(const ChatLogService::Call<T>& call) {
  if (!orbilune::app::testing::spinUntil([&] { return call.isDone(); })) qFatal("a chat log call never finished");
  if (!*call.outcome()) qFatal("unexpected failure: %s", qPrintable(call.outcome()->error()));
  // The first star reaches the finished result and the second its value, which exists only because
  // the line above has ruled out an error.
  return **call.outcome();
}

// Folds the three ways a call can end into one string. The two markers in angle brackets match
// none of the prefixes the tests look for, so a time-out or an unexpected success fails a
// startsWith check.
template <class T>
QString awaitError(const ChatLogService::Call<T>& call) {
  if (!orbilune::app::testing::spinUntil([&] { return call.isDone(); })) return QStringLiteral("<timed out>");
  return *call.outcome() ? QStringLiteral("<no error>") : call.outcome()->error();
}

QDateTime at(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Keeps the order of the list, so comparing the names checks the sorting too.
QStringList names(const QList<ChatLogFileInfo>& files) {
  QStringList out;
  for (const auto& f : files) out << f.name;
  return out;
}

}  // namespace

// Each test has its own service and its own temporary folder, so the tests share nothing but log_.
class ChatLogServiceTest : public QObject {
  Q_OBJECT
  // Debug lines of the service, from whichever thread writes them.
  std::unique_ptr<orbilune::app::testing::DebugLines> log_;

 private slots:
  void initTestCase() { log_ = std::make_unique<orbilune::app::testing::DebugLines>("ChatLogService: "); }
  void cleanupTestCase() { log_.reset(); }
  // Qt Test runs this before each test function and each data row, so lines left over from one
  // cannot turn up in the next one's take().
  void init() { log_->take(); }

  void append_WritesOneLinePerMessageIntoTheDaysFile() {
    QTemporaryDir base;
    ChatLogService logs;
    QVERIFY(await(logs.init(base.path())));
    const QString dir = base.path() + "/chat_logs";
    QCOMPARE(logs.logDirectory(), dir);
    QVERIFY(QFileInfo(dir).isDir());
    // take() also empties the capture, so the check after the second init sees later lines only.
    QCOMPARE(log_->take(), QStringList{"ChatLogService: Created chat logs directory at " + dir});

    // The day in the file name comes from the time passed in, not from the clock: 23:59:59 on the
    // 7th and 00:00:01 on the 8th are two seconds apart and land in different files.
    QVERIFY(await(logs.appendMessage("hi", "p1", "协调者", at(2025, 3, 7, 9, 5, 3))));
    QVERIFY(await(logs.appendMessage("two\nlines", "p1", "Alice", at(2025, 3, 7, 23, 59, 59))));
    QVERIFY(await(logs.appendMessage("next day", "p1", "协调者", at(2025, 3, 8, 0, 0, 1))));
    // A line break inside a message is written as it is, so "two\nlines" fills two lines of the
    // file and only the first carries a time and a name.
    QCOMPARE(readBytes(dir + "/p1_2025-03-07.txt"),
             QByteArray("[09:05:03] [协调者]: hi\n[23:59:59] [Alice]: two\nlines\n"));
    QCOMPARE(readBytes(dir + "/p1_2025-03-08.txt"), QByteArray("[00:00:01] [协调者]: next day\n"));
    QCOMPARE(*logs.logFilePath("p1", QDate(2025, 3, 7)), dir + "/p1_2025-03-07.txt");
    // A second init keeps what is there and says nothing.
    QVERIFY(await(logs.init(base.path())));
    QVERIFY(log_->take().isEmpty());
  }

  void listings_TakeTheNameBeforeTheFirstUnderscoreAndSortByCodeUnits() {
    QTemporaryDir base;
    ChatLogService logs;
    await(logs.init(base.path()));
    const QString dir = base.path() + "/chat_logs";
    const QList<std::pair<QString, int>> files = {
        {"a_2025-03-06.txt", 10}, {"a_2025-03-07.txt", 1536}, {"a_notes.txt", 1},       {"b_2025-03-07.txt", 2},
        {"ba_2025-03-05.txt", 3}, {"team_a_2025-03-04.txt", 4}, {"noseparator.txt", 5}, {"exports/c_2025-01-01.txt", 6},
        {"Z_2025-01-01.txt", 7},
    };
    for (const auto& [name, size] : files) writeBytes(dir + "/" + name, QByteArray(size, 'x'));

    // The exports folder and the name without "_" give no project; "Z"
    // sorts before "a" by code unit.
    QCOMPARE(await(logs.listProjects()), (QStringList{"Z", "a", "b", "ba", "team"}));

    // "a_" anywhere in the name: ba's and team_a's files too, newest name first.
    const QList<ChatLogFileInfo> ofA = await(logs.listLogFiles("a"));
    // Descending by code unit: "t", then "b", then the names in "a". "a_notes" comes before
    // "a_2025" because "n" is a higher code unit than "2".
    QCOMPARE(names(ofA), (QStringList{"team_a_2025-03-04.txt", "ba_2025-03-05.txt", "a_notes.txt", "a_2025-03-07.txt",
                                      "a_2025-03-06.txt"}));
    QCOMPARE(ofA[3].size, 1536);
    // What follows the first underscore here is "a_2025-03-04", which is no date, so the file is
    // listed but has no day.
    QVERIFY(!ofA[0].date());
    QVERIFY(!ofA[2].date());
    QCOMPARE(*ofA[3].date(), QDate(2025, 3, 7));

    // The match is in the name, not the folder's path ("chat_logs").
    QVERIFY(await(logs.listLogFiles("chat")).isEmpty());
    // Names such as "team_a_..." begin with "t", but none contains "t_": the underscore is part of
    // what is searched for.
    QVERIFY(await(logs.listLogFiles("t")).isEmpty());
    // "ba_" has an "a" between the "b" and the underscore, so only b's own file matches.
    QCOMPARE(names(await(logs.listLogFiles("b"))), (QStringList{"b_2025-03-07.txt"}));
  }

  void date_IsTheDayTheNameStandsFor_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("day");  // null: none
    QTest::newRow("day") << "p1_2025-03-07.txt" << QDate(2025, 3, 7);
    QTest::newRow("no suffix") << "p1_2025-03-07" << QDate(2025, 3, 7);
    QTest::newRow("every .txt goes") << "p1_2025-03-07.txt.txt" << QDate(2025, 3, 7);
    // The last ten characters are not searched for a day, so an id with an underscore in it yields
    // none.
    QTest::newRow("id with underscore") << "team_a_2025-03-07.txt" << QDate();
    QTest::newRow("notes") << "p1_notes.txt" << QDate();
    QTest::newRow("no underscore") << "p12025-03-07.txt" << QDate();
    // Shaped like a date but not in the calendar; the result has to be empty, not an optional
    // around an invalid QDate.
    QTest::newRow("no such day") << "p1_2025-02-30.txt" << QDate();
    QTest::newRow("with a time") << "p1_2025-03-07T10:00:00.txt" << QDate();
  }
  void date_IsTheDayTheNameStandsFor() {
    QFETCH(QString, name);
    QFETCH(QDate, day);
    // The size plays no part in the day, so 0 will do.
    const std::optional<QDate> got = ChatLogFileInfo{name, 0}.date();
    QCOMPARE(got.value_or(QDate()), day);
    // An optional holding an invalid date would pass the comparison above, because value_or turns
    // an empty one into a null date as well. This check tells the two apart.
    QCOMPARE(got.has_value(), day.isValid());
  }

  void readLog_GivesTheTextOrEmpty() {
    QTemporaryDir base;
    ChatLogService logs;
    await(logs.init(base.path()));
    await(logs.appendMessage("你好", "p1", "我", at(2025, 3, 7, 8, 0, 0)));
    // Drops the line about the created folder, so the empty log expected below speaks for the
    // reads alone.
    log_->take();
    QCOMPARE(await(logs.readLog("p1", QDate(2025, 3, 7))), (ChatLogText{"[08:00:00] [我]: 你好\n"}));
    // A day without a file is an ordinary empty answer and writes no debug line.
    QCOMPARE(await(logs.readLog("p1", QDate(2025, 3, 6))), ChatLogText{});
    QCOMPARE(log_->take(), QStringList());

    // Bytes that are not UTF-8 are a failure, not mended text.
    writeBytes(base.path() + "/chat_logs/p1_2025-03-05.txt", QByteArray("ok \xff\xfe bad\n"));
    // The caller gets the same empty text as for a missing day; only the debug line shows that the
    // read failed.
    QCOMPARE(await(logs.readLog("p1", QDate(2025, 3, 5))), ChatLogText{});
    const QStringList log = log_->take();
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith("ChatLogService: Failed to read log: invalid UTF-8"), qPrintable(log[0]));
  }

  // A log over the cap gives its newest whole lines and says so; a file of
  // exactly the cap is whole.
  void readLog_ALargeLogGivesItsNewestLines() {
    QTemporaryDir base;
    ChatLogService logs;
    await(logs.init(base.path()));
    log_->take();
    const QString dir = base.path() + "/chat_logs/";
    const QByteArray newest = "[23:59:59] [我]: 最后一条\n";
    // Old lines of three-byte characters, so the cut may fall inside one.
    const QByteArray oldLine = "[08:00:00] [我]: " + QString(40, QChar(u'旧')).toUtf8() + "\n";
    QByteArray big;
    while (big.size() <= ChatLogService::kReadCap) big += oldLine;
    // The loop has already gone past the cap, so the file is too large even before this line is
    // added.
    big += newest;
    writeBytes(dir + "p1_2025-03-07.txt", big);
    const ChatLogText read = await(logs.readLog("p1", QDate(2025, 3, 7)));
    QVERIFY(read.partial);
    QVERIFY(read.text.endsWith(QString::fromUtf8(newest)));
    // Starting with a complete old line shows that the broken line at the cut was dropped.
    QVERIFY(read.text.startsWith(QString::fromUtf8(oldLine)));
    QVERIFY(read.text.toUtf8().size() <= ChatLogService::kReadCap);
    // Only the line broken by the cut may be lost. With old lines of 139 bytes the text must be at
    // least the cap less 138 bytes, so a read that gives up much more than needed fails here.
    QVERIFY(read.text.toUtf8().size() > ChatLogService::kReadCap - oldLine.size());

    // One byte per character, so the text length compared below equals the byte count.
    const QByteArray exact = QByteArray(ChatLogService::kReadCap - 1, 'a') + '\n';
    writeBytes(dir + "p1_2025-03-06.txt", exact);
    const ChatLogText whole = await(logs.readLog("p1", QDate(2025, 3, 6)));
    QVERIFY(!whole.partial);
    QCOMPARE(whole.text.size(), exact.size());
    // Shortening a large log is reported through partial, not through a debug line.
    QCOMPARE(log_->take(), QStringList());
  }

  // A FIFO named like a day log is no log: neither an append nor a read
  // waits in its open, so the one worker doing both keeps answering.
  void aFifoAsADayLog_HoldsNeitherAppendsNorReads() {
    QTemporaryDir base;
    ChatLogService logs;
    await(logs.init(base.path()));
    log_->take();
    // Has to exist before the first call, so that both the append and the read meet it.
    orbilune::app::testing::FifoRescue fifo(base.path() + "/chat_logs/p1_2025-03-07.txt");
    QVERIFY(fifo.made());
    // Both calls are started before either is awaited, so the read is already waiting its turn
    // while the append deals with the FIFO.
    const auto appended = logs.appendMessage("hi", "p1", "me", at(2025, 3, 7, 9, 0, 0));
    const auto read = logs.readLog("p1", QDate(2025, 3, 7));
    // A failed append finishes with the value false, not with an error; await would end the run on
    // an error.
    QVERIFY(!await(appended));
    QCOMPARE(await(read), ChatLogText{});
    // The next day's file is an ordinary one, and writing and reading it shows that the worker
    // still serves calls.
    QVERIFY(await(logs.appendMessage("hi", "p1", "me", at(2025, 3, 8, 9, 0, 0))));
    QCOMPARE(await(logs.readLog("p1", QDate(2025, 3, 8))), (ChatLogText{"[09:00:00] [me]: hi\n"}));
    QVERIFY2(!fifo.rescued(), "the worker waited in the FIFO's open");
    const QStringList lines = log_->take();
    QCOMPARE(lines.size(), 2);
    // The append was called first, so its line comes first.
    QVERIFY2(lines[0].startsWith("ChatLogService: Failed to write log: "), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("ChatLogService: Failed to read log: not a regular file"), qPrintable(lines[1]));
  }

  void beforeInit_AppendsAreSkippedAndReadsAreEmpty() {
    ChatLogService logs;
    QVERIFY(!await(logs.appendMessage("hi", "p1", "me", at(2025, 3, 7, 9, 0, 0))));
    QCOMPARE(log_->take(), QStringList{"ChatLogService: Not initialized, skipping log"});
    QVERIFY(await(logs.listProjects()).isEmpty());
    QVERIFY(await(logs.listLogFiles("p1")).isEmpty());
    QCOMPARE(await(logs.readLog("p1", QDate(2025, 3, 7))), ChatLogText{});
    // Without init there is no folder to build a path from, so the result is empty.
    QVERIFY(!logs.logFilePath("p1", QDate(2025, 3, 7)));
  }

  void unsafeIds_BuildNoPath_data() {
    QTest::addColumn<QString>("id");
    QTest::newRow("parent folders") << "../../x";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    // Joined from parts because a plain literal with a nul inside would end at the nul.
    QTest::newRow("nul") << QString("a") + QChar(u'\0') + "b";
  }
  void unsafeIds_BuildNoPath() {
    QFETCH(QString, id);
    QTemporaryDir root;
    // Two levels deep, so that "../../x" taken from chat_logs leads to app/x_2025-03-07.txt, still
    // inside root and therefore inside the tree compared at the end.
    const QString base = root.path() + "/app/bin";
    ChatLogService logs;
    await(logs.init(base));
    // A file where the id would lead if it were spliced into a path.
    if (!id.contains(QChar(u'\0'))) {
      writeBytes(QDir::cleanPath(base + "/chat_logs/" + id + "_2025-03-07.txt"), "outside\n");
    }
    // Three of the ids end in "b". A log for the plain id "b" must be neither listed nor changed
    // on their behalf.
    writeBytes(base + "/chat_logs/b_2025-03-07.txt", "b\n");
    // Taken after the files are planted and before the first refused call, so any entry a call
    // adds or removes shows up.
    const QStringList before = tree(root.path());
    log_->take();

    QVERIFY(!await(logs.appendMessage("hi", id, "me", at(2025, 3, 7, 9, 0, 0))));
    QCOMPARE(log_->take(), QStringList{"ChatLogService: Invalid project id, skipping log: " + id});
    QCOMPARE(await(logs.readLog(id, QDate(2025, 3, 7))), ChatLogText{});
    QVERIFY(await(logs.listLogFiles(id)).isEmpty());
    QVERIFY(!logs.logFilePath(id, QDate(2025, 3, 7)));
    // An export reports the refusal as an error, while the append gives false and the reads give
    // nothing.
    QVERIFY(awaitError(logs.exportLog(base + "/chat_logs/exports", id, "2025-03-07", "text"))
                .startsWith("invalid project id"));
    QCOMPARE(tree(root.path()), before);
  }

  void dotsInsideAnId_AreAnOrdinaryName() {
    QTemporaryDir base;
    ChatLogService logs;
    await(logs.init(base.path()));
    // Without a separator the dots cannot leave the folder, so refusing every id that contains
    // ".." would be too strict.
    QVERIFY(await(logs.appendMessage("hi", "a..b", "me", at(2025, 3, 7, 9, 0, 0))));
    QCOMPARE(readBytes(base.path() + "/chat_logs/a..b_2025-03-07.txt"), QByteArray("[09:00:00] [me]: hi\n"));
  }

  void uncreatableFolder_FailsInitAndThenEachAppend() {
    QTemporaryDir base;
    // A file where the folder should be: no permission trick that root ignores.
    writeBytes(base.path() + "/chat_logs", "not a folder");
    ChatLogService logs;
    QVERIFY(awaitError(logs.init(base.path())).startsWith("not a directory"));
    // The folder is remembered although init failed. That is why the append below gets as far as a
    // failed write and does not report "Not initialized".
    QCOMPARE(logs.logDirectory(), base.path() + "/chat_logs");
    QVERIFY(!await(logs.appendMessage("hi", "p1", "me", at(2025, 3, 7, 9, 0, 0))));
    const QStringList log = log_->take();
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith("ChatLogService: Failed to write log: "), qPrintable(log[0]));
    QVERIFY(await(logs.listProjects()).isEmpty());

    QTemporaryDir other;
    writeBytes(other.path() + "/blocker", "file");
    ChatLogService nested;
    // Here the file stands in for a parent folder, so creating chat_logs below it fails; in the
    // first case chat_logs itself was the file.
    QVERIFY(awaitError(nested.init(other.path() + "/blocker")).startsWith("cannot create directory"));
  }

  void exportLog_WritesAndReplacesTheDaysFile() {
    QTemporaryDir base;
    ChatLogService logs;
    const QString exports = base.path() + "/chat_logs/exports";
    // No init was called: an export takes its folder as an argument and creates it when it is
    // missing.
    const QString path = await(logs.exportLog(exports, "default", "2025-03-07", "第一版\n"));
    QCOMPARE(path, QDir::toNativeSeparators(exports + "/default_2025-03-07.txt"));
    QCOMPARE(readBytes(path), QByteArray("第一版\n"));
    // Same folder, id and day give the same path, and the new text replaces the old one instead of
    // being added to it.
    QCOMPARE(await(logs.exportLog(exports, "default", "2025-03-07", "second\n")), path);
    QCOMPARE(readBytes(path), QByteArray("second\n"));
    // No day: the name ends in "_".
    QCOMPARE(await(logs.exportLog(exports, "p1", "", "x")), QDir::toNativeSeparators(exports + "/p1_.txt"));

    // writeBytes creates the folders above, which leaves "exports" itself as a file where the
    // export needs a folder.
    writeBytes(base.path() + "/blocked/chat_logs/exports", "a file in the way");
    QVERIFY(awaitError(logs.exportLog(base.path() + "/blocked/chat_logs/exports", "p1", "2025-03-07", "x"))
                .startsWith("cannot create directory"));
  }
};

QTEST_GUILESS_MAIN(ChatLogServiceTest)
#include "chat_log_service_test.moc"
