#pragma once
// The skill and skill version routes' wire records. Strings are written
// HTML-escaped and the small envelopes keep their keys in sorted order, as
// the app has always seen them.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/object_value.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/json/value_field.h"
#include "pkg/platform/value.h"

namespace orbilune::handler::skill_wire {

namespace json = platform::json;
inline constexpr auto kHtml = json::Escaping::Html;

// An action as shown: config left out when it is empty (null here).
struct SkillAction {
  std::string name;
  std::string handler;
  platform::Value config;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &SkillAction::name), json::field("handler", &SkillAction::handler),
                      json::field("config", &SkillAction::config).omitEmpty()};
  }
};

// A skill as every skill route shows it: actions and triggers null without
// a registry entry, the times empty without a stored row.
struct SkillItem {
  std::string id;
  std::string name;
  std::string description;
  bool enabled = false;
  std::optional<std::vector<SkillAction>> actions;
  std::optional<std::vector<std::string>> triggers;
  std::string created_at;
  std::string updated_at;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &SkillItem::id),
                      json::field("name", &SkillItem::name),
                      json::field("description", &SkillItem::description),
                      json::field("enabled", &SkillItem::enabled),
                      json::field("actions", &SkillItem::actions),
                      json::field("triggers", &SkillItem::triggers),
                      json::field("created_at", &SkillItem::created_at),
                      json::field("updated_at", &SkillItem::updated_at)};
  }
};

// An action as sent: config must be an object when given.
struct SkillActionBody {
  std::string name;
  std::string handler;
  json::ObjectValue config;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &SkillActionBody::name), json::field("handler", &SkillActionBody::handler),
                      json::field("config", &SkillActionBody::config)};
  }
};

// POST /skills; absent or null lists are empty ones.
struct RegisterSkillRequest {
  std::string name;
  std::string description;
  std::vector<SkillActionBody> actions;
  std::vector<std::string> triggers;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &RegisterSkillRequest::name),
                      json::field("description", &RegisterSkillRequest::description),
                      json::field("actions", &RegisterSkillRequest::actions),
                      json::field("triggers", &RegisterSkillRequest::triggers)};
  }
};

// POST /skills/:id/enable and /disable.
struct EnabledAnswer {
  bool enabled = false;
  std::string id;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("enabled", &EnabledAnswer::enabled), json::field("id", &EnabledAnswer::id)};
  }
};

struct SkillVersionItem {
  std::string id;
  std::string skill_id;
  std::string version;
  std::string signature;
  std::string created_at;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &SkillVersionItem::id), json::field("skill_id", &SkillVersionItem::skill_id),
                      json::field("version", &SkillVersionItem::version),
                      json::field("signature", &SkillVersionItem::signature),
                      json::field("created_at", &SkillVersionItem::created_at)};
  }
};

// POST /skills/:id/rollback
struct RollbackRequest {
  std::string version;
  static constexpr auto fields() { return std::tuple{json::field("version", &RollbackRequest::version)}; }
};

struct RollbackAnswer {
  std::string message;
  std::string skill_id;
  bool success = false;
  std::string version;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("message", &RollbackAnswer::message),
                      json::field("skill_id", &RollbackAnswer::skill_id),
                      json::field("success", &RollbackAnswer::success),
                      json::field("version", &RollbackAnswer::version)};
  }
};

}  // namespace orbilune::handler::skill_wire
