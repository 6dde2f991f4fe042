#pragma once
// The agents workbench's root routes: the stored agents, skills, teams and
// market souls it lists, starting an agent, saving an agent's settings and
// creating agents and teams.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/models/agent.h"
#include "app/models/soul.h"

namespace orbilune::app::services {

class ApiService;

// Failures are texts: the HTTP error's, a record's read error, or the
// reply's shape.
template <class T>
using AgentsCall = core::Pending<T, QString>;

// PUT /agents/:id.
struct AgentUpdate {
  QString name;
  QString roleDescription;
  int64_t maxLoad = 1;
  QStringList skills;
  QString teamId;
  QString soulId;
  QString persona;
};

// POST /agents; the server's max load for a new agent is always 1.
struct NewAgent {
  QString name;
  QString roleDescription;
  QStringList skills;
  std::optional<QString> teamId;
};

// POST /teams.
struct NewTeam {
  QString name;
  QString description;
  QStringList memberIds;
};

// The request bodies, keys in the order the server's peers send them.
core::Json agentUpdateBody(const AgentUpdate& update);
// team_id is JSON null without a team.
core::Json newAgentBody(const NewAgent& agent);
core::Json newTeamBody(const NewTeam& team);

class AgentsService {
 public:
  explicit AgentsService(ApiService& api) : api_(api) {}

  // Each list reads strictly: one record that does not read fails the
  // whole reply. A missing or null list is empty.
  AgentsCall<std::vector<models::Agent>> agents();
  AgentsCall<std::vector<models::Skill>> skills();
  AgentsCall<std::vector<models::Team>> teams();
  AgentsCall<std::vector<models::Soul>> souls();

  // Any success counts; the reply is not read. An id that would not stay
  // one path segment fails before any request.
  AgentsCall<std::monostate> startAgent(const QString& id);
  AgentsCall<std::monostate> updateAgent(const QString& id, const AgentUpdate& update);
  AgentsCall<std::monostate> createAgent(const NewAgent& agent);
  AgentsCall<std::monostate> createTeam(const NewTeam& team);

 private:
  ApiService& api_;
};

}  // namespace orbilune::app::services
