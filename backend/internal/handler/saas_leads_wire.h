#pragma once
// The request records of the lead routes and the leads' record family. The
// family does not trim: a text of one space is present and stored as sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/handler/record_family.h"
#include "internal/model/lead.h"
#include "internal/service/workspace/delivery/leads.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// What a lead's create and update share: the lead's own fields; its brand,
// source asset and channel are set on create only.
struct LeadFields : model::Lead {
  std::optional<std::string> NextFollowUpAtText;  // RFC 3339; null is "not sent", "" fails

  static constexpr auto nextFollowUpAt() {
    return std::tuple{platform::json::field("next_follow_up_at", &LeadFields::NextFollowUpAtText)};
  }
  static constexpr auto fields() {
    return std::tuple_cat(
        family::inputFields<model::Lead, "brand_id", "source_asset_id", "channel", "next_follow_up_at">(),
        nextFollowUpAt());
  }
};

struct UpdateLeadRequest : LeadFields {};

struct CreateLeadRequest : LeadFields {
  static constexpr auto fields() {
    return std::tuple_cat(family::inputFields<model::Lead, "next_follow_up_at">(), nextFollowUpAt());
  }
};

// POST leads/generate-reply: the service's request.
using GenerateLeadReplyRequest = service::workspace::delivery::LeadReplyRequest;

struct LeadFamily {
  using Record = model::Lead;
  using CreateRequest = CreateLeadRequest;
  using UpdateRequest = UpdateLeadRequest;
  static constexpr family::Texts kTexts{.record = "Lead",
                                        .required = "brand_id, channel and nickname are required",
                                        .notFound = "lead not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};
  static constexpr std::array<std::string_view, 2> kListFilters{"brand_id", "status"};

  static constexpr auto required() {
    using R = CreateLeadRequest;
    return std::tuple{&R::BrandID, &R::Channel, &R::Nickname};
  }
  // A changed status leaves the deal stage as it is.
  static constexpr auto update() {
    using family::whenNotEmpty;
    using R = LeadFields;
    return std::tuple{whenNotEmpty(&R::Nickname, &Record::Nickname),
                      whenNotEmpty(&R::IntentLevel, &Record::IntentLevel),
                      whenNotEmpty(&R::Status, &Record::Status),
                      whenNotEmpty(&R::DealStage, &Record::DealStage),
                      whenNotEmpty(&R::DealValue, &Record::DealValue),
                      whenNotEmpty(&R::Offer, &Record::Offer),
                      whenNotEmpty(&R::LostReason, &Record::LostReason),
                      whenNotEmpty(&R::Contact, &Record::Contact),
                      whenNotEmpty(&R::Notes, &Record::Notes),
                      family::timeWhenPresent(&R::NextFollowUpAtText, &Record::NextFollowUpAt,
                                              "next_follow_up_at must be RFC3339")};
  }
  // On a new lead an empty deal stage is the status: the status is carried
  // into the deal stage first and a given deal stage then replaces it; with
  // neither, both take their column's "new".
  static constexpr auto create() {
    using family::alwaysSet, family::whenNotEmpty;
    using R = CreateLeadRequest;
    return std::tuple{whenNotEmpty(&R::BrandID, &Record::BrandID),
                      whenNotEmpty(&R::SourceAssetID, &Record::SourceAssetID),
                      whenNotEmpty(&R::Channel, &Record::Channel),
                      whenNotEmpty(&R::Nickname, &Record::Nickname),
                      whenNotEmpty(&R::IntentLevel, &Record::IntentLevel),
                      whenNotEmpty(&R::Status, &Record::Status),
                      whenNotEmpty(&R::Status, &Record::DealStage),
                      whenNotEmpty(&R::DealStage, &Record::DealStage),
                      alwaysSet(&R::DealValue, &Record::DealValue),
                      alwaysSet(&R::Offer, &Record::Offer),
                      alwaysSet(&R::LostReason, &Record::LostReason),
                      alwaysSet(&R::Contact, &Record::Contact),
                      alwaysSet(&R::Notes, &Record::Notes),
                      family::timeWhenPresent(&R::NextFollowUpAtText, &Record::NextFollowUpAt,
                                              "next_follow_up_at must be RFC3339")};
  }
};

}  // namespace orbilune::handler
