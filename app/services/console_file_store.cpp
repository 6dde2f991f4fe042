/*
 * Keeps JSON documents as whole files, with names built from a workspace id. The two path methods
 * join the folder, a fixed prefix and the cleaned id; read and write then take a path and keep
 * nothing between calls. read tells a missing file from one it cannot use, and write swaps the new
 * content in with one commit.
 */
#include "app/services/console_file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace orbilune::app::services {

namespace {

constexpr qsizetype kMaxSegment = 60;

bool allowed(char32_t c) {
  // Tested by ASCII ranges because QChar's letter test would also accept letters outside ASCII,
  // which the cut in fileSegment relies on not seeing.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'.' ||
         c == U'_' || c == U'-';
}

}  // namespace

ConsoleFileStore::ConsoleFileStore(QString directory) : directory_(std::move(directory)) {}

QString ConsoleFileStore::fileSegment(const QString& workspaceId) {
  QString out;
  // Per code point, so a character outside the BMP becomes one "_"; what
  // remains is ASCII, so the cut can never split a pair.
  for (char32_t c : workspaceId.toUcs4()) out += allowed(c) ? QChar(char16_t(c)) : QLatin1Char('_');
  out.truncate(kMaxSegment);
  // Dots pass allowed, so these two names have to be caught here. An id such as "team/1" comes out
  // as "team_1".
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return QStringLiteral("local");
  return out;
}

QString ConsoleFileStore::directory() const {
  return directory_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : directory_;
}

QString ConsoleFileStore::chatSessionsPath(const QString& workspaceId) const {
  return QDir(directory()).filePath(QStringLiteral("social_ops_chats_") + fileSegment(workspaceId) +
                                    QStringLiteral(".json"));
}

QString ConsoleFileStore::trendConfigPath(const QString& workspaceId) const {
  return QDir(directory()).filePath(QStringLiteral("social_ops_trends_") + fileSegment(workspaceId) +
                                    QStringLiteral(".json"));
}

StoredJson ConsoleFileStore::read(const QString& path) const {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  // Only a regular file of a sane size: a FIFO or device there would block.
  if (!info.isFile() || info.size() > kMaxFileBytes) return {StoredJson::Kind::Unreadable, nullptr};
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {StoredJson::Kind::Unreadable, nullptr};
  // Asks for one byte more than the cap, so a file that grew after the size check above is still
  // noticed.
  const QByteArray bytes = f.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) return {StoredJson::Kind::Unreadable, nullptr};
  // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
  core::Json root = core::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (root.is_discarded()) return {StoredJson::Kind::Unreadable, nullptr};
  return {StoredJson::Kind::Ok, std::move(root)};
}

bool ConsoleFileStore::write(const QString& path, const core::Json& root) const {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // Invalid UTF-8 inside a string is written as U+FFFD; the default handler would throw instead.
  const std::string bytes = root.dump(-1, ' ', false, core::Json::error_handler_t::replace);
  // Leaving without commit drops the temporary file, and the old content stays in place.
  if (f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) return false;
  return f.commit();
}

}  // namespace orbilune::app::services
