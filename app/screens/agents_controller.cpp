/*
 * Keeps the workbench's state and carries out its actions against AgentsService. Each change
 * follows one path: copy the current state, alter the copy, hand it to setState. The constructor
 * starts four independent loads, and a finished action triggers a new load instead of editing the
 * roster or teams in place, so the lists show what the server reports. Outcomes of actions leave
 * through the succeeded and failed signals, while failures of loads go to the debug log.
 */
#include "app/screens/agents_controller.h"

#include <QDebug>

#include "app/core/guard.h"
#include "app/services/agents_service.h"

namespace orbilune::app::screens {

namespace {

void logFailure(const char* loader, const QString& why) {
  qDebug().noquote() << QString::fromLatin1(loader) + QStringLiteral(" error: ") + why;
}

}  // namespace

// Looks among the preset ids, not the server ids, and in the whole roster, so a picked agent stays
// selected while the search hides its row. The pointer leads into this state's roster and must not
// be kept past the next change. Null means no pick, or an id the roster lacks.
const RosterEntry* AgentsState::selected() const {
  if (!selectedId) return nullptr;
  for (const RosterEntry& e : roster)
    if (e.agent.id == *selectedId) return &e;
  return nullptr;
}

AgentsController::AgentsController(services::AgentsService& service, QObject* parent)
    : StateNotifier(AgentsState{}, parent), service_(service) {
  // The replies may come in any order. Each handler touches its own part of the state, so none
  // depends on another having finished.
  fetchAgents();
  fetchSkills();
  fetchTeams();
  fetchSouls();
}

void AgentsController::fetchAgents() {
  service_.agents().then(core::Guard(this), [this](const auto& r) {
    // The state is copied when the reply arrives, not when the request is sent. A search typed or
    // a tab changed in between is therefore kept.
    AgentsState next = state();
    if (r) {
      next.roster = overlayRoster(selfMediaAgentPresets(), *r);
    } else {
      logFailure("_fetchAgents", r.error());
      next.roster = bareRoster(selfMediaAgentPresets());
    }
    // Picks the first agent on the first load alone. Later rosters hold the same preset ids, so
    // the earlier pick still finds its entry.
    if (!next.selectedId && !next.roster.isEmpty()) next.selectedId = next.roster.front().agent.id;
    setState(std::move(next));
  });
}

// A list that replaces its field on success and keeps it on failure.
template <class T>
void AgentsController::fetchList(services::AgentsCall<std::vector<T>> call, const char* loader,
                                 std::vector<T> AgentsState::*field) {
  call.then(core::Guard(this), [this, loader, field](const auto& r) {
    if (!r) return logFailure(loader, r.error());
    AgentsState next = state();
    // The member pointer names the list to replace, which lets skills, teams and souls share this
    // one handler.
    next.*field = *r;
    setState(std::move(next));
  });
}

void AgentsController::fetchSkills() { fetchList(service_.skills(), "_fetchSkills", &AgentsState::skills); }

void AgentsController::fetchTeams() { fetchList(service_.teams(), "_fetchTeams", &AgentsState::teams); }

void AgentsController::fetchSouls() { fetchList(service_.souls(), "_fetchSouls", &AgentsState::souls); }

void AgentsController::select(const QString& id) {
  AgentsState next = state();
  next.selectedId = id;
  setState(std::move(next));
}

void AgentsController::setSearch(const QString& text) {
  AgentsState next = state();
  next.search = text;
  setState(std::move(next));
}

void AgentsController::setTab(int tab) {
  AgentsState next = state();
  // A value other than 1 becomes the agents tab: setTab(5) gives 0.
  next.tab = tab == 1 ? 1 : 0;
  setState(std::move(next));
}

void AgentsController::setTeamFilter(const QString& teamId) {
  AgentsState next = state();
  next.teamFilter = teamId;
  setState(std::move(next));
}

void AgentsController::startAgent(const RosterEntry& entry) {
  service_.startAgent(entry.serverId()).then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit failed(QStringLiteral("启动失败: ") + r.error());
    emit succeeded(QStringLiteral("智能体已启动"));
    fetchAgents();
  });
}

void AgentsController::saveAgent(const QString& serverId, const services::AgentUpdate& update) {
  service_.updateAgent(serverId, update).then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit failed(QStringLiteral("保存失败: ") + r.error());
    emit succeeded(QStringLiteral("配置已保存"));
    fetchAgents();
  });
}

void AgentsController::createAgent(const services::NewAgent& agent) {
  service_.createAgent(agent).then(core::Guard(this), [this](const auto& r) {
    if (r) emit succeeded(QStringLiteral("智能体创建成功"));
    else emit failed(QStringLiteral("创建失败: ") + r.error());
    // Outside the branch on purpose, so a failed creation also brings the roster back in line with
    // the server.
    fetchAgents();
  });
}

void AgentsController::createTeam(const services::NewTeam& team) {
  service_.createTeam(team).then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit failed(QStringLiteral("创建失败: ") + r.error());
    fetchTeams();
    emit succeeded(QStringLiteral("团队创建成功"));
  });
}

int64_t parseMaxLoad(const QString& text) {
  bool ok = false;
  // " 12 " gives 12 and "-3" gives -3, while "", "1.5" and a number beyond 64 bits fail to parse
  // and give 1. The range is not checked further, so zero and negative numbers pass.
  const qlonglong value = text.trimmed().toLongLong(&ok, 10);
  return ok ? value : 1;
}

}  // namespace orbilune::app::screens
