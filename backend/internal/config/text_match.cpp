/*
 * Implements case folding and substring search on plain bytes, without decoding UTF-8.
 */
#include "internal/config/text_match.h"

namespace orbilune::config {

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool containsLower(std::string_view text, std::string_view fragment) {
  return text.contains(fragment);
}

bool contains(std::string_view text, std::string_view fragment) {
  // Lowering keeps the length, so a longer fragment can be refused before two copies are made.
  if (text.size() < fragment.size()) return false;
  return containsLower(toLower(text), toLower(fragment));
}

}  // namespace orbilune::config
