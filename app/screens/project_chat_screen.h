#pragma once
// The project chat page (/chat/:projectId): a top bar over three columns,
// the project's members and tools on the left, the execution workspace in
// the middle and, on the right, the task input over the conversation.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "app/core/providers.h"
#include "app/navigation/page_navigation.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QLabel;
class QPropertyAnimation;

namespace orbilune::app::screens {

namespace chat {
class ExecutionWorkspace;
class LeftSidebar;
class ProjectChatController;
}

class ProjectChatScreen : public QWidget {
  Q_OBJECT
 public:
  // Asks for the file to upload; empty when cancelled.
  using FilePicker = std::function<QString(QWidget* parent)>;

  ProjectChatScreen(core::AppProviders& providers, const navigation::PageNavigation& navigation,
                    const QString& projectId, QWidget* parent = nullptr);
  ~ProjectChatScreen() override;

  chat::ProjectChatController& controller() { return *controller_; }
  const QString& projectId() const { return projectId_; }
  // Tests answer the picker themselves.
  void setFilePicker(FilePicker picker) { pickFile_ = std::move(picker); }

  // The actions the controls run.
  void send();
  void clearInput();
  void pickAndUpload();
  void showNewConversationDialog();
  void goBack();

  QLineEdit* input() const { return input_; }
  QScrollArea* chatScroll() const { return scroll_; }
  chat::LeftSidebar* sidebar() const { return sidebar_; }
  chat::ExecutionWorkspace* workspace() const { return workspace_; }
  bool scrolledAway() const { return scrolledAway_; }
  // The chat is moving to its end.
  bool scrolling() const;

 private:
  void renderPage();
  void renderChat();
  void rebuildMessages();
  void scrollToBottom();
  void onScroll();

  core::AppProviders& providers_;
  navigation::PageNavigation navigation_;
  QString projectId_;
  chat::ProjectChatController* controller_;
  FilePicker pickFile_;

  QLabel* title_ = nullptr;
  chat::LeftSidebar* sidebar_ = nullptr;
  chat::ExecutionWorkspace* workspace_ = nullptr;
  QLineEdit* input_ = nullptr;
  QStackedWidget* chatPages_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* messagesHost_ = nullptr;
  QVBoxLayout* messagesLayout_ = nullptr;
  QWidget* loadMoreRow_ = nullptr;
  QStringList shownIds_;
  bool scrolledAway_ = false;
  QPropertyAnimation* scrollAnimation_ = nullptr;
};

}  // namespace orbilune::app::screens
