#pragma once
// Row types of the repository package: they declare the schema of the core
// tables. The repositories read and write their own records (records.h)
// over the same columns; KeyValueModel is row and record at once.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/orm/mapper.h"

namespace orbilune::repository {

namespace orm = platform::orm;

struct AgentModel {
  static constexpr std::string_view TableName() { return "agents"; }
  static const orm::TableSchema& schema();
};

struct ProjectModel {
  static constexpr std::string_view TableName() { return "projects"; }
  static const orm::TableSchema& schema();
};

struct ProjectAgentModel {
  static constexpr std::string_view TableName() { return "project_agents"; }
  static const orm::TableSchema& schema();
};

struct MessageModel {
  static constexpr std::string_view TableName() { return "messages"; }
  static const orm::TableSchema& schema();
};

struct TaskModel {
  static constexpr std::string_view TableName() { return "tasks"; }
  static const orm::TableSchema& schema();
};

struct SkillModel {
  static constexpr std::string_view TableName() { return "skills"; }
  static const orm::TableSchema& schema();
};

struct AgentSkillModel {
  static constexpr std::string_view TableName() { return "agent_skills"; }
  static const orm::TableSchema& schema();
};

struct ExperienceModel {
  static constexpr std::string_view TableName() { return "experiences"; }
  static const orm::TableSchema& schema();
};

struct SchemaMigrationModel {
  static constexpr std::string_view TableName() { return "schema_migrations"; }
  static const orm::TableSchema& schema();
};

struct SandboxFileModel {
  static constexpr std::string_view TableName() { return "sandbox_files"; }
  static const orm::TableSchema& schema();
};

struct ProjectArtifactModel {
  static constexpr std::string_view TableName() { return "project_artifacts"; }
  static const orm::TableSchema& schema();
};

struct KeyValueModel {
  std::string Key;
  std::string Value;
  // RFC 3339 in the local zone, whole seconds; "Z" when that zone is UTC.
  std::string UpdatedAt;

  static constexpr std::string_view TableName() { return "key_values"; }
  static const orm::TableSchema& schema();
  static const orm::Mapper<KeyValueModel>& mapper();
};

// TaskTemplate is the record and the row of task_templates; the record
// lives with its repository, its table here.
inline constexpr std::string_view kTaskTemplateTable = "task_templates";
const orm::TableSchema& taskTemplateSchema();

struct ExperienceLibModel {
  static constexpr std::string_view TableName() { return "experience_lib"; }
  static const orm::TableSchema& schema();
};

// The 46 tables of the automatic schema migration, in their fixed order.
std::vector<orm::TableSchema> allRowTypes();

}  // namespace orbilune::repository
