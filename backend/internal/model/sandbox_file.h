/*
 * Records a sandbox file's name, path and size as a row of sandbox_files; the contents are not
 * part of the row.
 */
#pragma once
// A file in a project's sandbox.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SandboxFile {
  std::string ID;
  std::string ProjectID;
  std::string Filename;
  std::string Path;
  std::int64_t Size = 0;
  // The only time kept: there is no update column, so a later change to the file leaves no time of
  // its own here.
  DateTime CreatedAt;

  static constexpr std::string_view TableName() { return "sandbox_files"; }
  // Neither filename nor path is unique, so these declarations allow a project two rows for one
  // path.
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &SandboxFile::ID).pk(),
        orm::text("project_id", &SandboxFile::ProjectID).notNull().indexed(),
        orm::text("filename", &SandboxFile::Filename).notNull(),
        orm::text("path", &SandboxFile::Path).notNull(),
        orm::integer("size", &SandboxFile::Size).notNull(),
        orm::text("created_at", &SandboxFile::CreatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
