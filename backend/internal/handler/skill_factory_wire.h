/*
 * Plain aggregates that the handlers fill or read, each with a static fields() tuple tying JSON
 * keys to members. A member left out of that tuple takes no part in the JSON. Answer records also
 * declare kEscaping, while request records don't. Handlers build several answers with designated
 * initialisers, so changing the order of members can break their compilation.
 */
#pragma once
// The skill factory and skill test routes' wire records. Strings are
// written HTML-escaped, as on the other skill routes.

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/raw_json.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::skill_factory_wire {

namespace json = platform::json;
inline constexpr auto kHtml = json::Escaping::Html;

// POST /skill-factory/generate
struct GenerateSkillRequest {
  // Required: the generate route refuses an empty value with 400, and an absent key ends up the
  // same way because the string stays empty.
  std::string description;
  // Optional: the generate route replaces an empty value with "zh" before calling the factory.
  std::string language;
  static constexpr auto fields() {
    return std::tuple{json::field("description", &GenerateSkillRequest::description),
                      json::field("language", &GenerateSkillRequest::language)};
  }
};

// One generated file inside GenerateSkillData. The three strings are moved in from the factory's
// result.
struct SkillFile {
  std::string path;
  std::string content;
  std::string language;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("path", &SkillFile::path), json::field("content", &SkillFile::content),
                      json::field("language", &SkillFile::language)};
  }
};

// The verdict: issues null when it passed; warnings are never given.
struct SkillReview {
  // Either "approved" or "needs_revision", as reviewOf sets it; message is a fixed sentence that
  // goes with each.
  std::string status;
  std::optional<std::vector<std::string>> warnings;
  // Optional so that no list and an empty list stay distinct: unset means the review passed, while
  // a set but empty list means it failed without naming an issue.
  std::optional<std::vector<std::string>> issues;
  std::string message;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("status", &SkillReview::status), json::field("warnings", &SkillReview::warnings),
                      json::field("issues", &SkillReview::issues), json::field("message", &SkillReview::message)};
  }
};

// The generate route's answer, sent for passing and failing reviews alike. All members but files
// are set at construction; files is filled afterwards in the factory's order.
struct GenerateSkillData {
  std::string id;
  std::string name;
  std::string description;
  std::string yaml_content;
  // Not optional, unlike the issue lists, so a skill without files has an empty list here and not
  // an unset one.
  std::vector<SkillFile> files;
  SkillReview review;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &GenerateSkillData::id),
                      json::field("name", &GenerateSkillData::name),
                      json::field("description", &GenerateSkillData::description),
                      json::field("yaml_content", &GenerateSkillData::yaml_content),
                      json::field("files", &GenerateSkillData::files),
                      json::field("review", &GenerateSkillData::review)};
  }
};

// POST /skill-factory/review/:id
struct ReviewSkillRequest {
  std::string yaml_content;
  // A std::map sorts by key, so the order in which the client wrote the entries is lost before the
  // review sees them.
  std::map<std::string, std::string> code;
  static constexpr auto fields() {
    return std::tuple{json::field("yaml_content", &ReviewSkillRequest::yaml_content),
                      json::field("code", &ReviewSkillRequest::code)};
  }
};

// The review route's answer. It carries the verdict twice: as passes and issues at the top, and as
// the worded review below.
struct ReviewSkillAnswer {
  // The id from the request path, returned as received and not looked up.
  std::string id;
  bool passes = false;
  // Set only when the verdict lists at least one issue, whether or not it passed, so it doesn't
  // mirror review.issues exactly.
  std::optional<std::vector<std::string>> issues;
  SkillReview review;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &ReviewSkillAnswer::id), json::field("passes", &ReviewSkillAnswer::passes),
                      json::field("issues", &ReviewSkillAnswer::issues),
                      json::field("review", &ReviewSkillAnswer::review)};
  }
};

// A stored skill row as the factory lists it: a definition that is not
// JSON (the YAML the factory and start-up store) is written as a string.
struct SkillRow {
  std::string id;
  std::string name;
  std::string description;
  // Kept as raw text and not a parsed value, so the stored definition can be moved from the row
  // into the answer without being decoded by the handler.
  model::RawJson definition;
  bool enabled = false;
  model::DateTime created_at;
  model::DateTime updated_at;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &SkillRow::id),
                      json::field("name", &SkillRow::name),
                      json::field("description", &SkillRow::description),
                      json::field("definition", &SkillRow::definition),
                      json::field("enabled", &SkillRow::enabled),
                      json::field("created_at", &SkillRow::created_at),
                      json::field("updated_at", &SkillRow::updated_at)};
  }
};

// GET /skill-factory/skills
struct GeneratedSkillList {
  // Set from the row count before the items are moved in, so it equals the length of items.
  int64_t total = 0;
  std::vector<SkillRow> items;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("total", &GeneratedSkillList::total),
                      json::field("items", &GeneratedSkillList::items)};
  }
};

// GET /skill-factory/status
struct FactoryStatus {
  // Always "running" as the status route fills it; whether generation or review is available shows
  // in the two flags below.
  std::string status;
  // Signed 64-bit on the wire; the handler casts the factory's count to it explicitly, since a
  // designated initialiser rejects a narrowing conversion.
  int64_t registered_tools = 0;
  bool generator_enabled = false;
  bool critic_enabled = false;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("status", &FactoryStatus::status),
                      json::field("registered_tools", &FactoryStatus::registered_tools),
                      json::field("generator_enabled", &FactoryStatus::generator_enabled),
                      json::field("critic_enabled", &FactoryStatus::critic_enabled)};
  }
};

// POST /skills/:id/test/run: the cases as sent, read by the tester.
struct RunTestsRequest {
  // Held raw, so this record sets no shape for a single case; reading the cases is left to the
  // code that runs them.
  model::RawJson cases;
  static constexpr auto fields() { return std::tuple{json::field("cases", &RunTestsRequest::cases)}; }
};

// POST /skills/:id/test/regression (the body is optional).
struct RegressionRequest {
  // An absent key and an empty string both leave this empty, so a reader of the record can't tell
  // them apart.
  std::string version;
  static constexpr auto fields() { return std::tuple{json::field("version", &RegressionRequest::version)}; }
};

}  // namespace orbilune::handler::skill_factory_wire
