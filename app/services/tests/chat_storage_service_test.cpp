// The local chat database, against a real file under a temporary HOME
// (Documents = $HOME/Documents).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>

#include "app/services/chat_storage_service.h"
#include "app/testing/debug_lines.h"
#include "app/testing/wait.h"

using orbilune::app::services::ChatMessage;
using orbilune::app::services::ChatSession;
using orbilune::app::services::ChatStorageService;

namespace {

// Set once by main before any test runs; every path in the tests is built from it.
QString gHome;


QString dbPath() { return gHome + "/Documents/orbilune/data/chat_history.db"; }

// Hands errors back to the test, unlike a helper that stops the run, and turns a time-out into an
// error as well. It returns a copy of the outcome, so the same call can be awaited more than once.
template <class T>
std::expected<T, QString> await(const ChatStorageService::Call<T>& call) {
  if (!orbilune::app::testing::spinUntil([&] { return call.isDone(); })) return std::unexpected(QString("timed out"));
  return *call.outcome();
}

// A clock the test moves; each read advances it by step ms.
struct TestClock {
  // Starts at start and moves stepMs milliseconds at each read.
  explicit TestClock(int64_t start, int64_t stepMs = 0)
      : now(std::make_shared<std::atomic<int64_t>>(start)), step(stepMs) {}
  // Shared with the functions made by fn(), so a test can still move the time after the store has
  // taken its clock. Atomic because the store may read it on another thread.
  std::shared_ptr<std::atomic<int64_t>> now;
  int64_t step;
  // Captures copies of the pointer and the step, not this, so the function does not depend on the
  // TestClock staying alive.
  ChatStorageService::Clock fn() const {
    auto n = now;
    auto s = step;
    // fetch_add gives the value before the addition: a start of 1000 and a step of 10 read as
    // 1000, 1010, 1020.
    return [n, s] { return n->fetch_add(s) ; };
  }
};

// Direct reads of the file, beside the store.
class Raw {
 public:
  // Opened without SQLITE_OPEN_CREATE, so looking at a missing database does not create it.
  Raw() { sqlite3_open_v2(dbPath().toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~Raw() { sqlite3_close(db_); }
  // The first column of every row, as text.
  QStringList column(const char* sql, const QString& arg = {}) {
    sqlite3_stmt* st = nullptr;
    QStringList out;
    // A statement that cannot be prepared gives a marker row, so that it is not taken for an empty
    // result.
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return {"<error>"};
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the UTF-8 buffer is a
    // temporary that is gone after this statement.
    if (!arg.isNull()) sqlite3_bind_text(st, 1, arg.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(st, 0);
      // Keeps a NULL column apart from an empty text.
      out << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString("<null>"));
    }
    sqlite3_finalize(st);
    return out;
  }
  // One string per schema object, with its SQL, so comparing two lists reveals any change to the
  // schema. IFNULL is needed because automatic indexes have no SQL, and joining a NULL would make
  // the whole string NULL.
  QStringList master() { return column("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name"); }
  int userVersion() { return column("PRAGMA user_version").value(0).toInt(); }
  // Ignores the result, so a test has to read back what it wanted to change.
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

// The project is "p" whatever the session; a test that cares about it sets projectId afterwards.
ChatMessage message(const QString& id, const QString& session, const QString& content, int64_t createdAt) {
  ChatMessage m;
  m.id = id;
  m.sessionId = session;
  m.projectId = "p";
  m.senderId = "user";
  m.senderName = "Me";
  m.content = content;
  m.createdAt = createdAt;
  m.isFromMe = true;
  return m;
}

// A QDateTime built without a zone is in local time, so the expected day holds in whatever time
// zone the test runs.
int64_t localMs(int year, int month, int day, int hour) {
  return QDateTime(QDate(year, month, day), QTime(hour, 0)).toMSecsSinceEpoch();
}

}  // namespace

// The tests share one database file and run in the order they are declared, so they keep apart by
// using their own project names and message ids. Nothing empties log_ between tests: one that
// opens a store without calling take() leaves its lines to the next.
class ChatStorageServiceTest : public QObject {
  Q_OBJECT
  // Debug lines of the service, from whichever thread writes them.
  std::unique_ptr<orbilune::app::testing::DebugLines> log_;

 private slots:
  void initTestCase() { log_ = std::make_unique<orbilune::app::testing::DebugLines>("ChatStorageService: "); }
  void cleanupTestCase() { log_.reset(); }

  // Runs first: the documents folder has no database yet.
  void aFailedOpenIsTriedAgainByTheNextCall() {
    QVERIFY(QDir().mkpath(gHome + "/Documents"));
    QFile blocker(gHome + "/Documents/orbilune");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // A plain file now sits where the service needs the folder "orbilune", so the open must fail.
    blocker.close();
    ChatStorageService store;
    auto failed = await(store.getActiveSession("p"));
    QVERIFY(!failed);
    QVERIFY(log_->take().first().startsWith("ChatStorageService: Failed to initialize database: "));

    // The same store object is used again, which shows that a failed open is not kept as its final
    // state.
    QVERIFY(QFile::remove(gHome + "/Documents/orbilune"));
    auto none = await(store.getActiveSession("p"));
    QVERIFY2(none, qPrintable(none ? QString() : none.error()));  // QVERIFY2 reads its message on a pass too
    // The call succeeded, but the optional inside is empty: having no session is not an error.
    QVERIFY(!*none);
    const QStringList log = log_->take();
    QCOMPARE(log, (QStringList{"ChatStorageService: Database tables created",
                               "ChatStorageService: Database initialized at " + dbPath()}));
  }

  void theFirstOpenCreatesTheSchema() {
    QVERIFY(QFile::exists(dbPath()));
    Raw raw;
    QStringList names = raw.column("SELECT name FROM sqlite_master");
    for (const char* name : {"chat_sessions", "chat_messages", "chat_messages_fts", "idx_messages_session",
                             "idx_messages_project", "idx_messages_created", "idx_sessions_project", "messages_ai",
                             "messages_ad", "messages_au"}) {
      QVERIFY2(names.contains(name), name);
    }
    // An underscore in LIKE stands for any one character, so this finds messages_ai, messages_ad
    // and messages_au.
    QCOMPARE(raw.column("SELECT type FROM sqlite_master WHERE name LIKE 'messages_a_'"),
             (QStringList{"trigger", "trigger", "trigger"}));
    QCOMPARE(raw.userVersion(), 1);
    // This setting belongs to a connection, not to the file, so the value read here is that of
    // Raw's own connection.
    QVERIFY(raw.column("PRAGMA foreign_keys") == QStringList{"0"});
    const QString fts = raw.column("SELECT sql FROM sqlite_master WHERE name = 'chat_messages_fts'").value(0);
    // With external content the index keeps no copy of the messages and finds them by rowid, so it
    // stays in step only through the triggers.
    QVERIFY2(fts.contains("content='chat_messages', content_rowid='rowid'"), qPrintable(fts));
  }

  // Calls made before the first open has finished all land on one open.
  void callsBeforeTheOpenShareIt() {
    ChatStorageService store;
    // All three calls are started before any is awaited. The first must find no session and the
    // third must find the one made by the second, so they also have to take effect in the order
    // they were called.
    auto a = store.getActiveSession("shared");
    auto b = store.createSession("shared");
    auto c = store.getActiveSession("shared");
    QVERIFY(await(a) && !*await(a));
    QVERIFY(await(b));
    auto s = await(c);
    QVERIFY(s && *s);
    QCOMPARE((*s)->id, *await(b));
    // A single line means a single open; the tables were there already, so no line reports
    // creating them.
    QCOMPARE(log_->take(), QStringList{"ChatStorageService: Database initialized at " + dbPath()});
  }

  void aSecondOpenChangesNothing() {
    // The temporary Raw closes its connection at the end of this statement, before the store opens
    // the file.
    const QStringList before = Raw().master();
    {
      // The block destroys the store before the schema is read again.
      ChatStorageService fresh;
      QVERIFY(await(fresh.init()));
    }
    QCOMPARE(Raw().master(), before);
    QCOMPARE(log_->take(), QStringList{"ChatStorageService: Database initialized at " + dbPath()});

    // A newer stamp is set back to 1 and nothing else changes.
    Raw().exec("PRAGMA user_version = 7");
    {
      ChatStorageService fresh;
      QVERIFY(await(fresh.init()));
    }
    QCOMPARE(Raw().userVersion(), 1);
    QCOMPARE(Raw().master(), before);
    QVERIFY(!log_->take().join("\n").contains("tables created"));
  }

  void sessionsAreTitledByTheLocalDay_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("title");
    QTest::newRow("5 March") << qint64(localMs(2026, 3, 5, 10)) << "新对话 3/5";
    QTest::newRow("12 November") << qint64(localMs(2026, 11, 12, 23)) << "新对话 11/12";
  }
  void sessionsAreTitledByTheLocalDay() {
    QFETCH(qint64, now);
    QFETCH(QString, title);
    // With a step of 1 each reading is different, which shows which reading went into which field.
    TestClock clock(now, 1);
    ChatStorageService store(clock.fn());
    // The rows of this test share the database, so each needs a project of its own.
    const QString project = "title " + title;
    auto id = await(store.createSession(project));
    QVERIFY2(id, qPrintable(id ? QString() : id.error()));  // QVERIFY2 reads its message on a pass too
    // The id and the dates come from two readings of the clock.
    QCOMPARE(*id, "session_" + QString::number(now));
    auto s = await(store.getActiveSession(project));
    QVERIFY(s && *s);
    QCOMPARE((*s)->title, std::optional<QString>(title));
    // Both dates come from the second reading, so a new session starts with them equal.
    QCOMPARE((*s)->createdAt, now + 1);
    QCOMPARE((*s)->updatedAt, now + 1);
    QCOMPARE((*s)->messageCount, std::optional<int64_t>(0));
    QVERIFY(!(*s)->lastMessage);
  }

  void lastMessageIsCutAtAHundredUnits_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("last");
    // 101 units become the first 100 and three dots, 103 in all; exactly 100 stay as they are.
    QTest::newRow("101") << QString(101, 'a') << QString(100, 'a') + "...";
    QTest::newRow("100") << QString(100, 'b') << QString(100, 'b');
    QTest::newRow("short") << "hi" << "hi";
  }
  void lastMessageIsCutAtAHundredUnits() {
    QFETCH(QString, content);
    QFETCH(QString, last);
    ChatStorageService store;
    // The lengths 101, 100 and 2 give each row its own project.
    const QString project = "cut " + QString::number(content.size());
    auto id = await(store.createSession(project));
    QVERIFY(id);
    auto m = message("cut-" + QString::number(content.size()) + last.right(1), *id, content, 1);
    m.projectId = project;
    QVERIFY(await(store.saveMessage(m)));
    auto s = await(store.getActiveSession(project));
    QVERIFY(s && *s);
    QCOMPARE((*s)->lastMessage, std::optional<QString>(last));
    auto stored = await(store.getSessionMessages(*id));
    QVERIFY(stored && stored->size() == 1);
    // Only the preview in the session is cut; the message itself is stored whole.
    QCOMPARE(stored->front().content, content);
  }

  void clearingEmptiesTheSessionAndTheIndex() {
    // The step makes each later write carry a later time, which the updatedAt check after the
    // clearing relies on.
    TestClock clock(1'000'000, 10);
    ChatStorageService store(clock.fn());
    auto id = await(store.createSession("clear"));
    QVERIFY(id);
    // Saved out of order: they come back oldest first.
    QVERIFY(await(store.saveMessage(message("c2", *id, "second walrus", 200))));
    QVERIFY(await(store.saveMessage(message("c1", *id, "first walrus", 100))));
    QVERIFY(await(store.saveMessage(message("c3", *id, "third walrus", 300))));
    auto s = await(store.getActiveSession("clear"));
    QVERIFY(s && *s);
    QCOMPARE((*s)->messageCount, std::optional<int64_t>(3));
    QCOMPARE((*s)->lastMessage, std::optional<QString>("third walrus"));
    auto messages = await(store.getSessionMessages(*id));
    QVERIFY(messages);
    QStringList ids;
    for (const auto& m : *messages) ids << m.id;
    QCOMPARE(ids, (QStringList{"c1", "c2", "c3"}));
    const char* match = "SELECT rowid FROM chat_messages_fts WHERE chat_messages_fts MATCH ?";
    // "walrus" must not appear in the messages of other tests, because this search covers the
    // whole database.
    QCOMPARE(Raw().column(match, "walrus").size(), 3);

    QVERIFY(await(store.clearSessionMessages(*id)));
    auto cleared = await(store.getActiveSession("clear"));
    QVERIFY(cleared && *cleared);
    QCOMPARE((*cleared)->id, *id);
    QCOMPARE((*cleared)->messageCount, std::optional<int64_t>(0));
    QVERIFY(!(*cleared)->lastMessage);
    QVERIFY((*cleared)->updatedAt > (*s)->updatedAt);
    auto none = await(store.getSessionMessages(*id));
    QVERIFY(none && none->isEmpty());
    // Deleting rows from chat_messages does not by itself clean an external-content index; entries
    // left behind would still match here.
    QVERIFY(Raw().column(match, "walrus").isEmpty());
  }

  void aDuplicateMessageIdFailsAndChangesNothing() {
    TestClock clock(5'000);
    ChatStorageService store(clock.fn());  // the clock stands still
    auto id = await(store.createSession("dup"));
    QVERIFY(id);
    QVERIFY(await(store.saveMessage(message("d1", *id, "original", 1))));
    const auto before = await(store.getActiveSession("dup"));
    // Moved on so that a session touched by the failed save would show a different updatedAt.
    clock.now->store(6'000);
    auto again = await(store.saveMessage(message("d1", *id, "replacement", 2)));
    QVERIFY(!again);
    QVERIFY(again.error().contains("UNIQUE", Qt::CaseInsensitive));
    // Compares the whole session, so the count, the preview and the dates must all be as before:
    // the failed insert leaves no half-done update.
    QCOMPARE(await(store.getActiveSession("dup")), before);
    auto stored = await(store.getSessionMessages(*id));
    QVERIFY(stored && stored->size() == 1);
    QCOMPARE(stored->front().content, QString("original"));
    // A second session in the same millisecond fails the same way.
    clock.now->store(5'000);
    // The clock reads 5000 again, which gives the id session_5000 that this test's first session
    // already has.
    QVERIFY(!await(store.createSession("dup")));
  }

  void aMessageForAMissingSessionIsStoredAlone() {
    ChatStorageService store;
    QVERIFY(await(store.createSession("orphan")));
    // Joins the id, the update time and the count of each session into one string, so a change to
    // any session shows in the comparison.
    const QStringList before = Raw().column("SELECT id || updated_at || message_count FROM chat_sessions ORDER BY id");
    QVERIFY(await(store.saveMessage(message("o1", "session_missing", "lost?", 1))));
    auto stored = await(store.getSessionMessages("session_missing"));
    QVERIFY(stored && stored->size() == 1);
    QCOMPARE(Raw().column("SELECT id || updated_at || message_count FROM chat_sessions ORDER BY id"), before);
  }

  void theActiveSessionIsTheLastUpdated() {
    TestClock clock(9'000'000, 5);
    // Two readings per session: the older one is dated 9000005 and the newer one 9000015.
    ChatStorageService store(clock.fn());
    auto older = await(store.createSession("active"));
    auto newer = await(store.createSession("active"));
    QVERIFY(older && newer);
    auto s = await(store.getActiveSession("active"));
    QVERIFY(s && *s);
    QCOMPARE((*s)->id, *newer);
    // A message moves the older one ahead.
    QVERIFY(await(store.saveMessage(message("a1", *older, "bump", 1))));
    // The message's own createdAt is 1, so the older session can only have moved ahead through the
    // clock reading at the save.
    s = await(store.getActiveSession("active"));
    QVERIFY(s && *s);
    QCOMPARE((*s)->id, *older);
    auto none = await(store.getActiveSession("no such project"));
    QVERIFY(none && !*none);
  }

  void updateSessionTakesOnlySessionColumns() {
    TestClock clock(42'000, 1);
    ChatStorageService store(clock.fn());
    auto id = await(store.createSession("update"));
    QVERIFY(id);
    // A named variable because updateSession adds updated_at to the caller's map, as the checks
    // below confirm.
    QVariantMap values{{"title", "Renamed"}};
    QVERIFY(await(store.updateSession(*id, values)));
    QVERIFY(values.contains("updated_at"));
    auto s = await(store.getActiveSession("update"));
    QVERIFY(s && *s);
    QCOMPARE((*s)->title, std::optional<QString>("Renamed"));
    QCOMPARE((*s)->updatedAt, values.value("updated_at").toLongLong());

    // Put in front of " = ?" this key would make valid SQL that sets two columns, so it has to be
    // refused as a name that is not a session column.
    QVariantMap hostile{{"title = 'x', project_id", "y"}};
    QVERIFY(!await(store.updateSession(*id, hostile)));
    // The update time is compared as well, so the refused call may not even touch the row.
    QCOMPARE(await(store.getActiveSession("update")), s);
  }

  void rowsReadByKind() {
    ChatMessage m = message("r1", "s", "text", -5);
    m.senderName.reset();
    QVariantMap row = m.toMap();
    QVERIFY(row.value("sender_name").isNull());
    QVERIFY(row.value("agent_status").isNull());
    // The flag is stored as the integer 1, not as a bool.
    QCOMPARE(row.value("is_from_me"), QVariant(1));
    QVERIFY(ChatMessage::fromMap(row) == m);

    // Only 1 counts as true, so 2 is accepted but reads as false.
    row["is_from_me"] = 2;
    // A null content type falls back to "text" and does not reject the row.
    row["content_type"] = QVariant();
    auto odd = ChatMessage::fromMap(row);
    QVERIFY(odd);
    QVERIFY(!odd->isFromMe);
    QCOMPARE(odd->contentType, QString("text"));
    row["is_from_me"] = QVariant();
    QVERIFY(ChatMessage::fromMap(row) && !ChatMessage::fromMap(row)->isFromMe);

    // Kinds are not converted: the number 5 is no id and the text "5" is no time. sender_name may
    // be null, as shown above, but not a number.
    for (auto [key, value] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"id", 5}, {"created_at", "5"}, {"is_from_me", "1"}, {"content", QVariant()}, {"sender_name", 3}}) {
      // A fresh copy each time, so the one changed field is the only reason for the refusal.
      QVariantMap bad = m.toMap();
      bad[key] = value;
      QVERIFY2(!ChatMessage::fromMap(bad), key);
    }
    // updated_at is missing here; the next line adds it and passes without a title, a count or a
    // last message, so those are optional.
    QVERIFY(!ChatSession::fromMap({{"id", "s"}, {"project_id", "p"}, {"created_at", 1}}));
    QVERIFY(ChatSession::fromMap({{"id", "s"}, {"project_id", "p"}, {"created_at", 1}, {"updated_at", 2}}));
  }
};

int main(int argc, char** argv) {
  // Documents follows HOME; it must point at the temporary folder before
  // the application object exists.
  QTemporaryDir home;
  // Without a temporary folder the run stops before HOME is changed.
  if (!home.isValid()) return 1;
  gHome = home.path();
  qputenv("HOME", gHome.toUtf8());
  QCoreApplication app(argc, argv);
  ChatStorageServiceTest test;
  // home was declared first and is destroyed last, so the folder is removed only after the test
  // and application objects are gone.
  return QTest::qExec(&test, argc, argv);
}

#include "chat_storage_service_test.moc"
