/*
 * Plain value structs that carry rows between the database mappers and the JSON code, with no
 * behaviour of their own. A std::optional member can be absent, which is distinct from holding an
 * empty string, and model::RawJson holds JSON as text. Numbers and flags start at zero or false,
 * so a record that is only partly filled still has defined values.
 */
#pragma once
// The records the core and task repositories read and write. Field names
// map onto columns in lower snake case (RoleDescription -> role_description).

#include <cstdint>
#include <optional>
#include <string>

#include "internal/model/datetime.h"
#include "internal/model/raw_json.h"

namespace orbilune::repository {

struct Agent {
  std::string ID;
  std::string Name;
  std::string RoleDescription;
  std::string Status;
  int MaxLoad = 0;
  int CurrentLoad = 0;
  std::string TeamID;
  std::string SoulID;
  std::string Persona;
  model::DateTime CreatedAt;
  model::DateTime UpdatedAt;
};

struct Project {
  std::string ID;
  std::string Name;
  std::string Description;
  model::DateTime CreatedAt;
  model::DateTime UpdatedAt;
};

// Links one project to one agent; the two ids identify the pair, as there is no id of its own.
struct ProjectAgent {
  std::string ProjectID;
  std::string AgentID;
  model::DateTime JoinedAt;
};

struct Task {
  std::string ID;
  std::string ProjectID;
  std::optional<std::string> AssigneeID;
  std::string Type;
  std::string Status;
  int Priority = 0;
  int RetryCount = 0;
  int MaxRetries = 0;
  // Absence differs in JSON: an absent Payload is written as null, an absent Result is left out.
  model::RawJson Payload;
  model::RawJson Result;
  std::optional<std::string> Error;
  std::optional<std::string> OutputAddress;
  model::DateTime CreatedAt;
  std::optional<model::DateTime> StartedAt;
  std::optional<model::DateTime> CompletedAt;
};

struct Skill {
  std::string ID;
  std::string Name;
  std::string Description;
  model::RawJson Definition;
  bool Enabled = false;
  model::DateTime CreatedAt;
  model::DateTime UpdatedAt;
};

struct AgentSkill {
  std::string AgentID;
  std::string SkillID;
  model::RawJson Config;
};

struct SandboxFile {
  std::string ID;
  std::string ProjectID;
  std::string Filename;
  std::string Path;
  // 64 bits, so that sizes above 2,147,483,647 bytes fit.
  std::int64_t Size = 0;
  model::DateTime CreatedAt;
};

struct ProjectArtifact {
  std::string ID;
  std::string ProjectID;
  std::string Category;
  std::string Name;
  std::string FilePath;
  std::int64_t FileSize = 0;
  std::string Description;
  std::string Creator;
  model::DateTime CreatedAt;
  model::DateTime UpdatedAt;
};

}  // namespace orbilune::repository
