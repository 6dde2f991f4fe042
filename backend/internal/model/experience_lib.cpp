/*
 * Converts a TagList, which may be unset, to and from a JSON array of strings, for database cells
 * and for members of JSON objects. Both writers share tagsText, but the readers differ: the
 * database one turns unusable content into an empty list, while the JSON one reports an error.
 */
#include "internal/model/experience_lib.h"

#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"

namespace orbilune::model {
namespace {

using Json = nlohmann::json;

std::string tagsText(const std::vector<std::string>& tags) { return platform::json::dumpJson(Json(tags)); }

}  // namespace
}  // namespace orbilune::model

namespace orbilune::platform::orm {

// An unset list is stored as the text null, not as SQL NULL; an empty list is stored as an empty
// array.
Value Codec<model::TagList>::encode(const model::TagList& v) {
  return Value(v ? model::tagsText(*v) : std::string("null"));
}

Result<void> Codec<model::TagList>::decode(const Cell& v, model::TagList& out) {
  // Set first, so that the early returns below leave an empty list. A stored null therefore reads
  // back as empty, not unset.
  out = std::vector<std::string>();
  std::string text;
  if (!Codec<std::string>::decode(v, text) || text.empty()) return {};
  // With exceptions off, bad JSON yields a discarded value, which is not an array.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  // Collected apart, so one wrong element gives an empty list instead of half of one: ["a", 1]
  // reads as empty.
  std::vector<std::string> tags;
  for (const auto& tag : parsed) {
    if (tag.is_null())
      tags.emplace_back();  // as the standard decoder leaves a null element
    else if (tag.is_string())
      tags.push_back(tag.get<std::string>());
    else
      return {};
  }
  out = std::move(tags);
  return {};
}

}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {

void FieldCodec<model::TagList>::write(ObjectWriter& w, std::string_view key, const model::TagList& v) {
  if (v)
    w.verbatim(key, model::tagsText(*v));
  else
    w.null(key);
}

Result<void> FieldCodec<model::TagList>::read(const ObjectReader& r, std::string_view key, model::TagList& out) {
  const std::string* text = r.memberText(key);
  // A missing key leaves out as it was, whereas an explicit null unsets it.
  if (!text) return {};
  const nlohmann::json parsed = nlohmann::json::parse(*text);  // a member of a parsed object
  if (parsed.is_null()) {
    out.reset();
    return {};
  }
  if (!parsed.is_array()) {
    return fail(std::string("json: cannot unmarshal ") + typeName(parsed) + " into Go struct field " +
                std::string(key) + " of type []string");
  }
  // Assigned to out only after the loop, so an error such as ["a", 1] leaves the caller's list
  // unchanged.
  std::vector<std::string> tags;
  for (const auto& tag : parsed) {
    if (tag.is_null())
      tags.emplace_back();
    else if (tag.is_string())
      tags.push_back(tag.get<std::string>());
    else
      return fail(std::string("json: cannot unmarshal ") + typeName(tag) + " into Go struct field " + std::string(key) +
                  " of type string");
  }
  out = std::move(tags);
  return {};
}

}  // namespace orbilune::platform::json
