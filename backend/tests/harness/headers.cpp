/*
 * Finds a header by a linear scan in list order, so the first match wins when a name repeats.
 */
#include "tests/harness/headers.h"

#include <cctype>

namespace orbilune::testing {

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < k.size() && same; ++i) {
      // The casts matter because tolower is undefined for a negative char.
      same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return v;
  }
  return std::nullopt;
}

}  // namespace orbilune::testing
