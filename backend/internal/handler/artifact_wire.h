/*
 * Holds the JSON shapes that the artifact routes read and write. A struct pairs plain members with
 * a fields() table that ties a JSON key to a member pointer, so the code in platform::json can
 * walk the record through that table. The records that are sent also carry kEscaping;
 * CreateRequest, which is read from a body, carries none.
 */
#pragma once
// The artifact routes' wire records; their strings are written HTML-escaped,
// as the app has always received them.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::artifact_wire {

namespace json = platform::json;

// A member takes part in the JSON only through its entry in fields(), so a new member needs an
// entry there too.
struct Artifact {
  std::string id;
  std::string project_id;
  std::string category;
  std::string name;
  std::string file_path;
  int64_t file_size = 0;
  std::string description;
  std::string creator;
  std::string created_at;
  std::string updated_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Artifact::id),           json::field("project_id", &Artifact::project_id),
                      json::field("category", &Artifact::category), json::field("name", &Artifact::name),
                      json::field("file_path", &Artifact::file_path), json::field("file_size", &Artifact::file_size),
                      json::field("description", &Artifact::description), json::field("creator", &Artifact::creator),
                      json::field("created_at", &Artifact::created_at), json::field("updated_at", &Artifact::updated_at)};
  }
};

// POST /api/projects/:projectId/artifacts as JSON; a multipart form has the same fields.
struct CreateRequest {
  // A plain string has no state for an absent key, so a missing field and an empty one look alike
  // to the code that reads this struct.
  std::string category;
  std::string name;
  std::string file_path;
  std::string description;
  std::string creator;
  static constexpr auto fields() {
    return std::tuple{json::field("category", &CreateRequest::category), json::field("name", &CreateRequest::name),
                      json::field("file_path", &CreateRequest::file_path),
                      json::field("description", &CreateRequest::description),
                      json::field("creator", &CreateRequest::creator)};
  }
};

struct Folder {
  std::string name;
  std::string path;
  std::string updated_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &Folder::name), json::field("path", &Folder::path),
                      json::field("updated_at", &Folder::updated_at)};
  }
};

// The list sits under a key, so the answer is an object, {"folders": [...]}, not a bare array.
struct FoldersAnswer {
  std::vector<Folder> folders;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("folders", &FoldersAnswer::folders)}; }
};

}  // namespace orbilune::handler::artifact_wire
