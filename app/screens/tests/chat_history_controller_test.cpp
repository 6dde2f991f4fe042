// The chat history flow through its controller alone, over a ChatLogService
// in a temporary folder: no application with a display, no widget.
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/screens/chat_history_controller.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using screens::ChatHistoryController;
using screens::SearchResultItem;

// Runs the controller against real log files and reads its state and signals directly. The folder
// and the log service are shared by all tests: initTestCase fills them once, and each test then
// builds a controller of its own, whose constructor starts the loads. Loads, searches and exports
// end later in the event loop, so a test has to wait before it reads a result. Right after a call
// it may only check what changes at once.
class ChatHistoryControllerTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Declared after the folder and so destroyed before it, which keeps the service from outliving
  // its files.
  services::ChatLogService logs_;
  QString logDir() const { return dir_.path() + "/chat_logs"; }
  QString exportDir() const { return dir_.path() + "/chat_logs/exports"; }

  // Loads and searches are tracked apart, and both must have ended. It returns false on a timeout,
  // so the result has to be verified by the caller.
  static bool settle(const ChatHistoryController& c) {
    return testing::spinUntil([&] { return !c.state().loading() && !c.state().searching; });
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The optional tells "no answer yet" from "answered with a failure". The callback writes to
    // this local, so the test must not leave before it has run.
    std::optional<bool> ready;
    logs_.init(dir_.path()).then([&](const auto& r) { ready = r.has_value(); });
    QVERIFY(testing::spinUntil([&] { return ready.has_value(); }));
    QVERIFY(*ready);
    // A file name is the project id, an underscore and the day. The two p1 files spell the
    // searched word in different cases.
    testing::writeBytes(logDir() + "/p1_2025-03-07.txt", "[09:00:00] [Bot]: an error\n[09:01:00] [我]: fine\n");
    testing::writeBytes(logDir() + "/p1_2025-03-06.txt", "[10:00:00] [Bot]: older Error\n");
    testing::writeBytes(logDir() + "/p2_2025-01-02.txt", "p2 text\n");
    // This name holds no day. It still belongs to project q, whose search fails because of it.
    testing::writeBytes(logDir() + "/q_notes.txt", "error\n");
    testing::writeBytes(logDir() + "/q_2025-03-07.txt", "error\n");
  }

  void opening_LoadsTheProjectsTheNewestDayAndItsText() {
    ChatHistoryController c(logs_, "p1", exportDir());
    // Both loads start at once, under one progress state.
    QCOMPARE(c.state().loads, 2);
    QVERIFY(!c.state().firstLoadEnded);
    QVERIFY(settle(c));
    QVERIFY(c.state().firstLoadEnded);
    // Project q is listed once although it has two files.
    QCOMPARE(c.state().projects, (QStringList{"p1", "p2", "q"}));
    QCOMPARE(c.state().days.size(), 2);
    QCOMPARE(*c.state().selectedDay, QDate(2025, 3, 7));
    QVERIFY(c.state().logText.startsWith("[09:00:00]"));

    c.selectDay(QDate(2025, 3, 6));
    QVERIFY(settle(c));
    QCOMPARE(c.state().logText, QString("[10:00:00] [Bot]: older Error\n"));

    // A quick second choice wins over the first.
    c.chooseProject("p2");
    // The old day is dropped at once, before the new project's days have arrived.
    QVERIFY(!c.state().selectedDay);
    // No event loop runs between the two choices, so the answers for p2 are still to come and must
    // not replace those for p1.
    c.chooseProject("p1");
    QVERIFY(settle(c));
    QCOMPARE(*c.state().selectedProject, QString("p1"));
    QCOMPARE(*c.state().selectedDay, QDate(2025, 3, 7));
    QVERIFY(c.state().logText.startsWith("[09:00:00]"));
  }

  void search_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<SearchResultItem>>("hits");
    // Positions count characters from the line's start: "[09:00:00] [Bot]: " takes 18 and "an " 3
    // more, which gives 21; "older " takes 6 and gives 24.
    QTest::newRow("every case, newest day first")
        << "p1" << "ERROR" << true
        << QList<SearchResultItem>{{QDate(2025, 3, 7), "[09:00:00] [Bot]: an error", 21},
                                   {QDate(2025, 3, 6), "[10:00:00] [Bot]: older Error", 24}};
    QTest::newRow("blank closes") << "p1" << "  " << false << QList<SearchResultItem>{};
    QTest::newRow("nothing found stays open") << "p1" << "nowhere" << true << QList<SearchResultItem>{};
    // The other q file does contain the word, but one file without a day leaves the whole search
    // with no hits.
    QTest::newRow("a file without a day fails it") << "q" << "error" << true << QList<SearchResultItem>{};
  }
  void search() {
    QFETCH(QString, project);
    QFETCH(QString, query);
    QFETCH(bool, open);
    QFETCH(QList<SearchResultItem>, hits);
    ChatHistoryController c(logs_, project, exportDir());
    QVERIFY(settle(c));
    // The search is opened first, so the blank query has something to close.
    c.openSearch();
    c.search(query);
    QVERIFY(settle(c));
    QCOMPARE(c.state().searchOpen, open);
    QCOMPARE(c.state().hits, hits);
  }

  void closeSearch_DropsTheSearchStillRunning() {
    ChatHistoryController c(logs_, "p1", exportDir());
    QVERIFY(settle(c));
    c.openSearch();
    c.search("error");
    // A search never ends inside the call itself: it is still running here because no event has
    // been handled since.
    QVERIFY(c.state().searching);
    c.closeSearch();
    QVERIFY(!c.state().searching);
    // Let the dropped search's reads come back: they change nothing.
    QTest::qWait(50);
    QVERIFY(c.state().hits.isEmpty());
    QVERIFY(!c.state().searchOpen);
  }

  void exportDay_WritesTheDayOrReportsWhy() {
    ChatHistoryController c(logs_, "p2", exportDir());
    QVERIFY(settle(c));
    // The spies are connected before the export starts, so no signal can be missed.
    QSignalSpy done(&c, &ChatHistoryController::exported);
    QSignalSpy failed(&c, &ChatHistoryController::exportFailed);
    c.exportDay();
    QVERIFY(done.wait(5000));
    // The signal may carry the platform's separators, so they are turned into slashes before
    // comparing.
    QCOMPARE(QDir::fromNativeSeparators(done.at(0).at(0).toString()), exportDir() + "/p2_2025-01-02.txt");
    QCOMPARE(testing::readBytes(exportDir() + "/p2_2025-01-02.txt"), QByteArray("p2 text\n"));

    // A file where the folder goes.
    testing::writeBytes(dir_.path() + "/blocker", "a file");
    // A folder cannot be created below a plain file, so this export has to fail on any platform.
    ChatHistoryController blocked(logs_, "p2", dir_.path() + "/blocker/exports");
    QVERIFY(settle(blocked));
    QSignalSpy blockedFailed(&blocked, &ChatHistoryController::exportFailed);
    blocked.exportDay();
    QVERIFY(blockedFailed.wait(5000));
    QVERIFY(!blockedFailed.at(0).at(0).toString().isEmpty());
    // This spy watches the first controller, whose export worked; the blocked one has its own.
    QCOMPARE(failed.size(), 0);
  }
};

// A core application without a display is enough, as no widget is created here.
QTEST_GUILESS_MAIN(ChatHistoryControllerTest)
#include "chat_history_controller_test.moc"
