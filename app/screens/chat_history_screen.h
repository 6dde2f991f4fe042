#pragma once
// The page at "/chat-history/:projectId", outside the shell: the daily
// chat logs of a project, by day, with search, copy and export: a view over
// ChatHistoryController, which reads the log files through ChatLogService.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/navigation/router.h"
#include "app/screens/chat_history_controller.h"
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

  std::optional<QString> selectedProject() const { return state().selectedProject; }
  std::optional<QDate> selectedDay() const { return state().selectedDay; }
  QString logText() const { return state().logText; }
  bool loading() const { return state().loading(); }
  bool searchOpen() const { return state().searchOpen; }
  bool searching() const { return state().searching; }
  const QList<SearchResultItem>& searchResults() const { return hits_.hits(); }
  QString exportDirectory() const;
  ChatHistoryController& controller() const { return *controller_; }

 private:
  const ChatHistoryState& state() const;
  void openSearch();
  void performSearch();
  void clearSearch();
  void copyContent();
  // Brings every control in line with the state.
  void render();
  void showLogText();

  ChatHistoryController* controller_;
  Go go_;
  QString projectId_;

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
  QLabel* partialNote_;
  QString shownText_;
};

// The route "/chat-history/:projectId" (name "chat-history"): the screen
// for the path's project id, "default" when it is empty. go changes the
// location (the back button's target); options are for tests.
navigation::RouteDef chatHistoryRoute(ChatHistoryScreen::Go go, ChatHistoryScreen::Options options = {});

}  // namespace orbilune::app::screens
