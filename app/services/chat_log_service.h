#pragma once
// The daily chat logs: one plain UTF-8 text file per project and day in
// <dir>/chat_logs, one "[HH:mm:ss] [sender]: text" entry per message, for
// the history screen and any editor. A worker thread does the file work in
// the order it was asked for; results come back on the UI thread. Nothing
// here fails to its caller: problems become debug lines and empty results.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/pending.h"

namespace orbilune::app::services {

// One log file as listed: its name and size in bytes.
struct ChatLogFileInfo {
  QString name;
  int64_t size = 0;

  // The day the name stands for ("p1_2025-03-07.txt"), or none.
  std::optional<QDate> date() const;
  bool operator==(const ChatLogFileInfo&) const = default;
};

// A day's log as read: the whole file, or only its newest lines when the
// file is larger than ChatLogService::kReadCap.
struct ChatLogText {
  QString text;
  bool partial = false;  // older lines were left out
  bool operator==(const ChatLogText&) const = default;
};

struct ChatLogOptions {
  // The folder chat_logs goes under; empty: the running program's folder.
  QString directory;
};

class ChatLogService {
 public:
  template <class T>
  using Call = core::Pending<T, QString>;
  using Options = ChatLogOptions;

  // Not set up until init (the app's one is made and set up by
  // providers::chatLogProvider).
  ChatLogService();
  ~ChatLogService();
  ChatLogService(const ChatLogService&) = delete;
  ChatLogService& operator=(const ChatLogService&) = delete;

  // Logs go to <directory>/chat_logs from now on, created when missing.
  // A failure to create it is the call's error; the directory stays set,
  // so later appends fail one by one with their debug line.
  Call<bool> init(const QString& directory);
  // The latest init's call; none before the first.
  std::optional<Call<bool>> initCall() const { return initCall_; }
  // The log directory, empty before init.
  QString logDirectory() const;

  // Appends the entry to the project's file of the time's day; true when
  // it was written. Never an error.
  Call<bool> appendMessage(const QString& text, const QString& projectId, const QString& senderName,
                           const QDateTime& time);
  // The ids of the projects that have log files, ascending.
  Call<QStringList> listProjects();
  // The project's files, newest name first.
  Call<QList<ChatLogFileInfo>> listLogFiles(const QString& projectId);
  // The most of a day's file read: a larger one gives its newest part.
  static constexpr int64_t kReadCap = 4 * 1024 * 1024;
  // The text of the project's file of that day (its newest whole lines
  // when larger than kReadCap); empty when there is none, it is no
  // regular file or it cannot be read as UTF-8.
  Call<ChatLogText> readLog(const QString& projectId, const QDate& day);
  // Writes text to <exportDir>/<projectId>_<dayText>.txt (made when
  // missing, an earlier file replaced); the file's native path.
  Call<QString> exportLog(const QString& exportDir, const QString& projectId, const QString& dayText,
                          const QString& text);

  // The file of a project and day; none before init or for an id that
  // cannot be a file name's prefix.
  std::optional<QString> logFilePath(const QString& projectId, const QDate& day) const;

  // Whether an id may start a file name: ids come from route paths and
  // the server, so one holding a separator or NUL must not build a path.
  static bool isSafeProjectId(const QString& projectId);
  // The entry as written: "[09:05:03] [协调者]: hi\n".
  static QString formatEntry(const QString& text, const QString& senderName, const QDateTime& time);
  // "2025-03-07".
  static QString formatDay(const QDate& day);

 private:
  // Runs job on the worker after every earlier job; its value completes
  // the call on the UI thread.
  template <class T>
  Call<T> run(std::function<std::expected<T, QString>()> job) {
    core::Completer<T, QString> done;
    post([done, job = std::move(job)]() mutable {
      auto outcome = job();
      // A job left over when the app ends has no one to tell.
      if (!QCoreApplication::instance()) return;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [done, outcome]() mutable { done.complete(outcome); },
          Qt::QueuedConnection);
    });
    return done.pending();
  }
  void post(std::function<void()> job);

  // Guards dir_: set on the UI thread, read by the worker's jobs.
  mutable QMutex dirMutex_;
  QString dir_;
  std::optional<Call<bool>> initCall_;
  QThreadPool worker_;
};

}  // namespace orbilune::app::services
