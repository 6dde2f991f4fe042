/*
 * Holds the JSON shape of the hotspot answer: a status block nested in a response that carries the
 * items. The caller fills in only the items and their time; the rest comes from default member
 * values.
 */
#pragma once
// The hotspot query's answer: the items in the shape the trend refresh of
// another server reads, with the time they were made and where from.

#include <string>
#include <tuple>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/service/workspace/trends/hotspot_query.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// Describes the origin of the items. These are fixed defaults, not the outcome of a check made
// here.
struct HotspotSourceStatus {
  bool Configured = true;
  std::string Mode = "server_generated_demo";
  std::string Provider = std::string(service::workspace::trends::kDemoCentralProvider);

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("configured", &HotspotSourceStatus::Configured),
                      json::field("mode", &HotspotSourceStatus::Mode),
                      json::field("provider", &HotspotSourceStatus::Provider)};
  }
};

struct HotspotQueryResponse {
  std::vector<service::workspace::trends::DemoHotspot> Data;
  model::DateTime GeneratedAt;
  // Set from the same constant as the provider inside the status block, so the two agree as long
  // as neither is assigned separately.
  std::string Provider = std::string(service::workspace::trends::kDemoCentralProvider);
  HotspotSourceStatus SourceStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("data", &HotspotQueryResponse::Data),
                      json::field("generated_at", &HotspotQueryResponse::GeneratedAt),
                      json::field("provider", &HotspotQueryResponse::Provider),
                      json::field("source_status", &HotspotQueryResponse::SourceStatus)};
  }
};

}  // namespace orbilune::handler
