#pragma once
// The request records of the brand, content plan, content asset, agent role
// and persona profile routes, and each family's declaration: its required
// fields, how each request field reaches the record, and its texts. No
// family trims: a text of one space is present and stored as sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/handler/record_family.h"
#include "internal/model/agent_role.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_plan.h"
#include "internal/model/persona_profile.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// Create and update of a brand take the same keys.
struct BrandRequest {
  std::string Name;
  std::string Platform;
  std::string Positioning;
  std::string Audience;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("name", &BrandRequest::Name), json::field("platform", &BrandRequest::Platform),
                      json::field("positioning", &BrandRequest::Positioning),
                      json::field("audience", &BrandRequest::Audience)};
  }
};

// What a plan's create and update share; its brand and source are set on
// create only.
struct ContentPlanFields {
  std::string Title;
  std::string Platform;
  std::string ContentType;
  std::string Goal;
  std::string Status;
  std::string AssigneeRoleID;
  std::optional<std::string> ScheduledAt;  // RFC 3339; null is "not sent"

  static constexpr auto fields() {
    namespace json = platform::json;
    using P = ContentPlanFields;
    return std::tuple{json::field("title", &P::Title),
                      json::field("platform", &P::Platform),
                      json::field("content_type", &P::ContentType),
                      json::field("goal", &P::Goal),
                      json::field("status", &P::Status),
                      json::field("assignee_role_id", &P::AssigneeRoleID),
                      json::field("scheduled_at", &P::ScheduledAt)};
  }
};

struct UpdateContentPlanRequest : ContentPlanFields {};

struct CreateContentPlanRequest : ContentPlanFields {
  std::string BrandID;
  std::string Source;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple_cat(std::tuple{json::field("brand_id", &CreateContentPlanRequest::BrandID),
                                     json::field("source", &CreateContentPlanRequest::Source)},
                          ContentPlanFields::fields());
  }
};

// What an asset's create and update share; its brand and plan are set on
// create only, its review and publication time on update only.
struct ContentAssetFields {
  std::string Title;
  std::string Outline;
  std::string Body;
  std::string CoverText;
  std::string Tags;
  std::string Status;

  static constexpr auto fields() {
    namespace json = platform::json;
    using A = ContentAssetFields;
    return std::tuple{json::field("title", &A::Title), json::field("outline", &A::Outline),
                      json::field("body", &A::Body),   json::field("cover_text", &A::CoverText),
                      json::field("tags", &A::Tags),   json::field("status", &A::Status)};
  }
};

struct CreateContentAssetRequest : ContentAssetFields {
  std::string BrandID;
  std::string PlanID;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple_cat(std::tuple{json::field("brand_id", &CreateContentAssetRequest::BrandID),
                                     json::field("plan_id", &CreateContentAssetRequest::PlanID)},
                          ContentAssetFields::fields());
  }
};

struct UpdateContentAssetRequest : ContentAssetFields {
  std::string Review;
  std::optional<std::string> PublishedAt;  // RFC 3339; null is "not sent", "" fails

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple_cat(ContentAssetFields::fields(),
                          std::tuple{json::field("review", &UpdateContentAssetRequest::Review),
                                     json::field("published_at", &UpdateContentAssetRequest::PublishedAt)});
  }
};

// Create and update of an agent role take the same keys.
struct AgentRoleRequest {
  std::string RoleKey;
  std::string GroupName;
  std::string Name;
  std::string Description;
  std::string Duty;
  std::string Persona;
  std::string PersonaID;
  std::string Skills;
  std::string PublicSkills;
  std::string PrivateSkills;
  std::string PermissionScope;
  int64_t InstanceCount = 0;
  std::string ConfigJSON;
  std::string Status;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = AgentRoleRequest;
    return std::tuple{json::field("role_key", &R::RoleKey),
                      json::field("group_name", &R::GroupName),
                      json::field("name", &R::Name),
                      json::field("description", &R::Description),
                      json::field("duty", &R::Duty),
                      json::field("persona", &R::Persona),
                      json::field("persona_id", &R::PersonaID),
                      json::field("skills", &R::Skills),
                      json::field("public_skills", &R::PublicSkills),
                      json::field("private_skills", &R::PrivateSkills),
                      json::field("permission_scope", &R::PermissionScope),
                      json::field("instance_count", &R::InstanceCount),
                      json::field("config_json", &R::ConfigJSON),
                      json::field("status", &R::Status)};
  }
};

// Create and update of a persona profile take the same keys.
struct PersonaProfileRequest {
  std::string Name;
  std::string Style;
  std::string Expertise;
  std::string Boundaries;
  std::string Examples;

  static constexpr auto fields() {
    namespace json = platform::json;
    using P = PersonaProfileRequest;
    return std::tuple{json::field("name", &P::Name), json::field("style", &P::Style),
                      json::field("expertise", &P::Expertise), json::field("boundaries", &P::Boundaries),
                      json::field("examples", &P::Examples)};
  }
};

// --- The families ---------------------------------------------------------

struct BrandFamily {
  using Record = model::Brand;
  using CreateRequest = BrandRequest;
  using UpdateRequest = BrandRequest;
  static constexpr family::Texts kTexts{
      .record = "Brand", .required = "name is required", .notFound = "brand not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::ReadThenBind};

  static constexpr auto required() { return std::tuple{&BrandRequest::Name}; }
  static constexpr auto update() {
    using family::alwaysSet, family::whenNotEmpty;
    using B = model::Brand;
    using R = BrandRequest;
    return std::tuple{whenNotEmpty(&R::Name, &B::Name), whenNotEmpty(&R::Platform, &B::Platform),
                      alwaysSet(&R::Positioning, &B::Positioning), alwaysSet(&R::Audience, &B::Audience)};
  }
  static constexpr auto create() { return update(); }
};

struct ContentPlanFamily {
  using Record = model::ContentPlan;
  using CreateRequest = CreateContentPlanRequest;
  using UpdateRequest = UpdateContentPlanRequest;
  static constexpr family::Texts kTexts{.record = "ContentPlan",
                                        .required = "brand_id, title and platform are required",
                                        .notFound = "content plan not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};
  static constexpr std::array<std::string_view, 1> kListFilters{"brand_id"};

  static constexpr auto required() {
    using R = CreateContentPlanRequest;
    return std::tuple{&R::BrandID, &R::Title, &R::Platform};
  }
  static constexpr auto update() {
    using family::whenNotEmpty;
    using R = ContentPlanFields;
    return std::tuple{whenNotEmpty(&R::Title, &Record::Title),
                      whenNotEmpty(&R::Platform, &Record::Platform),
                      whenNotEmpty(&R::ContentType, &Record::ContentType),
                      whenNotEmpty(&R::Goal, &Record::Goal),
                      whenNotEmpty(&R::Status, &Record::Status),
                      whenNotEmpty(&R::AssigneeRoleID, &Record::AssigneeRoleID),
                      family::timeWhenNotEmpty(&R::ScheduledAt, &Record::ScheduledAt, "scheduled_at must be RFC3339")};
  }
  static constexpr auto create() {
    using family::whenNotEmpty;
    using R = CreateContentPlanRequest;
    return std::tuple_cat(std::tuple{whenNotEmpty(&R::BrandID, &Record::BrandID),
                                     whenNotEmpty(&R::Source, &Record::Source)},
                          update());
  }
};

struct ContentAssetFamily {
  using Record = model::ContentAsset;
  using CreateRequest = CreateContentAssetRequest;
  using UpdateRequest = UpdateContentAssetRequest;
  static constexpr family::Texts kTexts{
      .record = "ContentAsset", .required = "brand_id and title are required", .notFound = "content asset not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};
  static constexpr std::array<std::string_view, 1> kListFilters{"plan_id"};

  static constexpr auto required() {
    using R = CreateContentAssetRequest;
    return std::tuple{&R::BrandID, &R::Title};
  }
  // The fields create and update share.
  static constexpr auto shared() {
    using family::whenNotEmpty;
    using R = ContentAssetFields;
    return std::tuple{whenNotEmpty(&R::Title, &Record::Title), whenNotEmpty(&R::Outline, &Record::Outline),
                      whenNotEmpty(&R::Body, &Record::Body),   whenNotEmpty(&R::CoverText, &Record::CoverText),
                      whenNotEmpty(&R::Tags, &Record::Tags),   whenNotEmpty(&R::Status, &Record::Status)};
  }
  static constexpr auto create() {
    using family::whenNotEmpty;
    using R = CreateContentAssetRequest;
    return std::tuple_cat(std::tuple{whenNotEmpty(&R::BrandID, &Record::BrandID),
                                     whenNotEmpty(&R::PlanID, &Record::PlanID)},
                          shared());
  }
  static constexpr auto update() {
    using family::whenNotEmpty;
    using R = UpdateContentAssetRequest;
    return std::tuple_cat(
        shared(), std::tuple{whenNotEmpty(&R::Review, &Record::Review),
                             family::timeWhenPresent(&R::PublishedAt, &Record::PublishedAt,
                                                     "published_at must be RFC3339")});
  }
};

struct AgentRoleFamily {
  using Record = model::AgentRole;
  using CreateRequest = AgentRoleRequest;
  using UpdateRequest = AgentRoleRequest;
  static constexpr family::Texts kTexts{
      .record = "AgentRole", .required = "name is required", .notFound = "agent role not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};

  static constexpr auto required() { return std::tuple{&AgentRoleRequest::Name}; }
  static constexpr auto update() {
    using family::whenNotEmpty;
    using R = AgentRoleRequest;
    return std::tuple{whenNotEmpty(&R::RoleKey, &Record::RoleKey),
                      whenNotEmpty(&R::GroupName, &Record::GroupName),
                      whenNotEmpty(&R::Name, &Record::Name),
                      whenNotEmpty(&R::Description, &Record::Description),
                      whenNotEmpty(&R::Duty, &Record::Duty),
                      whenNotEmpty(&R::Persona, &Record::Persona),
                      whenNotEmpty(&R::PersonaID, &Record::PersonaID),
                      whenNotEmpty(&R::Skills, &Record::Skills),
                      whenNotEmpty(&R::PublicSkills, &Record::PublicSkills),
                      whenNotEmpty(&R::PrivateSkills, &Record::PrivateSkills),
                      whenNotEmpty(&R::PermissionScope, &Record::PermissionScope),
                      whenNotEmpty(&R::InstanceCount, &Record::InstanceCount),
                      whenNotEmpty(&R::ConfigJSON, &Record::ConfigJSON),
                      whenNotEmpty(&R::Status, &Record::Status)};
  }
  // On a new record a count of 0 or less stays 0, so the column's 1 applies.
  static constexpr auto create() { return update(); }
};

struct PersonaProfileFamily {
  using Record = model::PersonaProfile;
  using CreateRequest = PersonaProfileRequest;
  using UpdateRequest = PersonaProfileRequest;
  static constexpr family::Texts kTexts{
      .record = "PersonaProfile", .required = "name is required", .notFound = "persona profile not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::ReadThenBind};

  static constexpr auto required() { return std::tuple{&PersonaProfileRequest::Name}; }
  static constexpr auto update() {
    using family::alwaysSet;
    using R = PersonaProfileRequest;
    return std::tuple{family::whenNotEmpty(&R::Name, &Record::Name), alwaysSet(&R::Style, &Record::Style),
                      alwaysSet(&R::Expertise, &Record::Expertise), alwaysSet(&R::Boundaries, &Record::Boundaries),
                      alwaysSet(&R::Examples, &Record::Examples)};
  }
  static constexpr auto create() { return update(); }
};

}  // namespace orbilune::handler
