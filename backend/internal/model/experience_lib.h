#pragma once
// An entry of the experience library: what went wrong in a kind of work,
// why, how it was solved and what must not be done again. The record is
// also its row (ExperienceLibModel): the tags are kept as a JSON array in
// text, the times as DateTime.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/datetime.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

// Absent (stored as the text null) or a list; once read from the table it
// is always a list, possibly empty.
struct TagList : std::optional<std::vector<std::string>> {
  using Base = std::optional<std::vector<std::string>>;
  using Base::Base;
  using Base::operator=;

  friend bool operator==(const TagList& a, const TagList& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

struct ExperienceLib {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Scene;
  std::string ErrorReason;
  std::string Solution;
  std::string Forbidden;
  TagList Tags;
  bool Verified = false;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "experience_lib"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ExperienceLib::ID).pk(),
        orm::text("title", &ExperienceLib::Title).notNull(),
        orm::text("category", &ExperienceLib::Category),
        orm::text("scene", &ExperienceLib::Scene),
        orm::text("error_reason", &ExperienceLib::ErrorReason),
        orm::text("solution", &ExperienceLib::Solution),
        orm::text("forbidden", &ExperienceLib::Forbidden),
        orm::text("tags", &ExperienceLib::Tags),
        orm::numeric("verified", &ExperienceLib::Verified).defaultBool(false),
        orm::text("created_at", &ExperienceLib::CreatedAt).notNull(),
        orm::text("updated_at", &ExperienceLib::UpdatedAt).notNull()
    };
  }
};

// The row type of the automatic migration is the record itself.
using ExperienceLibModel = ExperienceLib;

}  // namespace orbilune::model

namespace orbilune::platform::orm {
// A compact JSON array, absent as the text null. Text that is empty, null or
// not an array of texts reads back as an empty list, never as an error.
template <>
struct Codec<model::TagList> {
  static Value encode(const model::TagList& v);
  static Result<void> decode(const Cell& v, model::TagList& out);
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
// An array of texts; absent is null.
template <>
struct FieldCodec<model::TagList> {
  static void write(ObjectWriter& w, std::string_view key, const model::TagList& v);
  static bool empty(const model::TagList& v) { return !v || v->empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::TagList& out);
};
}  // namespace orbilune::platform::json
