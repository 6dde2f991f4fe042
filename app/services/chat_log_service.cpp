/*
 * Appends, lists, reads and exports plain-text chat logs, with the file work done as jobs on a
 * one-thread pool. Most calls fix the path or folder on the caller's side, from the directory init
 * stored under a mutex, and the job keeps its own copy, so a later init does not redirect work
 * already queued. Jobs run in the order they were posted, so a read asked for after an append sees
 * that entry. Before init, appends give false and listings and reads come back empty, while
 * exportLog takes its own folder and works regardless. Only init and exportLog hand errors to
 * their caller.
 */
#include "app/services/chat_log_service.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/files/capped_file_reader.h"

namespace orbilune::app::services {

namespace {

void debugLine(const QString& text) { qDebug().noquote() << QStringLiteral("ChatLogService: ") + text; }

const QString kTextSuffix = QStringLiteral(".txt");

// The plain files directly in dir (a link to a file counts; the exports
// folder and any other directory do not). A folder that cannot be read
// is reported with the failure line's prefix and gives what it has.
QFileInfoList plainFiles(const QString& dir, const QString& failure) {
  QFileInfoList files;
  // A folder that does not exist gives an empty list without a debug line; only one that exists
  // and cannot be read is reported.
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return files;
  if (!QFileInfo(dir).isReadable()) {
    debugLine(failure + QStringLiteral("cannot read ") + QDir::toNativeSeparators(dir));
    return files;
  }
  // Hidden is needed because an id such as ".x" gives the file ".x_2025-03-07.txt", which Unix
  // counts as hidden.
  QDirIterator it(dir, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    // isFile answers for a link's target, so a link to a directory is dropped here.
    if (it.fileInfo().isFile()) files << it.fileInfo();
  }
  return files;
}

// Appends bytes in one write to a regular file, made when missing; the
// failure's text, or none. Opened without waiting, so a FIFO named like a
// day's log holds neither this worker nor the reads queued behind it.
std::optional<QString> appendEntry(const QString& path, const QByteArray& bytes) {
#ifdef Q_OS_WIN
  // Unbuffered: the whole entry goes out in one append.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return file.errorString();
  if (file.write(bytes) != bytes.size()) return file.errorString();
  return std::nullopt;
#else
  // O_APPEND puts the write at the file's current end even when another program has changed its
  // length. O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  // A FIFO that no one reads ends here, since a non-blocking open for writing fails on it; one
  // with a reader opens and is turned away by the S_ISREG check.
  if (fd < 0) return qt_error_string(errno);
  struct stat st {};
  std::optional<QString> failed;
  if (::fstat(fd, &st) != 0) {
    // The text is made before close runs, because close may change errno.
    failed = qt_error_string(errno);
  } else if (!S_ISREG(st.st_mode)) {
    failed = QStringLiteral("not a regular file");
  } else {
    ssize_t n = 0;
    // EINTR means the signal came before any byte was written, so trying again cannot double the
    // entry. A short write is not continued: it counts as failed, and the bytes already written
    // stay in the file.
    do {
      n = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (n < 0 && errno == EINTR);
    if (n != bytes.size()) failed = n < 0 ? qt_error_string(errno) : QStringLiteral("short write");
  }
  ::close(fd);
  return failed;
#endif
}

}  // namespace

std::optional<QDate> ChatLogFileInfo::date() const {
  // "p1_2025-03-07.txt" splits into "p1" and "2025-03-07.txt"; without the suffix the rest is
  // "2025-03-07". A name with no underscore has no day.
  const QStringList parts = name.split(QLatin1Char('_'));
  if (parts.size() < 2) return std::nullopt;
  QString rest = parts.mid(1).join(QLatin1Char('_'));
  rest.remove(kTextSuffix);
  // A calendar day only: "2025-02-30" is no day rather than another one.
  static const QRegularExpression isoDay(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
  // The pattern demands full widths and ASCII digits, so "2025-3-7" gives none.
  if (!isoDay.match(rest).hasMatch()) return std::nullopt;
  const QDate day = QDate::fromString(rest, QStringLiteral("yyyy-MM-dd"));
  if (!day.isValid()) return std::nullopt;
  return day;
}

ChatLogService::ChatLogService() {
  // With a single thread, two appends to one file never overlap and entries land in call order.
  // The expiry of -1 keeps that thread alive between jobs.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
}

// Waits for running and queued jobs, so entries already asked for are written before the service
// goes. Results still queued for delivery hold only their completer, not the service.
ChatLogService::~ChatLogService() { worker_.waitForDone(); }

void ChatLogService::post(std::function<void()> job) { worker_.start(std::move(job)); }

// With a separator, an id such as "../x" would lead out of the log folder; both slashes are
// refused on every platform. Dots alone pass, because ".." only gives the file name
// ".._2025-03-07.txt".
bool ChatLogService::isSafeProjectId(const QString& projectId) {
  if (projectId.contains(QLatin1Char('/')) || projectId.contains(QLatin1Char('\\')) ||
      projectId.contains(QChar(u'\0'))) {
    return false;
  }
#ifdef Q_OS_WIN
  // On Windows a colon in a name selects a drive or a file's alternate stream.
  if (projectId.contains(QLatin1Char(':'))) return false;
#endif
  return true;
}

// The text goes in as it is, so a message with line breaks spans several lines and only its first
// carries the stamp and sender.
QString ChatLogService::formatEntry(const QString& text, const QString& senderName, const QDateTime& time) {
  return QStringLiteral("[") + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] [") + senderName +
         QStringLiteral("]: ") + text + QLatin1Char('\n');
}

QString ChatLogService::formatDay(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString ChatLogService::logDirectory() const {
  QMutexLocker lock(&dirMutex_);
  return dir_;
}

std::optional<QString> ChatLogService::logFilePath(const QString& projectId, const QDate& day) const {
  // Copied once, so the emptiness check and the path use the same directory even if init runs in
  // between.
  const QString dir = logDirectory();
  if (dir.isEmpty() || !isSafeProjectId(projectId)) return std::nullopt;
  return dir + QLatin1Char('/') + projectId + QLatin1Char('_') + formatDay(day) + kTextSuffix;
}

ChatLogService::Call<bool> ChatLogService::init(const QString& directory) {
  const QString dir = directory + QStringLiteral("/chat_logs");
  {
    // Set at once rather than in the job, so an append called right after init already finds its
    // path; its own job still runs after the folder was made.
    QMutexLocker lock(&dirMutex_);
    dir_ = dir;
  }
  initCall_ = run<bool>([dir]() -> std::expected<bool, QString> {
    const QFileInfo info(dir);
    if (info.isDir()) return true;
    if (info.exists()) return std::unexpected(QStringLiteral("not a directory: ") + QDir::toNativeSeparators(dir));
    if (!QDir().mkpath(dir)) {
      return std::unexpected(QStringLiteral("cannot create directory ") + QDir::toNativeSeparators(dir));
    }
    debugLine(QStringLiteral("Created chat logs directory at ") + dir);
    return true;
  });
  return *initCall_;
}

ChatLogService::Call<bool> ChatLogService::appendMessage(const QString& text, const QString& projectId,
                                                         const QString& senderName, const QDateTime& time) {
  // Kept apart from the path so that the job can tell a missing init from a refused id. The day
  // comes from the message's time, not the clock: an entry stamped 23:59:59 goes into that day's
  // file even when written after midnight.
  const bool initialized = !logDirectory().isEmpty();
  const std::optional<QString> path = logFilePath(projectId, time.date());
  const QString entry = formatEntry(text, senderName, time);
  return run<bool>([initialized, path, entry, projectId]() -> std::expected<bool, QString> {
    if (!initialized) {
      debugLine(QStringLiteral("Not initialized, skipping log"));
      return false;
    }
    if (!path) {
      debugLine(QStringLiteral("Invalid project id, skipping log: ") + projectId);
      return false;
    }
    if (const std::optional<QString> failed = appendEntry(*path, entry.toUtf8())) {
      debugLine(QStringLiteral("Failed to write log: ") + *failed);
      return false;
    }
    return true;
  });
}

ChatLogService::Call<QStringList> ChatLogService::listProjects() {
  const QString dir = logDirectory();
  return run<QStringList>([dir]() -> std::expected<QStringList, QString> {
    QSet<QString> ids;
    for (const QFileInfo& file : plainFiles(dir, QStringLiteral("Failed to list projects: "))) {
      const QStringList parts = file.fileName().split(QLatin1Char('_'));
      // "p1_2025-03-07.txt" gives "p1", and the set folds a project's many days into one id.
      // "notes.txt" has no underscore and is skipped.
      if (parts.size() >= 2) ids.insert(parts.front());
    }
    QStringList sorted(ids.begin(), ids.end());
    // QString's < compares UTF-16 code units.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  });
}

ChatLogService::Call<QList<ChatLogFileInfo>> ChatLogService::listLogFiles(const QString& projectId) {
  // A refused id turns into an empty directory, which plainFiles answers with no files, so the
  // caller gets an empty list rather than an error.
  const QString dir = isSafeProjectId(projectId) ? logDirectory() : QString();
  return run<QList<ChatLogFileInfo>>([dir, projectId]() -> std::expected<QList<ChatLogFileInfo>, QString> {
    // Matched in the name, not the whole path: the folder's own name
    // ("chat_logs") would otherwise match the ids "chat" and "t".
    const QString match = projectId + QLatin1Char('_');
    QList<ChatLogFileInfo> files;
    for (const QFileInfo& file : plainFiles(dir, QStringLiteral("Failed to list log files: "))) {
      if (file.fileName().contains(match)) files.push_back({file.fileName(), file.size()});
    }
    // Year, month and day have fixed widths, so name order is date order: "p1_2025-03-07.txt"
    // comes before "p1_2025-02-28.txt".
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return b.name < a.name; });
    return files;
  });
}

ChatLogService::Call<ChatLogText> ChatLogService::readLog(const QString& projectId, const QDate& day) {
  const std::optional<QString> path = logFilePath(projectId, day);
  return run<ChatLogText>([path]() -> std::expected<ChatLogText, QString> {
    if (!path) return ChatLogText{};
    // Capped and never waiting on a FIFO: this worker also does the appends.
    const files::CappedRead read = files::readCappedFileTail(*path, kReadCap);
    // Only these two kinds are reported; any other failure gives an empty text without a debug
    // line.
    if (!read) {
      if (read.error() == files::FileReadError::notRegularFile) {
        debugLine(QStringLiteral("Failed to read log: not a regular file: ") + QDir::toNativeSeparators(*path));
      } else if (read.error() == files::FileReadError::unreadable) {
        debugLine(QStringLiteral("Failed to read log: cannot read ") + QDir::toNativeSeparators(*path));
      }
      return ChatLogText{};
    }
    QByteArrayView bytes(read->bytes);
    if (read->truncated) {
      // The cut fell inside a line (and maybe a character): start at the next whole line.
      const qsizetype lineEnd = bytes.indexOf('\n');
      // A tail starting "lo\n[09:05:03]" is read from the bracket on. With no line feed at all,
      // only leading UTF-8 continuation bytes go: a cut after the first byte of E5 8D 8F leaves 8D
      // 8F, and both are dropped, as the decoder would otherwise reject the whole text.
      if (lineEnd >= 0) {
        bytes = bytes.sliced(lineEnd + 1);
      } else {
        while (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.front()) & 0xC0) == 0x80) bytes = bytes.sliced(1);
      }
    }
    // fromUtf8 would mend bad bytes quietly; the decoder tells.
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    if (decode.hasError()) {
      debugLine(QStringLiteral("Failed to read log: invalid UTF-8 in ") + QDir::toNativeSeparators(*path));
      return ChatLogText{};
    }
    return ChatLogText{.text = std::move(text), .partial = read->truncated};
  });
}

ChatLogService::Call<QString> ChatLogService::exportLog(const QString& exportDir, const QString& projectId,
                                                        const QString& dayText, const QString& text) {
  return run<QString>([exportDir, projectId, dayText, text]() -> std::expected<QString, QString> {
    // Checked inside the job, so a refusal reaches the caller as the call's error like the file
    // failures below.
    if (!isSafeProjectId(projectId)) return std::unexpected(QStringLiteral("invalid project id: ") + projectId);
    if (!QDir().mkpath(exportDir)) {
      return std::unexpected(QStringLiteral("cannot create directory ") + QDir::toNativeSeparators(exportDir));
    }
    const QString path =
        QDir::toNativeSeparators(exportDir + QLatin1Char('/') + projectId + QLatin1Char('_') + dayText + kTextSuffix);
    // QSaveFile writes to a temporary file and replaces the target in commit, so an earlier export
    // survives a failed write. Leaving without commit discards the new text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) return std::unexpected(file.errorString());
    return path;
  });
}

}  // namespace orbilune::app::services
