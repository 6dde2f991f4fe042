#pragma once
// The coordinator's persona: the stored one under "coordinator_soul" in
// key_values, else the built-in one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::repository {
class KeyValueRepository;
}

namespace orbilune::handler {

struct HandlerDeps;

inline constexpr std::string_view kCoordinatorSoulKey = "coordinator_soul";
inline constexpr std::string_view kDefaultCustomSoulName = "我的协调者";

// A list that was never given stays absent and is written as null.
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
};

CoordinatorSoul getDefaultCoordinatorSoul();

// All eight keys in declaration order.
std::string coordinatorSoulJson(const CoordinatorSoul& soul);
// Keys matched exactly, else without regard to ASCII case; unknown keys
// ignored; a value of the wrong type an error.
platform::Result<CoordinatorSoul> parseCoordinatorSoul(std::string_view json);

class CoordinatorSoulHandler {
 public:
  explicit CoordinatorSoulHandler(std::shared_ptr<repository::KeyValueRepository> kvRepo);

  // GET /coordinator/soul: {"data": persona, "isCustom": stored or not}
  platform::Result<void> GetSoul(platform::http::Ctx& c) const;
  // PUT /coordinator/soul: the body replaces the whole persona.
  platform::Result<void> UpdateSoul(platform::http::Ctx& c) const;
  // POST /coordinator/soul/reset: back to the built-in persona.
  platform::Result<void> ResetSoul(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<repository::KeyValueRepository> kvRepo_;
};

std::shared_ptr<CoordinatorSoulHandler> NewCoordinatorSoulHandler(
    std::shared_ptr<repository::KeyValueRepository> kvRepo);

void registerCoordinatorSoulRoutes(platform::http::Router& router, const HandlerDeps& deps);

}  // namespace orbilune::handler
