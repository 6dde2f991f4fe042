#pragma once
// Experience entries and daily summaries: row types that are also the
// records their repository reads and writes. Their declared defaults apply
// to zero fields on insert (see Mapper::insertWithDefaults).

#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

namespace orm = platform::orm;

// Times are text "YYYY-MM-DD HH:MM:SS" in UTC, filled by the repository.
struct ExperienceItem {
  std::string ID;
  std::string Type;
  std::string Category;
  std::string Content;
  std::string Tags;
  int64_t Frequency = 0;  // an insert stores and returns 1 for 0
  std::string CreatedAt;
  std::string LastUpdated;

  static constexpr std::string_view TableName() { return "experience_items"; }
  static const orm::TableSchema& schema();
  static const orm::Mapper<ExperienceItem>& mapper();
};

struct ExperienceSummary {
  std::string ID;
  std::string Date;  // the day it summarises
  int64_t TotalTasks = 0;
  double SuccessRate = 0;
  std::string KeyInsights;
  std::string CreatedAt;

  static constexpr std::string_view TableName() { return "experience_summaries"; }
  static const orm::TableSchema& schema();
  static const orm::Mapper<ExperienceSummary>& mapper();
};

}  // namespace orbilune::model
