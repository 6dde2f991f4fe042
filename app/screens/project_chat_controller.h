#pragma once
// The project chat page's flow: the five loads that run once the page is
// up (sandbox, team name, input files, deliverables, members), its actions
// (send, upload, add the dev team, open the sandbox folder, a new
// conversation) and the chat listener that feeds the task steps. The chat
// and the steps belong to the project's holders and outlive the page.

#include <QList>
#include <QString>

#include <optional>

#include "app/core/pending.h"
#include "app/core/state_notifier.h"
#include "app/models/project_chat_records.h"

namespace orbilune::app::platform {
class DesktopShell;
}
namespace orbilune::app::services {
class ProjectChatService;
}

namespace orbilune::app::screens::chat {

class ChatNotifier;
class TaskStepsNotifier;

struct ProjectChatPageState {
  QList<models::ChatAgent> members;  // every one shown as online
  QString sandboxBase;
  QString teamName;
  QList<models::ProjectFile> inputFiles;
  QList<models::Artifact> deliverables;
  bool loadingDeliverables = false;
  // Loads of the first round still running.
  int firstLoads = 0;
  bool started = false;

  bool operator==(const ProjectChatPageState&) const = default;
};

// The folder of a project under the sandbox base: the base and the id
// joined by "/" unless the base ends in a separator; the fallback sandbox
// root for an empty base. None for an id that cannot be one folder name
// (empty, ".", "..", or holding "/", "\" or NUL).
std::optional<QString> sandboxPathFor(const QString& base, const QString& projectId);

// The members sorted by name, ascending code units.
QList<models::ChatAgent> sortAgents(QList<models::ChatAgent> agents);

inline constexpr const char* kDevTeamId = "devteam";

class ProjectChatController : public core::StateNotifier<ProjectChatPageState> {
  Q_OBJECT
 public:
  ProjectChatController(services::ProjectChatService& service, ChatNotifier& chat, TaskStepsNotifier& steps,
                        platform::DesktopShell& shell, QString projectId, QObject* parent = nullptr);

  const QString& projectId() const { return projectId_; }
  ChatNotifier& chat() { return chat_; }
  TaskStepsNotifier& steps() { return steps_; }
  // The page's title: the team name, "Velmora" while there is none.
  QString title() const;

  // Follows the chat (its steps parsed once each) and starts the five loads
  // without waiting for any.
  void start();
  void loadSandboxConfig(bool first = false);
  void loadTeamName(bool first = false);
  // Done once the files have come (or the load failed).
  core::Pending<bool, std::monostate> loadFiles(bool first = false);
  void loadArtifacts(bool first = false);
  void loadProjectAgents(bool first = false);

  // Sends the trimmed text; false (nothing sent) for a blank one or when
  // the hub cannot be reached.
  core::Pending<bool, std::monostate> send(const QString& text);
  void addTeam();
  void upload(const QString& localPath);
  // Opens the project's sandbox folder; false when there is no folder to
  // open for this id.
  bool openSandboxDir();
  void startNewConversation();

 signals:
  // A one-off outcome for the snack bar.
  void notice(const QString& text, bool isError);
  // The first round of loads has ended.
  void firstLoadsEnded();
  // A new conversation was asked for (its snack stays 3 s).
  void conversationStarted();
  // The conversation grew.
  void messagesAdded();

 private:
  void endFirstLoad(bool first);
  void loadTeamNameFromList(bool first);
  void loadProjectAgentsFromProject(bool first);
  void onChatChanged();

  services::ProjectChatService& service_;
  ChatNotifier& chat_;
  TaskStepsNotifier& steps_;
  platform::DesktopShell& shell_;
  QString projectId_;
  int messagesSeen_ = 0;
};

}  // namespace orbilune::app::screens::chat
