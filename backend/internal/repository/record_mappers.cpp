/*
 * Ties the columns of six tables to the members of their record structs and provides a helper for
 * count queries. Each mapper function pairs its model's schema with a list of column names and
 * member pointers, and returns a reference to one shared mapper. Repositories pass that mapper to
 * the orm calls that load or store records, so a column is described here once for all of them.
 */
#include "internal/repository/record_mappers.h"

#include "internal/model/raw_json.h"
#include "internal/repository/models.h"

namespace orbilune::repository {

namespace orm = platform::orm;
using orm::field;

// The mapper is a function-local static: it is built on the first call, which C++ makes safe
// between threads, and not during program start, when the schema might not be ready yet. The
// reference stays valid until the program exits, so callers can hold on to it.
const orm::Mapper<Agent>& agentMapper() {
  static const orm::Mapper<Agent> m(AgentModel::schema(),
                                    {field("id", &Agent::ID), field("name", &Agent::Name),
                                     field("role_description", &Agent::RoleDescription),
                                     field("status", &Agent::Status),
                                     field("max_load", &Agent::MaxLoad),
                                     field("current_load", &Agent::CurrentLoad),
                                     field("team_id", &Agent::TeamID),
                                     field("soul_id", &Agent::SoulID),
                                     field("persona", &Agent::Persona),
                                     field("created_at", &Agent::CreatedAt),
                                     field("updated_at", &Agent::UpdatedAt)});
  return m;
}

const orm::Mapper<Project>& projectMapper() {
  static const orm::Mapper<Project> m(
      ProjectModel::schema(),
      {field("id", &Project::ID), field("name", &Project::Name),
       field("description", &Project::Description), field("created_at", &Project::CreatedAt),
       field("updated_at", &Project::UpdatedAt)});
  return m;
}

// Columns such as assignee_id and completed_at map to std::optional members, which lets a record
// tell an unset value from an empty one. A field added to Task needs its entry here and,
// separately, in the JSON code.
const orm::Mapper<Task>& taskMapper() {
  static const orm::Mapper<Task> m(
      TaskModel::schema(),
      {field("id", &Task::ID), field("project_id", &Task::ProjectID),
       field("assignee_id", &Task::AssigneeID), field("type", &Task::Type),
       field("status", &Task::Status), field("priority", &Task::Priority),
       field("retry_count", &Task::RetryCount), field("max_retries", &Task::MaxRetries),
       field("payload", &Task::Payload), field("result", &Task::Result),
       field("error", &Task::Error), field("output_address", &Task::OutputAddress),
       field("created_at", &Task::CreatedAt), field("started_at", &Task::StartedAt),
       field("completed_at", &Task::CompletedAt)});
  return m;
}

// The definition is mapped as raw JSON, not as a plain string like the other text columns.
const orm::Mapper<Skill>& skillMapper() {
  static const orm::Mapper<Skill> m(
      SkillModel::schema(),
      {field("id", &Skill::ID), field("name", &Skill::Name),
       field("description", &Skill::Description), field("definition", &Skill::Definition),
       field("enabled", &Skill::Enabled), field("created_at", &Skill::CreatedAt),
       field("updated_at", &Skill::UpdatedAt)});
  return m;
}

const orm::Mapper<SandboxFile>& sandboxFileMapper() {
  static const orm::Mapper<SandboxFile> m(
      SandboxFileModel::schema(),
      {field("id", &SandboxFile::ID), field("project_id", &SandboxFile::ProjectID),
       field("filename", &SandboxFile::Filename), field("path", &SandboxFile::Path),
       field("size", &SandboxFile::Size), field("created_at", &SandboxFile::CreatedAt)});
  return m;
}

const orm::Mapper<ProjectArtifact>& projectArtifactMapper() {
  static const orm::Mapper<ProjectArtifact> m(
      ProjectArtifactModel::schema(),
      {field("id", &ProjectArtifact::ID), field("project_id", &ProjectArtifact::ProjectID),
       field("category", &ProjectArtifact::Category), field("name", &ProjectArtifact::Name),
       field("file_path", &ProjectArtifact::FilePath),
       field("file_size", &ProjectArtifact::FileSize),
       field("description", &ProjectArtifact::Description),
       field("creator", &ProjectArtifact::Creator),
       field("created_at", &ProjectArtifact::CreatedAt),
       field("updated_at", &ProjectArtifact::UpdatedAt)});
  return m;
}

// The query should yield one row with the number in its first column, as a COUNT(*) without GROUP
// BY does even for an empty table. With GROUP BY there may be no row at all.
platform::Result<int64_t> countRows(orm::Executor& db, const platform::Context& ctx,
                                    std::string_view sql, const orm::Params& params) {
  auto row = db.queryRow(ctx, sql, params);
  if (!row) return platform::fail(row.error());
  // Only the first column is read, and a value that can't be decoded as an integer is returned as
  // an error by the same path.
  return orm::decodeInt64((*row)[0]);
}

}  // namespace orbilune::repository
