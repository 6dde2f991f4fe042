#pragma once
// The coordinator's persona: the stored one under "coordinator_soul" in
// key_values, else the built-in one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::repository {
class KeyValueRepository;
}

namespace orbilune::service::settings {

inline constexpr std::string_view kCoordinatorSoulKey = "coordinator_soul";
inline constexpr std::string_view kDefaultCustomSoulName = "我的协调者";

// A list that was never given stays absent and is written as null. Stored
// and answered with all eight keys in declaration order.
struct CoordinatorSoul {
  std::string name;
  std::optional<std::vector<std::string>> traits;
  std::string style;
  std::string speech;
  std::string background;
  std::optional<std::vector<std::string>> values;
  std::optional<std::vector<std::string>> strengths;
  std::optional<std::vector<std::string>> weaknesses;

  bool operator==(const CoordinatorSoul&) const = default;

  static constexpr auto kEscaping = platform::json::Escaping::Html;
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("name", &CoordinatorSoul::name),
                      json::field("traits", &CoordinatorSoul::traits),
                      json::field("style", &CoordinatorSoul::style),
                      json::field("speech", &CoordinatorSoul::speech),
                      json::field("background", &CoordinatorSoul::background),
                      json::field("values", &CoordinatorSoul::values),
                      json::field("strengths", &CoordinatorSoul::strengths),
                      json::field("weaknesses", &CoordinatorSoul::weaknesses)};
  }
};

// The type a decoding error names.
inline constexpr std::string_view kCoordinatorSoulType = "handler.CoordinatorSoul";

CoordinatorSoul getDefaultCoordinatorSoul();

std::string coordinatorSoulJson(const CoordinatorSoul& soul);
// The whole text as one persona: keys matched exactly, else without regard
// to ASCII case; unknown keys ignored; a value of the wrong type an error;
// invalid UTF-8 read as U+FFFD.
platform::Result<CoordinatorSoul> parseCoordinatorSoul(std::string_view json);

class CoordinatorPersona {
 public:
  explicit CoordinatorPersona(std::shared_ptr<repository::KeyValueRepository> kvRepo);

  struct Current {
    CoordinatorSoul soul;
    bool isCustom = false;
  };
  // A missing key, a failing database and a value another tool wrote all
  // give the built-in persona.
  Current Get(const platform::Context& ctx) const;
  // Stores soul as the whole persona, an empty name as the default custom
  // one; the persona as stored.
  platform::Result<CoordinatorSoul> Replace(const platform::Context& ctx, CoordinatorSoul soul) const;
  // Back to the built-in persona, which it returns.
  platform::Result<CoordinatorSoul> Reset(const platform::Context& ctx) const;

 private:
  const std::shared_ptr<repository::KeyValueRepository> kvRepo_;
};

}  // namespace orbilune::service::settings
