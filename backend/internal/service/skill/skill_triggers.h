#pragma once
// Trigger words for a skill that names none, taken from its description.

#include <string>
#include <string_view>
#include <vector>

namespace orbilune::service::skill {

// The items of a "Triggers: a, b" clause, else the description's keywords.
std::vector<std::string> extractTriggersFromDescription(std::string_view description);
// Up to 20 lower-cased ASCII words of at least three letters, in text order
// and with repeats, leaving out stop words, numbers and the triggers and
// "do not use for" clauses. Non-ASCII letters never make a keyword.
std::vector<std::string> extractKeywordsFromDescription(std::string_view description);

}  // namespace orbilune::service::skill
