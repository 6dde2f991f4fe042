#pragma once
// The page at "/chat-history/:projectId", outside the shell: the daily
// chat logs of a project, by day, with search, copy and export. It reads
// only the log files, through ChatLogService.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/navigation/router.h"
#include "app/screens/chat_history_models.h"
#include "app/services/chat_log_service.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTextEdit;

namespace orbilune::app::widgets {
class ZoIconBtn;
}

namespace orbilune::app::screens {

struct ChatHistoryOptions {
  // The logs read (providers::chatLogProvider's in the app); required.
  services::ChatLogService* logs = nullptr;
  // Exports go to <appDir>/chat_logs/exports; empty: the running
  // program's directory.
  QString appDir;
};

class ChatHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  using Go = std::function<void(const QString& location)>;
  using Options = ChatHistoryOptions;

  ChatHistoryScreen(const QString& projectId, Go go, Options options = {}, QWidget* parent = nullptr);
  ~ChatHistoryScreen() override;

  std::optional<QString> selectedProject() const { return selectedProject_; }
  std::optional<QDate> selectedDay() const { return selectedDay_; }
  QString logText() const { return logText_; }
  bool loading() const { return loads_ > 0; }
  bool searchOpen() const { return searchOpen_; }
  bool searching() const { return searching_; }
  const QList<SearchResultItem>& searchResults() const { return hits_.hits(); }
  QString exportDirectory() const;

 private:
  struct SearchRun;

  void loadProjects();
  void loadLogFiles();
  void loadLogContent();
  void selectDate(const QDate& day);
  void chooseProject(const QString& projectId);
  void refresh();
  void openSearch();
  void performSearch();
  void readNextForSearch(std::shared_ptr<SearchRun> run);
  void finishSearch(const std::shared_ptr<SearchRun>& run, bool ok);
  void clearSearch();
  void copyContent();
  void exportToFile();
  void beginLoad();
  void endLoad();
  // Brings every control in line with the state.
  void render();
  void showLogText();

  services::ChatLogService& logs_;
  Go go_;
  QString projectId_;
  QString appDir_;

  std::optional<QString> selectedProject_;
  std::optional<QDate> selectedDay_;
  QString logText_;
  QStringList projects_;
  int loads_ = 0;  // loads in flight; one progress state covers them all
  bool searchOpen_ = false;
  bool searching_ = false;
  int searchGeneration_ = 0;  // a search's results count only while it is the latest

  LogDayModel days_;
  SearchHitModel hits_;

  widgets::ZoIconBtn* openSearch_;
  QLineEdit* searchField_;
  QComboBox* projectBox_;
  QStringList shownProjects_;
  QFrame* resultsPanel_;
  QLabel* resultCount_;
  QStackedWidget* resultsStack_;
  QListView* hitList_;
  QStackedWidget* dayStack_;
  QListView* dayList_;
  QLabel* dayTitle_;
  widgets::ZoIconBtn* copy_;
  widgets::ZoIconBtn* export_;
  QStackedWidget* textStack_;
  QTextEdit* logView_;
  QString shownText_;
};

// The route "/chat-history/:projectId" (name "chat-history"): the screen
// for the path's project id, "default" when it is empty. go changes the
// location (the back button's target); options are for tests.
navigation::RouteDef chatHistoryRoute(ChatHistoryScreen::Go go, ChatHistoryScreen::Options options = {});

}  // namespace orbilune::app::screens
