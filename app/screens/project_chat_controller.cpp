/*
 * Runs the chat page's loads and actions against the project service and publishes each result as
 * a changed copy of the page state. start() sets a counter to five and launches five chains; each
 * chain counts itself down once, on success or failure, and the last one raises firstLoadsEnded.
 * Later reloads use the same methods without touching the counter. The chat room is followed
 * alongside: its changes feed the task steps first, and growth is then signalled to the page.
 */
#include "app/screens/project_chat_controller.h"

#include <QDebug>

#include <algorithm>

#include "app/platform/desktop_shell.h"
#include "app/screens/project_chat_state.h"
#include "app/screens/task_steps.h"
#include "app/services/project_chat_service.h"

namespace orbilune::app::screens::chat {

namespace {

// noquote keeps qDebug from putting the QString in quotation marks and escaping its characters.
void debugLine(const char* loader, const services::ApiError& e) {
  qDebug().noquote() << QString::fromLatin1(loader) + QStringLiteral(" error: ") + e.text();
}

}  // namespace

std::optional<QString> sandboxPathFor(const QString& base, const QString& projectId) {
  // The id becomes one segment of a path, so a separator or a dot name would point at some folder
  // other than the project's own. Both kinds of slash are refused on each platform.
  if (projectId.isEmpty() || projectId == QStringLiteral(".") || projectId == QStringLiteral("..") ||
      projectId.contains(QLatin1Char('/')) || projectId.contains(QLatin1Char('\\')) || projectId.contains(QChar(0))) {
    return std::nullopt;
  }
  const QString root = base.isEmpty() ? platform::DesktopShell::fallbackSandboxRoot() : base;
  // Avoids a doubled separator: "/data/box/" and "p7" give "/data/box/p7", the same as "/data/box"
  // does through the line below.
  if (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'))) return root + projectId;
  return root + QLatin1Char('/') + projectId;
}

QList<models::ChatAgent> sortAgents(QList<models::ChatAgent> agents) {
  // The list is taken by value, so the caller's order stays as it was. Members with equal names
  // keep their relative order, and "Zed" sorts before "amy" because capitals have lower code
  // units.
  std::stable_sort(agents.begin(), agents.end(),
                   [](const models::ChatAgent& a, const models::ChatAgent& b) { return a.name < b.name; });
  return agents;
}

// The four collaborators are held by reference and must outlive the controller. Nothing is
// requested until start().
ProjectChatController::ProjectChatController(services::ProjectChatService& service, ChatNotifier& chat,
                                             TaskStepsNotifier& steps, platform::DesktopShell& shell,
                                             QString projectId, QObject* parent)
    : core::StateNotifier<ProjectChatPageState>(ProjectChatPageState{}, parent),
      service_(service),
      chat_(chat),
      steps_(steps),
      shell_(shell),
      projectId_(std::move(projectId)) {}

QString ProjectChatController::title() const {
  return state().teamName.isEmpty() ? QStringLiteral("Velmora") : state().teamName;
}

void ProjectChatController::start() {
  // A second run would connect the chat listener twice and request everything again.
  if (state().started) return;
  ProjectChatPageState s = state();
  s.started = true;
  // Must equal the number of loads started below with true, and be set before them: too high and
  // firstLoadsEnded never comes, too low and it comes early.
  s.firstLoads = 5;
  setState(std::move(s));
  // Messages the room already holds are the baseline, so they are not announced as new.
  messagesSeen_ = chat_.state().messages.size();
  connect(&chat_, &core::Notifier::changed, this, &ProjectChatController::onChatChanged);
  // What came while the page was closed is parsed now, once.
  steps_.follow(chat_.state());
  loadSandboxConfig(true);
  loadTeamName(true);
  loadFiles(true);
  loadArtifacts(true);
  loadProjectAgents(true);
}

void ProjectChatController::onChatChanged() {
  // exchange stores the new count and hands back the old one. Going from 4 to 6 emits once; a drop
  // to 0 emits nothing but becomes the new baseline.
  const int before = std::exchange(messagesSeen_, chat_.state().messages.size());
  steps_.follow(chat_.state());
  if (messagesSeen_ > before) emit messagesAdded();
}

void ProjectChatController::endFirstLoad(bool first) {
  if (!first) return;
  ProjectChatPageState s = state();
  s.firstLoads = std::max(0, s.firstLoads - 1);
  // Worked out before the move, since s must not be read after it.
  const bool ended = s.firstLoads == 0;
  setState(std::move(s));
  if (ended) emit firstLoadsEnded();
}

void ProjectChatController::loadSandboxConfig(bool first) {
  // Three outcomes: an error is logged, an empty answer keeps the base already held, and a value
  // replaces it.
  service_.sandboxBase().then(core::Guard(this), [this, first](const auto& r) {
    if (!r) {
      debugLine("_loadSandboxConfig", r.error());
    } else if (*r) {
      ProjectChatPageState s = state();
      s.sandboxBase = **r;
      setState(std::move(s));
    }
    endFirstLoad(first);
  });
}

void ProjectChatController::loadTeamName(bool first) {
  service_.team(projectId_).then(core::Guard(this), [this, first](const auto& r) {
    if (!r) {
      debugLine("_loadTeamName", r.error());
      // The fallback ends the first load itself; ending it here too would count this chain twice.
      // An answer without a team is no error and does not reach the fallback.
      return loadTeamNameFromList(first);
    }
    if (*r) {
      ProjectChatPageState s = state();
      s.teamName = (*r)->name;
      setState(std::move(s));
    }
    endFirstLoad(first);
  });
}

void ProjectChatController::loadTeamNameFromList(bool first) {
  service_.teamNameFromList(projectId_).then(core::Guard(this), [this, first](const auto& r) {
    if (!r) {
      debugLine("_loadTeamNameFromList", r.error());
    } else if (*r) {
      ProjectChatPageState s = state();
      s.teamName = **r;
      setState(std::move(s));
    }
    endFirstLoad(first);
  });
}

core::Pending<bool, std::monostate> ProjectChatController::loadFiles(bool first) {
  core::Completer<bool, std::monostate> done;
  // The new list is in the state before done completes, so whoever waits on it already sees the
  // files.
  service_.inputFiles(projectId_).then(core::Guard(this), [this, first, done](const auto& r) mutable {
    const bool got = r && r->has_value();
    if (got) {
      ProjectChatPageState s = state();
      s.inputFiles = **r;
      setState(std::move(s));
    }
    endFirstLoad(first);
    done.complete(got);
  });
  return done.pending();
}

void ProjectChatController::loadArtifacts(bool first) {
  ProjectChatPageState loading = state();
  loading.loadingDeliverables = true;
  setState(std::move(loading));
  service_.deliverables(projectId_).then(core::Guard(this), [this, first](const auto& r) {
    // The state is read again here, because other loads may have changed it since the request went
    // out. A failure keeps the earlier deliverables but still clears the loading flag.
    ProjectChatPageState s = state();
    if (r) s.deliverables = *r;
    s.loadingDeliverables = false;
    setState(std::move(s));
    endFirstLoad(first);
  });
}

void ProjectChatController::loadProjectAgents(bool first) {
  service_.team(projectId_).then(core::Guard(this), [this, first](const auto& r) {
    if (!r) debugLine("_loadProjectAgents", r.error());
    // A failed request, no team and a team without members all lead to the project's own agent
    // list. Only one of the two paths ends the first load.
    if (r && *r && !(*r)->members.isEmpty()) {
      ProjectChatPageState s = state();
      s.members = (*r)->members;
      setState(std::move(s));
      return endFirstLoad(first);
    }
    loadProjectAgentsFromProject(first);
  });
}

void ProjectChatController::loadProjectAgentsFromProject(bool first) {
  service_.projectAgents(projectId_).then(core::Guard(this), [this, first](const auto& r) {
    if (!r) {
      debugLine("_loadProjectAgentsFromProject", r.error());
    } else if (*r) {
      ProjectChatPageState s = state();
      s.members = **r;
      setState(std::move(s));
    }
    endFirstLoad(first);
  });
}

core::Pending<bool, std::monostate> ProjectChatController::send(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return core::Pending<bool, std::monostate>::done(false);
  return chat_.sendMessage(trimmed);
}

void ProjectChatController::addTeam() {
  service_.addTeam(projectId_, QString::fromLatin1(kDevTeamId)).then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit notice(QStringLiteral("添加团队失败: ") + r.error().text(), true);
    emit notice(QStringLiteral("团队已添加到项目"), false);
    // Uses the default argument, so this reload leaves the first-round counter alone.
    loadProjectAgents();
  });
}

void ProjectChatController::upload(const QString& localPath) {
  service_.upload(projectId_, localPath).then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit notice(QStringLiteral("上传失败: ") + r.error().text(), false);
    // The success notice waits until the file list has been reloaded, whatever that reload's
    // result, since the upload itself is done.
    loadFiles().then(core::Guard(this), [this](const auto&) { emit notice(QStringLiteral("文件上传成功"), false); });
  });
}

bool ProjectChatController::openSandboxDir() {
  const std::optional<QString> path = sandboxPathFor(state().sandboxBase, projectId_);
  if (!path) return false;
  // True means only that the path was handed to the shell.
  shell_.openPath(*path);
  return true;
}

void ProjectChatController::startNewConversation() {
  // The result is dropped, and the signal below goes out without waiting for it.
  chat_.startNewConversation().then([](const auto&) {});
  emit conversationStarted();
}

}  // namespace orbilune::app::screens::chat
