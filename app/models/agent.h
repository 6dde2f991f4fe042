#pragma once
// Agents, their skills and teams as the server's JSON delivers them. These
// records read strictly: a value of the wrong kind fails the whole read.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/models/json_read.h"

namespace orbilune::app::models {

// The state of an agent record, sent and read by name.
enum class AgentModelStatus { online, busy, offline, starting, stopping };
QString agentModelStatusName(AgentModelStatus status);
// The exact name (case counts); any other text gives offline.
AgentModelStatus agentModelStatusFromName(const QString& name);

// The live state shown for an agent in a chat.
enum class AgentStatus { online, busy, offline };
QString agentStatusName(AgentStatus status);

struct Agent {
  QString id;
  QString name;
  QString roleDescription;
  int64_t maxLoad = 1;
  AgentModelStatus status = AgentModelStatus::offline;
  QStringList skills;
  QStringList runningTasks;
  QString teamId;
  QString soulId;
  QString persona;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static Read<Agent> fromJson(const Json& json);
  Json toJson() const;
  // This agent with a server agent's persona, tasks, skills and status laid
  // over it; everything else is kept.
  Agent copyWith(QString persona, QStringList runningTasks, QStringList skills, AgentModelStatus status) const;
  bool operator==(const Agent&) const = default;
};

struct Skill {
  QString id;
  QString name;
  QString description;

  static Read<Skill> fromJson(const Json& json);
  Json toJson() const;
  // The Chinese display name for a known id, else name.
  QString nameZh() const;
  bool operator==(const Skill&) const = default;
};

struct TeamMember {
  QString id;
  QString name;
  QString role;
  QString duty;
  QString persona;
  QStringList skills;
  int64_t maxLoad = 1;

  static Read<TeamMember> fromJson(const Json& json);
  bool operator==(const TeamMember&) const = default;
};

struct Team {
  QString id;
  QString name;
  QString description;
  QStringList skillPool;
  std::vector<TeamMember> members;

  static Read<Team> fromJson(const Json& json);
  bool operator==(const Team&) const = default;
};

}  // namespace orbilune::app::models
