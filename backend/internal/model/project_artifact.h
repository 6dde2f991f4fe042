/*
 * Describes a project's output file as a row of project_artifacts, holding its path and size
 * rather than its contents. The struct carries the values and fields() binds each one to its
 * column.
 */
#pragma once
// A file a project produced.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ProjectArtifact {
  std::string ID;
  std::string ProjectID;
  std::string Category;
  std::string Name;
  std::string FilePath;
  // Starts at 0 because a plain integer member would otherwise be indeterminate in a
  // default-initialized object.
  std::int64_t FileSize = 0;
  std::string Description;
  std::string Creator;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "project_artifacts"; }
  // project_id is indexed but not unique, so a project can have many artifacts; nothing declared
  // here stops two rows from sharing a name or file_path.
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ProjectArtifact::ID).pk(),
        orm::text("project_id", &ProjectArtifact::ProjectID).notNull().indexed(),
        orm::text("category", &ProjectArtifact::Category).notNull(),
        orm::text("name", &ProjectArtifact::Name).notNull(),
        orm::text("file_path", &ProjectArtifact::FilePath).notNull(),
        orm::integer("file_size", &ProjectArtifact::FileSize).notNull(),
        orm::text("description", &ProjectArtifact::Description),
        orm::text("creator", &ProjectArtifact::Creator),
        orm::text("created_at", &ProjectArtifact::CreatedAt).notNull(),
        orm::text("updated_at", &ProjectArtifact::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
