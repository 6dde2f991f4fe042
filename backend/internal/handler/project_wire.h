#pragma once
// The project routes' wire records; their strings are written HTML-escaped,
// as the other resource answers of the app are.

#include <string>
#include <tuple>

#include "internal/model/project.h"
#include "internal/service/project/project_service.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/projection.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::project_wire {

namespace json = platform::json;

// A project as every route shows it.
struct ProjectItem {
  std::string id;
  std::string name;
  std::string description;
  std::string root_dir;
  std::string status;
  std::string created_at;
  std::string updated_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &ProjectItem::id),
                      json::field("name", &ProjectItem::name),
                      json::field("description", &ProjectItem::description),
                      json::field("root_dir", &ProjectItem::root_dir),
                      json::field("status", &ProjectItem::status),
                      json::field("created_at", &ProjectItem::created_at),
                      json::field("updated_at", &ProjectItem::updated_at)};
  }
};

// The body of POST /projects and of PUT /projects/:id: the project's name
// and description.
struct ProjectRequest : service::project::ProjectChange {
  static constexpr auto fields() { return json::without<model::Project, "id", "created_at", "updated_at">(); }
};

// GET /projects/sandbox-config
struct SandboxConfig {
  std::string sandbox_base;
  std::string artifact_base;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("sandbox_base", &SandboxConfig::sandbox_base),
                      json::field("artifact_base", &SandboxConfig::artifact_base)};
  }
};

}  // namespace orbilune::handler::project_wire
