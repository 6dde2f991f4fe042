#pragma once
// The upload routes' wire records; strings are written HTML-escaped, as
// the other project answers are.

#include <cstdint>
#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::upload_wire {

namespace json = platform::json;

// An uploaded file; its stored path is never shown.
struct SandboxFileItem {
  std::string id;
  std::string project_id;
  std::string filename;
  std::int64_t size = 0;
  std::string created_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &SandboxFileItem::id), json::field("project_id", &SandboxFileItem::project_id),
                      json::field("filename", &SandboxFileItem::filename), json::field("size", &SandboxFileItem::size),
                      json::field("created_at", &SandboxFileItem::created_at)};
  }
};

// One entry of the directory a project works in.
struct SandboxDirFileItem {
  std::string name;
  std::string path;
  std::int64_t size = 0;
  bool is_dir = false;
  std::string updated_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &SandboxDirFileItem::name), json::field("path", &SandboxDirFileItem::path),
                      json::field("size", &SandboxDirFileItem::size), json::field("is_dir", &SandboxDirFileItem::is_dir),
                      json::field("updated_at", &SandboxDirFileItem::updated_at)};
  }
};

// 413 of the upload route: the body was over the configured size.
struct TooLarge {
  std::string error;
  std::string message;
  static constexpr auto fields() {
    return std::tuple{json::field("error", &TooLarge::error), json::field("message", &TooLarge::message)};
  }
};

}  // namespace orbilune::handler::upload_wire
