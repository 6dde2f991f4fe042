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
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// What a lead's create and update share; its brand, source asset and
// channel are set on create only.
struct LeadFields {
  std::string Nickname;
  std::string IntentLevel;
  std::string Status;
  std::string DealStage;
  int64_t DealValue = 0;
  std::string Offer;
  std::string LostReason;
  std::string Contact;
  std::string Notes;
  std::optional<std::string> NextFollowUpAt;  // RFC 3339; null is "not sent", "" fails

  static constexpr auto fields() {
    namespace json = platform::json;
    using L = LeadFields;
    return std::tuple{json::field("nickname", &L::Nickname),
                      json::field("intent_level", &L::IntentLevel),
                      json::field("status", &L::Status),
                      json::field("deal_stage", &L::DealStage),
                      json::field("deal_value", &L::DealValue),
                      json::field("offer", &L::Offer),
                      json::field("lost_reason", &L::LostReason),
                      json::field("contact", &L::Contact),
                      json::field("notes", &L::Notes),
                      json::field("next_follow_up_at", &L::NextFollowUpAt)};
  }
};

struct UpdateLeadRequest : LeadFields {};

struct CreateLeadRequest : LeadFields {
  std::string BrandID;
  std::string SourceAssetID;
  std::string Channel;

  static constexpr auto fields() {
    namespace json = platform::json;
    using L = CreateLeadRequest;
    return std::tuple_cat(std::tuple{json::field("brand_id", &L::BrandID),
                                     json::field("source_asset_id", &L::SourceAssetID),
                                     json::field("channel", &L::Channel)},
                          LeadFields::fields());
  }
};

struct GenerateLeadReplyRequest {
  std::string LeadID;
  std::string RoleID;
  std::string Goal;
  bool Persist = false;
  // Read only when Persist is set.
  std::string NextFollowUpAt;
  std::string NextFollowUpStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = GenerateLeadReplyRequest;
    return std::tuple{json::field("lead_id", &G::LeadID),
                      json::field("role_id", &G::RoleID),
                      json::field("goal", &G::Goal),
                      json::field("persist", &G::Persist),
                      json::field("next_follow_up_at", &G::NextFollowUpAt),
                      json::field("next_follow_up_status", &G::NextFollowUpStatus)};
  }
};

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
                      family::timeWhenPresent(&R::NextFollowUpAt, &Record::NextFollowUpAt,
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
                      family::timeWhenPresent(&R::NextFollowUpAt, &Record::NextFollowUpAt,
                                              "next_follow_up_at must be RFC3339")};
  }
};

}  // namespace orbilune::handler
