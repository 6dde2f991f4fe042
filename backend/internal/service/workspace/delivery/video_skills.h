#pragma once
// The two fixed documents about video production skills: the catalog of
// principles, deployment modes, preferences, pipeline stages and candidate
// adapters, and the short skill plan attached to generated video content.
// Both are built from constants on every call and written as compact JSON
// with sorted keys; nothing is stored or configured.

#include <string>
#include <string_view>

namespace orbilune::service::workspace::delivery {

// The catalog's version, which every plan names.
inline constexpr std::string_view kVideoSkillCatalogVersion = "2026-05";

// The catalog as JSON text.
std::string videoSkillCatalog();

// The plan for contentType (kept as given) as JSON text.
std::string videoSkillPlan(std::string_view contentType);

}  // namespace orbilune::service::workspace::delivery
