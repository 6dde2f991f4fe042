/*
 * Reads and writes JSON text, reporting failure as an empty optional. Reading tries the text as it
 * stands and repairs its encoding only if that fails; writing first walks the whole value for
 * numbers JSON has no form for.
 */
#include "internal/service/common/json_text.h"

#include <cmath>

#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::common {
namespace {

// One NaN or infinity at any depth makes the whole value unencodable, so the recursion stops at
// the first one found.
bool encodable(const platform::Value& v) {
  using K = platform::Value::Kind;
  switch (v.kind()) {
    case K::Double: return std::isfinite(*v.getDouble());
    case K::List:
      for (const auto& e : *v.asList()) {
        if (!encodable(e)) return false;
      }
      return true;
    case K::Map:
      for (const auto& [k, e] : *v.asMap()) {
        if (!encodable(e)) return false;
      }
      return true;
    default: return true;
  }
}

}  // namespace

std::optional<nlohmann::json> parseJsonLikeGo(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) return parsed;
  if (!platform::json::isValidJson(text)) return std::nullopt;
  // Reached only for text that isValidJson accepts but the strict parser refused, so valid UTF-8
  // is never rewritten.
  parsed = nlohmann::json::parse(platform::withReplacementRunes(text), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<std::string> encodeJson(const platform::Value& v) {
  if (!encodable(v)) return std::nullopt;
  return platform::json::dumpJson(platform::json::toJson(v));
}

}  // namespace orbilune::service::common
