#pragma once
// Agents, their skills and teams as the server's JSON delivers them. These
// records read strictly: a value of the wrong kind fails the whole read.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/models/record.h"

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

  static constexpr std::string_view kRecord = "Agent";
  static constexpr auto fields() {
    namespace strict = rules::strict;
    using A = Agent;
    return std::tuple{
        field("id", &A::id, strict::requiredText),
        field("name", &A::name, strict::requiredText),
        field("role_description", &A::roleDescription, strict::text),
        field("max_load", &A::maxLoad, strict::wholeNumber),
        field("status", &A::status,
              strict::NamedValue<AgentModelStatus, agentModelStatusFromName, agentModelStatusName>{}),
        field("skills", &A::skills, strict::textList),
        field("running_tasks", &A::runningTasks, strict::textList),
        field("team_id", &A::teamId, strict::text),
        field("soul_id", &A::soulId, strict::text),
        field("persona", &A::persona, strict::text),
        field("created_at", &A::createdAt, strict::date),
        field("updated_at", &A::updatedAt, strict::date)};
  }
  static Read<Agent> fromJson(const Json& json) { return readRecord<Agent>(json); }
  Json toJson() const { return writeRecord(*this); }
  // This agent with a server agent's persona, tasks, skills and status laid
  // over it; everything else is kept.
  Agent copyWith(QString persona, QStringList runningTasks, QStringList skills, AgentModelStatus status) const;
  bool operator==(const Agent&) const = default;
};

struct Skill {
  QString id;
  QString name;
  QString description;

  static constexpr std::string_view kRecord = "Skill";
  static constexpr auto fields() {
    namespace strict = rules::strict;
    return std::tuple{field("id", &Skill::id, strict::requiredText), field("name", &Skill::name, strict::requiredText),
                      field("description", &Skill::description, strict::text)};
  }
  static Read<Skill> fromJson(const Json& json) { return readRecord<Skill>(json); }
  Json toJson() const { return writeRecord(*this); }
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

  static constexpr std::string_view kRecord = "TeamMember";
  static constexpr auto fields() {
    namespace strict = rules::strict;
    using M = TeamMember;
    return std::tuple{field("id", &M::id, strict::requiredText),   field("name", &M::name, strict::requiredText),
                      field("role", &M::role, strict::requiredText), field("duty", &M::duty, strict::text),
                      field("persona", &M::persona, strict::text),   field("skills", &M::skills, strict::textList),
                      field("max_load", &M::maxLoad, strict::wholeNumber)};
  }
  static Read<TeamMember> fromJson(const Json& json) { return readRecord<TeamMember>(json); }
  bool operator==(const TeamMember&) const = default;
};

struct Team {
  QString id;
  QString name;
  QString description;
  QStringList skillPool;
  std::vector<TeamMember> members;

  static constexpr std::string_view kRecord = "Team";
  static constexpr auto fields() {
    namespace strict = rules::strict;
    return std::tuple{field("id", &Team::id, strict::requiredText), field("name", &Team::name, strict::requiredText),
                      field("description", &Team::description, strict::text),
                      field("skill_pool", &Team::skillPool, strict::textList),
                      field("members", &Team::members, rules::recordList)};
  }
  static Read<Team> fromJson(const Json& json) { return readRecord<Team>(json); }
  bool operator==(const Team&) const = default;
};

}  // namespace orbilune::app::models
