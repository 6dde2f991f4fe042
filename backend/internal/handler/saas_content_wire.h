#pragma once
// The request records of the brand, content plan, content asset, agent role
// and persona profile routes, each the record's own fields but those a
// request has no say in (times come as text, so a bad one has its own
// refusal), and each family's declaration: its required fields, how each
// request field reaches the record, and its texts. No family trims: a text
// of one space is present and stored as sent.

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

// Create and update of a brand take the brand's own fields.
struct BrandRequest : model::Brand {
  static constexpr auto fields() { return family::inputFields<model::Brand>(); }
};

// What a plan's create and update share; its brand and source are set on
// create only.
struct ContentPlanFields : model::ContentPlan {
  std::optional<std::string> ScheduledAtText;  // RFC 3339; null is "not sent"

  static constexpr auto scheduledAt() {
    return std::tuple{platform::json::field("scheduled_at", &ContentPlanFields::ScheduledAtText)};
  }
  static constexpr auto fields() {
    return std::tuple_cat(family::inputFields<model::ContentPlan, "brand_id", "source", "scheduled_at">(),
                          scheduledAt());
  }
};

struct UpdateContentPlanRequest : ContentPlanFields {};

struct CreateContentPlanRequest : ContentPlanFields {
  static constexpr auto fields() {
    return std::tuple_cat(family::inputFields<model::ContentPlan, "scheduled_at">(), scheduledAt());
  }
};

// What an asset's create and update share; its brand and plan are set on
// create only, its review and publication time on update only.
struct ContentAssetFields : model::ContentAsset {
  static constexpr auto fields() {
    return family::inputFields<model::ContentAsset, "brand_id", "plan_id", "review", "published_at">();
  }
};

struct CreateContentAssetRequest : ContentAssetFields {
  static constexpr auto fields() { return family::inputFields<model::ContentAsset, "review", "published_at">(); }
};

struct UpdateContentAssetRequest : ContentAssetFields {
  std::optional<std::string> PublishedAtText;  // RFC 3339; null is "not sent", "" fails

  static constexpr auto fields() {
    return std::tuple_cat(family::inputFields<model::ContentAsset, "brand_id", "plan_id", "published_at">(),
                          std::tuple{platform::json::field("published_at", &UpdateContentAssetRequest::PublishedAtText)});
  }
};

// Create and update of an agent role take the role's own fields.
struct AgentRoleRequest : model::AgentRole {
  static constexpr auto fields() { return family::inputFields<model::AgentRole>(); }
};

// Create and update of a persona profile take the profile's own fields.
struct PersonaProfileRequest : model::PersonaProfile {
  static constexpr auto fields() { return family::inputFields<model::PersonaProfile>(); }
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
                      family::timeWhenNotEmpty(&R::ScheduledAtText, &Record::ScheduledAt, "scheduled_at must be RFC3339")};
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
                             family::timeWhenPresent(&R::PublishedAtText, &Record::PublishedAt,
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
