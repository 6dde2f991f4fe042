#pragma once
// The agents workbench: the roster (the five presets with the stored agents
// laid over them), the skills, teams and souls the server lists, the
// sidebar's search, tab and team filter, the selection, and the page's
// actions (start, save an agent's settings, create an agent or a team).

#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/models/agent.h"
#include "app/models/soul.h"
#include "app/screens/agent_presets.h"
#include "app/services/agents_service.h"

namespace orbilune::app::screens {

struct AgentsState {
  // Empty until the first roster load ends; then always the five presets.
  QList<RosterEntry> roster;
  std::vector<models::Skill> skills;
  std::vector<models::Team> teams;
  std::vector<models::Soul> souls;
  // The preset id of the picked agent; a reload keeps it, so the row stays
  // marked and the detail shows the reloaded record.
  std::optional<QString> selectedId;
  QString search;
  // 0 agents, 1 teams.
  int tab = 0;
  // A team id; empty for all.
  QString teamFilter;

  // What the agents tab lists (the tab plays no part).
  QList<RosterEntry> filtered() const { return filteredRoster(roster, search, teamFilter); }
  const RosterEntry* selected() const;
  bool operator==(const AgentsState&) const = default;
};

class AgentsController : public core::StateNotifier<AgentsState> {
  Q_OBJECT
 public:
  // Starts the four loads at once, independently.
  explicit AgentsController(services::AgentsService& service, QObject* parent = nullptr);

  // Each load leaves a debug line on failure; the roster then falls back to
  // the bare presets, the other lists keep what they had.
  void fetchAgents();
  void fetchSkills();
  void fetchTeams();
  void fetchSouls();

  void select(const QString& id);
  void setSearch(const QString& text);
  void setTab(int tab);
  void setTeamFilter(const QString& teamId);

  // Starts entry's agent under the id the server stores it by; reloads the
  // roster on success.
  void startAgent(const RosterEntry& entry);
  // Saves an agent's settings under serverId; reloads the roster on
  // success only.
  void saveAgent(const QString& serverId, const services::AgentUpdate& update);
  // Reloads the roster whatever the outcome.
  void createAgent(const services::NewAgent& agent);
  // Reloads the teams on success, before the outcome is told.
  void createTeam(const services::NewTeam& team);

 signals:
  // One-off outcomes for a snack bar.
  void succeeded(const QString& text);
  void failed(const QString& text);

 private:
  template <class T>
  void fetchList(services::AgentsCall<std::vector<T>> call, const char* loader, std::vector<T> AgentsState::*field);

  services::AgentsService& service_;
};

// The max-load field as a number: an optionally signed decimal within
// 64 bits after trimming, else 1.
int64_t parseMaxLoad(const QString& text);

}  // namespace orbilune::app::screens
