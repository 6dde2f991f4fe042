/*
 * Keeps chat sessions and their messages in a SQLite database, with a full-text index that
 * triggers hold in step with the messages. The calls here copy their arguments into jobs for a
 * one-thread pool, and each job opens the database if needed, runs its statements and returns a
 * value or an error text. Only those jobs use the connection, so it needs no lock. Rows come back
 * as maps from column name to value, which ChatMessage and ChatSession check field by field.
 * Calling init first is optional; it merely brings the opening, and its error, forward.
 */
#include "app/services/chat_storage_service.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <array>
#include <utility>

namespace orbilune::app::services {

namespace {

template <class T>
using Outcome = std::expected<T, QString>;
using Done = Outcome<void>;

// The schema, in the order it is created.
constexpr std::array kSchema = {
    "CREATE TABLE IF NOT EXISTS chat_sessions ("
    "id TEXT PRIMARY KEY, project_id TEXT NOT NULL, title TEXT, created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL, message_count INTEGER DEFAULT 0, last_message TEXT)",
    "CREATE TABLE IF NOT EXISTS chat_messages ("
    "id TEXT PRIMARY KEY, session_id TEXT NOT NULL, project_id TEXT NOT NULL, sender_id TEXT NOT NULL, "
    "sender_name TEXT, content TEXT NOT NULL, content_type TEXT DEFAULT 'text', agent_status TEXT, "
    "created_at INTEGER NOT NULL, is_from_me INTEGER DEFAULT 0, "
    "FOREIGN KEY (session_id) REFERENCES chat_sessions(id))",
    "CREATE INDEX IF NOT EXISTS idx_messages_session ON chat_messages(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_messages_project ON chat_messages(project_id)",
    "CREATE INDEX IF NOT EXISTS idx_messages_created ON chat_messages(created_at)",
    "CREATE INDEX IF NOT EXISTS idx_sessions_project ON chat_sessions(project_id)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS chat_messages_fts USING fts5("
    "content, sender_name, content='chat_messages', content_rowid='rowid')",
    "CREATE TRIGGER IF NOT EXISTS messages_ai AFTER INSERT ON chat_messages BEGIN "
    "INSERT INTO chat_messages_fts(rowid, content, sender_name) VALUES (new.rowid, new.content, new.sender_name); "
    "END",
    "CREATE TRIGGER IF NOT EXISTS messages_ad AFTER DELETE ON chat_messages BEGIN "
    "INSERT INTO chat_messages_fts(chat_messages_fts, rowid, content, sender_name) "
    "VALUES ('delete', old.rowid, old.content, old.sender_name); "
    "END",
    "CREATE TRIGGER IF NOT EXISTS messages_au AFTER UPDATE ON chat_messages BEGIN "
    "INSERT INTO chat_messages_fts(chat_messages_fts, rowid, content, sender_name) "
    "VALUES ('delete', old.rowid, old.content, old.sender_name); "
    "INSERT INTO chat_messages_fts(rowid, content, sender_name) VALUES (new.rowid, new.content, new.sender_name); "
    "END",
};

// The columns a session update may name.
constexpr std::array kSessionColumns = {"id",         "project_id",    "title",       "created_at",
                                        "updated_at", "message_count", "last_message"};

constexpr int kSchemaVersion = 1;
// Counted in UTF-16 code units, as QString does. The dots come on top, so a shortened preview is
// 103 units long.
constexpr qsizetype kLastMessageLength = 100;

// SQLite keeps only the message of the latest call on the connection, so this must run before the
// next call there.
QString errorOf(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

void storageDebugLine(const QString& text) { qDebug().noquote() << "ChatStorageService: " + text; }

// One prepared statement; values are always bound, never spliced.
class Statement {
 public:
  // A failure is kept in error_ instead of being reported here, and exec or rows returns it, so
  // callers can chain their binds and check once at the end. stmt_ is then null and must not be
  // stepped.
  Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, nullptr) != SQLITE_OK) {
      error_ = errorOf(db);
    }
  }
  // Finalizing null does nothing, so a failed prepare needs no special case. Statements must be
  // gone before their connection closes, which holds because they are locals of the jobs. Copies
  // are deleted because two owners would finalize the same handle twice.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Fills the next question mark, counting from 1, so the calls must follow the order of the marks
  // in the SQL. A mark left without a bind counts as NULL and raises no error.
  Statement& bind(const QVariant& v) {
    if (!stmt_) return *this;
    const int i = ++bound_;
    int rc = SQLITE_OK;
    // In Qt 6 a variant holding a null QString is not itself null, so it goes on to the text case
    // and is stored as an empty string, which a NOT NULL column accepts.
    if (!v.isValid() || v.isNull()) {
      rc = sqlite3_bind_null(stmt_, i);
    } else {
      switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
          rc = sqlite3_bind_int64(stmt_, i, v.toLongLong());
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          rc = sqlite3_bind_double(stmt_, i, v.toDouble());
          break;
        // The remaining types, ULongLong among them, go in as their text form. A column declared
        // INTEGER turns numeral text back into a number.
        default: {
          const QByteArray utf8 = v.toString().toUtf8();
          // SQLITE_TRANSIENT makes SQLite copy the bytes now. utf8 ends with this block, long
          // before the statement is stepped.
          rc = sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
      }
    }
    // Only the first failure is kept, since later ones tend to follow from it.
    if (rc != SQLITE_OK && error_.isEmpty()) error_ = errorOf(db_);
    return *this;
  }

  // Runs a statement that returns no rows.
  Done exec() {
    if (!error_.isEmpty()) return std::unexpected(error_);
    // An UPDATE or DELETE that matches no row also ends in SQLITE_DONE, so success here does not
    // prove that a row was changed.
    if (sqlite3_step(stmt_) != SQLITE_DONE) return std::unexpected(errorOf(db_));
    return {};
  }

  // Every row, each as a map from column name to value.
  Outcome<QList<QVariantMap>> rows() {
    if (!error_.isEmpty()) return std::unexpected(error_);
    QList<QVariantMap> out;
    for (;;) {
      const int rc = sqlite3_step(stmt_);
      // Rows leave only when the statement has run to its end; a failure midway drops those
      // gathered so far, so a caller never takes part of a result for the whole.
      if (rc == SQLITE_DONE) return out;
      if (rc != SQLITE_ROW) return std::unexpected(errorOf(db_));
      // Keyed by name, so a query must give its columns distinct names or the later one replaces
      // the earlier.
      QVariantMap row;
      for (int c = 0; c < sqlite3_column_count(stmt_); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt_, c));
        // The kind is that of the stored value, not of the column's declaration, as SQLite can
        // hold text in an INTEGER column. Such a value arrives as a QString and is refused later
        // by integer().
        switch (sqlite3_column_type(stmt_, c)) {
          case SQLITE_INTEGER: row.insert(name, qlonglong(sqlite3_column_int64(stmt_, c))); break;
          case SQLITE_FLOAT: row.insert(name, sqlite3_column_double(stmt_, c)); break;
          case SQLITE_TEXT:
            // The explicit length keeps text that has a NUL inside it whole.
            row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)),
                                               sqlite3_column_bytes(stmt_, c)));
            break;
          case SQLITE_BLOB:
            row.insert(name, QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, c)),
                                        sqlite3_column_bytes(stmt_, c)));
            break;
          // NULL puts the key in the map with an invalid variant, which the optional readers treat
          // just like a missing key.
          default: row.insert(name, QVariant()); break;
        }
      }
      out.push_back(std::move(row));
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // The number of the last question mark filled; SQLite counts them from 1, hence the increment
  // before use.
  int bound_ = 0;
  QString error_;
};

// For fixed SQL without values, such as the schema and transaction statements. The message belongs
// to SQLite's allocator, so it is copied first and then released with sqlite3_free, which accepts
// null.
Done execAll(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    QString error = msg ? QString::fromUtf8(msg) : errorOf(db);
    sqlite3_free(msg);
    return std::unexpected(error);
  }
  return {};
}

// A database that was never stamped reads 0, and prepare takes that as the sign of a new file.
Outcome<int> userVersion(sqlite3* db) {
  auto rows = Statement(db, QStringLiteral("PRAGMA user_version")).rows();
  if (!rows) return std::unexpected(rows.error());
  return rows->isEmpty() ? 0 : int(rows->front().value(QStringLiteral("user_version")).toLongLong());
}

// Reading rows: each helper fails on a value of another kind.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
// Database rows carry LongLong; the other types let hand-made maps through, such as toMap's, where
// is_from_me is an Int. Bool is not accepted.
bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default: return false;
  }
}
QString kindError(const QString& key, const char* want) { return key + QStringLiteral(": expected ") + want; }

// On a mismatch the comma expression sets error and returns false, leaving out untouched. A
// missing key counts as a mismatch. The fromMap functions chain these readers with &&, so error
// names the first bad field, as in "created_at: expected an integer".
bool text(const QVariantMap& row, const QString& key, QString& out, QString& error) {
  const QVariant v = row.value(key);
  if (v.typeId() != QMetaType::QString) return error = kindError(key, "text"), false;
  out = v.toString();
  return true;
}
// NULL or a missing key empties out and counts as success; only a value of another kind fails.
bool optionalText(const QVariantMap& row, const QString& key, std::optional<QString>& out, QString& error) {
  const QVariant v = row.value(key);
  if (isNull(v)) return out.reset(), true;
  if (v.typeId() != QMetaType::QString) return error = kindError(key, "text or null"), false;
  out = v.toString();
  return true;
}
bool integer(const QVariantMap& row, const QString& key, int64_t& out, QString& error) {
  const QVariant v = row.value(key);
  if (!isInteger(v)) return error = kindError(key, "an integer"), false;
  out = v.toLongLong();
  return true;
}
bool optionalInteger(const QVariantMap& row, const QString& key, std::optional<int64_t>& out, QString& error) {
  const QVariant v = row.value(key);
  if (isNull(v)) return out.reset(), true;
  if (!isInteger(v)) return error = kindError(key, "an integer or null"), false;
  out = v.toLongLong();
  return true;
}

// Keeps "no value" apart from an empty string: the first is stored as NULL, the second as ''.
QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

// The keys are the column names. saveMessage looks its values up by them, and a key that did not
// match would be bound as NULL.
QVariantMap ChatMessage::toMap() const {
  return {
      {QStringLiteral("id"), id},
      {QStringLiteral("session_id"), sessionId},
      {QStringLiteral("project_id"), projectId},
      {QStringLiteral("sender_id"), senderId},
      {QStringLiteral("sender_name"), orNull(senderName)},
      {QStringLiteral("content"), content},
      {QStringLiteral("content_type"), contentType},
      {QStringLiteral("agent_status"), orNull(agentStatus)},
      {QStringLiteral("created_at"), qlonglong(createdAt)},
      {QStringLiteral("is_from_me"), isFromMe ? 1 : 0},
  };
}

std::expected<ChatMessage, QString> ChatMessage::fromMap(const QVariantMap& row) {
  ChatMessage m;
  QString e;
  std::optional<QString> contentType;
  std::optional<int64_t> fromMe;
  const bool ok = text(row, QStringLiteral("id"), m.id, e) && text(row, QStringLiteral("session_id"), m.sessionId, e) &&
                  text(row, QStringLiteral("project_id"), m.projectId, e) &&
                  text(row, QStringLiteral("sender_id"), m.senderId, e) &&
                  optionalText(row, QStringLiteral("sender_name"), m.senderName, e) &&
                  text(row, QStringLiteral("content"), m.content, e) &&
                  optionalText(row, QStringLiteral("content_type"), contentType, e) &&
                  optionalText(row, QStringLiteral("agent_status"), m.agentStatus, e) &&
                  integer(row, QStringLiteral("created_at"), m.createdAt, e) &&
                  optionalInteger(row, QStringLiteral("is_from_me"), fromMe, e);
  if (!ok) return std::unexpected(QStringLiteral("ChatMessage: ") + e);
  // content_type and is_from_me may be NULL, as their columns have a default but no NOT NULL; they
  // then read as "text" and false.
  m.contentType = contentType.value_or(QStringLiteral("text"));
  // Only 1 means true: NULL, 0 and 2 all give false.
  m.isFromMe = fromMe == 1;
  return m;
}

// createdAt counts milliseconds since the epoch; the result is in local time.
QDateTime ChatMessage::createdAtDate() const { return QDateTime::fromMSecsSinceEpoch(createdAt); }

// Title, count and last message may be NULL, as the schema allows. Any other mismatch fails the
// whole session rather than giving one half filled.
std::expected<ChatSession, QString> ChatSession::fromMap(const QVariantMap& row) {
  ChatSession s;
  QString e;
  const bool ok = text(row, QStringLiteral("id"), s.id, e) && text(row, QStringLiteral("project_id"), s.projectId, e) &&
                  optionalText(row, QStringLiteral("title"), s.title, e) &&
                  integer(row, QStringLiteral("created_at"), s.createdAt, e) &&
                  integer(row, QStringLiteral("updated_at"), s.updatedAt, e) &&
                  optionalInteger(row, QStringLiteral("message_count"), s.messageCount, e) &&
                  optionalText(row, QStringLiteral("last_message"), s.lastMessage, e);
  if (!ok) return std::unexpected(QStringLiteral("ChatSession: ") + e);
  return s;
}

// Lives on the worker thread: only jobs touch it.
struct ChatStorageService::Db {
  Clock clock;
  QString wantedPath;  // empty: the default under Documents
  // Null until tryOpen has fully succeeded; a handle that fails on the way is closed there and
  // never stored here.
  sqlite3* conn = nullptr;
  bool opened = false;
  QString path;

  ~Db() {
    if (conn) sqlite3_close(conn);
  }

  Done open() {
    // A failure is not remembered: opened stays false, so the next job tries again and logs its
    // own line if that fails too.
    if (opened) return {};
    auto done = tryOpen();
    if (!done) storageDebugLine(QStringLiteral("Failed to initialize database: ") + done.error());
    return done;
  }

  Done tryOpen() {
    if (sqlite3_initialize() != SQLITE_OK) return std::unexpected(QStringLiteral("SQLite could not be initialized"));
    // SQLite creates a missing file but not a missing folder, so both branches make the folder
    // before opening.
    if (wantedPath.isEmpty()) {
      const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      if (documents.isEmpty()) return std::unexpected(QStringLiteral("no documents folder"));
      const QString dir = QDir(documents).filePath(QStringLiteral("orbilune/data"));
      if (!QDir().mkpath(dir)) return std::unexpected(QStringLiteral("cannot create ") + QDir::toNativeSeparators(dir));
      path = QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("chat_history.db")));
    } else {
      const QString dir = QFileInfo(wantedPath).absolutePath();
      if (!QDir().mkpath(dir)) return std::unexpected(QStringLiteral("cannot create ") + QDir::toNativeSeparators(dir));
      path = QDir::toNativeSeparators(wantedPath);
    }

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // A failed open usually still yields a handle, which carries the message and has to be
      // closed. It is null only when SQLite could not allocate it, and closing null does nothing.
      const QString error = db ? errorOf(db) : QStringLiteral("out of memory");
      sqlite3_close(db);
      return std::unexpected(error);
    }
    // The connection is stored and marked open only after the schema is in place, so no job can
    // run on a database that is half prepared.
    if (auto done = prepare(db); !done) {
      sqlite3_close(db);
      return done;
    }
    conn = db;
    opened = true;
    storageDebugLine(QStringLiteral("Database initialized at ") + path);
    return {};
  }

  // Brings the file to the schema version: a new file gets the schema and
  // the stamp in one transaction; a newer stamp is set back.
  static Done prepare(sqlite3* db) {
    auto version = userVersion(db);
    if (!version) return std::unexpected(version.error());
    // Tables, index, triggers and stamp share one transaction, and the stamp is rolled back with
    // the rest. After a failure the file still reads 0, and the next open begins again from the
    // start.
    if (*version == 0) {
      // IMMEDIATE takes the write lock up front, so when another program holds it the failure
      // comes here, with nothing to undo.
      if (auto d = execAll(db, "BEGIN IMMEDIATE"); !d) return d;
      for (const char* sql : kSchema) {
        if (auto d = execAll(db, sql); !d) {
          // The error text is already copied into d, so the rollback cannot overwrite it.
          execAll(db, "ROLLBACK");
          return d;
        }
      }
      if (auto d = execAll(db, "PRAGMA user_version = 1"); !d) {
        execAll(db, "ROLLBACK");
        return d;
      }
      if (auto d = execAll(db, "COMMIT"); !d) {
        // A COMMIT refused because the file is busy leaves the transaction open, so it has to be
        // ended here.
        execAll(db, "ROLLBACK");
        return d;
      }
      storageDebugLine(QStringLiteral("Database tables created"));
    } else if (*version > kSchemaVersion) {
      // Only the stamp changes; the tables stay as the newer schema left them.
      if (auto d = execAll(db, "PRAGMA user_version = 1"); !d) return d;
    }
    return {};
  }

  // Column names cannot be bound, so a key enters the SQL only after it matched kSessionColumns;
  // one unknown key refuses the whole update before anything runs. An empty map would give invalid
  // SQL, which both callers avoid by putting updated_at in.
  Done updateSession(const QString& sessionId, const QVariantMap& values) {
    QStringList sets;
    for (auto it = values.begin(); it != values.end(); ++it) {
      const QByteArray key = it.key().toUtf8();
      bool known = false;
      for (const char* column : kSessionColumns) known = known || key == column;
      if (!known) return std::unexpected(QStringLiteral("not a session column: ") + it.key());
      sets << it.key() + QStringLiteral(" = ?");
    }
    // The map iterates in key order both times, so marks and values line up: message_count 0 and
    // updated_at 5 give "SET message_count = ?, updated_at = ? WHERE id = ?", bound as 0, 5 and
    // the session id.
    Statement st(conn, QStringLiteral("UPDATE chat_sessions SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(" WHERE id = ?"));
    for (const QVariant& v : values) st.bind(v);
    return st.bind(sessionId).exec();
  }
};

ChatStorageService::ChatStorageService(Options options)
    : clock_(options.clock ? std::move(options.clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      db_(std::make_unique<Db>()) {
  // Taken from clock_, since options.clock has been moved from by now. Db may be written here
  // because no job has been posted yet. A clock passed in is called on the worker and, by
  // updateSession, on the caller's thread, so it must stand both.
  db_->clock = clock_;
  db_->wantedPath = options.databasePath;
  // One thread is what lets the jobs share a connection without a lock and keeps them in call
  // order.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
}

// Lets running and queued jobs finish while Db still exists; its destructor closes the connection
// afterwards.
ChatStorageService::~ChatStorageService() { worker_.waitForDone(); }

void ChatStorageService::post(std::function<void(Db&)> job) {
  // A plain pointer is enough, as the service owns Db and its destructor waits for the jobs.
  Db* db = db_.get();
  worker_.start([db, job = std::move(job)] { job(*db); });
}

ChatStorageService::Call<bool> ChatStorageService::init() {
  return run<bool>([](Db& db) -> Outcome<bool> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    return true;
  });
}

ChatStorageService::Call<QString> ChatStorageService::createSession(const QString& projectId) {
  return run<QString>([projectId](Db& db) -> Outcome<QString> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    // The id is the table's primary key, so an id that is already there makes the insert fail, and
    // the caller gets that error.
    const QString id = QStringLiteral("session_") + QString::number(db.clock());
    const int64_t now = db.clock();
    const QDate day = QDateTime::fromMSecsSinceEpoch(now).date();
    // A session made on 7 March ends in "3/7", from the local date.
    const QString title = QStringLiteral("新对话 %1/%2").arg(day.month()).arg(day.day());
    Statement st(db.conn, QStringLiteral("INSERT INTO chat_sessions (id, project_id, title, created_at, updated_at, "
                                         "message_count, last_message) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // Both times get the same value, and the fresh updated_at lets getActiveSession pick the new
    // session over ones touched earlier. The count starts at 0 and the last message at NULL.
    auto done = st.bind(id).bind(projectId).bind(title).bind(qlonglong(now)).bind(qlonglong(now)).bind(0).bind(QVariant()).exec();
    if (!done) return std::unexpected(done.error());
    return id;
  });
}

ChatStorageService::Call<bool> ChatStorageService::saveMessage(const ChatMessage& message) {
  return run<bool>([message](Db& db) -> Outcome<bool> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    const QVariantMap row = message.toMap();
    Statement insert(db.conn, QStringLiteral("INSERT INTO chat_messages (id, session_id, project_id, sender_id, "
                                             "sender_name, content, content_type, agent_status, created_at, "
                                             "is_from_me) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // This order must match the column list in the INSERT above, since the marks are filled by
    // position.
    for (const char* column : {"id", "session_id", "project_id", "sender_id", "sender_name", "content", "content_type",
                               "agent_status", "created_at", "is_from_me"}) {
      insert.bind(row.value(QString::fromLatin1(column)));
    }
    // A message id that already exists fails here, before the session's count is raised. The
    // insert trigger adds the text to the search index.
    if (auto d = insert.exec(); !d) return std::unexpected(d.error());
    // Content of 250 units becomes its first 100 and "..."; content of exactly 100 is kept whole.
    const QString cut = message.content.size() > kLastMessageLength
                            ? message.content.left(kLastMessageLength) + QStringLiteral("...")
                            : message.content;
    // SQLite does the adding, so the count need not be read first. updated_at is the time of
    // saving, not the message's createdAt, so storing an old message still makes its session the
    // latest.
    Statement update(db.conn, QStringLiteral("UPDATE chat_sessions SET message_count = message_count + 1, "
                                             "updated_at = ?, last_message = ? WHERE id = ?"));
    auto done = update.bind(qlonglong(db.clock())).bind(cut).bind(message.sessionId).exec();
    if (!done) return std::unexpected(done.error());
    return true;
  });
}

// An updated_at already in the caller's map is replaced. The job works on a copy, so the map may
// change or go away as soon as the call returns.
ChatStorageService::Call<bool> ChatStorageService::updateSession(const QString& sessionId, QVariantMap& values) {
  // The stamp is taken now, on the caller's side, so the caller's map holds it.
  values.insert(QStringLiteral("updated_at"), qlonglong(clock_()));
  return run<bool>([sessionId, values](Db& db) -> Outcome<bool> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    if (auto d = db.updateSession(sessionId, values); !d) return std::unexpected(d.error());
    return true;
  });
}

ChatStorageService::Call<bool> ChatStorageService::clearSessionMessages(const QString& sessionId) {
  return run<bool>([sessionId](Db& db) -> Outcome<bool> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    // The delete trigger takes each message out of the search index as well. The session's own row
    // stays.
    Statement del(db.conn, QStringLiteral("DELETE FROM chat_messages WHERE session_id = ?"));
    if (auto d = del.bind(sessionId).exec(); !d) return std::unexpected(d.error());
    const QVariantMap reset{{QStringLiteral("message_count"), 0},
                            {QStringLiteral("last_message"), QVariant()},
                            {QStringLiteral("updated_at"), qlonglong(db.clock())}};
    // Goes to Db directly because this already runs on the worker; waiting here for another queued
    // job would block the only thread that could run it.
    if (auto d = db.updateSession(sessionId, reset); !d) return std::unexpected(d.error());
    return true;
  });
}

ChatStorageService::Call<QList<ChatMessage>> ChatStorageService::getSessionMessages(const QString& sessionId) {
  return run<QList<ChatMessage>>([sessionId](Db& db) -> Outcome<QList<ChatMessage>> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    // Oldest first by millisecond; messages that share a created_at have no promised order among
    // themselves.
    Statement st(db.conn, QStringLiteral("SELECT id, session_id, project_id, sender_id, sender_name, content, "
                                         "content_type, agent_status, created_at, is_from_me FROM chat_messages "
                                         "WHERE session_id = ? ORDER BY created_at ASC"));
    auto rows = st.bind(sessionId).rows();
    if (!rows) return std::unexpected(rows.error());
    QList<ChatMessage> out;
    out.reserve(rows->size());
    for (const QVariantMap& row : *rows) {
      auto m = ChatMessage::fromMap(row);
      // One unreadable row fails the whole call, so the caller never gets a history with a silent
      // gap.
      if (!m) return std::unexpected(m.error());
      out.push_back(std::move(*m));
    }
    return out;
  });
}

ChatStorageService::Call<std::optional<ChatSession>> ChatStorageService::getActiveSession(const QString& projectId) {
  return run<std::optional<ChatSession>>([projectId](Db& db) -> Outcome<std::optional<ChatSession>> {
    if (auto d = db.open(); !d) return std::unexpected(d.error());
    // The active session is the one with the latest updated_at, which saving a message, updating
    // the session and clearing its messages all move forward.
    Statement st(db.conn, QStringLiteral("SELECT id, project_id, title, created_at, updated_at, message_count, "
                                         "last_message FROM chat_sessions WHERE project_id = ? "
                                         "ORDER BY updated_at DESC LIMIT 1"));
    auto rows = st.bind(projectId).rows();
    if (!rows) return std::unexpected(rows.error());
    // A project without sessions is a success that holds no session, distinct from a database
    // error.
    if (rows->isEmpty()) return std::optional<ChatSession>{};
    auto s = ChatSession::fromMap(rows->front());
    if (!s) return std::unexpected(s.error());
    return std::optional<ChatSession>(std::move(*s));
  });
}

}  // namespace orbilune::app::services
