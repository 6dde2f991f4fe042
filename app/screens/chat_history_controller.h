#pragma once
// The chat history flow: the projects that have logs, the chosen project's
// days, the chosen day's text, the search over every day of the project,
// and the export of the day shown. Everything is read through
// ChatLogService; a reply for a choice since replaced is dropped.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/core/state_notifier.h"
#include "app/screens/chat_history_models.h"
#include "app/services/chat_log_service.h"

namespace orbilune::app::screens {

struct ChatHistoryState {
  QStringList projects;  // the projects with logs, as the service lists them
  std::optional<QString> selectedProject;
  QList<services::ChatLogFileInfo> days;  // the selected project's files
  std::optional<QDate> selectedDay;
  QString logText;  // the selected day's text, empty while none
  bool logPartial = false;  // logText is only the newest part of a larger log
  int loads = 0;    // loads in flight; one progress state covers them all
  bool firstLoadEnded = false;
  bool searchOpen = false;
  bool searching = false;
  QList<SearchResultItem> hits;  // newest day first

  bool loading() const { return loads > 0; }
  bool operator==(const ChatHistoryState&) const = default;
};

class ChatHistoryController : public core::StateNotifier<ChatHistoryState> {
  Q_OBJECT
 public:
  // exportDirectory: where exportDay writes.
  ChatHistoryController(services::ChatLogService& logs, const QString& projectId, QString exportDirectory,
                        QObject* parent = nullptr);
  ~ChatHistoryController() override;

  QString exportDirectory() const { return exportDirectory_; }

  // The project list and, with a project chosen, its days (both at once).
  void refresh();
  void chooseProject(const QString& projectId);
  void selectDay(const QDate& day);

  void openSearch();
  // The hits of query over the project's days. A blank query closes the
  // search (the caller keeps its text); a file whose name gives no day
  // fails the whole search (no hits).
  void search(const QString& query);
  // Closes the search and drops its hits and any search still running.
  void closeSearch();

  // Writes the day shown to exportDirectory(); nothing without a text.
  void exportDay();

 signals:
  void exported(const QString& path);
  void exportFailed(const QString& text);

 private:
  struct SearchRun;

  void loadProjects();
  void loadDays();
  void loadText();
  void beginLoad();
  ChatHistoryState endLoad(ChatHistoryState s) const;
  void readNextForSearch(std::shared_ptr<SearchRun> run);
  void finishSearch(const std::shared_ptr<SearchRun>& run, bool ok);

  services::ChatLogService& logs_;
  QString exportDirectory_;
  int searchGeneration_ = 0;  // a search's results count only while it is the latest
};

}  // namespace orbilune::app::screens
