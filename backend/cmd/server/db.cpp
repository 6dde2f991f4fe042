/*
 * Opens the server's database and brings its schema up to date in two stages. First the tables are
 * matched to the repository's row types in one transaction, then two named migrations run if their
 * files are present and schema_migrations has no entry for them. A failure to open or in the first
 * stage yields a null database, while a failed named migration is only warned about and start-up
 * goes on. The text helpers cut an SQL file into single statements and strip its comment lines
 * before they are executed.
 */
#include "cmd/server/db.h"

#include <functional>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "internal/repository/models.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/schema.h"
#include "pkg/platform/utf8.h"

namespace orbilune::server {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;

namespace {

constexpr int kMaxIdleConns = 10;
constexpr int kMaxOpenConns = 100;

bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// s without leading and trailing white space in the Unicode sense.
std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto d = platform::decodeRune(s.substr(begin));
    if (!d.valid || !isSpace(d.rune)) break;
    begin += d.width;
  }
  std::size_t end = begin;
  // The scan runs forward because runes are decoded from their first byte; end moves only past a
  // rune that is not white space. For two spaces, "a b" and two spaces, begin is 2 and end stops
  // at 5, which leaves "a b" with its inner space.
  for (std::size_t i = begin; i < s.size();) {
    const auto d = platform::decodeRune(s.substr(i));
    i += d.width;
    if (!d.valid || !isSpace(d.rune)) end = i;
  }
  return s.substr(begin, end - begin);
}

// Whether a status query on p succeeds.
bool statOk(const fs::path& p) {
  std::error_code ec;
  (void)fs::status(p, ec);
  return !ec;
}

// Only "does not exist" counts; any other failure keeps the path.
bool notFound(const fs::path& p) {
  std::error_code ec;
  (void)fs::status(p, ec);
  return ec == std::errc::no_such_file_or_directory;
}

Result<std::string> readFile(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return platform::fail(fmt::format("open {}: {}", p.string(), std::generic_category().message(errno)));
  std::string out;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno and so hide the reason the read failed.
  const int err = errno;
  std::fclose(f);
  if (failed) return platform::fail(fmt::format("read {}: {}", p.string(), std::generic_category().message(err)));
  return out;
}

// Runs the named migrations one by one. Each asks recorded() first, executes its statements
// through runAll, and then ends in either record() or warn(); only record() stops it from running
// at a later start.
class Runner {
 public:
  Runner(platform::orm::Db& db, const MigrationOptions& opts) : db_(db), opts_(opts) {}

  // The version is put straight into the SQL text, so callers must pass fixed names without
  // quotes, as the constants below are.
  bool recorded(std::string_view version) {
    auto row = db_.queryRow(ctx_, fmt::format("SELECT COUNT(*) FROM schema_migrations WHERE version = '{}'", version));
    return row && (*row)[0].int64() > 0;  // a failed count counts as 0
  }

  // Records version and prints its line; a failure leaves it for the next start.
  void record(std::string_view version) {
    auto r = db_.exec(ctx_, fmt::format("INSERT OR REPLACE INTO schema_migrations (version, applied_at) "
                                        "VALUES ('{}', datetime('now'))",
                                        version));
    if (!r) return warn(version, r.error());
    std::fprintf(opts_.out, "Migration %.*s applied successfully\n", static_cast<int>(version.size()),
                 version.data());
    std::fflush(opts_.out);
  }

  void warn(std::string_view version, const Error& e) {
    constexpr std::string_view what = "migration not applied, it runs again at the next start";
    if (opts_.log) {
      opts_.log->warn().str("migration", version).err(e).msg(what);
    } else {
      std::fprintf(stderr, "warning: %s: %.*s: %s\n", std::string(what).c_str(), static_cast<int>(version.size()),
                   version.data(), e.what());
    }
  }

  void workflow(const fs::path& file) {
    constexpr std::string_view version = "003_workflow";
    if (recorded(version)) return;
    auto text = readFile(file);
    if (!text) return warn(version, text.error());
    std::vector<std::string> statements;
    // Comments are stripped after splitting, and a chunk that held nothing else comes back empty
    // and is dropped rather than executed.
    for (const auto& chunk : splitStatements(*text)) {
      if (std::string stmt = trimComment(chunk); !stmt.empty()) statements.push_back(std::move(stmt));
    }
    // No error is excused here, so a single failing statement keeps the migration unrecorded.
    const auto firstFailure = runAll(statements, [](const Error&) { return false; });
    if (firstFailure) return warn(version, *firstFailure);
    record(version);
  }

  void taskFields() {
    constexpr std::string_view version = "002_add_task_fields";
    if (recorded(version)) return;
    static constexpr std::pair<std::string_view, std::string_view> kColumns[] = {
        {"retry_count", "INTEGER DEFAULT 0"}, {"max_retries", "INTEGER DEFAULT 3"}, {"output_address", "TEXT"},
        {"output_directory", "TEXT"},         {"verified_at", "TEXT"},
    };
    std::vector<std::string> statements;
    for (const auto& [name, type] : kColumns) {
      statements.push_back(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", "tasks", name, type));
    }
    // The automatic migration has usually added some of these already.
    const auto firstFailure = runAll(statements, [](const Error& e) {
      return e.message().find("duplicate column name") != std::string::npos;
    });
    if (firstFailure) return warn(version, *firstFailure);
    record(version);
  }

 private:
  // Runs every statement, going on past failures, and returns the first
  // failure that is not harmless. One transaction keeps a fresh database
  // to one write to disk.
  std::optional<Error> runAll(const std::vector<std::string>& statements,
                              const std::function<bool(const Error&)>& harmless) {
    auto tx = db_.begin(ctx_);
    if (!tx) return tx.error();
    std::optional<Error> first;
    for (const auto& stmt : statements) {
      if (auto r = tx->exec(ctx_, stmt); !r && !harmless(r.error()) && !first) first = r.error();
    }
    // The commit happens even after a failed statement, so the statements that worked are kept. A
    // commit error is returned only when no statement failed before it.
    if (auto r = tx->commit(); !r && !first) first = r.error();
    return first;
  }

  platform::orm::Db& db_;
  // Held by reference: the options must outlive the Runner, which here lives only within
  // runMigrations.
  const MigrationOptions& opts_;
  platform::Context ctx_ = platform::Context::Background();
};

// One transaction: all or nothing, and one write to disk on a fresh file.
Result<void> autoMigrate(platform::orm::Db& db) {
  auto tx = db.begin(platform::Context::Background());
  if (!tx) return platform::fail(tx.error());
  if (auto r = platform::orm::AutoMigrate(*tx, repository::allRowTypes()); !r) return r;
  return tx->commit();
}

}  // namespace

Result<std::shared_ptr<platform::orm::Db>> openDB(const std::string& path) { return platform::orm::Db::open(path); }

fs::path migrationsDir(const std::string& dbPath, const fs::path& workingDir) {
  // For /srv/app/data/main.db this gives /srv/app/migrations, a sibling of the database's
  // directory.
  const fs::path beside = (fs::path(dbPath).parent_path() / ".." / "migrations").lexically_normal();
  if (!notFound(beside)) return beside;
  return workingDir.empty() ? fs::path("migrations") : workingDir / "migrations";
}

void runMigrations(platform::orm::Db& db, const std::string& dbPath, const MigrationOptions& opts) {
  const fs::path dir = migrationsDir(dbPath, opts.workingDir);
  Runner run(db, opts);
  if (const fs::path f = dir / "003_workflow.sql"; statOk(f)) run.workflow(f);
  // Only the file's presence matters; its content is never read.
  if (statOk(dir / "002_add_task_fields.sql")) run.taskFields();
}

std::vector<std::string> splitStatements(std::string_view sql) {
  std::vector<std::string> out;
  std::string current;
  bool inQuote = false;
  auto flush = [&] {
    if (auto t = trimSpace(current); !t.empty()) out.emplace_back(t);
    current.clear();
  };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char ch = sql[i];
    // Semicolons inside a quoted literal must not split: "INSERT INTO t VALUES ('a;b'); SELECT 1"
    // gives two statements, not three. A doubled quote toggles twice and leaves the state as it
    // was.
    if (ch == '\'' && (i == 0 || sql[i - 1] != '\\')) {
      inQuote = !inQuote;
      current += ch;
    } else if (ch == ';' && !inQuote) {
      flush();
    } else {
      current += ch;
    }
  }
  // The last statement needs no closing semicolon; blank remains are dropped by flush.
  flush();
  return out;
}

// Drops whole lines that begin with "--" after any indentation; a comment that follows SQL on the
// same line stays. "-- note", "SELECT 1" on two lines becomes "SELECT 1".
std::string trimComment(std::string_view stmt) {
  std::string out;
  bool first = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = stmt.find('\n', start);
    const std::string_view line = stmt.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!trimSpace(line).starts_with("--")) {
      // The newline goes before each kept line except the first, so dropped lines leave no blank
      // ones behind.
      if (!first) out += '\n';
      out += line;
      first = false;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::shared_ptr<platform::orm::Db> startDatabase(const std::string& dbPathAsWritten, const fs::path& configDir,
                                                 const platform::Logger& log) {
  fs::path p(dbPathAsWritten);
  // A relative path is taken from the configuration directory, so the database does not depend on
  // where the process was started.
  if (!p.is_absolute()) p = (configDir / p).lexically_normal();
  const std::string path = p.string();

  auto db = openDB(path);
  if (!db) {
    log.fatal().err(db.error()).msg("failed to connect database");
    return nullptr;
  }
  log.info().str("path", path).msg("database connected");
  (*db)->setMaxIdleConns(kMaxIdleConns);
  (*db)->setMaxOpenConns(kMaxOpenConns);

  // Must come before runMigrations, which alters the tasks table and queries schema_migrations
  // without creating either.
  if (auto r = autoMigrate(**db); !r) {
    log.fatal().err(r.error()).msg("failed to auto-migrate schema");
    return nullptr;
  }
  // With no working directory given, the fallback is a "migrations" directory relative to the
  // process's current one.
  runMigrations(**db, path, MigrationOptions{stdout, &log, {}});
  log.info().msg("database schema migrated");
  return *db;
}

}  // namespace orbilune::server
